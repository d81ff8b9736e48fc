// Out of memory where the engine can see it: an out-of-memory error of the graphics driver is
// said once, in one plain line, however often the driver repeats it. (The show's own allocations
// that fail are in the show's bad-data tests.)
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <deque>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/debug/debugOpenGl.h"

// The driver's error queue as this program's driver reports it: what a case queued first, then
// the real one's.
static std::deque<GLenum> queuedErrors;
extern "C" GLenum glGetError(void)
{
    if (!queuedErrors.empty()) {
        GLenum e = queuedErrors.front();
        queuedErrors.pop_front();
        return e;
    }
    using getter = GLenum (*)(void);
    static getter real = reinterpret_cast<getter>(dlsym(RTLD_NEXT, "glGetError"));
    return real ? real() : GL_NO_ERROR;
}

TEST(OutOfMemory, TheDriversOutOfMemoryIsSaidOnceInOneLine)
{
    const std::string line = "ERROR: OpenGL Error: out of memory: the graphics driver could not get the memory it "
                             "needed; what it draws may be missing, and it may end the show.";
    std::vector<std::string> said;
    for (int frame = 0; frame < 5; frame++) {
        queuedErrors = {GL_OUT_OF_MEMORY, GL_NO_ERROR};
        std::string log = captureStdout([] {
            if (isOpenGlError())
                printOpenGlErrors();
        });
        for (const std::string &l : splitLines(log))
            said.push_back(l);
    }
    EXPECT_EQ(said, std::vector<std::string>{line});
    // Other errors are said as before.
    queuedErrors = {GL_INVALID_ENUM, GL_NO_ERROR};
    std::string log = captureStdout([] {
        if (isOpenGlError())
            printOpenGlErrors();
    });
    EXPECT_EQ(splitLines(log), std::vector<std::string>{"ERROR: OpenGL Error: invalid enumerant"});
}
