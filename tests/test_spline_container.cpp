// Spline containers: building and counting, the module's list across deletions, loading from
// buffers of drawing-file records (good, truncated, oversized, NaN and huge widths, a seeded
// mutation run), drawing whole and in part (vertices read back through GL feedback, pixels of
// a real frame), and reading text files.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/io/io.h"
#include "system/math/splines/spline.h"

namespace {

// ---- buffers in the drawing-file layout ----

void putU32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(v >> (8 * i)));
}

void putF32(std::vector<unsigned char> &b, float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    putU32(b, v);
}

struct Pt {
    float x, y;
};

// One record: the count, the width bits, then the first point and the differences.
void putRecord(std::vector<unsigned char> &b, const std::vector<Pt> &pts, uint32_t widthBits)
{
    putU32(b, (uint32_t)pts.size());
    putU32(b, widthBits);
    for (size_t k = 0; k < pts.size(); k++) {
        if (k == 0) {
            putF32(b, pts[0].x);
            putF32(b, pts[0].y);
        } else {
            putF32(b, pts[k - 1].x - pts[k].x);
            putF32(b, pts[k - 1].y - pts[k].y);
        }
    }
}

uint32_t floatBits(float f)
{
    uint32_t v;
    memcpy(&v, &f, 4);
    return v;
}

// Loads from a heap copy of exactly the buffer's size, so that any read past it stops the
// sanitizer build.
splineContainer *loadExact(const std::vector<unsigned char> &b, std::string *log = nullptr)
{
    std::unique_ptr<char[]> copy(new char[b.size() ? b.size() : 1]);
    if (!b.empty())
        memcpy(copy.get(), b.data(), b.size());
    splineContainer *c = nullptr;
    std::string out = captureStdout([&] { c = loadSplineContainer(copy.get(), (unsigned)b.size()); });
    if (log)
        *log = out;
    return c;
}

std::vector<Pt> pointsOf(const spline *s)
{
    std::vector<Pt> v;
    for (splinePoint *p = s->splinePointHead; p; p = p->next)
        v.push_back({p->x, p->y});
    return v;
}

std::vector<spline *> splinesOf(const splineContainer *c)
{
    std::vector<spline *> v;
    for (splineLayer *l = c->splineLayerHead; l; l = l->next)
        for (spline *s = l->splineHead; s; s = s->next)
            v.push_back(s);
    return v;
}

std::vector<splineContainer *> moduleList()
{
    std::vector<splineContainer *> v;
    for (splineContainer *c = splineContainerHead; c; c = c->next)
        v.push_back(c);
    return v;
}

const std::vector<Pt> STROKE_A = {{100, 100}, {150, 120}, {200, 100}, {250, 140}};
const std::vector<Pt> STROKE_B = {{300.5f, 400.25f}, {310, 410}, {330, 405}};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building and the module list
// ---------------------------------------------------------------------------------------------

TEST(SplineContainer, BuildingCountsPointsByDetail)
{
    splineContainer *c = addSplineContainer();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->size, 0u);
    EXPECT_EQ(c->pointsCount, 0u);
    splineLayer *l = addSplineLayer(c);
    EXPECT_EQ(c->size, 1u);
    spline *s = addSpline(l);
    EXPECT_EQ(l->size, 1u);
    EXPECT_EQ(s->size, 0u);
    EXPECT_EQ(s->detail, 10u);
    EXPECT_EQ(s->width, 3.0f);
    addSplinePoint(c, s, 1, 2, 3);
    addSplinePoint(c, s, 4, 5, 6);
    EXPECT_EQ(s->size, 2u);
    EXPECT_EQ(c->pointsCount, 20u);
    spline *t = addSpline(l);
    t->detail = 4;
    addSplinePoint(c, t, 0, 0, 0);
    EXPECT_EQ(c->pointsCount, 24u);
    EXPECT_EQ(l->splineHead, s);
    EXPECT_EQ(l->splineTail, t);
    EXPECT_EQ(s->splinePointHead->z, 3.0f);
    EXPECT_EQ(s->splinePointTail->x, 4.0f);
    deleteSplineContainer(c);
}

