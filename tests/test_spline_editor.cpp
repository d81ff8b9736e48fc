// The spline editor driven through the flags the input module keeps: freehand points and their
// spacing, new strokes, undo, dragging, the 2048-slot limit, drawing files written and read back
// (numbering, atomic replacement, unwritable folders, failed writes, truncated and hostile
// files, a seeded mutation run), and what a frame draws (pixels and GL feedback).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/graphics/graphics.h"
#include "system/ui/editors/splineEditor.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

namespace {

struct Pt {
    float x, y;
    bool operator==(const Pt &o) const { return memcmp(this, &o, sizeof o) == 0; }
};

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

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

// One record of a drawing file as the format defines it.
std::string record(const std::vector<Pt> &pts, int32_t width, int32_t count = -1)
{
    std::string b;
    putU32(b, (uint32_t)(count < 0 ? (int32_t)pts.size() : count));
    putU32(b, (uint32_t)width);
    for (size_t k = 0; k < pts.size(); k++) {
        putF32(b, k == 0 ? pts[0].x : pts[k - 1].x - pts[k].x);
        putF32(b, k == 0 ? pts[0].y : pts[k - 1].y - pts[k].y);
    }
    return b;
}

// A record header alone, its count as given (below zero too).
std::string header(int32_t count, int32_t width)
{
    std::string b;
    putU32(b, (uint32_t)count);
    putU32(b, (uint32_t)width);
    return b;
}

std::vector<Pt> slotPoints(int slot)
{
    std::vector<Pt> v;
    for (bezierSpline *p = bSHead[slot]; p; p = p->next)
        v.push_back({p->x, p->y});
    return v;
}

// ---- frames of input, as isUserExit leaves the flags ----

void clearOneShots()
{
    buttonReleased = 0;
    zPressed = 0;
    f1Pressed = 0;
    f2Pressed = 0;
    enterPressed = 0;
    deletePressed = 0;
}

void inputFrame()
{
    splineEditorHandleInput();
    clearOneShots();
}

// The button held at (x, y) for one frame.
void hold(int x, int y)
{
    mouseX = x;
    mouseY = y;
    buttonPressed = 1;
    inputFrame();
}

void release()
{
    buttonPressed = 0;
    buttonReleased = 1;
    inputFrame();
}

// A stroke through the given mouse positions, finished by releasing the button.
void stroke(const std::vector<Pt> &pts)
{
    for (const Pt &p : pts)
        hold((int)p.x, (int)p.y);
    release();
}

void undo()
{
    ctrlPressed = 1;
    zPressed = 1;
    buttonPressed = 0;
    inputFrame();
    ctrlPressed = 0;
}

std::string saveKeys(bool f1, bool f2)
{
    return captureStdout([&] {
        f1Pressed = f1;
        f2Pressed = f2;
        splineEditorHandleSaveKeys();
        clearOneShots();
    });
}

std::string load(const std::string &name)
{
    return captureStdout([&] { splineEditorLoad(name.c_str()); });
}

const std::vector<Pt> STROKE_A = {{100, 100}, {150, 120}, {200, 100}, {250, 140}};
const std::vector<Pt> STROKE_B = {{400, 500}, {420, 520}, {460, 515}};

// Every test starts from a fresh editor in a folder of its own, with the input flags at rest.
class SplineEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vandrel-editor-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        splineEditorDeinit();
        splineEditorInit();
        buttonPressed = ctrlPressed = shiftPressed = 0;
        clearOneShots();
        lineWidth = 3;
        lineRedraw = 4;
        mouseX = mouseY = 0;
    }
    void TearDown() override
    {
        splineEditorDeinit();
        ASSERT_EQ(chdir(oldDir), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir;
    char oldDir[4096];
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Strokes, undo, dragging
// ---------------------------------------------------------------------------------------------

TEST_F(SplineEditor, FreehandPointsKeepTheirSpacing)
{
    struct Row {
        int x, y;
        size_t points;  // after this frame
    } rows[] = {
        {100, 100, 1},  // first point
        {100, 100, 1},  // held still: nothing
        {104, 100, 1},  // within lineRedraw 4, bound included
        {104, 96, 1},
        {105, 100, 2},  // past it in x
        {105, 109, 3},  // past it in y
        {101, 113, 3},  // within again (both axes)
    };
    for (const Row &r : rows) {
        hold(r.x, r.y);
        EXPECT_EQ(slotPoints(0).size(), r.points) << r.x << "," << r.y;
        EXPECT_EQ(bezierPointNum[0], (int)r.points);
    }
    EXPECT_EQ(bSHead[0]->bX, 100.0f);
    EXPECT_EQ(bSTail[0]->x, 105.0f);
    EXPECT_EQ(bSTail[0]->y, 109.0f);
    // A wider spacing from the number keys.
    lineRedraw = 25;
    hold(125, 109);
    EXPECT_EQ(slotPoints(0).size(), 3u);
    hold(131, 109);
    EXPECT_EQ(slotPoints(0).size(), 4u);
}

TEST_F(SplineEditor, ReleasesStartNewStrokes)
{
    // A click within one poll leaves the button up: no point, and on an empty stroke no new one.
    mouseX = 50;
    mouseY = 60;
    release();
    EXPECT_EQ(splinesNum, 0);
    EXPECT_EQ(splinesMax, 1);
    EXPECT_EQ(bSHead[0], nullptr);

    stroke(STROKE_A);
    EXPECT_EQ(splinesNum, 1);
    EXPECT_EQ(splinesMax, 2);
    EXPECT_EQ(bezierPointNum[1], 0);
    EXPECT_EQ(splineWidth[1], 3);
    EXPECT_EQ(slotPoints(0), STROKE_A);
    stroke(STROKE_B);
    EXPECT_EQ(splinesNum, 2);
    EXPECT_EQ(slotPoints(1), STROKE_B);
    // A release on the empty current stroke starts nothing.
    release();
    EXPECT_EQ(splinesNum, 2);
}

TEST_F(SplineEditor, UndoClearsTheCurrentStroke)
{
    // On slot 0: cleared, slot 0 stays current.
    hold(10, 10);
    hold(30, 30);
    undo();
    EXPECT_EQ(splinesNum, 0);
    EXPECT_EQ(bSHead[0], nullptr);
    EXPECT_EQ(bezierPointNum[0], 0);

    stroke(STROKE_A);
    stroke(STROKE_B);
    EXPECT_EQ(splinesNum, 2);
    // The current stroke (empty) goes; the previous one is current again, untouched...
    undo();
    EXPECT_EQ(splinesNum, 1);
    EXPECT_EQ(splinesMax, 2);
    EXPECT_EQ(slotPoints(1), STROKE_B);
    // ...and holding the button appends to it.
    hold(600, 600);
    EXPECT_EQ(slotPoints(1).size(), 4u);
    // Undo again clears it.
    undo();
    EXPECT_EQ(splinesNum, 0);
    EXPECT_EQ(bSHead[1], nullptr);
    EXPECT_EQ(slotPoints(0), STROKE_A);
    // Undo without Ctrl does nothing.
    zPressed = 1;
    inputFrame();
    EXPECT_EQ(slotPoints(0), STROKE_A);
}

TEST_F(SplineEditor, CtrlDragsTheFirstPointWithinTenPixels)
{
    stroke(STROKE_A);
    stroke(STROKE_B);
    // Ctrl + button 10 pixels off the second point of the first stroke (bound included).
    ctrlPressed = 1;
    mouseX = 160;
    mouseY = 110;
    buttonPressed = 1;
    inputFrame();
    ASSERT_NE(dragSpline, nullptr);
    EXPECT_EQ(dragSpline, bSHead[0]->next);
    // Drawing is off while Ctrl is held: no point was added to the current stroke.
    EXPECT_EQ(bSHead[2], nullptr);
    // The point follows the mouse while Ctrl is held, button or not.
    mouseX = 300;
    mouseY = 330;
    buttonPressed = 0;
    inputFrame();
    EXPECT_EQ(slotPoints(0)[1], (Pt{300, 330}));
    EXPECT_EQ(bSHead[0]->next->bX, 150.0f);
    // Ctrl released: the grab ends, the point stays.
    ctrlPressed = 0;
    mouseX = 700;
    inputFrame();
    EXPECT_EQ(dragSpline, nullptr);
    EXPECT_EQ(slotPoints(0)[1], (Pt{300, 330}));
    // Nothing within 10 pixels: nothing is grabbed.
    ctrlPressed = 1;
    buttonPressed = 1;
    mouseX = 900;
    mouseY = 10;
    inputFrame();
    EXPECT_EQ(dragSpline, nullptr);
}

// A point being dragged when its stroke is undone is let go: the next frame must not write
// into the released point (the sanitizer build would stop on it).
TEST_F(SplineEditor, UndoLetsGoOfADraggedPointOfTheStroke)
{
    hold(100, 100);
    hold(200, 200);
    ctrlPressed = 1;
    buttonPressed = 1;
    mouseX = 200;
    mouseY = 200;
    inputFrame();
    ASSERT_NE(dragSpline, nullptr);
    zPressed = 1;
    inputFrame();
    EXPECT_EQ(dragSpline, nullptr);
    mouseX = 250;
    inputFrame();
    EXPECT_EQ(bSHead[0], nullptr);
}

// When every slot is used, a new stroke is refused with a log line; the last stroke takes no
// more points, and an undo frees a slot again.
TEST_F(SplineEditor, AllSlotsUsed)
{
    for (int i = 0; i < SPLINE_EDITOR_SLOTS - 1; i++) {
        hold(i % 1280, i % 720);
        release();
    }
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 1);
    EXPECT_EQ(splinesMax, SPLINE_EDITOR_SLOTS);
    hold(5, 5);
    hold(50, 50);
    std::string log = captureStdout([] { release(); });
    EXPECT_EQ(log, "ERROR: All 2048 strokes are in use: no new stroke is started.\n");
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 1);
    EXPECT_EQ(splinesMax, SPLINE_EDITOR_SLOTS);
    hold(500, 500);
    EXPECT_EQ(slotPoints(SPLINE_EDITOR_SLOTS - 1).size(), 2u);
    // A load is refused whole.
    writeFile("draw9.dat", record(STROKE_A, 3));
    EXPECT_EQ(load("draw9.dat"), "ERROR: All 2048 strokes are in use: \"draw9.dat\" (1 strokes) is not loaded.\n");
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 1);
    // Undo frees the last slot; drawing works again.
    undo();
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 2);
    release();
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 1);
    hold(700, 700);
    EXPECT_EQ(slotPoints(SPLINE_EDITOR_SLOTS - 1).size(), 1u);
    // A load that does not fit whole is refused too.
    undo();
    undo();
    release();
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 2);
    writeFile("draw8.dat", record(STROKE_A, 3) + record(STROKE_B, 3) + record(STROKE_A, 3));
    EXPECT_EQ(load("draw8.dat"), "ERROR: All 2048 strokes are in use: \"draw8.dat\" (3 strokes) is not loaded.\n");
    // The last slot takes the loaded stroke; no slot is left for a stroke of its own, so the
    // loaded one takes no freehand points either.
    EXPECT_EQ(load("draw9.dat"), "ERROR: All 2048 strokes are in use: no new stroke is started.\n");
    EXPECT_EQ(splinesNum, SPLINE_EDITOR_SLOTS - 1);
    EXPECT_EQ(slotPoints(SPLINE_EDITOR_SLOTS - 1), STROKE_A);
    hold(900, 100);
    EXPECT_EQ(slotPoints(SPLINE_EDITOR_SLOTS - 1), STROKE_A);
}

