// For benchmarks: the loaders and traces write to standard output; these keep them out of the
// figures by pointing standard output at /dev/null between quietBegin and quietEnd.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

static int quietSavedStdout = -1;

static inline void quietBegin(void)
{
    std::fflush(stdout);
    quietSavedStdout = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

static inline void quietEnd(void)
{
    std::fflush(stdout);
    dup2(quietSavedStdout, 1);
    close(quietSavedStdout);
}