// Deleting releases the container and everything after it; the module list is cut before it,
// so the next container links to live memory only (a link to a released one stops the
// sanitizer build when the list is walked).
TEST(SplineContainer, DeleteKeepsTheModuleListConsistent)
{
    struct Row {
        const char *name;
        int made;
        int deleted;  // index of the container handed to deleteSplineContainer
        int left;     // containers left in the list before the new one
    } rows[] = {
        {"only one", 1, 0, 0},
        {"the first of three", 3, 0, 0},
        {"the middle of three", 3, 1, 1},
        {"the last of three", 3, 2, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<splineContainer *> made;
        for (int i = 0; i < r.made; i++) {
            made.push_back(addSplineContainer());
            splineLayer *l = addSplineLayer(made.back());
            addSplinePoint(made.back(), addSpline(l), (float)i, 0, 0);
        }
        deleteSplineContainer(made[r.deleted]);
        std::vector<splineContainer *> list = moduleList();
        ASSERT_EQ((int)list.size(), r.left);
        for (int i = 0; i < r.left; i++)
            EXPECT_EQ(list[i], made[i]);
        EXPECT_EQ(splineContainerTail, r.left ? made[r.left - 1] : nullptr);
        splineContainer *fresh = addSplineContainer();
        list = moduleList();
        ASSERT_EQ((int)list.size(), r.left + 1);
        EXPECT_EQ(list.back(), fresh);
        EXPECT_EQ(splineContainerTail, fresh);
        deleteSplineContainer(splineContainerHead);
        EXPECT_EQ(splineContainerHead, nullptr);
        EXPECT_EQ(splineContainerTail, nullptr);
    }
}

TEST(SplineContainer, DeleteSplineLayerReleasesLayersWithTheirSplines)
{
    splineContainer *c = addSplineContainer();
    splineLayer *first = addSplineLayer(c);
    splineLayer *second = addSplineLayer(c);
    for (splineLayer *l : {first, second})
        for (int s = 0; s < 3; s++) {
            spline *sp = addSpline(l);
            for (int p = 0; p < 5; p++)
                addSplinePoint(c, sp, (float)p, (float)s, 0);
        }
    // The layers and what they hold go (the leak check at exit sees nothing left); the
    // container record itself is then released on its own.
    deleteSplineLayer(c->splineLayerHead);
    c->splineLayerHead = c->splineLayerTail = nullptr;
    deleteSplineContainer(c);
    EXPECT_EQ(splineContainerHead, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

TEST(SplineContainer, LoadRebuildsPointsAndWidths)
{
    struct Row {
        const char *name;
        uint32_t widthBits;
        float width;
    } rows[] = {
        {"editor integer width 3 reads as a tiny float", 3u, 3.0f},
        {"editor integer width 12", 12u, 3.0f},
        {"float 0.5", floatBits(0.5f), 3.0f},
        {"float 1.0 kept", floatBits(1.0f), 1.0f},
        {"float 7.5 kept", floatBits(7.5f), 7.5f},
        {"zero", floatBits(0.0f), 3.0f},
        {"negative", floatBits(-4.0f), 3.0f},
        {"not a number", 0x7fc00000u, 3.0f},
        {"negative not a number", 0xffc00000u, 3.0f},
        {"minus infinity", floatBits(-INFINITY), 3.0f},
        {"huge", floatBits(1e30f), 1e30f},
        {"infinity", floatBits(INFINITY), INFINITY},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<unsigned char> b;
        putRecord(b, STROKE_A, r.widthBits);
        putRecord(b, STROKE_B, floatBits(2.0f));
        splineContainer *c = loadExact(b);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->size, 1u);
        std::vector<spline *> s = splinesOf(c);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0]->width, r.width);
        EXPECT_EQ(s[1]->width, 2.0f);
        EXPECT_EQ(s[0]->detail, 10u);
        EXPECT_EQ(s[0]->size, 4u);
        EXPECT_EQ(s[1]->size, 3u);
        EXPECT_EQ(c->pointsCount, 70u);
        std::vector<Pt> a = pointsOf(s[0]), bb = pointsOf(s[1]);
        for (size_t k = 0; k < STROKE_A.size(); k++) {
            EXPECT_EQ(a[k].x, STROKE_A[k].x);
            EXPECT_EQ(a[k].y, STROKE_A[k].y);
        }
        for (size_t k = 0; k < STROKE_B.size(); k++) {
            EXPECT_FLOAT_EQ(bb[k].x, STROKE_B[k].x);
            EXPECT_FLOAT_EQ(bb[k].y, STROKE_B[k].y);
        }
        EXPECT_EQ(s[0]->splinePointHead->z, 0.0f);
        deleteSplineContainer(c);
    }
}

