// The drawing program driven as a person drives it: vandrel-draw runs in a real window under
// the X server while xdotool moves the pointer, drags, and presses keys; what the window shows
// is read back from the server, the files it writes from its working folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/menuInputX11.h"
#include "support/ownDisplay.h"
#include "support/support.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

#ifdef VANDREL_DRAW_BIN

namespace {

const int W = 1280, H = 720;

void pause(int ms) { usleep(ms * 1000); }

// One run of vandrel-draw in a working folder; act(window) drives it while it runs.
struct DrawRun {
    RunResult result;
    std::string window;
};

DrawRun runDraw(const std::string &dir, const std::vector<std::string> &args,
                const std::function<void(const std::string &window)> &act)
{
    DrawRun run;
    int pid = 0;
    std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "SDL_MOUSE_FOCUS_CLICKTHROUGH=1"};
    std::thread program([&] { run.result = runProgram(VANDREL_DRAW_BIN, args, env, 240, &pid, dir.c_str()); });
    for (int i = 0; i < 900 && run.window.empty(); i++) {
        pause(100);
        int p = __atomic_load_n(&pid, __ATOMIC_SEQ_CST);
        if (p <= 0)
            continue;
        std::istringstream ids(
            shell("xdotool search --all --onlyvisible --pid " + std::to_string(p) + " --name Vandrel 2>/dev/null"));
        ids >> run.window;
        // Now and then the server's answer to the search by process stays empty although the
        // window is up; these tests run alone, so after a few seconds its title is enough.
        if (run.window.empty() && i >= 50) {
            std::istringstream named(shell("xdotool search --name '^Vandrel Draw' 2>/dev/null"));
            named >> run.window;
        }
    }
    if (!run.window.empty()) {
        // The program ignores a press in the first moments of its clock (a press within 0.2 s
        // of the last one is ignored, and the clock starts at 0): input waits until the
        // caption shows the first frame-rate report, half a second into the clock.
        EXPECT_TRUE(waitUntil([&] {
            return shell("xdotool getwindowname " + run.window + " 2>/dev/null").find("FPS") != std::string::npos;
        }, WAIT_LIMIT_SECONDS, 100)) << "no frame-rate report in the caption";
        act(run.window);
    }
    program.join();
    return run;
}

// ---- the pointer and keys, in the editor's coordinates (window pixels, y up) ----

// The move is repeated (bounded) until the pointer is really over the window: a window that has
// just appeared may still be placed by the server, and keys go to the window under the pointer.
void moveTo(const std::string &w, int x, int y)
{
    std::string where;
    for (int attempt = 0; attempt < 50; attempt++) {
        shell("xdotool mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(H - y));
        where = shell("xdotool getmouselocation --shell");
        if (where.find("WINDOW=" + w + "\n") != std::string::npos)
            break;
        pause(100);
    }
    EXPECT_NE(where.find("WINDOW=" + w + "\n"), std::string::npos) << "pointer not over the window: " << where;
    pause(80);
}

void keyDown(const std::string &key)
{
    shell("xdotool keydown " + key);
    pause(400);
}

void keyUp(const std::string &key)
{
    shell("xdotool keyup " + key);
    pause(400);
}

void key(const std::string &key)
{
    shell("xdotool key " + key);
    pause(400);
}

// ---- what the window shows ----

const std::vector<std::pair<int, int>> LINE = {{200, 300}, {300, 300}, {400, 300}, {500, 300},
                                               {600, 300}, {700, 300}, {800, 300}};
// Between the control points, where the curve lies.
const std::vector<std::pair<int, int>> ON_LINE = {{250, 300}, {450, 300}, {650, 300}, {750, 300}};

bool dark(long rgb)
{
    if (rgb < 0)
        return false;
    return ((rgb >> 16) & 255) < 80 && ((rgb >> 8) & 255) < 80 && (rgb & 255) < 80;
}

long pixel(const std::string &w, int x, int y) { return menuInputWindowPixel(std::stoul(w), x, H - 1 - y); }

// Is any pixel within a pixel of (x, y) dark? Lines are two or three pixels wide.
bool inkNear(const std::string &w, int x, int y)
{
    for (int dy = -2; dy <= 2; dy++)
        if (dark(pixel(w, x, y + dy)))
            return true;
    return false;
}

// Waits (bounded) until every point shows ink, or none does.
bool waitForInk(const std::string &w, const std::vector<std::pair<int, int>> &points, bool wanted)
{
    return waitUntil([&] {
        for (auto &p : points)
            if (inkNear(w, p.first, p.second) != wanted)
                return false;
        return true;
    });
}

// ---- input the program is seen to take ----
// The program reads the pointer once a frame and all events queued since, so on a busy machine
// a press, a move and a release may fall into one frame and a point is lost. Each step below
// waits until the window shows that the program has taken the one before.

// A drag through the points with the button held, one point per step, as a hand would make it.
// Before the press and after each move the cursor (a dot in black) stands at the point: the
// program has read the pointer there, so with the button held it has taken the point. (Ink
// between two points is no proof: a stroke continued after a jump curves on its way.)
void drag(const std::string &w, const std::vector<std::pair<int, int>> &points)
{
    moveTo(w, points[0].first + 1, points[0].second);
    moveTo(w, points[0].first, points[0].second);
    EXPECT_TRUE(waitForInk(w, {points[0]}, true)) << "the cursor did not reach the first point";
    shell("xdotool mousedown 1");
    for (size_t i = 1; i < points.size(); i++) {
        moveTo(w, points[i].first, points[i].second);
        EXPECT_TRUE(waitForInk(w, {points[i]}, true)) << "the cursor did not reach " << points[i].first << ","
                                                      << points[i].second;
    }
    shell("xdotool mouseup 1");
}

void ctrlZ()
{
    keyDown("ctrl");
    key("z");
    keyUp("ctrl");
}


class DrawProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    TempDir folder{"draw"};
    std::string dir = folder.path;
};

