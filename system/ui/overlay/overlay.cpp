// The edit-mode overlay (see overlay.h). Drawn on the 1280 x 720 canvas in its own projection,
// inside one attribute push and matrix pushes, so the scenes of the next frame find the state
// as they left it. The engine's font rasters are laid out once into one small alpha texture
// beside a solid cell, so panels, bars, lines and text are all textured quads in submission
// order: the whole overlay is one batch, gathered in a vertex array of fixed size and drawn with
// one call, which keeps its cost to the vertices it sends (not one library call per vertex).
#include "system/ui/overlay/overlay.h"

#include <GL/gl.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "system/audio/musicFeatures.h"
#include "system/debug/debugPrint.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timeText.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"

namespace {

const float CANVAS_W = 1280, CANVAS_H = 720;
const int FRAME_SAMPLES = 512;         // two seconds at up to 256 frames a second
const double GRAPH_SECONDS = 2.0;
const float GRAPH_TOP_MS = 40.0f;      // frame times above it are drawn at the top
const float GRAPH_STEP = 3;            // pixels between the graph's points
const int SPECTRUM_BANDS = 32;
const int TRACK_LINES = 16;            // tracks listed; the rest are counted
const int TIMELINE_MAX_ROWS = 10;      // scene rows with names; more scenes share the same height
const int SYNC_MARKS = 1024;           // marks drawn per frame at most
const float FLASH_SECONDS = 0.2f;
const int ATLAS_W = 256, ATLAS_H = 128, ATLAS_CELL = 16;
const int GLYPH_W = 8, GLYPH_ADVANCE = 9, GLYPH_H = 13;
const int MOST_VERTICES = 16384;       // a frame's quads beyond it are dropped (a full overlay has about 3000)

struct frameSample {
    double at;       // steady-clock seconds at the end of the frame
    float frameMs;   // the whole frame
    float cpuMs;     // the engine's processor time over it
};

struct flash {
    float at = -1;   // show time of the last beat, -1: none
    float strength = 0;
};

struct rgba {
    float r, g, b, a;
};

// GL_T2F_C4UB_V3F, as glInterleavedArrays lays it out.
struct vertex {
    float u, v;
    unsigned char r, g, b, a;
    float x, y, z;
};

const rgba PANEL = {0, 0, 0, 0.62f};
const rgba TEXT = {1, 1, 1, 1};
const rgba DIM = {0.65f, 0.65f, 0.7f, 1};
const rgba NOW = {1, 0.2f, 0.2f, 1};
const rgba SYNC_MARK = {1, 0.85f, 0.2f, 1};
const rgba FRAME_LINE = {1, 1, 1, 1};
const rgba CPU_LINE = {0.3f, 1, 0.4f, 1};
const rgba BEAT = {1, 0.55f, 0.1f, 1};
const rgba SCENE_COLOURS[] = {{0.25f, 0.5f, 0.95f, 0.85f}, {0.3f, 0.8f, 0.45f, 0.85f}, {0.85f, 0.35f, 0.75f, 0.85f},
                              {0.2f, 0.75f, 0.8f, 0.85f},  {0.9f, 0.6f, 0.2f, 0.85f},  {0.6f, 0.45f, 0.95f, 0.85f}};

}  // namespace

// ---- Module state ----
static struct {
    bool available = false;
    bool shown = false;
    GLuint atlas = 0;                   // the font's glyphs, made at the first drawing
    frameSample samples[FRAME_SAMPLES];
    int sampleNext = 0;
    int sampleCount = 0;
    bool haveStart = false;
    double frameStart = 0;              // steady-clock seconds at the current frame's start
    double cpuStart = 0;                // the thread's processor seconds then
    flash beat;
    flash bandBeats[3];
    vertex vertices[MOST_VERTICES];     // the frame's quads, four vertices each
    int vertexCount = 0;
    unsigned char current[4] = {255, 255, 255, 255};  // the colour of the vertices that follow
    float (*playlistLength)(void) = nullptr;           // handed down by the engine; null: none
} ov;

// ---- Clocks ----

static double steadySeconds(void)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double cpuSeconds(void)
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// ---- Drawing helpers ----

static unsigned char channel(float value)
{
    return (unsigned char)(value <= 0 ? 0 : value >= 1 ? 255 : value * 255 + 0.5f);
}

static void colour(const rgba &c, float alpha = 1)
{
    ov.current[0] = channel(c.r);
    ov.current[1] = channel(c.g);
    ov.current[2] = channel(c.b);
    ov.current[3] = channel(c.a * alpha);
}