// A buffer that ends inside a record, or a count beyond what is left, keeps the complete
// records before it, reads nothing past the buffer and says so in one line.
TEST(SplineContainer, LoadStopsAtTheLastCompleteRecord)
{
    std::vector<unsigned char> good;
    putRecord(good, STROKE_A, floatBits(4.0f));
    const size_t firstRecord = good.size();
    putRecord(good, STROKE_B, floatBits(5.0f));

    struct Row {
        const char *name;
        std::vector<unsigned char> bytes;
        size_t splines;
        const char *log;  // start of the expected line, empty for none
    };
    std::vector<Row> rows;
    rows.push_back({"empty", {}, 0, ""});
    rows.push_back({"whole", good, 2, ""});
    for (size_t cut : {firstRecord + 1, firstRecord + 4, firstRecord + 7})
        rows.push_back({"cut in the second header",
                        std::vector<unsigned char>(good.begin(), good.begin() + cut), 1,
                        "ERROR: Spline data ends inside a record at byte 40 of "});
    for (size_t cut : {firstRecord + 8, firstRecord + 12, good.size() - 1})
        rows.push_back({"cut in the second record's points",
                        std::vector<unsigned char>(good.begin(), good.begin() + cut), 1,
                        "ERROR: Spline record at byte 40 holds 3 points, more than the "});
    for (uint32_t count : {4u, 1000u, 0x20000000u, 0x7fffffffu, 0xffffffffu}) {
        std::vector<unsigned char> b(good.begin(), good.begin() + firstRecord);
        putU32(b, count);
        putF32(b, 2.0f);
        putF32(b, 1.0f);
        putF32(b, 1.0f);
        rows.push_back({"oversized count", b, 1, "ERROR: Spline record at byte 40 holds "});
    }
    {
        std::vector<unsigned char> b;
        putU32(b, 0xffffffffu);
        rows.push_back({"oversized count first, header cut", b, 0,
                        "ERROR: Spline data ends inside a record at byte 0 of 4"});
    }
    {
        std::vector<unsigned char> b;
        putRecord(b, {}, floatBits(2.0f));
        putRecord(b, {}, floatBits(2.0f));
        rows.push_back({"empty records", b, 2, ""});
    }
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::string log;
        splineContainer *c = loadExact(r.bytes, &log);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->size, 1u);
        std::vector<spline *> s = splinesOf(c);
        EXPECT_EQ(s.size(), r.splines);
        if (!s.empty() && r.splines >= 1 && r.bytes.size() >= firstRecord && r.name != std::string("empty records")) {
            EXPECT_EQ(s[0]->size, 4u);
            EXPECT_EQ(s[0]->width, 4.0f);
        }
        if (*r.log) {
            std::vector<std::string> lines = splitLines(log);
            ASSERT_EQ(lines.size(), 1u) << log;
            EXPECT_EQ(lines[0].rfind(r.log, 0), 0u) << lines[0];
        } else {
            EXPECT_EQ(log, "");
        }
        deleteSplineContainer(c);
    }
}

