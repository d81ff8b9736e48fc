// The engine's code that sets a jump (the live guard, the picture decoder's error exit, the
// exporter's frame guard) compiled as a user's Release build compiles it: optimisation may keep
// a local in a register the jump clobbers, and the compiler then warns. A user's build prints
// no warning.
#include <gtest/gtest.h>

#include <string>

#include "support/support.h"

TEST(JumpWarnings, CodeThatSetsAJumpBuildsWithoutWarningsAtReleaseOptimisation)
{
    const char *sources[] = {"system/live/live.cpp", "system/graphics/image/image.cpp",
                             "system/export/exportFrames.cpp"};
    for (const char *source : sources) {
        Shell built = sh(std::string("cd '" VANDREL_SOURCE_DIR "' && env -u LD_PRELOAD '" VANDREL_CXX_COMPILER
                                     "' -std=c++17 " VANDREL_RELEASE_FLAGS " -Wall -Wextra -D_GNU_SOURCE=1 -I. "
                                     "$(pkg-config --cflags sdl) -c ") +
                         source + " -o /dev/null 2>&1");
        EXPECT_EQ(built.exitCode, 0) << source << "\n" << built.out;
        EXPECT_EQ(built.out, "") << source;
    }
}