void expectCleanExit(const DrawRun &run)
{
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    std::vector<std::string> lines = messageLines(run.result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "User requested exit."), lines.end()) << run.result.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."),
              lines.end());
}

}  // namespace

TEST_F(DrawProgram, StrokeShowsAndCtrlZUndoesIt)
{
    bool shown = false, stillAfterFirstUndo = false, gone = false, helpShown = false;
    DrawRun run = runDraw(dir, {"--noMenu"}, [&](const std::string &w) {
        // The key help along the bottom edge: some dark glyph pixels in the lowest rows.
        helpShown = waitUntil([&] {
            for (int x = 6; x < 400; x++)
                for (int y = 4; y < 20; y++)
                    if (dark(pixel(w, x, y)))
                        return true;
            return false;
        });
        drag(w, LINE);
        moveTo(w, 1000, 600);
        shown = waitForInk(w, ON_LINE, true);
        // The first Ctrl+Z clears the new empty stroke and goes back to the drawn one; the
        // second clears that.
        ctrlZ();
        stillAfterFirstUndo = waitForInk(w, ON_LINE, true);
        ctrlZ();
        gone = waitForInk(w, ON_LINE, false);
        key("Escape");
    });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stillAfterFirstUndo);
    EXPECT_TRUE(gone);
    expectCleanExit(run);
}

TEST_F(DrawProgram, CtrlDragMovesTheCurve)
{
    bool before = false, movedThere = false, leftOld = false;
    DrawRun run = runDraw(dir, {"--noMenu"}, [&](const std::string &w) {
        drag(w, LINE);
        moveTo(w, 1000, 600);
        before = waitForInk(w, {{500, 300}}, true) && waitForInk(w, {{500, 450}}, false);
        // With Ctrl held the cursor is a white square: it covers the line where the program
        // sees the pointer. The press grabs the point there; the release comes once the curve
        // is seen through the point's last place (beside the cursor).
        keyDown("ctrl");
        moveTo(w, 500, 300);
        EXPECT_TRUE(waitForInk(w, {{500, 300}}, false)) << "Ctrl or the pointer not taken";
        shell("xdotool mousedown 1");
        for (int y : {340, 380, 420, 450})
            moveTo(w, 500, y);
        EXPECT_TRUE(waitUntil([&] {
            for (int x = 508; x <= 512; x++)
                for (int y = 438; y <= 452; y++)
                    if (dark(pixel(w, x, y)))
                        return true;
            return false;
        })) << "the point did not follow the pointer to 500,450";
        shell("xdotool mouseup 1");
        keyUp("ctrl");
        moveTo(w, 1000, 600);
        movedThere = waitForInk(w, {{500, 450}}, true);
        leftOld = waitForInk(w, {{500, 300}}, false);
        // The stroke is not saved: the first Escape only warns.
        key("Escape");
        key("Escape");
    });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    EXPECT_TRUE(before);
    EXPECT_TRUE(movedThere);
    EXPECT_TRUE(leftOld);
    expectCleanExit(run);
}

