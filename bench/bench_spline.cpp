// Natural cubic spline cost against GSL's natural spline on the same points (coefficients alone,
// and with the editor's 12 samples per segment), and the spline editor's frame with 2048 strokes
// of 100 points (plus the same drawing as a spline container).
// The frame figures need a display: xvfb-run -a -s "-screen 0 1920x1080x24" ./bench_spline
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <GL/gl.h>
#include <gsl/gsl_spline.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "system/graphics/graphics.h"
#include "system/math/splines/cubic/cubicSpline.h"
#include "system/math/splines/spline.h"
#include "system/ui/editors/splineEditor.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

namespace {

// Shared by both sampled benchmarks, the copied editor loop and the curve_vertices counter, so all
// of them change together.
const int STEPS = 12;

// The fixed seed gives the same points for the same count on each call, so both libraries are
// timed on identical input.
std::vector<cubic2d> randomControls(int count)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> coord(0.0f, 1280.0f);
    std::vector<cubic2d> c(count);
    for (cubic2d &p : c) {
        p.x.a = coord(rng);
        p.y.a = coord(rng);
    }
    return c;
}

void BM_Ours_Coefficients(benchmark::State &state)
{
    int count = (int)state.range(0);
    std::vector<cubic2d> controls = randomControls(count);
    // One cubic per gap between neighbouring points: 100 controls give 99 segments. The second
    // argument of calcNaturalCubic is this segment count, not the number of points.
    std::vector<cubic2d> C(count - 1);
    for (auto _ : state) {
        calcNaturalCubic(C.data(), count - 1, controls.data());
        benchmark::DoNotOptimize(C.data());
    }
    // Items are control points, so the rates for 100 and 10000 points can be compared directly.
    state.SetItemsProcessed(state.iterations() * count);
}

// GSL's natural splines through the same control points, x and y against the point index.
struct GslSplines {
    // Declared first because members are initialised in declaration order, and the vectors and
    // both allocations take their size from it.
    int count;
    std::vector<double> t, x, y;
    gsl_spline *sx, *sy;
    explicit GslSplines(const std::vector<cubic2d> &controls)
        : count((int)controls.size()), t(count), x(count), y(count),
          sx(gsl_spline_alloc(gsl_interp_cspline, count)), sy(gsl_spline_alloc(gsl_interp_cspline, count))
    {
        for (int i = 0; i < count; i++) {
            // Knots one apart are strictly increasing, as GSL requires, and make segment j cover j
            // to j + 1, which matches the local 0 to 1 parameter of the other implementation.
            t[i] = i;
            x[i] = controls[i].x.a;
            y[i] = controls[i].y.a;
        }
    }
    ~GslSplines()
    {
        gsl_spline_free(sx);
        gsl_spline_free(sy);
    }
    // Reuses the splines allocated in the constructor, so repeated calls time the setup of both
    // coordinates without any allocation.
    void init()
    {
        gsl_spline_init(sx, t.data(), x.data(), count);
        gsl_spline_init(sy, t.data(), y.data(), count);
    }
};