// ---------------------------------------------------------------------------------------------
// Drawing files
// ---------------------------------------------------------------------------------------------

TEST_F(SplineEditor, SaveWritesTheRecordsOfTheFormat)
{
    stroke(STROKE_A);
    lineWidth = 7;
    stroke(STROKE_B);
    splineWidth[1] = 7;
    std::vector<std::string> lines = messageLines(saveKeys(true, false));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Saved and created a new file draw1.dat");
    // Slots without points (the empty current one) are left out.
    EXPECT_EQ(readFile("draw1.dat"), record(STROKE_A, 3) + record(STROKE_B, 7));
    EXPECT_FALSE(exists("draw1.dat.new"));
}

TEST_F(SplineEditor, SavedAndLoadedBackBitForBit)
{
    stroke(STROKE_A);
    stroke(STROKE_B);
    stroke({{1279, 719}, {0, 0}, {640, 1}});
    splineWidth[2] = 11;
    saveKeys(true, false);
    std::string saved = readFile("draw1.dat");
    std::vector<std::vector<Pt>> before = {slotPoints(0), slotPoints(1), slotPoints(2)};

    // Into a fresh editor: slot 0 (current, empty) stays, the strokes follow it, and a new
    // empty stroke after them is current.
    splineEditorDeinit();
    splineEditorInit();
    EXPECT_EQ(load("draw1.dat"), "");
    EXPECT_EQ(splinesNum, 4);
    EXPECT_EQ(splinesMax, 5);
    EXPECT_EQ(bSHead[0], nullptr);
    EXPECT_EQ(bSHead[4], nullptr);
    EXPECT_EQ(bezierPointNum[4], 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(slotPoints(i + 1), before[i]);
        EXPECT_EQ(bezierPointNum[i + 1], (int)before[i].size());
    }
    EXPECT_EQ(splineWidth[1], 3);
    EXPECT_EQ(splineWidth[3], 11);
    // Saved again, the file is the same, byte for byte.
    ASSERT_EQ(rename("draw1.dat", "first.dat"), 0);
    saveKeys(true, false);
    EXPECT_EQ(readFile("draw1.dat"), saved);

    // Loaded after a stroke in progress: after it, and a new empty stroke current.
    splineEditorDeinit();
    splineEditorInit();
    hold(5, 5);
    hold(50, 50);
    load("first.dat");
    EXPECT_EQ(slotPoints(0), (std::vector<Pt>{{5, 5}, {50, 50}}));
    EXPECT_EQ(slotPoints(1), before[0]);
    EXPECT_EQ(splinesNum, 4);
}

