// Progress of an export (see exportProgress.h).
#include "exportProgress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "system/player/player.h"
#include "system/timer/timeText.h"

static const double BAR_INTERVAL = 0.25;  // seconds between redraws on a terminal
static const double LINE_INTERVAL = 1.0;  // seconds between plain lines
static const int BAR_WIDTH = 30;

// ---- Module state ----
static struct {
    std::chrono::steady_clock::time_point start;
    // Far in the past, so the first update prints at once instead of waiting out an interval.
    double lastPrint = -1e9;
    bool terminal = false;
    int total = 0;
} progress;

static void formatDuration(double seconds, char *text, size_t size)
{
    // Written as a negation so that NaN is caught along with negative values; these and anything
    // over 359999 seconds are shown as zero.
    if (!(seconds >= 0) || seconds > 359999)
        seconds = 0;
    timeTextFormat(text, size, seconds, TIME_TEXT_ROUND);
}

void exportProgressFormat(char *text, size_t size, int done, int total, float showTime, double elapsedSeconds,
                          int barWidth)
{
    char bar[128];
    // Leaves room in bar for the terminating zero.
    if (barWidth > (int)sizeof bar - 1)
        barWidth = (int)sizeof bar - 1;
    // Multiplied as long long, since done * barWidth can pass int's range. Rounds down: 50 of 120
    // frames on a bar of 30 fills 12. With a total of 0 the bar stays empty.
    int filled = total > 0 ? (int)((long long)done * barWidth / total) : 0;
    for (int i = 0; i < barWidth; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[barWidth] = '\0';
    char time[16];
    convertSecondsToTime(showTime, time);
    double fps = elapsedSeconds > 0 ? done / elapsedSeconds : 0;
    char left[24];
    // Assumes the average rate so far holds: 120 of 600 frames in 4 seconds is 30 fps, so 480 / 30
    // = 16 seconds are left. Before the first frame there is no rate, and "?" is shown.
    if (done > 0 && fps > 0)
        formatDuration((total - done) / fps, left, sizeof left);
    else
        std::snprintf(left, sizeof left, "?");
    std::snprintf(text, size, "[%s] %d/%d frames  show %s  %.1f fps  left %s", bar, done, total, time, fps, left);
}

// Call it before the other calls that use the clock. It resets lastPrint too, so a second export
// also prints its first update at once.
void exportProgressStart(int total)
{
    progress.start = std::chrono::steady_clock::now();
    progress.lastPrint = -1e9;
    progress.terminal = isatty(STDERR_FILENO) == 1;
    progress.total = total;
}

double exportProgressElapsed(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
}

static void print(int done, float showTime, double elapsed)
{
    char text[256];
    exportProgressFormat(text, sizeof text, done, progress.total, showTime, elapsed, BAR_WIDTH);
    // On a terminal the line is redrawn in place: \r goes back to its start and \033[K clears what
    // a longer earlier text left behind. Otherwise each report is a line of its own, with no
    // control codes in a log.
    if (progress.terminal)
        std::fprintf(stderr, "\r%s\033[K", text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    progress.lastPrint = elapsed;
}

// Can be called for every frame, as it prints only when the interval since the last print has
// passed.
void exportProgressUpdate(int done, float showTime)
{
    double elapsed = exportProgressElapsed();
    if (elapsed - progress.lastPrint >= (progress.terminal ? BAR_INTERVAL : LINE_INTERVAL))
        print(done, showTime, elapsed);
}

double exportProgressEnd(int done, float showTime)
{
    double elapsed = exportProgressElapsed();
    // Skips the interval check, so the final count is shown even just after an update.
    print(done, showTime, elapsed);
    // The redrawn line has no line feed of its own; this one keeps later output off it.
    if (progress.terminal)
        std::fputc('\n', stderr);
    std::fflush(stderr);
    return elapsed;
}
