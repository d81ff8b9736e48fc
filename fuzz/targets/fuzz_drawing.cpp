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

#include "fuzz/support/memoryFile.h"
#include "system/ui/editors/splineEditor.h"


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
    const char *memoryPath = memoryFileWith(data, size);

    splineEditorInit();
    splineEditorLoad(memoryPath);
    checkStrokes();
    splineEditorLoad(memoryPath);
    checkStrokes();
    splineEditorDeinit();
    return 0;
}