// What is drawn after a load is a stroke of its own: the loaded strokes are saved as they were
// read, whatever the line width is set to, and the new stroke follows them.
TEST_F(SplineEditor, AStrokeDrawnAfterLoadingIsAStrokeOfItsOwn)
{
    const std::string saved = record(STROKE_A, 3) + record(STROKE_B, 11);
    writeFile("draw1.dat", saved);
    EXPECT_EQ(load("draw1.dat"), "");
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
    lineWidth = 5;
    splineWidth[splinesNum] = 5;  // as a frame's drawing sets the current stroke's width
    stroke({{700, 300}, {720, 330}, {760, 310}});
    EXPECT_EQ(splineEditorUnsavedStrokes(), 1);
    saveKeys(true, false);
    EXPECT_EQ(readFile("draw1.dat"), saved + record({{700, 300}, {720, 330}, {760, 310}}, 5));
    // Ctrl+Z takes the new empty stroke and then the drawn one; the loaded ones stay.
    undo();
    undo();
    saveKeys(true, false);
    EXPECT_EQ(readFile("draw1.dat"), saved);
}

TEST_F(SplineEditor, NumberingOfF1AndF2)
{
    stroke(STROKE_A);
    // F1 before any F2: draw1.dat, new the first time, saved again the second.
    EXPECT_EQ(messageLines(saveKeys(true, false)),
              (std::vector<std::string>{"Saved and created a new file draw1.dat"}));
    EXPECT_TRUE(exists("draw1.dat"));
    EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"draw1.dat saved again"}));
    // With 2 and 3 present, F2 writes 4 and leaves saveCount there.
    writeFile("draw2.dat", "two");
    writeFile("draw3.dat", "three");
    EXPECT_EQ(messageLines(saveKeys(false, true)),
              (std::vector<std::string>{"Saved and created a new file draw4.dat"}));
    EXPECT_EQ(saveCount, 4);
    EXPECT_EQ(readFile("draw2.dat"), "two");
    EXPECT_EQ(readFile("draw3.dat"), "three");
    EXPECT_EQ(readFile("draw4.dat"), record(STROKE_A, 3));
    // A later F1 overwrites draw4.dat.
    stroke(STROKE_B);
    EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"draw4.dat saved again"}));
    EXPECT_EQ(readFile("draw4.dat"), record(STROKE_A, 3) + record(STROKE_B, 3));
    // F1 and F2 in one frame: F1 writes 4 again, F2 the next free number.
    EXPECT_EQ(messageLines(saveKeys(true, true)),
              (std::vector<std::string>{"draw4.dat saved again", "Saved and created a new file draw5.dat"}));
    EXPECT_EQ(readFile("draw5.dat"), readFile("draw4.dat"));
    EXPECT_EQ(saveCount, 5);
}