void BM_Gsl_Init(benchmark::State &state)
{
    int count = (int)state.range(0);
    GslSplines gsl(randomControls(count));
    for (auto _ : state) {
        gsl.init();
        // Makes the compiler treat the written coefficients as observed, as nothing here reads
        // them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The editor's use: coefficients, then 12 samples per segment in both coordinates.
void BM_Ours_Sampled(benchmark::State &state)
{
    int count = (int)state.range(0);
    std::vector<cubic2d> controls = randomControls(count);
    std::vector<cubic2d> C(count - 1);
    // An x and a y for each sample: 100 points need 2 * 99 * 12 = 2376 floats.
    std::vector<float> out(2 * (size_t)(count - 1) * STEPS);
    for (auto _ : state) {
        calcNaturalCubic(C.data(), count - 1, controls.data());
        size_t k = 0;
        for (int j = 0; j < count - 1; j++)
            for (int s = 0; s < STEPS; s++) {
                // Runs from 0 to 11/12. The value 1 is left out because it is the next segment's
                // start, so the very last control point is not sampled.
                float u = (float)s / (float)STEPS;
                out[k++] = ((C[j].x.d * u + C[j].x.c) * u + C[j].x.b) * u + C[j].x.a;
                out[k++] = ((C[j].y.d * u + C[j].y.c) * u + C[j].y.b) * u + C[j].y.a;
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Counterpart of BM_Ours_Sampled with the same sample positions and output order. Each coordinate
// has its own accelerator, which remembers the last interval found and spares most lookups a
// search.
void BM_Gsl_InitAndEval(benchmark::State &state)
{
    int count = (int)state.range(0);
    GslSplines gsl(randomControls(count));
    gsl_interp_accel *ax = gsl_interp_accel_alloc();
    gsl_interp_accel *ay = gsl_interp_accel_alloc();
    std::vector<double> out(2 * (size_t)(count - 1) * STEPS);
    for (auto _ : state) {
        gsl.init();
        size_t k = 0;
        for (int j = 0; j < count - 1; j++)
            for (int s = 0; s < STEPS; s++) {
                // Segment 2, step 3 gives 2.25. The largest value is count - 2 + 11/12, which
                // stays inside the knot range that gsl_spline_eval accepts.
                double u = j + (double)s / STEPS;
                out[k++] = gsl_spline_eval(gsl.sx, u, ax);
                out[k++] = gsl_spline_eval(gsl.sy, u, ay);
            }
        benchmark::DoNotOptimize(out.data());
    }
    gsl_interp_accel_free(ax);
    gsl_interp_accel_free(ay);
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_Ours_Coefficients)->Arg(100)->Arg(10000);
BENCHMARK(BM_Gsl_Init)->Arg(100)->Arg(10000);
BENCHMARK(BM_Ours_Sampled)->Arg(100)->Arg(10000);
BENCHMARK(BM_Gsl_InitAndEval)->Arg(100)->Arg(10000);

// ---- the editor's frame ----

const int STROKES = 2048, POINTS = 100;

// Appends the low byte first whatever the host's byte order: 3 becomes 03 00 00 00.
void putU32(std::string &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((char)(unsigned char)(v >> (8 * i)));
}

void putF32(std::string &b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    putU32(b, v);
}

// Wavy strokes over the whole window, as a busy drawing would have them.
std::vector<std::pair<float, float>> strokePoints(int s)
{
    std::vector<std::pair<float, float>> p;
    // Rows lie 10 pixels apart from 20 to 690, and every 68 strokes the start moves 40 pixels
    // right. Stroke 2047 is row 7 of column 30, so it starts from x 1200 and a base y of 90.
    float y0 = 20.0f + (float)(s % 68) * 10.0f;
    float x0 = (float)(s / 68) * 40.0f;
    for (int k = 0; k < POINTS; k++)
        p.push_back({x0 + (float)k * 12.0f, y0 + (float)((k * 7 + s) % 11)});
    return p;
}

std::string drawingBytes(int strokes)
{
    std::string b;
    for (int s = 0; s < strokes; s++) {
        std::vector<std::pair<float, float>> p = strokePoints(s);
        putU32(b, POINTS);
        putU32(b, 3);
        for (int k = 0; k < POINTS; k++) {
            // The first point is stored as it is, later ones as previous minus current: x 0 then
            // 12 is written as 0, -12. The coordinates are whole numbers, so the differences are
            // exact.
            putF32(b, k == 0 ? p[0].first : p[k - 1].first - p[k].first);
            putF32(b, k == 0 ? p[0].second : p[k - 1].second - p[k].second);
        }
    }
    return b;
}

bool openWindow(void)
{
    // Kept across calls so the benchmarks share one window; after a failure the next call tries
    // again.
    static bool open = false;
    if (!open) {
        windowInit(1280, 720, 0);
        open = windowShow() == 1;
        glViewport(0, 0, 1280, 720);
    }
    return open;
}

// Slot 0 drawn by hand (100 held frames), slots 1 ... 2047 loaded from a file.
bool fillEditor(void)
{
    // Clears strokes left by an earlier run, since the benchmark library may call a benchmark
    // function several times and the count is checked at the end.
    splineEditorDeinit();
    splineEditorInit();
    lineRedraw = 0;
    buttonPressed = 1;
    // The last stroke is the one drawn by hand; the file holds strokes 0 to 2046, so none appears
    // twice.
    for (auto &p : strokePoints(STROKES - 1)) {
        mouseX = (int)p.first;
        mouseY = (int)p.second;
        splineEditorHandleInput();
    }
    buttonPressed = 0;
    // A writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/vandrel-bench-drawing-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return false;
    std::string bytes = drawingBytes(STROKES - 1);
    // A short write is only remembered here, so the file is still closed and removed before the
    // result is reported.
    bool ok = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    close(fd);
    splineEditorLoad(path);
    unlink(path);
    return ok && splinesMax == STROKES;
}

void editorFrames(benchmark::State &state, bool ctrl)
{
    if (!openWindow() || !fillEditor()) {
        state.SkipWithError("no window or drawing");
        return;
    }
    // Filling the editor leaves the mouse at the end of a stroke; a fixed position gives both
    // variants the same frame.
    mouseX = 640;
    mouseY = 360;
    ctrlPressed = ctrl;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        splineEditorRun();
        // Waits for the drawing to complete, so its cost falls inside the measured frame.
        glFinish();
    }
    ctrlPressed = 0;
    // 2048 strokes * 99 segments * 12 samples = 2433024.
    state.counters["curve_vertices"] = (double)STROKES * (POINTS - 1) * STEPS;
    splineEditorDeinit();
}

void BM_EditorFrame_2048x100(benchmark::State &state) { editorFrames(state, false); }
void BM_EditorFrame_2048x100_CtrlHeld(benchmark::State &state) { editorFrames(state, true); }

// The editor's own work without the driver: what a frame costs on the CPU before OpenGL.
void BM_EditorCurves_2048x100_NoGl(benchmark::State &state)
{
    if (!fillEditor()) {
        state.SkipWithError("no drawing");
        return;
    }
    // Sized for POINTS nodes, so no stroke's list may be longer than that.
    std::vector<cubic2d> controls(POINTS), C(POINTS - 1);
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < splinesMax; i++) {
            int k = 0;
            for (bezierSpline *p = bSHead[i]; p; p = p->next, k++) {
                controls[k].x.a = p->x;
                controls[k].y.a = p->y;
            }
            // After the walk k is the number of nodes in this list, hence k - 1 segments.
            calcNaturalCubic(C.data(), k - 1, controls.data());
            for (int j = 0; j < k - 1; j++)
                for (int s = 0; s < STEPS; s++) {
                    float u = (float)s / (float)STEPS;
                    sink += ((C[j].x.d * u + C[j].x.c) * u + C[j].x.b) * u + C[j].x.a;
                }
        }
        benchmark::DoNotOptimize(sink);
    }
    splineEditorDeinit();
}

// The same drawing as a spline container, drawn whole (detail 10).
void BM_ContainerDraw_2048x100(benchmark::State &state)
{
    if (!openWindow()) {
        state.SkipWithError("no window");
        return;
    }
    std::string bytes = drawingBytes(STROKES);
    splineContainer *c = loadSplineContainer(bytes.data(), (unsigned)bytes.size());
    glMatrixMode(GL_PROJECTION);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        perspective2dBegin(1280, 720);
        drawSplineContainer(c, 0, 1);
        perspective2dEnd();
        glFinish();
    }
    deleteSplineContainer(c);
}

// Registered ahead of the frame benchmarks and needs no window, so it can give a figure without a
// display.
BENCHMARK(BM_EditorCurves_2048x100_NoGl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame_2048x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorFrame_2048x100_CtrlHeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerDraw_2048x100)->Unit(benchmark::kMillisecond);

}  // namespace

// Stays outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