// F1 writes draw1.dat; the program opened on that file shows the drawing again.
TEST_F(DrawProgram, F1WritesAFileThatOpensAgain)
{
    DrawRun first = runDraw(dir, {"--noMenu"}, [&](const std::string &w) {
        drag(w, LINE);
        moveTo(w, 1000, 600);
        waitForInk(w, ON_LINE, true);
        key("F1");
        // Escape in the same frame as F1 would quit before the save: wait for the file.
        waitUntil([&] { return !readFile(dir + "/draw1.dat").empty(); });
        key("Escape");
    });
    ASSERT_FALSE(first.window.empty()) << first.result.out << first.result.err;
    expectCleanExit(first);
    std::vector<std::string> lines = messageLines(first.result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Saved and created a new file draw1.dat"), lines.end())
        << first.result.out;
    std::string saved = readFile(dir + "/draw1.dat");
    // One stroke of the seven points: count, width 3, then 7 pairs.
    ASSERT_EQ(saved.size(), 8u + 7 * 8) << "stroke not saved whole";

    bool shownAgain = false, blankElsewhere = false;
    DrawRun second = runDraw(dir, {"--noMenu", "draw1.dat"}, [&](const std::string &w) {
        moveTo(w, 1000, 600);
        shownAgain = waitForInk(w, ON_LINE, true);
        blankElsewhere = waitForInk(w, {{500, 500}, {500, 100}}, false);
        key("Escape");
    });
    ASSERT_FALSE(second.window.empty()) << second.result.out << second.result.err;
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(blankElsewhere);
    expectCleanExit(second);

    // Opened by its number, a drawing is the one F1 saves again: draw3.dat, not draw1.dat.
    {
        std::ofstream(dir + "/draw3.dat", std::ios::binary) << saved;
        std::ofstream(dir + "/draw1.dat", std::ios::binary) << "other";
    }
    struct stat before {};
    ASSERT_EQ(stat((dir + "/draw3.dat").c_str(), &before), 0);
    DrawRun third = runDraw(dir, {"--noMenu", "draw3.dat"}, [&](const std::string &w) {
        moveTo(w, 1000, 600);
        waitForInk(w, ON_LINE, true);
        key("F1");
        // A save renames a new file over the old one; Escape in the same frame as F1 would quit
        // before the save, so wait (bounded) for the new file.
        waitUntil([&] {
            struct stat now {};
            return stat((dir + "/draw3.dat").c_str(), &now) == 0 && now.st_ino != before.st_ino;
        });
        key("Escape");
    });
    ASSERT_FALSE(third.window.empty()) << third.result.out << third.result.err;
    expectCleanExit(third);
    lines = messageLines(third.result.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "draw3.dat saved again"), lines.end()) << third.result.out;
    EXPECT_EQ(readFile(dir + "/draw3.dat"), saved);
    EXPECT_EQ(readFile(dir + "/draw1.dat"), "other");
}

