// The log module: every message of the program goes through here to standard output.
#include "system/debug/debugPrint.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "system/timer/timer.h"

// ---- Module state ----
static int debugStyle = 0;

void setDebugStyle(int style) { debugStyle = style; }

void __debugTimeString(char *timeString)
{
    double t = timerGetTime();
    // The text must fit 15 characters whatever a start position made of the clock: beyond
    // 9,999,999 minutes either way the time is held at that bound, and not-a-number reads 0.
    const double limit = 9999999.0 * 60.0 + 59.999;
    if (std::isnan(t))
        t = 0;
    t = std::fmax(-limit, std::fmin(limit, t));
    // Whole milliseconds, rounded; a negative show time (a start before the show's beginning)
    // is written with a leading minus and the magnitude's minutes, seconds and milliseconds.
    long long ms = std::llround(t * 1000.0);
    const char *sign = "";
    if (ms < 0) {
        sign = "-";
        ms = -ms;
    }
    char millis[4];
    std::snprintf(millis, sizeof millis, "%03d", (int)(ms % 1000));
    long long seconds = ms / 1000;
    std::snprintf(timeString, 16, "%s%d:%02d.%s", sign, (int)(seconds / 60), (int)(seconds % 60), millis);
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