// Random mutations of a good buffer (bytes flipped, cut, counts and widths replaced): every
// load must stay inside the buffer, account for every byte it took, and release cleanly.
TEST(SplineContainer, SeededMutationsStayInsideTheBuffer)
{
    std::vector<unsigned char> good;
    putRecord(good, STROKE_A, floatBits(4.0f));
    putRecord(good, STROKE_B, 3u);
    putRecord(good, {{1, 1}}, floatBits(1.5f));
    std::mt19937 rng(1215);
    for (int round = 0; round < 4000; round++) {
        std::vector<unsigned char> b = good;
        int edits = 1 + (int)(rng() % 4);
        for (int e = 0; e < edits; e++) {
            switch (rng() % 5) {
            case 0:
                if (!b.empty())
                    b[rng() % b.size()] ^= (unsigned char)(1u << (rng() % 8));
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
            case 3:
                b.push_back((unsigned char)rng());
                break;
            default:
                if (b.size() >= 8) {
                    size_t at = (rng() % (b.size() / 4)) * 4;
                    uint32_t nan = 0x7fc00000u | (rng() & 0xffff);
                    memcpy(&b[at], &nan, 4);
                }
                break;
            }
        }
        splineContainer *c = loadExact(b);
        ASSERT_NE(c, nullptr);
        size_t used = 0;
        for (spline *s : splinesOf(c)) {
            used += 8 + 8 * (size_t)s->size;
            EXPECT_TRUE(s->width >= 1.0f);
        }
        ASSERT_LE(used, b.size()) << "round " << round;
        deleteSplineContainer(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

namespace {

// Every line strip drawn while fn runs, as the list of its vertices in window pixels,
// captured through GL feedback (strips of one vertex draw nothing and are not seen). Feedback
// gives segments; a segment that does not start where the last one ended starts a new strip.
std::vector<std::vector<Pt>> drawnStrips(const std::function<void()> &fn)
{
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    fn();
    GLint n = glRenderMode(GL_RENDER);
    std::vector<std::vector<Pt>> strips;
    for (GLint i = 0; i < n;) {
        GLint token = (GLint)buffer[i++];
        if (token == GL_LINE_RESET_TOKEN || token == GL_LINE_TOKEN) {
            Pt a = {buffer[i], buffer[i + 1]}, b = {buffer[i + 2], buffer[i + 3]};
            i += 4;
            if (token == GL_LINE_RESET_TOKEN || strips.empty() || strips.back().back().x != a.x ||
                strips.back().back().y != a.y)
                strips.push_back({a});
            strips.back().push_back(b);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return strips;
}

class ContainerDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openTestWindow(1280, 720));
        glViewport(0, 0, 1280, 720);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1280, 0, 720, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        while (splineContainerHead)
            deleteSplineContainer(splineContainerHead);
        closeTestWindow();
    }

    // Three splines of 4, 1 and 3 points, detail 10: curves of 30, 0 and 20 points;
    // pointsCount 40 + 10 + 30 = 80.
    splineContainer *threeSplines()
    {
        splineContainer *c = addSplineContainer();
        splineLayer *l = addSplineLayer(c);
        spline *a = addSpline(l);
        for (const Pt &p : STROKE_A)
            addSplinePoint(c, a, p.x, p.y, 0);
        spline *single = addSpline(l);
        addSplinePoint(c, single, 600, 600, 0);
        spline *b = addSpline(addSplineLayer(c));
        b->width = 5;
        for (const Pt &p : STROKE_B)
            addSplinePoint(c, b, p.x, p.y, 0);
        return c;
    }
};

}  // namespace

TEST_F(ContainerDrawing, WholeContainerDrawsEveryCurvePoint)
{
    splineContainer *c = threeSplines();
    EXPECT_EQ(c->pointsCount, 80u);
    std::vector<std::vector<Pt>> strips = drawnStrips([&] { drawSplineContainer(c, 0, 1); });
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].size(), 30u);
    EXPECT_EQ(strips[1].size(), 20u);
    // Sample 0 of each segment is its control point.
    for (int seg = 0; seg < 3; seg++) {
        EXPECT_NEAR(strips[0][seg * 10].x, STROKE_A[seg].x, 1e-3);
        EXPECT_NEAR(strips[0][seg * 10].y, STROKE_A[seg].y, 1e-3);
    }
    EXPECT_NEAR(strips[1][10].x, STROKE_B[1].x, 1e-3);
    // The last spline's width is the one left set.
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 5.0f);
    // end of 1 or more draws everything too.
    EXPECT_EQ(drawnStrips([&] { drawSplineContainer(c, 0, 7); }).size(), 2u);
}

