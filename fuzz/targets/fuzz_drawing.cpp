// Fuzz target: the spline editor's drawing-file loader. The bytes go into an anonymous in-memory
// file opened by its /proc name (the loader reads a named file). The drawing is loaded twice,
// the second time appended after the first as the editor does, and every stroke list must agree
// with its point count (a count of 0 or less is kept as read, with no points) before the editor
// is released again.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "system/ui/editors/splineEditor.h"

static int memoryFile = -1;
static char memoryPath[64];

static void checkStrokes(void)
{
    if (splinesNum < 0 || splinesNum >= SPLINE_EDITOR_SLOTS || splinesMax != splinesNum + 1)
        std::abort();
    for (int slot = 0; slot <= splinesNum; slot++) {
        int points = 0;
        const bezierSpline *last = nullptr;
        for (const bezierSpline *p = bSHead[slot]; p; p = p->next) {
            last = p;
            points++;
        }
        // A record's count of 0 or less is kept as read; such a slot holds no points.
        int expected = bezierPointNum[slot] > 0 ? bezierPointNum[slot] : 0;
        if (points != expected || last != bSTail[slot])
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (memoryFile < 0) {
        // Moved to a high descriptor: with standard output closed by the fuzzer, the new file
        // would otherwise take descriptor 1 and receive the log.
        int made = memfd_create("fuzz-drawing", 0);
        memoryFile = made < 0 ? -1 : fcntl(made, F_DUPFD_CLOEXEC, 100);
        if (memoryFile < 0)
            std::abort();
        close(made);
        std::snprintf(memoryPath, sizeof memoryPath, "/proc/self/fd/%d", memoryFile);
    }
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    splineEditorInit();
    splineEditorLoad(memoryPath);
    checkStrokes();
    splineEditorLoad(memoryPath);
    checkStrokes();
    splineEditorDeinit();
    return 0;
}
