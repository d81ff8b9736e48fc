// Starts and stops the X server of a test program's own (see ownDisplay.h).
#include "support/ownDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Runs a private Xvfb for the length of a test program and points DISPLAY at it. SetUp forks the
// server, which reports its display number through a pipe, and the parent waits for that number
// before it changes DISPLAY. If no number arrives, the inherited DISPLAY stays in force. The
// server's process id is the state that SetUp and TearDown share, and TearDown also cleans up
// after a failed start.
extern char **environ;

namespace {

// The server writes its display number to this pipe once it accepts connections.
const int READY_LIMIT_MS = 30000;

class OwnDisplay : public ::testing::Environment {
public:
    void SetUp() override
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        // The server runs without the sanitizer settings of the tests, as the helper programs do.
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 &&
                std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0)
                env.push_back(*e);
        std::vector<char *> envp;
        // These pointers lead into the strings of env, so env must stay unchanged until execve has
        // used them.
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string fd = std::to_string(ready[1]);
        const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        pid_t parent = getpid();
        server = fork();
        if (server == 0) {
            // Gone with the test program, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died between fork and prctl, the death signal would never come; a
            // changed parent id reveals that case.
            if (getppid() != parent)
                _exit(1);
            close(ready[0]);
            int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                dup2(quiet, 1);
                dup2(quiet, 2);
            }
            for (const char *dir : {"/usr/bin/", "/usr/local/bin/"})
                execve((std::string(dir) + "Xvfb").c_str(), (char *const *)argv, envp.data());
            _exit(127);
        }
        // With the parent's copy of the write end closed, a server that exits early ends the read
        // at once instead of using up the time limit.
        close(ready[1]);
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c;
        // The limit applies to each byte, not to the whole number. The bytes "99" and a newline
        // become DISPLAY ":99".
        while (server > 0 && poll(&p, 1, READY_LIMIT_MS) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty()) {
            std::fprintf(stderr, "[test] no X server of its own could be started; using DISPLAY=%s\n",
                         std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
            TearDown();
            return;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override
    {
        if (server <= 0)
            return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        // Makes a second call do nothing, as when SetUp has already cleaned up and the framework
        // calls TearDown at the end.
        server = -1;
    }

private:
    pid_t server = -1;
};

}  // namespace

::testing::Environment *ownDisplay()
{
    // The framework takes ownership once this is registered, so callers must not delete it.
    return new OwnDisplay;
}