// F1 with nothing drawn writes an empty drawing, an empty file.
TEST_F(SplineEditor, EmptyDrawingSavesAnEmptyFile)
{
    EXPECT_EQ(messageLines(saveKeys(true, false)),
              (std::vector<std::string>{"Saved and created a new file draw1.dat"}));
    EXPECT_TRUE(exists("draw1.dat"));
    EXPECT_EQ(readFile("draw1.dat"), "");
}

// A program that names the file (the drawing program does) has F1 write that file, whatever its
// name; F2 numbers on as before, and going back to no name gives the numbered file again.
TEST_F(SplineEditor, F1SavesToTheNamedFile)
{
    writeFile("draw1.dat", record(STROKE_B, 3));
    splineEditorSetSaveName("sketch.dat");
    stroke(STROKE_A);
    EXPECT_EQ(messageLines(saveKeys(true, false)),
              (std::vector<std::string>{"Saved and created a new file sketch.dat"}));
    EXPECT_EQ(readFile("sketch.dat"), record(STROKE_A, 3));
    EXPECT_EQ(readFile("draw1.dat"), record(STROKE_B, 3));
    EXPECT_EQ(messageLines(saveKeys(true, true)),
              (std::vector<std::string>{"sketch.dat saved again", "Saved and created a new file draw2.dat"}));
    EXPECT_EQ(readFile("draw2.dat"), record(STROKE_A, 3));
    EXPECT_EQ(readFile("draw1.dat"), record(STROKE_B, 3));
    splineEditorSetSaveName(nullptr);
    EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"draw2.dat saved again"}));
    // Deinit forgets the name as it forgets the number.
    splineEditorSetSaveName("sketch.dat");
    splineEditorDeinit();
    splineEditorInit();
    stroke(STROKE_B);
    EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"draw1.dat saved again"}));
    EXPECT_EQ(readFile("sketch.dat"), record(STROKE_A, 3));
}

// A drawing opened through a symbolic link is saved into the file the link names; the link stays
// a link. A temporary file that a killed save left beside it goes when the name is given.
TEST_F(SplineEditor, F1ThroughASymbolicLinkSavesItsTarget)
{
    ASSERT_EQ(mkdir("real", 0700), 0);
    writeFile("real/drawing.dat", record(STROKE_B, 3));
    writeFile("real/drawing.dat.new", "left by a save that was killed");
    ASSERT_EQ(symlink("real/drawing.dat", "link.dat"), 0);
    std::vector<std::string> lines = messageLines(captureStdout([] { splineEditorSetSaveName("link.dat"); }));
    EXPECT_EQ(lines, std::vector<std::string>{"Removed \"real/drawing.dat.new\", left behind by a save that did not "
                                              "finish."});
    EXPECT_FALSE(exists("real/drawing.dat.new"));
    stroke(STROKE_A);
    EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"link.dat saved again"}));
    struct stat st;
    ASSERT_EQ(lstat("link.dat", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile("real/drawing.dat"), record(STROKE_A, 3));
    EXPECT_FALSE(exists("real/drawing.dat.new"));
    EXPECT_FALSE(exists("link.dat.new"));
}