TEST_F(ContainerDrawing, PartialDrawing)
{
    splineContainer *c = threeSplines();
    struct Row {
        const char *name;
        float start, end;
        std::vector<size_t> strips;  // vertices of each visible strip
    } rows[] = {
        // end 0.5: the counter reaches 40 at vertex 40 of the 50 drawn: the first strip whole,
        // the second up to and including its 11th vertex.
        {"end 0.5", 0, 0.5f, {30, 11}},
        // end 0.25: 20 of 80 at the 21st vertex of the first strip; nothing after.
        {"end 0.25", 0, 0.25f, {21}},
        // start 0.5: every spline begins half way along its own curve; the counter starts at 40.
        {"start 0.5", 0.5f, 1, {15, 10}},
        {"start 0.5 end 0.6", 0.5f, 0.6f, {9}},
        {"start 1", 1, 1, {}},
        {"start past the end", 3, 1, {}},
        // A start below 0 draws from the beginning instead of indexing before the curve.
        {"start below 0", -2, 1, {30, 20}},
        {"start not a number", NAN, 1, {30, 20}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::vector<Pt>> strips = drawnStrips([&] { drawSplineContainer(c, r.start, r.end); });
        ASSERT_EQ(strips.size(), r.strips.size());
        for (size_t i = 0; i < strips.size(); i++)
            EXPECT_EQ(strips[i].size(), r.strips[i]) << "strip " << i;
    }
}

TEST_F(ContainerDrawing, LoadedDrawingShowsWhereTheCurveLies)
{
    std::vector<unsigned char> b;
    putRecord(b, {{100, 300}, {400, 300}, {700, 300}}, floatBits(4.0f));
    splineContainer *c = loadExact(b);
    glColor3f(1, 1, 1);
    drawSplineContainer(c, 0, 1);
    // A horizontal line at y = 300 from x 100 to about 670 (the last control point is not a
    // vertex: the strip ends at the last sample, 9/10 of the way through the second segment).
    for (int x : {110, 250, 400, 550, 660})
        EXPECT_GT(pixelAt(x, 300).r, 200) << x;
    EXPECT_EQ(pixelAt(400, 310).r, 0);
    EXPECT_EQ(pixelAt(690, 300).r, 0);
    EXPECT_EQ(pixelAt(90, 300).r, 0);
}

// ---------------------------------------------------------------------------------------------
// Text files
// ---------------------------------------------------------------------------------------------

TEST(IoReadFileToBuffer, Files)
{
    std::string dir = "/tmp/vandrel-io-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    auto write = [&](const std::string &name, const std::string &content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    struct Row {
        const char *name;
        std::string path;
        bool expectNull;
        std::string expected;
    } rows[] = {
        {"plain text", write("plain.txt", "one\ntwo\n"), false, "one\ntwo\n"},
        {"windows line ends", write("crlf.txt", "one\r\ntwo\r\n\r\n"), false, "one\ntwo\n\n"},
        {"lone carriage return kept", write("cr.txt", "a\rb\r"), false, "a\rb\r"},
        {"one byte", write("one.txt", "x"), false, "x"},
        {"empty file", write("empty.txt", ""), true, ""},
        {"missing file", dir + "/missing.txt", true, ""},
        {"a folder", dir, true, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        char *got = ioReadFileToBuffer(r.path.c_str());
        if (r.expectNull) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::string(got), r.expected);
        }
        free(got);
        unlink(r.path.c_str());
    }
    EXPECT_EQ(ioReadFileToBuffer(nullptr), nullptr);
    rmdir(dir.c_str());
}
