// Show time as text (see timeText.h). All arithmetic is on whole units of the magnitude, so
// carries (59.9996 s rounded to milliseconds is 1:00.000) come out right and no float is ever
// cast outside the integer range.
#include "system/timer/timeText.h"

#include <cmath>
#include <cstdio>

const char *timeTextFormat(char *text, size_t size, double seconds, int flags)
{
    if (!text || size == 0)
        return text;
    const bool millis = (flags & TIME_TEXT_MILLIS) != 0;
    const long long unitsPerSecond = millis ? 1000 : 1;
    const long long maxUnits = ((long long)TIME_TEXT_MAX_MINUTES * 60 + 59) * unitsPerSecond + (unitsPerSecond - 1);

    double magnitude = std::isnan(seconds) ? 0.0 : std::fabs(seconds);
    double scaled = magnitude * (double)unitsPerSecond;
    long long units;
    if (!(scaled < (double)maxUnits))
        units = maxUnits;
    else
        units = (flags & TIME_TEXT_ROUND) ? std::llround(scaled) : (long long)std::floor(scaled);
    if (units > maxUnits)
        units = maxUnits;

    const char *sign = seconds < 0 && units > 0 ? "-" : "";
    long long whole = units / unitsPerSecond;
    int minutes = (int)(whole / 60), secs = (int)(whole % 60);
    if (!millis) {
        std::snprintf(text, size, "%s%d:%02d", sign, minutes, secs);
        return text;
    }
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", (int)(units % 1000));
    if (flags & TIME_TEXT_TRIM) {
        int end = 3;
        while (end > 0 && fraction[end] == '0')
            fraction[end--] = '\0';
        if (end == 0)
            fraction[0] = '\0';
    }
    std::snprintf(text, size, "%s%d:%02d%s", sign, minutes, secs, fraction);
    return text;
}