// No drawing the editor can make is larger than SPLINE_EDITOR_MAX_FILE_BYTES: a larger file is
// refused before it is read, with one line; a FIFO is refused without waiting for a writer; and
// drawing stops at the most points a drawing may have, said once.
TEST_F(SplineEditor, DrawingsAreHeldToWhatTheEditorCanMake)
{
    int fd = open("huge.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t)SPLINE_EDITOR_MAX_FILE_BYTES + 1), 0);
    close(fd);
    EXPECT_EQ(load("huge.dat"), "ERROR: Drawing file \"huge.dat\" is over " +
                                    std::to_string(SPLINE_EDITOR_MAX_FILE_BYTES) + " bytes, more than a drawing of " +
                                    std::to_string(SPLINE_EDITOR_MAX_POINTS) + " points can need; it is not loaded.\n");
    EXPECT_EQ(splinesNum, 0);
    ASSERT_EQ(mkfifo("fifo.dat", 0600), 0);
    EXPECT_EQ(load("fifo.dat"), "ERROR: \"fifo.dat\" is a FIFO, not a regular file: it is not read.\n");
    EXPECT_EQ(splinesNum, 0);

    // One stroke of every point a drawing may have, less one: loads, then one more point fits.
    std::vector<Pt> many((size_t)SPLINE_EDITOR_MAX_POINTS - 1, Pt{1, 1});
    writeFile("full.dat", record(many, 3));
    EXPECT_EQ(load("full.dat"), "");
    EXPECT_EQ(bezierPointNum[1], SPLINE_EDITOR_MAX_POINTS - 1);
    hold(600, 600);
    EXPECT_EQ(slotPoints(splinesNum).size(), 1u);
    std::string log = captureStdout([] {
        hold(700, 600);
        hold(800, 600);
    });
    EXPECT_EQ(log, "ERROR: The drawing holds the " + std::to_string(SPLINE_EDITOR_MAX_POINTS) +
                       " points a drawing may have: no more points are added.\n");
    EXPECT_EQ(slotPoints(splinesNum).size(), 1u);
    // Nor does a file add to a full drawing.
    writeFile("one.dat", record({{5, 5}}, 3));
    EXPECT_EQ(load("one.dat"), "ERROR: Drawing file \"one.dat\" holds 1 points; with the " +
                                   std::to_string(SPLINE_EDITOR_MAX_POINTS) + " drawn that is more than the " +
                                   std::to_string(SPLINE_EDITOR_MAX_POINTS) + " a drawing may have: it is not loaded.\n");
    // An undo frees points again: the loaded stroke is current again and takes one.
    undo();
    EXPECT_EQ(splinesNum, 1);
    hold(900, 600);
    EXPECT_EQ(bezierPointNum[1], SPLINE_EDITOR_MAX_POINTS);
}

// The replacement file takes the permission bits of the file it replaces; a new file gets the
// usual ones.
TEST_F(SplineEditor, SaveKeepsThePermissionBits)
{
    stroke(STROKE_A);
    for (mode_t mode : {0600, 0640, 0604, 0755, 0660}) {
        SCOPED_TRACE(mode);
        writeFile("draw1.dat", "old");
        ASSERT_EQ(chmod("draw1.dat", mode), 0);
        EXPECT_EQ(messageLines(saveKeys(true, false)), (std::vector<std::string>{"draw1.dat saved again"}));
        EXPECT_EQ(readFile("draw1.dat"), record(STROKE_A, 3));
        struct stat st;
        ASSERT_EQ(stat("draw1.dat", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    mode_t mask = umask(0);
    umask(mask);
    saveKeys(false, true);
    struct stat st;
    ASSERT_EQ(stat("draw2.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

// What the loader tells its caller: 1 only when the whole file was taken.
TEST_F(SplineEditor, LoadTellsWhetherTheWholeFileWasTaken)
{
    const std::string good = record(STROKE_A, 3) + record(STROKE_B, 5);
    const std::string png = readFile(std::string(VANDREL_SOURCE_DIR) + "/fuzz/corpus/png/gray8.png");
    ASSERT_GT(png.size(), 8u);
    struct Row {
        const char *name;
        const char *file;  // nullptr: no such file
        std::string bytes;
        int whole;
    } rows[] = {
        {"a drawing", "a.dat", good, 1},
        {"an empty file", "b.dat", "", 1},
        {"no such file", nullptr, "", 0},
        {"a picture", "c.dat", png, 0},
        {"cut short", "d.dat", good.substr(0, good.size() - 3), 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        splineEditorDeinit();
        splineEditorInit();
        if (r.file)
            writeFile(r.file, r.bytes);
        int got = -1;
        captureStdout([&] { got = splineEditorLoad(r.file ? r.file : "missing.dat"); });
        EXPECT_EQ(got, r.whole);
    }
}

namespace {

// Runs fn in a child process (with the editor's state as it is) that cannot write into the
// working folder; returns what it logged.
std::string runInUnwritableFolder(const std::string &dir, const std::function<void()> &fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0) {
            // The superuser writes anywhere: become nobody, for whom the folder is read-only.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
        } else {
            chmod(dir.c_str(), 0555);
        }
        std::string log = captureStdout(fn);
        if (write(fds[1], log.data(), log.size()) != (ssize_t)log.size())
            _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string log = readToEnd(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(dir.c_str(), 0755);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with status " + std::to_string(status);
    return log;
}

}  // namespace

// A save into a folder that cannot be written: the error line, the old file whole, and a
// failed F1 does not stop F2 in the same frame.
TEST_F(SplineEditor, SaveIntoAnUnwritableFolderKeepsTheOldFile)
{
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    writeFile("draw1.dat", record(STROKE_B, 3));
    ASSERT_EQ(chmod("draw1.dat", 0666), 0);
    stroke(STROKE_A);
    std::string log = runInUnwritableFolder(dir, [] {
        f1Pressed = 1;
        f2Pressed = 1;
        splineEditorHandleSaveKeys();
    });
    EXPECT_EQ(log,
              "ERROR: Couldn't open file \"draw1.dat\" for writing!\n\n"
              "ERROR: Couldn't open file \"draw2.dat\" for writing!\n\n");
    EXPECT_EQ(readFile("draw1.dat"), record(STROKE_B, 3));
    EXPECT_FALSE(exists("draw2.dat"));
}

// A file its user may not write is not replaced, even where the folder would allow it: the
// error line of a file that cannot be opened for writing, and the file whole.
TEST_F(SplineEditor, ReadOnlyFileIsNotReplaced)
{
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    writeFile("draw1.dat", record(STROKE_B, 3));
    ASSERT_EQ(chmod("draw1.dat", 0444), 0);
    stroke(STROKE_A);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // The superuser writes anything: become nobody, for whom the file is read-only.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string log = captureStdout([] {
            f1Pressed = 1;
            splineEditorHandleSaveKeys();
        });
        _exit(log == "ERROR: Couldn't open file \"draw1.dat\" for writing!\n\n" ? 0 : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not change user; 5: another log";
    EXPECT_EQ(readFile("draw1.dat"), record(STROKE_B, 3));
    EXPECT_FALSE(exists("draw1.dat.new"));
    struct stat st;
    ASSERT_EQ(stat("draw1.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A write that fails part way (here: the file size limit) reports the failure, removes the
// half-written new file and leaves the old one whole.
TEST_F(SplineEditor, WriteFailingPartWayKeepsTheOldFile)
{
    const std::string old = record(STROKE_B, 3);
    writeFile("draw1.dat", old);
    std::vector<Pt> longStroke;
    for (int i = 0; i < 400; i++)
        longStroke.push_back({(float)(i * 3 % 1280), (float)(i * 7 % 720)});
    lineRedraw = 0;
    stroke(longStroke);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        int fd = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        f1Pressed = 1;
        splineEditorHandleSaveKeys();
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(readFile("log.txt"), "ERROR: Couldn't write file \"draw1.dat\"!\n\n");
    EXPECT_EQ(readFile("draw1.dat"), old);
    EXPECT_FALSE(exists("draw1.dat.new"));
}

// What a quit would lose: strokes drawn, moved or undone since the last save or load.
TEST_F(SplineEditor, UnsavedStrokesCountWhatNoFileHolds)
{
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
    stroke(STROKE_A);
    stroke(STROKE_B);
    EXPECT_EQ(splineEditorUnsavedStrokes(), 2);
    saveKeys(true, false);
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
    // Drawn and undone again before a save: nothing to lose.
    stroke({{700, 700}, {720, 710}});
    EXPECT_EQ(splineEditorUnsavedStrokes(), 1);
    undo();
    undo();
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
    // A saved stroke undone is a change a save would keep.
    undo();
    EXPECT_EQ(splineEditorUnsavedStrokes(), 1);
    saveKeys(true, false);
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
    // A point of a saved stroke moved with Ctrl.
    ctrlPressed = 1;
    hold(100, 100);
    hold(105, 140);
    buttonPressed = 0;
    ctrlPressed = 0;
    inputFrame();
    EXPECT_EQ(splineEditorUnsavedStrokes(), 1);
    // A failed save keeps the count; a loaded drawing has nothing unsaved.
    ASSERT_EQ(mkdir("draw1.dat.new", 0755), 0);
    saveKeys(true, false);
    EXPECT_EQ(splineEditorUnsavedStrokes(), 1);
    rmdir("draw1.dat.new");
    splineEditorDeinit();
    splineEditorInit();
    load("draw1.dat");
    EXPECT_EQ(splineEditorUnsavedStrokes(), 0);
}

TEST_F(SplineEditor, LoadingMissingAndOddFiles)
{
    EXPECT_EQ(load("nothing.dat"), "ERROR: Couldn't open file \"nothing.dat\" for reading!\n\n");
    EXPECT_EQ(splinesNum, 0);

    // A count of 0 gives a slot without points; NaN coordinates and huge widths are taken as
    // they are.
    std::string b = record({}, 3, 0);
    b += record({{NAN, 1}, {2, INFINITY}}, 2000000000);
    b += record({{1, 1}}, -7);
    writeFile("odd.dat", b);
    EXPECT_EQ(load("odd.dat"), "");
    EXPECT_EQ(splinesNum, 4);
    EXPECT_EQ(bSHead[4], nullptr);
    EXPECT_EQ(bezierPointNum[1], 0);
    EXPECT_EQ(bSHead[1], nullptr);
    EXPECT_EQ(bezierPointNum[2], 2);
    EXPECT_TRUE(isnan(bSHead[2]->x));
    EXPECT_EQ(splineWidth[2], 2000000000);
    EXPECT_EQ(splineWidth[3], -7);
    // An empty file adds nothing.
    writeFile("empty.dat", "");
    EXPECT_EQ(load("empty.dat"), "");
    EXPECT_EQ(splinesNum, 4);
}

// A count below zero is damage, wherever it stands: the strokes before it are loaded, nothing
// from it on, and the loader says the file was not taken whole (so the drawing program never
// saves over it). Points drawn afterwards go to a stroke of their own and are saved readable.
TEST_F(SplineEditor, ACountBelowZeroEndsTheLoadingAsDamaged)
{
    struct Row {
        const char *name;
        std::string bytes;
        int strokes;  // loaded before the damage
    } rows[] = {
        {"first record", header(-5, 4) + record(STROKE_A, 3), 0},
        {"last record", record(STROKE_A, 3) + header(-1, 4), 1},
        {"lowest count", record(STROKE_A, 3) + header(INT32_MIN, 4) + record(STROKE_B, 5), 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        splineEditorDeinit();
        splineEditorInit();
        writeFile("neg.dat", r.bytes);
        int whole = -1;
        std::string log = captureStdout([&] { whole = splineEditorLoad("neg.dat"); });
        EXPECT_EQ(whole, 0);
        EXPECT_EQ(log, "ERROR: Drawing file \"neg.dat\" gives stroke " + std::to_string(r.strokes + 1) +
                           " a count below zero; the " + std::to_string(r.strokes) + " strokes before it are loaded.\n");
        // The loaded strokes, then a new empty one.
        EXPECT_EQ(splinesNum, r.strokes > 0 ? r.strokes + 1 : 0);
        for (int i = 0; i <= splinesNum; i++)
            EXPECT_GE(bezierPointNum[i], 0) << "slot " << i;
        if (r.strokes == 1) {
            EXPECT_EQ(slotPoints(1), STROKE_A);
        }
    }
}

// A file that ends inside a stroke, or claims more points than it holds, gives its complete
// strokes and one line for the rest; nothing is allocated for a count the file cannot hold.
TEST_F(SplineEditor, LoadingTruncatedFilesKeepsTheCompleteStrokes)
{
    const std::string whole = record(STROKE_A, 3) + record(STROKE_B, 5);
    const size_t first = record(STROKE_A, 3).size();
    struct Row {
        const char *name;
        std::string bytes;
        int strokes;
    };
    std::vector<Row> rows;
    for (size_t cut : {first + 1, first + 3, first + 4, first + 7, first + 8, first + 15, whole.size() - 1})
        rows.push_back({"cut", whole.substr(0, cut), 1});
    for (uint32_t count : {4u, 1000u, 0x1fffffffu, 0x7fffffffu}) {
        std::string b = record(STROKE_A, 3);
        putU32(b, count);
        putU32(b, 3);
        putF32(b, 1);
        putF32(b, 1);
        rows.push_back({"oversized count", b, 1});
    }
    rows.push_back({"cut in the first header", whole.substr(0, 5), 0});
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.bytes.size()));
        splineEditorDeinit();
        splineEditorInit();
        writeFile("cut.dat", r.bytes);
        std::string log = load("cut.dat");
        EXPECT_EQ(log, "ERROR: Drawing file \"cut.dat\" ends inside stroke " + std::to_string(r.strokes + 1) +
                           "; the " + std::to_string(r.strokes) + " strokes before it are loaded.\n");
        // The loaded strokes, then a new empty one.
        EXPECT_EQ(splinesNum, r.strokes > 0 ? r.strokes + 1 : 0);
        if (r.strokes == 1) {
            EXPECT_EQ(slotPoints(1), STROKE_A);
        }
    }
}

TEST_F(SplineEditor, LoadAppliesTheMouseFlagsOnce)
{
    writeFile("a.dat", record(STROKE_A, 3));
    // Released: the new empty stroke after the loaded one stays current, its width untouched.
    splineWidth[2] = 42;
    buttonReleased = 1;
    load("a.dat");
    EXPECT_EQ(splinesNum, 2);
    EXPECT_EQ(bSHead[2], nullptr);
    EXPECT_EQ(splineWidth[2], 42);
    // Held: a point at the mouse, without the spacing test, in the new stroke after the loaded
    // one (which stays as read).
    buttonReleased = 0;
    buttonPressed = 1;
    mouseX = 7;
    mouseY = 8;
    load("a.dat");
    EXPECT_EQ(splinesNum, 4);
    EXPECT_EQ(slotPoints(3), STROKE_A);
    EXPECT_EQ(slotPoints(4), (std::vector<Pt>{{7, 8}}));
}

// Random mutations of a good file: every load must stay inside what it read, keep its counts
// true to its points, and release cleanly.
TEST_F(SplineEditor, SeededMutationsOfDrawingFiles)
{
    const std::string good = record(STROKE_A, 3) + record(STROKE_B, 9) + record({{3, 4}}, 1);
    std::mt19937 rng(2048);
    for (int round = 0; round < 1500; round++) {
        std::string b = good;
        int edits = 1 + (int)(rng() % 4);
        for (int e = 0; e < edits; e++) {
            switch (rng() % 4) {
            case 0:
                if (!b.empty())
                    b[rng() % b.size()] ^= (char)(1u << (rng() % 8));
                break;
            case 1:
                b.resize(rng() % (b.size() + 1));
                break;
            case 2:
                if (b.size() >= 4) {
                    size_t at = (rng() % (b.size() / 4)) * 4;
                    uint32_t v = rng();
                    memcpy(&b[at], &v, 4);
                }
                break;
            default:
                b.push_back((char)rng());
                break;
            }
        }
        writeFile("m.dat", b);
        splineEditorDeinit();
        splineEditorInit();
        captureStdout([] { splineEditorLoad("m.dat"); });
        size_t used = 0;
        // The loaded strokes, then the new empty one that is current.
        if (splinesNum > 0) {
            ASSERT_EQ(bSHead[splinesNum], nullptr) << "round " << round;
        }
        for (int i = 1; i < splinesNum; i++) {
            int count = bezierPointNum[i];
            size_t points = slotPoints(i).size();
            if (count > 0) {
                ASSERT_EQ((size_t)count, points) << "round " << round;
            } else {
                ASSERT_EQ(points, 0u);
            }
            used += 8 + 8 * points;
        }
        ASSERT_LE(used, b.size()) << "round " << round;
    }
}

// ---------------------------------------------------------------------------------------------
// Bezier helpers
// ---------------------------------------------------------------------------------------------

TEST(Bezier, PointsOnTheCurve)
{
    bezierPoint cp[4] = {};
    cp[0].x = 0, cp[0].y = 0;
    cp[1].x = 0, cp[1].y = 100;
    cp[2].x = 100, cp[2].y = 100;
    cp[3].x = 100, cp[3].y = 0;
    struct {
        float t, x, y;
    } rows[] = {{0, 0, 0}, {1, 100, 0}, {0.5f, 50, 75}, {0.25f, 15.625f, 56.25f}};
    for (auto &r : rows) {
        bezierPoint p = PointOnCubicBezier(cp, r.t);
        EXPECT_FLOAT_EQ(p.x, r.x) << r.t;
        EXPECT_FLOAT_EQ(p.y, r.y) << r.t;
    }
    bezierPoint curve[5];
    ComputeBezier(cp, 5, curve);
    EXPECT_FLOAT_EQ(curve[0].x, 0);
    EXPECT_FLOAT_EQ(curve[2].y, 75);
    EXPECT_FLOAT_EQ(curve[4].x, 100);
    EXPECT_FLOAT_EQ(curve[1].x, 15.625f);
    bezierPoint two[2];
    ComputeBezier(cp, 2, two);
    EXPECT_FLOAT_EQ(two[1].x, 100);
}

// ---------------------------------------------------------------------------------------------
// What a frame draws
// ---------------------------------------------------------------------------------------------

namespace {

class SplineEditorFrame : public SplineEditor {
protected:
    void SetUp() override
    {
        SplineEditor::SetUp();
        windowInit(1280, 720, 0);
        ASSERT_EQ(windowShow(), 1);
        resetViewport();
    }
    void TearDown() override
    {
        closeTestWindow();
        SplineEditor::TearDown();
    }
    // A frame on a white canvas; pixels are read before any swap.
    void frame()
    {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        splineEditorRun();
        clearOneShots();
    }
};

bool isBlack(Rgba p) { return p.r < 60 && p.g < 60 && p.b < 60; }
bool isWhite(Rgba p) { return p.r > 200 && p.g > 200 && p.b > 200; }

}  // namespace

TEST_F(SplineEditorFrame, StrokeDrawnWhereTheCurveLies)
{
    for (int x : {100, 300, 500})
        hold(x, 300);
    release();
    mouseX = 1000;
    mouseY = 600;
    frame();
    for (int x : {100, 200, 300, 400, 480})
        EXPECT_TRUE(isBlack(pixelAt(x, 300))) << x;
    // The last control point is not a vertex: the strip ends 11/12 into the last segment.
    EXPECT_TRUE(isWhite(pixelAt(495, 300)));
    EXPECT_TRUE(isWhite(pixelAt(300, 310)));
    // The cursor: a point of lineWidth pixels.
    EXPECT_TRUE(isBlack(pixelAt(1000, 600)));
    EXPECT_TRUE(isWhite(pixelAt(1004, 600)));
    // After the frame: blending off, colour white, the standard view back.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(SplineEditorFrame, VerticesTwelvePerSegment)
{
    stroke(STROKE_A);
    mouseX = mouseY = -100;  // the cursor off the window
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    frame();
    GLint n = glRenderMode(GL_RENDER);
    // One strip of 3 segments x 12 vertices: 35 line pieces.
    int lines = 0;
    std::vector<Pt> firsts;
    for (GLint i = 0; i < n;) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            firsts.push_back({buffer[i], buffer[i + 1]});
            lines++;
            i += 4;
        } else if (token == GL_POINT_TOKEN) {
            i += 2;
        } else {
            i += 0;
            break;
        }
    }
    EXPECT_EQ(lines, 35);
    ASSERT_EQ(firsts.size(), 35u);
    for (int seg = 0; seg < 3; seg++) {
        EXPECT_NEAR(firsts[seg * 12].x, STROKE_A[seg].x, 1e-3);
        EXPECT_NEAR(firsts[seg * 12].y, STROKE_A[seg].y, 1e-3);
    }
}

TEST_F(SplineEditorFrame, ShiftAndCtrlShowControlPoints)
{
    // A stroke of one point draws no curve...
    hold(700, 500);
    release();
    mouseX = 1100;
    mouseY = 100;
    frame();
    EXPECT_TRUE(isWhite(pixelAt(700, 500)));
    // ...with Shift its point shows as a 10-pixel dot (in the curve's black).
    shiftPressed = 1;
    frame();
    EXPECT_TRUE(isBlack(pixelAt(700, 500)));
    EXPECT_TRUE(isBlack(pixelAt(696, 504)));
    EXPECT_TRUE(isWhite(pixelAt(690, 500)));
    shiftPressed = 0;

    // With Ctrl: the control polygon in blue, the points as red dots.
    stroke({{100, 100}, {300, 100}, {300, 300}});
    ctrlPressed = 1;
    frame();
    Rgba dot = pixelAt(300, 100);
    EXPECT_GT(dot.r, 200);
    EXPECT_LT(dot.g, 60);
    EXPECT_LT(dot.b, 60);
    // The polygon's edge from (300,100) up to (300,300) is a blue line, one pixel wide, where
    // the curve bulges away from it.
    int blue = 0;
    for (int x = 296; x <= 304; x++) {
        Rgba p = pixelAt(x, 200);
        blue += p.r < 60 && p.g < 60 && p.b > 200;
    }
    EXPECT_EQ(blue, 1);
}

// The width follows PageUp/PageDown for the current stroke only.
TEST_F(SplineEditorFrame, CurrentStrokeWidthFollowsLineWidth)
{
    stroke({{100, 200}, {400, 200}, {700, 200}});
    hold(100, 500);
    hold(400, 500);
    hold(700, 500);
    buttonPressed = 0;
    lineWidth = 9;
    mouseX = mouseY = -100;
    frame();
    EXPECT_EQ(splineWidth[1], 9);
    EXPECT_EQ(splineWidth[0], 3);
    auto thickness = [](int x, int y) {
        int t = 0;
        for (int dy = -8; dy <= 8; dy++)
            t += isBlack(pixelAt(x, y + dy));
        return t;
    };
    EXPECT_EQ(thickness(250, 200), 3);
    EXPECT_EQ(thickness(250, 500), 9);
}