// One quad of the frame's batch, corners in order, with texture coordinates (u0, v0)-(u1, v1)
// over them in the same order.
static void quad(const float x[4], const float y[4], float u0, float v0, float u1, float v1)
{
    if (ov.vertexCount + 4 > MOST_VERTICES)
        return;
    vertex *q = ov.vertices + ov.vertexCount;
    const float u[4] = {u0, u1, u1, u0}, v[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; i++)
        q[i] = {u[i], v[i], ov.current[0], ov.current[1], ov.current[2], ov.current[3], x[i], y[i], 0};
    ov.vertexCount += 4;
}

// The texture coordinate of the atlas's solid cell, for everything that is not a glyph.
static const float SOLID_U = (float)((FONT_GLYPH_COUNT % (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL + ATLAS_CELL / 2) / ATLAS_W;
static const float SOLID_V = (float)((FONT_GLYPH_COUNT / (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL + ATLAS_CELL / 2) / ATLAS_H;

static void rect(float x, float y, float w, float h, const rgba &c, float alpha = 1)
{
    colour(c, alpha);
    const float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    quad(xs, ys, SOLID_U, SOLID_V, SOLID_U, SOLID_V);
}

// A line segment as a quad a pixel and a half wide.
static void segment(float x0, float y0, float x1, float y1)
{
    float dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0)
        return;
    float nx = -dy / length * 0.75f, ny = dx / length * 0.75f;
    const float xs[4] = {x0 + nx, x0 - nx, x1 - nx, x1 + nx}, ys[4] = {y0 + ny, y0 - ny, y1 - ny, y1 + ny};
    quad(xs, ys, SOLID_U, SOLID_V, SOLID_U, SOLID_V);
}

static void buildAtlas(void)
{
    std::vector<unsigned char> pixels((size_t)ATLAS_W * ATLAS_H, 0);
    for (int g = 0; g < FONT_GLYPH_COUNT; g++) {
        int cx = (g % (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL, cy = (g / (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL;
        for (int r = 0; r < GLYPH_H; r++)
            for (int px = 0; px < GLYPH_W; px++)
                if ((font_rasters[g][r] >> (7 - px)) & 1)
                    pixels[(size_t)(cy + r) * ATLAS_W + (size_t)(cx + px)] = 255;
    }
    int sx = (FONT_GLYPH_COUNT % (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL;
    int sy = (FONT_GLYPH_COUNT / (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL;
    for (int r = 0; r < ATLAS_CELL; r++)
        for (int c = 0; c < ATLAS_CELL; c++)
            pixels[(size_t)(sy + r) * ATLAS_W + (size_t)(sx + c)] = 255;
    glGenTextures(1, &ov.atlas);
    glBindTexture(GL_TEXTURE_2D, ov.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, ATLAS_W, ATLAS_H, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
}

// One line of text standing on y, one canvas unit per font pixel. Returns its width.
static float text(float x, float y, const char *s, const rgba &c = TEXT)
{
    colour(c);
    float at = x;
    for (const unsigned char *p = (const unsigned char *)s; *p; p++, at += GLYPH_ADVANCE) {
        if (*p < FONT_FIRST_CHAR || *p >= FONT_FIRST_CHAR + FONT_GLYPH_COUNT || *p == ' ')
            continue;
        int g = *p - FONT_FIRST_CHAR;
        float u = (float)((g % (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL) / ATLAS_W;
        float v = (float)((g / (ATLAS_W / ATLAS_CELL)) * ATLAS_CELL) / ATLAS_H;
        float du = (float)GLYPH_W / ATLAS_W, dv = (float)GLYPH_H / ATLAS_H;
        const float xs[4] = {at, at + GLYPH_W, at + GLYPH_W, at}, ys[4] = {y, y, y + GLYPH_H, y + GLYPH_H};
        quad(xs, ys, u, v, u + du, v + dv);
    }
    return at - x;
}

// The show's length as the program gives it, else the end of the last scene that ends.
static float timelineLength(void)
{
    float length = ov.playlistLength ? ov.playlistLength() : 0;
    if (length > 0)
        return length;
    float lastEnd = 0;
    for (const playerScene *s = playerSceneHead; s; s = s->next)
        if (s->end > lastEnd && s->end < 1e6f)
            lastEnd = s->end;
    return lastEnd > 0 ? lastEnd : 1;
}

// A beat's brightness now: full at its show time, gone FLASH_SECONDS later or after a jump back.
static float flashLevel(const flash &f, float now)
{
    if (f.at < 0 || now < f.at)
        return 0;
    float left = 1 - (now - f.at) / FLASH_SECONDS;
    return left > 0 ? left * (0.4f + 0.6f * f.strength) : 0;
}

static void flashBox(float x, float y, const char *label, const flash &f, float now)
{
    rect(x, y, 22, 22, DIM, 0.35f);
    rect(x, y, 22, 22, BEAT, flashLevel(f, now));
    text(x - 4 - GLYPH_ADVANCE * (float)std::strlen(label), y + 5, label, DIM);
}

// ---- Panels ----

static void drawFrames(float x, float y)
{
    const float w = 320, h = 118, gx = x + 10, gy = y + 10, gw = 300, gh = 70;
    rect(x, y, w, h, PANEL);
    double now = steadySeconds();
    int inLastSecond = 0;
    double frameSum = 0, cpuSum = 0;
    int inGraph = 0;
    for (int i = 0; i < ov.sampleCount; i++) {
        const frameSample &s = ov.samples[(ov.sampleNext - 1 - i + FRAME_SAMPLES) % FRAME_SAMPLES];
        double age = now - s.at;
        if (age > GRAPH_SECONDS)
            break;
        if (age <= 1.0)
            inLastSecond++;
        frameSum += s.frameMs;
        cpuSum += s.cpuMs;
        inGraph++;
    }
    // Scale lines at 10, 20 and 30 ms.
    for (int ms = 10; ms < GRAPH_TOP_MS; ms += 10)
        rect(gx, gy + gh * (float)ms / GRAPH_TOP_MS, gw, 1, {1, 1, 1, 0.18f});
    for (int series = 0; series < 2; series++) {
        colour(series ? CPU_LINE : FRAME_LINE);
        // One point per GRAPH_STEP pixels, the longest frame among those it covers, so a fast
        // show costs no more vertices than a slow one and a single long frame still shows.
        float lastX = 0, lastY = 0, pointX = 0, pointMs = -1;
        int points = 0;
        for (int i = inGraph - 1; i >= -1; i--) {
            float px = 0, ms = 0;
            if (i >= 0) {
                const frameSample &s = ov.samples[(ov.sampleNext - 1 - i + FRAME_SAMPLES) % FRAME_SAMPLES];
                ms = series ? s.cpuMs : s.frameMs;
                px = gx + gw * (float)(1 - (now - s.at) / GRAPH_SECONDS);
                px = gx + GRAPH_STEP * std::floor((px - gx) / GRAPH_STEP);
            }
            if (pointMs >= 0 && (i < 0 || px != pointX)) {
                float py = gy + gh * std::fmin(pointMs / GRAPH_TOP_MS, 1.0f);
                if (points++)
                    segment(lastX, lastY, pointX, py);
                lastX = pointX;
                lastY = py;
                pointMs = -1;
            }
            pointX = px;
            pointMs = std::fmax(pointMs, ms);
        }
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "frames  %d fps", inLastSecond);
    text(gx, y + h - 18, buffer);
    if (inGraph) {
        std::snprintf(buffer, sizeof buffer, "frame %.1f ms", frameSum / inGraph);
        float used = text(gx + 140, y + h - 18, buffer, FRAME_LINE);
        std::snprintf(buffer, sizeof buffer, "cpu %.1f ms", cpuSum / inGraph);
        text(gx + 140 + used + 9, y + h - 18, buffer, CPU_LINE);
    }
}

static void drawTracks(float x, float top)
{
    int count = syncGetTrackCount();
    int listed = count < TRACK_LINES ? count : TRACK_LINES;
    float h = 28 + 15.0f * (float)(listed + (count > listed));
    rect(x, top - h, 320, h, PANEL);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "tracks  %d", count);
    text(x + 10, top - 20, buffer);
    for (int i = 0; i < listed; i++) {
        const char *name = "";
        float value = 0;
        int keys = syncGetTrackState(i, &name, &value);
        float y = top - 37 - 15.0f * (float)i;
        std::snprintf(buffer, sizeof buffer, "%.22s", name);
        text(x + 10, y, buffer, DIM);
        if (keys > 0)
            std::snprintf(buffer, sizeof buffer, "%10.3f", (double)value);
        else
            std::snprintf(buffer, sizeof buffer, "   no keys");
        text(x + 10 + 9 * 23, y, buffer);
    }
    if (count > listed) {
        std::snprintf(buffer, sizeof buffer, "and %d more", count - listed);
        text(x + 10, top - 37 - 15.0f * (float)listed, buffer, DIM);
    }
}

// The analysis's per-band beats, tempo and beat phase: each returns false when there is nothing
// to show, and its place in the panel stays empty.
static bool readBandBeats(int beats[3], float strengths[3])
{
    static const musicBand_t bands[3] = {MUSIC_BAND_LOW, MUSIC_BAND_MID, MUSIC_BAND_HIGH};
    for (int b = 0; b < 3; b++)
        beats[b] = musicGetBandBeat(bands[b], &strengths[b]);
    return true;
}

// No tempo (0: no music, or no beat to find one in) leaves its place empty.
static bool readTempo(float *bpm)
{
    *bpm = musicGetTempo();
    return *bpm > 0;
}

static bool readBeatPhase(float *phase)
{
    if (musicGetTempo() <= 0)
        return false;
    *phase = musicGetBeatPhase();
    return true;
}

static void drawBandBeats(float x, float y, float now)
{
    int beats[3] = {0, 0, 0};
    float strengths[3] = {0, 0, 0};
    if (!readBandBeats(beats, strengths))
        return;
    static const char *const labels[3] = {"L", "M", "H"};
    for (int b = 0; b < 3; b++) {
        if (beats[b])
            ov.bandBeats[b] = flash{now, strengths[b]};
        flashBox(x + 13 + 38.0f * (float)b, y, labels[b], ov.bandBeats[b], now);
    }
}

static void drawTempo(float x, float y)
{
    float bpm = 0;
    if (!readTempo(&bpm))
        return;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f bpm", (double)bpm);
    text(x, y, buffer);
}

static void drawBeatPhase(float x, float y)
{
    float phase = 0;
    if (!readBeatPhase(&phase))
        return;
    phase = phase < 0 ? 0 : phase > 1 ? 1 : phase;
    rect(x, y, 80, 8, DIM, 0.35f);
    rect(x, y, 80 * phase, 8, BEAT);
}

static void drawMusic(float x, float y)
{
    const float w = 330, h = 150;
    rect(x, y, w, h, PANEL);
    float now = timerGetTime();
    float level = musicGetLevel();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "music  level %.2f", (double)level);
    text(x + 10, y + h - 18, buffer);
    rect(x + 10, y + h - 30, 200, 6, DIM, 0.35f);
    rect(x + 10, y + h - 30, 200 * std::fmin(std::fmax(level, 0.0f), 1.0f), 6, TEXT);

    float bands[SPECTRUM_BANDS];
    if (musicGetSpectrum(bands, SPECTRUM_BANDS) != SPECTRUM_BANDS)
        for (float &b : bands)
            b = 0;
    const float sx = x + 10, sy = y + 40, sh = 66;
    for (int i = 0; i < SPECTRUM_BANDS; i++)
        rect(sx + 9.0f * (float)i, sy, 8, sh * std::fmin(std::fmax(bands[i], 0.0f), 1.0f), {0.35f, 0.7f, 1, 1});

    float strength = 0;
    if (musicGetBeat(&strength))
        ov.beat = flash{now, strength};
    flashBox(x + w - 34, y + h - 38, "beat", ov.beat, now);

    // The row under the spectrum: per-band beats, tempo and phase where the analysis has them.
    drawBandBeats(x + 10, y + 12, now);
    drawTempo(x + 135, y + 17);
    drawBeatPhase(x + 235, y + 19);
}

static void drawSyncMarks(const playerScene *scene, float x0, float w, float length, float y, float h, int *budget)
{
    for (const sceneSync_t *s = scene->syncHead; s && *budget > 0; s = s->next) {
        float a = x0 + w * std::fmax(s->time.start, 0.0f) / length;
        float b = x0 + w * std::fmin(s->time.end, length) / length;
        if (a > x0 + w)
            continue;
        if (s->type == SYNC_TYPE_TRIGGER && s->time.interval > 0) {
            float step = w * s->time.interval / length;
            if (step >= 4) {
                for (float m = a; m <= b && *budget > 0; m += step, (*budget)--)
                    rect(m, y, 1.5f, h, SYNC_MARK);
                continue;
            }
        }
        rect(a, y, 2, h, SYNC_MARK);
        rect(a, y, b > a ? b - a : 0, 2, SYNC_MARK);
        (*budget)--;
    }
}

static void drawTimeline(float x, float y)
{
    const float w = CANVAS_W - 2 * x;
    int scenes = 0;
    for (const playerScene *s = playerSceneHead; s; s = s->next)
        scenes++;
    float length = timelineLength();
    float rowH = scenes <= TIMELINE_MAX_ROWS ? 16 : 16.0f * TIMELINE_MAX_ROWS / (float)scenes;
    float rowsH = rowH * (float)(scenes ? scenes : 1);
    float h = rowsH + 36;
    // Backdrops behind the header and the rows alone: the software renderer pays for every
    // blended pixel.
    rect(x, y, w, rowsH + 12, PANEL);

    float now = timerGetTime();
    char buffer[128];
    overlayTimelineHeader(buffer, sizeof buffer);
    rect(x, y + rowsH + 12, 20 + 9.0f * (float)std::strlen(buffer), 24, PANEL);
    text(x + 10, y + h - 20, buffer);

    const float bx = x + 10, bw = w - 20;
    float rowTop = y + 8 + rowsH;
    int index = 0, budget = SYNC_MARKS;
    for (const playerScene *s = playerSceneHead; s; s = s->next, index++) {
        float top = rowTop - rowH * (float)index;
        float start = std::fmax(s->start, 0.0f), end = std::fmin(s->end, length);
        float a = bx + bw * start / length, b = bx + bw * end / length;
        bool on = now >= s->start && now < s->end;
        rect(a, top - rowH + 1, b > a ? b - a : 1, rowH - 2, SCENE_COLOURS[index % 6], on ? 1.0f : 0.55f);
        drawSyncMarks(s, bx, bw, length, top - rowH + 1, rowH - 2, &budget);
        if (rowH >= 14) {
            std::snprintf(buffer, sizeof buffer, "%.40s", s->name ? s->name : "");
            text(a + 4, top - rowH + 2.5f, buffer);
        }
    }
    float nx = bx + bw * std::fmin(std::fmax(now, 0.0f), length) / length;
    rect(nx - 1, y + 6, 2, rowsH + 4, NOW);
}

// ---- Interface ----

void overlaySetAvailable(int available)
{
    ov.available = available != 0;
    if (!ov.available)
        ov.shown = false;
    else
        musicFeaturesUse();
    ov.haveStart = false;
    ov.sampleCount = 0;
}

int overlayIsAvailable(void) { return ov.available ? 1 : 0; }

void overlaySetPlaylistLength(float (*playlistLength)(void)) { ov.playlistLength = playlistLength; }

const char *overlayTimelineHeader(char *text, size_t size)
{
    float now = timerGetTime();
    char timeText[24], lengthText[24];
    // Hundredths would not carry (59.999 s is 1:00.00, not 0:60.00): milliseconds, cut as the
    // caption's seconds are.
    timeTextFormat(timeText, sizeof timeText, now > 0 ? now : 0, TIME_TEXT_MILLIS);
    timeTextFormat(lengthText, sizeof lengthText, timelineLength(), TIME_TEXT_MILLIS);
    std::snprintf(text, size, "%s / %s   row %d%s", timeText, lengthText,
                  (int)std::floor((double)now * syncGetRowsPerSecond()), timerIsPaused() ? "   paused" : "");
    return text;
}

void overlaySetShown(int shown) { ov.shown = ov.available && shown; }

int overlayIsShown(void) { return ov.shown ? 1 : 0; }

void overlayFrameBegin(void)
{
    if (!ov.available)
        return;
    double now = steadySeconds(), cpu = cpuSeconds();
    if (ov.haveStart) {
        ov.samples[ov.sampleNext] = frameSample{now, (float)((now - ov.frameStart) * 1000),
                                                (float)((cpu - ov.cpuStart) * 1000)};
        ov.sampleNext = (ov.sampleNext + 1) % FRAME_SAMPLES;
        if (ov.sampleCount < FRAME_SAMPLES)
            ov.sampleCount++;
    }
    ov.haveStart = true;
    ov.frameStart = now;
    ov.cpuStart = cpu;
}

void overlayRun(void)
{
    if (!ov.available)
        return;
    if (tabPressed % 2) {
        ov.shown = !ov.shown;
        debugNote(ov.shown ? "Overlay shown." : "Overlay hidden.");
    }
    if (ov.shown)
        overlayDraw();
}

void overlayDeinit(void)
{
    overlaySetAvailable(0);
    ov.atlas = 0;
}

void overlayDraw(void)
{
    drawOnTopBegin();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!ov.atlas)
        buildAtlas();
    glBindTexture(GL_TEXTURE_2D, ov.atlas);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    ov.vertexCount = 0;
    drawFrames(10, CANVAS_H - 128);
    drawTracks(10, CANVAS_H - 136);
    drawMusic(CANVAS_W - 340, CANVAS_H - 160);
    drawTimeline(10, 10);
    // The client state (arrays, the buffer binding) was pushed above and is popped below; the
    // interleaved layout turns off every other array a scene may have left on.
    if (glBindBufferARB)
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glInterleavedArrays(GL_T2F_C4UB_V3F, 0, ov.vertices);
    glDrawArrays(GL_QUADS, 0, ov.vertexCount);

    drawOnTopEnd();
}
