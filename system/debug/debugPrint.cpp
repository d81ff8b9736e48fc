// The log module: every message of the program goes through here to standard output.
#include "system/debug/debugPrint.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "system/timer/timeText.h"
#include "system/timer/timer.h"

// ---- Module state ----
static int debugStyle = 0;

void setDebugStyle(int style) { debugStyle = style; }

void __debugTimeString(char *timeString)
{
    // Rounded to whole milliseconds; a negative show time (a start before the show's beginning)
    // is written with a leading minus, and absurd times hold at the bound that fits 15 characters.
    timeTextFormat(timeString, 16, timerGetTime(), TIME_TEXT_MILLIS | TIME_TEXT_ROUND);
}

static const char *styleFormat(int style)
{
    switch (style) {
    case 0: return "%s\n";
    case 1: return "ERROR: %s\n";
    case 2: return "WARNING: %s\n";
    case 3: return "NOTE: %s\n";
    default: return nullptr;
    }
}

void __debugPrintf(const char *fmt, ...)
{
    size_t size = 128;
    char *buffer = static_cast<char *>(std::malloc(size));
    if (!buffer)
        return;
    for (;;) {
        va_list args;
        va_start(args, fmt);
        int n = std::vsnprintf(buffer, size, fmt, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < size)
            break;
        size = n >= 0 ? static_cast<size_t>(n) + 1 : size * 2;
        char *grown = static_cast<char *>(std::realloc(buffer, size));
        if (!grown) {
            std::free(buffer);
            return;
        }
        buffer = grown;
    }
    const char *wrap = styleFormat(debugStyle);
    if (wrap) {
        std::printf(wrap, buffer);
        std::fflush(stdout);
    }
    std::free(buffer);
}

void __debugHeader(const char *file, const char *function, int line)
{
    char timeText[16];
    __debugTimeString(timeText);
    setDebugStyle(0);
    __debugPrintf("[%s] %s:%s():%d: ", timeText, file, function, line);
}
