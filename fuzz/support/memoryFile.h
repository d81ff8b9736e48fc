// For fuzz targets whose loader reads a named file: the input is written into one in-memory file,
// made on the first call, and its /proc path is returned for the loader to open.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static inline const char *memoryFileWith(const uint8_t *data, size_t size)
{
    static int memoryFile = -1;
    static char memoryPath[64];
    if (memoryFile < 0) {
        // Moved to a high descriptor: with standard output closed by the fuzzer, the new file
        // would otherwise take descriptor 1 and receive the log.
        int made = memfd_create("fuzz-input", 0);
        memoryFile = made < 0 ? -1 : fcntl(made, F_DUPFD_CLOEXEC, 100);
        if (memoryFile < 0)
            std::abort();
        close(made);
        std::snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    }
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    return memoryPath;
}