namespace {

// Draws LINE at the given height (the drag is repeated, bounded, until the window shows the
// stroke: a busy machine may merge a drag's events into one frame), presses F1 and waits
// (bounded) until the file holds more than it held before; then quits.
void drawAndSave(const std::string &dir, const std::string &w, const std::string &file, size_t before, int y)
{
    std::vector<std::pair<int, int>> line = LINE;
    for (auto &p : line)
        p.second = y;
    for (int attempt = 0; attempt < 2; attempt++) {
        drag(w, line);
        moveTo(w, 1000, 600);
        if (waitForInk(w, {{450, y}, {650, y}}, true))
            break;
    }
    key("F1");
    waitUntil([&] { return readFile(dir + "/" + file).size() > before; });
    key("Escape");
}

bool hasLine(const RunResult &r, const std::string &line)
{
    std::vector<std::string> lines = messageLines(r.out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The number of strokes in a drawing file, or -1 if it is not whole records.
int strokeCount(const std::string &bytes)
{
    size_t pos = 0;
    int strokes = 0;
    while (pos + 8 <= bytes.size()) {
        uint32_t count = 0;
        for (int k = 0; k < 4; k++)
            count |= (uint32_t)(unsigned char)bytes[pos + k] << (8 * k);
        pos += 8 + 8 * (size_t)count;
        strokes++;
    }
    return pos == bytes.size() ? strokes : -1;
}

}  // namespace

// Opened on a name that does not exist yet, the program makes a new drawing of that name; the
// draw1.dat beside it is not touched. Opened again, the drawing is saved back to its own file.
TEST_F(DrawProgram, ANewNameIsANewDrawingUnderThatName)
{
    // One stroke: two points, (100, 100) and (110, 110), width 3.
    const std::string good = std::string("\x02\0\0\0\x03\0\0\0", 8) + std::string("\0\0\xc8\x42\0\0\xc8\x42", 8) +
                             std::string("\0\0\x20\xc1\0\0\x20\xc1", 8);
    ASSERT_EQ(strokeCount(good), 1);
    std::ofstream(dir + "/draw1.dat", std::ios::binary) << good;

    DrawRun first = runDraw(dir, {"--noMenu", "sketch.dat"},
                            [&](const std::string &w) { drawAndSave(dir, w, "sketch.dat", 0, 300); });
    ASSERT_FALSE(first.window.empty()) << first.result.out << first.result.err;
    expectCleanExit(first);
    EXPECT_TRUE(hasLine(first.result, "Saved and created a new file sketch.dat")) << first.result.out;
    std::string sketch = readFile(dir + "/sketch.dat");
    int strokes = strokeCount(sketch);
    EXPECT_GE(strokes, 1);
    EXPECT_EQ(readFile(dir + "/draw1.dat"), good);

    DrawRun second = runDraw(dir, {"--noMenu", "sketch.dat"},
                             [&](const std::string &w) { drawAndSave(dir, w, "sketch.dat", sketch.size(), 450); });
    ASSERT_FALSE(second.window.empty()) << second.result.out << second.result.err;
    expectCleanExit(second);
    EXPECT_TRUE(hasLine(second.result, "sketch.dat saved again")) << second.result.out;
    // Saved back with the new stroke after the opened drawing, which is saved as it was read:
    // the new drag started a stroke of its own.
    std::string again = readFile(dir + "/sketch.dat");
    EXPECT_EQ(strokeCount(again), strokes + 1);
    EXPECT_GT(again.size(), sketch.size());
    EXPECT_EQ(again.substr(0, sketch.size()), sketch);
    EXPECT_EQ(readFile(dir + "/draw1.dat"), good);
    EXPECT_NE(access((dir + "/draw2.dat").c_str(), F_OK), 0) << "F1 wrote a numbered file";
}

// A file that did not load completely (a picture renamed draw1.dat; a drawing whose last
// record counts below zero) is never written by F1: the program says so when it opens it, and
// F1 writes the first free numbered file, which reads back whole.
TEST_F(DrawProgram, AFileThatIsNotADrawingIsLeftAlone)
{
    const std::string png = readFile(std::string(VANDREL_SOURCE_DIR) + "/fuzz/corpus/png/gray8.png");
    ASSERT_GT(png.size(), 8u);
    // One good stroke (two points, width 3), then a record with the count -1.
    const std::string negative = std::string("\x02\0\0\0\x03\0\0\0", 8) +
                                 std::string("\0\0\xc8\x42\0\0\xc8\x42", 8) +
                                 std::string("\0\0\x20\xc1\0\0\x20\xc1", 8) + std::string("\xff\xff\xff\xff\x03\0\0\0", 8);
    for (const std::string &damaged : {png, negative}) {
        SCOPED_TRACE(damaged == png ? "a picture" : "a count below zero");
        std::ofstream(dir + "/draw1.dat", std::ios::binary) << damaged;
        unlink((dir + "/draw2.dat").c_str());
        DrawRun run = runDraw(dir, {"--noMenu", "draw1.dat"},
                              [&](const std::string &w) { drawAndSave(dir, w, "draw2.dat", 0, 300); });
        ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
        expectCleanExit(run);
        EXPECT_TRUE(
            hasLine(run.result, "\"draw1.dat\" did not load completely and is left as it is: F1 saves to draw2.dat"))
            << run.result.out;
        EXPECT_TRUE(hasLine(run.result, "Saved and created a new file draw2.dat")) << run.result.out;
        EXPECT_EQ(readFile(dir + "/draw1.dat"), damaged);
        EXPECT_GE(strokeCount(readFile(dir + "/draw2.dat")), 1);
    }
}

// Strokes not saved: the first Escape keeps the program open and says once, in the log and in
// the caption, how many and what to do; the second quits. (After F1 one Escape quits: the tests
// that save and then quit.)
TEST_F(DrawProgram, EscapeWithUnsavedStrokesWarnsOnceThenQuits)
{
    const std::string warning = "1 stroke is not saved: F1 saves, a second Escape quits";
    std::string caption;
    DrawRun run = runDraw(dir, {"--noMenu"}, [&](const std::string &w) {
        // Repeated (bounded) until the window shows the stroke: a busy machine may merge a
        // drag's events into one frame. A drag that showed nothing is undone.
        for (int attempt = 0; attempt < 3; attempt++) {
            drag(w, LINE);
            moveTo(w, 1000, 600);
            if (waitForInk(w, ON_LINE, true))
                break;
            ctrlZ();
            ctrlZ();
        }
        key("Escape");
        // The caption takes the warning with the next time text (every half second).
        for (int i = 0; i < 300; i++) {
            caption = shell("xdotool getwindowname " + w + " 2>/dev/null");
            if (caption.find(warning) != std::string::npos && caption.find("Time:") != std::string::npos)
                break;
            pause(100);
        }
        key("Escape");
    });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    EXPECT_TRUE(std::regex_match(caption, std::regex("Vandrel Draw - " + warning + " - Time: 0:[0-9][0-9] FPS: [0-9]+\n")))
        << caption;
    std::vector<std::string> lines = messageLines(run.result.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning + "."), 1) << run.result.out;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "User requested exit."), 1) << run.result.out;
    EXPECT_LT(std::find(lines.begin(), lines.end(), warning + "."),
              std::find(lines.begin(), lines.end(), "User requested exit."));
    expectCleanExit(run);
    EXPECT_NE(access((dir + "/draw1.dat").c_str(), F_OK), 0) << "Escape saved the drawing";
}

