// The sanitizer build's own exit: a program that ends cleanly must not have its leak check die
// on its own bookkeeping. A thread-local block of a library loaded at run time comes from
// malloc; when it lands 16 bytes past a page boundary, the address sanitizer's recording of
// such blocks took the 16 bytes before it (its own chunk header) for a header of the C library
// and recorded a block that is not there, and at exit the leak check read it and died ("Tracer
// caught signal 11", "LeakSanitizer has encountered a fatal error"), however clean the run.
// The sanitizer defaults turn that recording off; the block is found through the C library's
// own pointers like any other allocation.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/support.h"

#if defined(__SANITIZE_ADDRESS__) && defined(VANDREL_TLS_MODULE)

namespace {

void *held[4096];  // reachable: the leak check must not report these

// In a child: loads the library, lines the allocator up so that the next block of the size the
// C library asks for lands 16 bytes past a page, touches the thread-local block and exits
// cleanly. Exit codes: 0 clean, 3 the allocator could not be lined up, 4 the library is missing.
[[noreturn]] void childLinesUpAndExits()
{
    void *module = dlopen(VANDREL_TLS_MODULE, RTLD_NOW);
    if (!module)
        _exit(4);
    auto address = reinterpret_cast<char *(*)(void)>(dlsym(module, "tlsModuleBlockAddress"));
    if (!address)
        _exit(4);
    // The allocator hands out chunks of one size class at a steady stride: allocate until the
    // next one would land at a page offset of 16.
    const size_t SIZE = 24;
    size_t count = 0;
    held[count++] = std::malloc(SIZE);
    held[count++] = std::malloc(SIZE);
    for (; count < sizeof held / sizeof held[0]; count++) {
        intptr_t stride = (intptr_t)held[count - 1] - (intptr_t)held[count - 2];
        if (((uintptr_t)held[count - 1] + stride) % 4096 == 16)
            break;
        held[count] = std::malloc(SIZE);
    }
    char *block = address();
    block[0] = 1;
    if ((uintptr_t)block % 4096 != 16)
        _exit(3);
    std::exit(0);
}

}  // namespace

TEST(SanitizerExit, ThreadLocalBlockSixteenBytesPastAPageDoesNotKillTheLeakCheck)
{
    int attempts = 0;
    for (; attempts < 20; attempts++) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(err[1], 2);
            close(err[0]);
            childLinesUpAndExits();
        }
        close(err[1]);
        std::string stderrText = readToEnd(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << stderrText;
        ASSERT_NE(WEXITSTATUS(status), 4) << "the thread-local library did not load: " << VANDREL_TLS_MODULE;
        if (WEXITSTATUS(status) == 3)
            continue;  // the block landed elsewhere: no case made, try again
        EXPECT_EQ(WEXITSTATUS(status), 0) << stderrText;
        EXPECT_EQ(stderrText.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << stderrText;
        EXPECT_EQ(stderrText.find("Tracer caught signal"), std::string::npos) << stderrText;
        break;
    }
    EXPECT_LT(attempts, 20) << "the block never landed 16 bytes past a page";
}

#else

TEST(SanitizerExit, ThreadLocalBlockSixteenBytesPastAPageDoesNotKillTheLeakCheck)
{
    GTEST_SKIP() << "only the sanitizer build has a leak check";
}

#endif