// Without a file the program starts a new numbered drawing: F1 writes the first free number,
// not over the draw1.dat already there.
TEST_F(DrawProgram, WithoutAFileF1StartsTheFirstFreeNumber)
{
    const std::string kept = "not even a drawing";
    std::ofstream(dir + "/draw1.dat", std::ios::binary) << kept;
    DrawRun run = runDraw(dir, {"--noMenu"}, [&](const std::string &w) { drawAndSave(dir, w, "draw2.dat", 0, 300); });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    expectCleanExit(run);
    EXPECT_TRUE(hasLine(run.result, "Saved and created a new file draw2.dat")) << run.result.out;
    EXPECT_EQ(readFile(dir + "/draw1.dat"), kept);
    EXPECT_GE(strokeCount(readFile(dir + "/draw2.dat")), 1);
}

// The show's switches: an unknown one ends with the usage lines and exit code 1; a drawing that
// cannot be opened is reported and the program runs on.
TEST_F(DrawProgram, SwitchesAndAMissingDrawing)
{
    RunResult bad = runProgram(VANDREL_DRAW_BIN, {"--noMenu", "--bogus"}, {"SDL_AUDIODRIVER=dummy"}, 60, nullptr,
                               dir.c_str());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.out.find("Unknown command line switch '--bogus'"), std::string::npos) << bad.out;

    DrawRun run = runDraw(dir, {"--noMenu", "--resolution", "1280x720", "nothere.dat"},
                          [&](const std::string &w) {
                              moveTo(w, 1000, 600);
                              key("Escape");
                          });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    // A name that does not exist yet is a new drawing: one note, no error.
    EXPECT_TRUE(hasLine(run.result, "\"nothere.dat\" does not exist yet: a new drawing will be saved under that name."))
        << run.result.out;
    EXPECT_EQ(run.result.out.find("ERROR"), std::string::npos) << run.result.out;
    expectCleanExit(run);
}

// The program's own title, and a caption with the running time but no show's length: the
// drawing program runs until it is quit.
TEST_F(DrawProgram, CaptionShowsItsTitleAndTheTimeOnly)
{
    std::string caption;
    DrawRun run = runDraw(dir, {"--noMenu"}, [&](const std::string &w) {
        // The first frame-rate report comes 1.5 s in.
        waitUntil([&] {
            caption = shell("xdotool getwindowname " + w + " 2>/dev/null");
            return caption.find("FPS") != std::string::npos;
        });
        moveTo(w, 1000, 600);
        key("Escape");
    });
    ASSERT_FALSE(run.window.empty()) << run.result.out << run.result.err;
    EXPECT_TRUE(std::regex_match(caption, std::regex("Vandrel Draw - Time: 0:[0-9][0-9] FPS: [0-9]+\n"))) << caption;
    expectCleanExit(run);
}

#endif
