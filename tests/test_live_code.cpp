// Live code in the real program: a copy of the template, built against the installed engine in
// a folder of its own, played with --live while the test edits its sources and its picture as a
// user would, and watched through the window's pixels and caption and the program's log.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/ownDisplay.h"
#include "support/support.h"
#include "system/sync/syncTrack.h"

// Keys, pointer and windows on an X server of this program's own.
static ::testing::Environment *const ownServer = ::testing::AddGlobalTestEnvironment(ownDisplay());

namespace {

const std::string TRACK = "data/sync_Picture-3ABRIGHTNESS.track";

// One limit for every wait: it only turns a hang into a failure.
const int WAIT_SECONDS = 120;

std::string run(const std::string &command)
{
    std::string full = "( " + command + " ) 2>&1";
    std::string out;
    if (FILE *p = popen(full.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int status = pclose(p);
        if (status != 0)
            out += "\n(exit status " + std::to_string(status) + ")";
    }
    return out;
}

// Polls until check() holds or the limit passes.
template <typename F> bool waitFor(F check)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(WAIT_SECONDS);
    while (std::chrono::steady_clock::now() < until) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A file written as editors do it: a new file renamed over the old one, or rewritten in place.
void save(const std::string &path, const std::string &text, bool byRename)
{
    std::string target = byRename ? path + ".new~" : path;
    std::ofstream(target) << text;
    if (byRename)
        std::rename(target.c_str(), path.c_str());
}

// The "Title" scene of the test: the whole canvas in one colour, with a statement after it in
// its run callback and one in its init callback, and the ways scene code goes wrong at hand.
std::string titleScene(const char *colour, const char *statement = "", const char *initStatement = "")
{
    return std::string(R"(// Test scene: the whole canvas in one colour.
#include "title.h"
#include <GL/gl.h>
#include <cassert>
#include <cstdlib>
#include <exception>

static int *volatile nowhere = nullptr;
static int frames = 0;

// Without end: a stack overflow.
__attribute__((noinline)) static int deeper(int n)
{
    volatile char pad[512];
    pad[0] = (char)n;
    return n < 0 ? 0 : deeper(n + 1) + pad[0];
}

// The sanitizer build would stop on the null store itself; the fault is what is tested.
__attribute__((no_sanitize("undefined"))) void titleInit(playerScene *) { )") + initStatement + R"( }

__attribute__((no_sanitize("undefined"))) void titleRun(playerScene *scene)
{
    glClearColor()" + std::string(colour) + R"(, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
    )" + statement + R"(
}

void titleDeinit(playerScene *) { (void)nowhere; (void)frames; (void)&deeper; }
)";
}

// The "Picture" scene of the test: data/picture.png in the middle, as bright as its track says.
const char *PICTURE_SCENE = R"(// Test scene: the picture in the middle of the canvas.
#include "picture.h"
#include <GL/gl.h>
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/sync/sync.h"

static texture_t picture;
static float brightness = 1.0f;

void pictureInit(playerScene *scene)
{
    picture = imageLoadImage("data/picture.png");
    alignTextureCenter(&picture, 1);
    setTexturePositionPercent(&picture, 0.0f, 0.0f);
    addVariableDecimal(scene, "BRIGHTNESS", &brightness);
    syncBindVariable(scene, "BRIGHTNESS", "Picture:BRIGHTNESS");
}

void pictureRun(playerScene *scene)
{
    updateSceneVariables(scene);
    glColor4f(brightness, brightness, brightness, 1);
    showImage(picture);
    glColor4f(1, 1, 1, 1);
}

void pictureDeinit(playerScene *) { glDeleteTextures(1, &picture.id); }
)";

// An opaque 128 x 128 picture of one colour, written under another name and renamed into place.
bool writePicture(const std::string &path, unsigned char r, unsigned char g, unsigned char b)
{
    std::string temporary = path + ".new~";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(128 * 3);
    for (int x = 0; x < 128; x++) {
        row[x * 3] = r;
        row[x * 3 + 1] = g;
        row[x * 3 + 2] = b;
    }
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, 128, 128, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 128; y++)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// The picture's brightness track with one key, renamed into place as the sync editor saves it.
bool writeTrack(const std::string &path, float value)
{
    syncTrack_t track{};
    if (syncTrackSetKey(&track, 0, value, SYNC_STEP) != 0)
        return false;
    std::vector<unsigned char> bytes(syncTrackEncode(&track, nullptr, 0));
    syncTrackEncode(&track, bytes.data(), bytes.size());
    syncTrackClear(&track);
    std::string temporary = path + ".new~";
    std::ofstream(temporary, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

struct Colour {
    int r, g, b;
    bool operator==(const Colour &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream &operator<<(std::ostream &os, const Colour &c) { return os << c.r << "," << c.g << "," << c.b; }

// A copy of the template with the test's scenes, built against the engine installed from this
// build, in a temporary folder that is removed afterwards.
class LiveCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vandrel-live-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        src = dir + "/show";
        build = src + "/build";
        std::string out = run("cmake --install '" VANDREL_BUILD_DIR "' --prefix '" + dir + "/prefix' >/dev/null && cp -r '" +
                              VANDREL_SOURCE_DIR "/examples/template' '" + src + "'");
        ASSERT_EQ(out, "");
        save(src + "/title.cpp", titleScene("0.0f, 0.0f, 1.0f"), false);
        save(src + "/picture.cpp", PICTURE_SCENE, false);
        out = run("cmake -S '" + src + "' -B '" + build + "' -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH='" + dir +
                  "/prefix' && cmake --build '" + build + "' -j2");
        ASSERT_EQ(out.find("(exit status"), std::string::npos) << out;
        ASSERT_TRUE(writePicture(build + "/data/picture.png", 255, 0, 255));
        ASSERT_TRUE(writeTrack(build + "/" + TRACK, 1.0f));
    }
    void TearDown() override
    {
        if (pid > 0 && program.valid()) {
            kill(pid, SIGKILL);
            program.wait();
        }
        run("rm -rf '" + dir + "'");
    }

    // Starts the show in its build folder, its log in a file the test reads while it plays.
    void start(const std::string &args)
    {
        logPath = dir + "/log.txt";
        program = std::async(std::launch::async, [this, args] {
            return runProgram("/bin/sh", {"-c", "exec ./myshow --noMenu " + args + " >'" + logPath + "' 2>&1"},
                              {"ASAN_OPTIONS=detect_leaks=0", "LC_ALL=C", "VANDREL_LIVE_QUIET_MS=800", "VANDREL_LIVE_TIMING=1"}, WAIT_SECONDS * 3, &pid, build.c_str());
        });
        ASSERT_TRUE(waitFor([&] { return pid > 0; }));
        ASSERT_TRUE(waitFor([&] {
            std::string id = shell("xdotool search --all --pid " + std::to_string(pid) + " --name 'Time' 2>/dev/null");
            window = id.substr(0, id.find('\n'));
            return !window.empty();
        })) << log();
    }
    std::string log() { return readFile(logPath); }
    std::string caption()
    {
        std::string name = shell("xdotool getwindowname " + window + " 2>/dev/null");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return name;
    }
    Colour pixel(int x, int y)
    {
        std::string text = shell("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" +
                                 std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
        Colour c{-1, -1, -1};
        size_t at = text.find("\n");
        if (at != std::string::npos)
            std::sscanf(text.c_str() + at, "\n%*d,%*d: (%d,%d,%d", &c.r, &c.g, &c.b);
        return c;
    }
    bool pixelBecomes(int x, int y, Colour c)
    {
        return waitFor([&] { return pixel(x, y) == c; });
    }
    bool logCounts(const std::string &line, int n)
    {
        return waitFor([&] { return countOf(log(), line) >= n; });
    }
    int quit()
    {
        shell("xdotool key --window " + window + " Escape");
        RunResult r = program.get();
        pid = 0;
        return r.exitCode;
    }

    std::string dir, src, build, logPath, window;
    int pid = 0;
    std::future<RunResult> program;
};

const Colour BLUE{0, 0, 255}, GREEN{0, 255, 0}, RED{255, 0, 0}, MAGENTA{255, 0, 255}, YELLOW{255, 255, 0};
// The corner lies below the notice's band at the top.
const int CORNER_X = 20, CORNER_Y = 100, MIDDLE_X = 640, MIDDLE_Y = 360, NOTICE_X = 2, NOTICE_Y = 2;
const Colour NOTICE{128, 0, 0};
const char *SWAPPED = "\nLive: new code swapped in.\n";
const char *BUILDING = "\nLive: sources changed, building myshow_live.\n";

}  // namespace

// The show stands at its end (live mode does not end it) in every case below, the Title scene
// blue over the whole canvas and the picture magenta in the middle.
class LiveShow : public LiveCode {
protected:
    void SetUp() override
    {
        LiveCode::SetUp();
        if (HasFatalFailure())
            return;
        start("--live --changePosition 0:05");
        ASSERT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:06/0:06 paused")); }))
            << caption() << log();
        ASSERT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
        ASSERT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, MAGENTA)) << pixel(MIDDLE_X, MIDDLE_Y);
        standing = caption();
    }
    // A good save after whatever went before: it swaps in and draws, so the session goes on.
    void goesOn(const Colour &colour, const char *text, int swaps)
    {
        save(src + "/title.cpp", titleScene(text), false);
        ASSERT_TRUE(logCounts(SWAPPED, swaps)) << log();
        EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, colour)) << pixel(CORNER_X, CORNER_Y);
    }
    std::string standing;
};

// A new colour, saved as editors that rename do it, after two quick saves (the program is told
// that saves 0.8 s apart belong together): one build, the last save's code, the time stands.
TEST_F(LiveShow, SavesGiveOneBuildAndTheLastSavesCode)
{
    save(src + "/title.cpp", titleScene("1.0f, 1.0f, 0.0f"), false);
    save(src + "/picture.cpp", std::string(PICTURE_SCENE) + "\n", false);
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f"), true);
    ASSERT_TRUE(logCounts(SWAPPED, 1)) << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, GREEN)) << pixel(CORNER_X, CORNER_Y);
    EXPECT_EQ(caption(), standing);
    EXPECT_EQ(countOf(log(), "ERROR"), 0) << log();
    EXPECT_EQ(countOf(log(), BUILDING), 1) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// A build error: one ERROR line with the compiler's first error, the caption and the notice over
// the picture say so, the last good code plays on; the fix swaps in and the notice goes.
TEST_F(LiveShow, BuildErrorKeepsTheLastGoodCodeAndSaysSo)
{
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f", "int broken = ;"), false);
    ASSERT_TRUE(logCounts("ERROR: Live: build failed: ", 1)) << log();
    std::smatch m;
    std::string all = log();
    ASSERT_TRUE(std::regex_search(all, m, std::regex("ERROR: Live: build failed: (.*)\n"))) << all;
    EXPECT_EQ(m[1].str(), "title.cpp:27: expected primary-expression before ';' token");
    EXPECT_TRUE(waitFor([&] { return caption() == "Vandrel - build failed " + standing.substr(8); })) << caption();
    EXPECT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, NOTICE)) << "the notice over the picture";
    EXPECT_EQ(pixel(CORNER_X, CORNER_Y), BLUE);
    goesOn(RED, "1.0f, 0.0f, 0.0f", 1);
    EXPECT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, RED)) << "the notice goes with the good swap";
    EXPECT_TRUE(waitFor([&] { return caption() == standing; })) << caption();
    EXPECT_EQ(quit(), 0) << log();
}

// A save while a build runs gives one more build after it, and the last save's code shows,
// though the compiler may have read the file before the save and its object be the newer.
TEST_F(LiveShow, ASaveDuringABuildIsBuiltAfterIt)
{
    for (int round = 1; round <= 3; round++) {
        save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f"), false);
        ASSERT_TRUE(logCounts(BUILDING, 2 * round - 1)) << log();
        save(src + "/title.cpp", titleScene(round % 2 ? "1.0f, 0.0f, 1.0f" : "1.0f, 1.0f, 0.0f"), false);
        ASSERT_TRUE(logCounts(SWAPPED, 2 * round)) << log();
        EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, round % 2 ? MAGENTA : YELLOW)) << pixel(CORNER_X, CORNER_Y);
        EXPECT_EQ(countOf(log(), BUILDING), 2 * round) << log();
    }
    EXPECT_EQ(quit(), 0) << log();
}

// The picture replaced on disk shows; a damaged one keeps the old picture.
TEST_F(LiveShow, PicturesChangedOnDiskAreLoadedAgain)
{
    ASSERT_TRUE(writePicture(build + "/data/picture.png", 255, 255, 0));
    ASSERT_TRUE(logCounts("\nLive: picture 'data/picture.png' loaded again.\n", 1)) << log();
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, YELLOW)) << pixel(MIDDLE_X, MIDDLE_Y);
    std::ofstream(build + "/data/picture.png") << "not a picture";
    ASSERT_TRUE(logCounts("ERROR: Live: picture 'data/picture.png' could not be read; the old picture stays.\n", 1))
        << log();
    EXPECT_EQ(pixel(MIDDLE_X, MIDDLE_Y), YELLOW);
    EXPECT_EQ(countOf(log(), "ERROR: Live: picture"), 1) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// A swap takes the pictures the old code's deinit deleted again instead of decoding them anew:
// the picture shows after each swap, the program says it kept it, and a picture replaced on disk
// after the swaps still shows.
TEST_F(LiveShow, PicturesAreKeptAcrossASwap)
{
    goesOn(GREEN, "0.0f, 1.0f, 0.0f", 1);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, MAGENTA)) << pixel(MIDDLE_X, MIDDLE_Y);
    goesOn(RED, "1.0f, 0.0f, 0.0f", 2);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, MAGENTA)) << pixel(MIDDLE_X, MIDDLE_Y);
    // The first swap came from the program's own code, whose deinit deletes for good; the second
    // found the first module's picture kept.
    EXPECT_EQ(countOf(log(), ", 1 pictures kept."), 1) << log();
    ASSERT_TRUE(writePicture(build + "/data/picture.png", 255, 255, 0));
    ASSERT_TRUE(logCounts("\nLive: picture 'data/picture.png' loaded again.\n", 1)) << log();
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, YELLOW)) << pixel(MIDDLE_X, MIDDLE_Y);
    EXPECT_EQ(countOf(log(), "ERROR"), 0) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// A function declared and called but defined nowhere: the module links, the loader refuses it,
// and the ERROR line names the function as the source wrote it.
TEST_F(LiveShow, AMissingFunctionIsNamedAsWritten)
{
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f", "void missingHelper(int); missingHelper(frames);"), false);
    ASSERT_TRUE(logCounts("ERROR: Live: the new code could not be loaded (", 1)) << log();
    std::string all = log();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex("ERROR: Live: the new code could not be loaded \\(.*: undefined "
                                                     "symbol: missingHelper\\(int\\)\\); the last good code stays.\n")))
        << all;
    EXPECT_EQ(pixel(CORNER_X, CORNER_Y), BLUE);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 1);
    EXPECT_EQ(quit(), 0) << log();
}

// A header in a folder under the show's sources is watched: saving it alone rebuilds.
TEST_F(LiveCode, HeadersInSubFoldersAreWatched)
{
    ASSERT_EQ(run("mkdir -p '" + src + "/look'"), "");
    save(src + "/look/colour.h", "#define TITLE_COLOUR 0.0f, 0.0f, 1.0f\n", false);
    std::string scene = titleScene("TITLE_COLOUR");
    scene.replace(scene.find("#include <GL/gl.h>\n"), 0, "#include \"look/colour.h\"\n");
    save(src + "/title.cpp", scene, false);
    std::string out = run("cmake --build '" + build + "' -j2");
    ASSERT_EQ(out.find("(exit status"), std::string::npos) << out;
    start("--live --changePosition 0:05");
    ASSERT_TRUE(logCounts("\nLive: watching ", 1)) << log();
    ASSERT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    save(src + "/look/colour.h", "#define TITLE_COLOUR 0.0f, 1.0f, 0.0f\n", false);
    ASSERT_TRUE(logCounts(SWAPPED, 1)) << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, GREEN)) << pixel(CORNER_X, CORNER_Y);
    EXPECT_EQ(quit(), 0) << log();
}

// A change to the show's CMakeLists.txt starts a build that configures again; here it adds a
// step that never ends. That step holds none of the show's files but its output, and quitting
// the show ends it with the show.
TEST_F(LiveShow, CMakeListsChangesBuildAndQuittingStopsTheBuild)
{
    // A step of this test's own (other test runs on the machine run the same test).
    const std::string sleep = "sleep 617." + std::to_string(getpid());
    std::string lists = readFile(src + "/CMakeLists.txt");
    lists += "\nadd_custom_target(vandrelSlowStep COMMAND " + sleep + ")\nadd_dependencies(myshow_live vandrelSlowStep)\n";
    save(src + "/CMakeLists.txt", lists, false);
    ASSERT_TRUE(logCounts(BUILDING, 1)) << log();
    std::string step;
    ASSERT_TRUE(waitFor([&] {
        step = shell("pgrep -f -x '" + sleep + "' | head -n 1");
        while (!step.empty() && step.back() == '\n')
            step.pop_back();
        return !step.empty();
    })) << log();
    std::string fds = shell("ls /proc/" + step + "/fd");
    EXPECT_EQ(fds, "0\n1\n2\n") << "the build holds no descriptor of the show";
    EXPECT_EQ(quit(), 0) << log();
    EXPECT_TRUE(waitFor([&] { return shell("pgrep -f -x '" + sleep + "'").empty(); })) << "the build ends with the show";
}

// The track file changed on disk: read again, the picture at half strength.
TEST_F(LiveShow, TrackFilesChangedOnDiskAreReadAgain)
{
    ASSERT_TRUE(writeTrack(build + "/" + TRACK, 0.5f));
    ASSERT_TRUE(logCounts("\nLive: track file '" + TRACK + "' read again.\n", 1)) << log();
    EXPECT_TRUE(waitFor([&] {
        Colour c = pixel(MIDDLE_X, MIDDLE_Y);
        return c.r >= 126 && c.r <= 129 && c.g == 0 && c.b == c.r;
    })) << pixel(MIDDLE_X, MIDDLE_Y);
    EXPECT_EQ(quit(), 0) << log();
}

// New code that writes through a null pointer in its run callback: back to the last good code,
// one ERROR line and the notice, and the show plays on when sent back from the end it stood at.
TEST_F(LiveShow, ACrashGoesBackToTheLastGoodCodeAndTheShowPlaysOn)
{
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 1.0f", "*nowhere = 1;"), false);
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Title' crashed in its run callback (SIGSEGV); back to the last good "
                          "code.\n",
                          1))
        << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    EXPECT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, NOTICE));
    shell("xdotool key --window " + window + " Home");
    EXPECT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:0[1-5]/0:06 FPS: [0-9]+")); }))
        << caption();
    EXPECT_EQ(countOf(log(), "ERROR"), 1) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// Every way scene code can go wrong costs one ERROR line and a roll-back, never the session:
// the next good save swaps in and Escape ends the show with 0.
struct FaultCase {
    const char *name;
    const char *run;   // statement at the end of the Title scene's run
    const char *init;  // statement in its init
    const char *line;  // the ERROR line
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class LiveFault : public LiveShow, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LiveFault, IsRolledBackAndTheSessionGoesOn)
{
    const FaultCase &c = GetParam();
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f", c.run, c.init), false);
    ASSERT_TRUE(logCounts(std::string("ERROR: Live: ") + c.line + "; back to the last good code.\n", 1)) << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 1);
    EXPECT_EQ(countOf(log(), "ERROR"), 1) << log();
    EXPECT_EQ(quit(), 0) << log();
}

INSTANTIATE_TEST_SUITE_P(
    LiveCode, LiveFault,
    ::testing::Values(FaultCase{"EndlessLoop", "for (volatile int spin = 0;; spin++) {}", "",
                                "scene 'Title' was stuck in its run callback for 2.0 s"},
                      FaultCase{"EndlessLoopInInit", "", "for (volatile int spin = 0;; spin++) {}",
                                "scene 'Title' was stuck in its init callback for 2.0 s"},
                      FaultCase{"StackOverflow", "deeper(0);", "", "scene 'Title' crashed in its run callback (SIGSEGV)"},
                      FaultCase{"Exit", "exit(3);", "", "scene 'Title' crashed in its run callback (exit)"},
                      FaultCase{"QuickExit", "quick_exit(3);", "", "scene 'Title' crashed in its run callback (quick_exit)"},
                      FaultCase{"ExitInInit", "", "exit(0);", "scene 'Title' crashed in its init callback (exit)"},
                      FaultCase{"Abort", "abort();", "", "scene 'Title' crashed in its run callback (SIGABRT)"},
                      FaultCase{"Assert", "assert(frames < 0);", "", "scene 'Title' crashed in its run callback (SIGABRT)"},
                      FaultCase{"Terminate", "std::terminate();", "",
                                "scene 'Title' crashed in its run callback (std::terminate)"},
                      FaultCase{"Exception", "throw 1;", "", "scene 'Title' crashed in its run callback (an exception)"}),
    [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

// A scene that runs another scene: a guarded call inside a guarded call. The inner scene's fault
// is caught by the inner call, and the outer scene's fault after it by the outer one.
TEST_F(LiveShow, GuardedCallsNest)
{
    std::string picture = PICTURE_SCENE;
    picture.replace(picture.find("void pictureRun(playerScene *scene)\n{\n"),
                    std::strlen("void pictureRun(playerScene *scene)\n{\n"),
                    "__attribute__((no_sanitize(\"undefined\"))) void pictureRun(playerScene *scene)\n{\n"
                    "    *(int *volatile)nullptr = 1;\n");
    save(src + "/picture.cpp", picture, false);
    save(src + "/title.cpp",
         titleScene("0.0f, 1.0f, 0.0f",
                    "for (playerScene *s = playerSceneHead; s; s = s->next)\n"
                    "        if (s != scene && s->run)\n"
                    "            s->run(s);\n"
                    "    *nowhere = 1;"),
         false);
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Picture' crashed in its run callback (SIGSEGV); back to the last good "
                          "code.\n",
                          1))
        << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    save(src + "/picture.cpp", PICTURE_SCENE, false);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 1);
    EXPECT_EQ(quit(), 0) << log();
}

// A fault that fires a moment after the swap, saved twice: each faulted version is dropped and
// never loaded again, so the show comes back to the good code with two ERROR lines, and the
// module copies on disk are only those of the versions it could still go back to.
TEST_F(LiveShow, AVersionThatFaultedIsNeverLoadedAgain)
{
    save(src + "/title.cpp", titleScene("0.0f, 1.0f, 0.0f", "if (++frames > 30) *nowhere = 1;"), false);
    ASSERT_TRUE(logCounts(SWAPPED, 1)) << log();
    save(src + "/title.cpp", titleScene("1.0f, 0.0f, 0.0f", "if (++frames > 30) *nowhere = 1;"), false);
    ASSERT_TRUE(logCounts(SWAPPED, 2)) << log();
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Title' crashed in its run callback (SIGSEGV)", 2)) << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 3);
    EXPECT_EQ(countOf(log(), "ERROR"), 2) << log();
    std::string copies = run("ls '" + build + "/live-copies." + std::to_string(pid) + "'");
    EXPECT_EQ(splitLines(copies).size(), 1u) << copies;
    EXPECT_EQ(quit(), 0) << log();
}

// A scene that faults after it set a corner viewport and scissor, pushed a matrix and opened a
// glBegin: after the roll-back the whole window draws again, through the next good saves too.
TEST_F(LiveShow, GlIsBackInItsDefaultStateAfterARollBack)
{
    const int FAR_X = 1200, FAR_Y = 600;
    save(src + "/title.cpp",
         titleScene("0.0f, 1.0f, 0.0f",
                    "glViewport(0, 0, 64, 36); glEnable(GL_SCISSOR_TEST); glScissor(0, 0, 64, 36);\n"
                    "    glMatrixMode(GL_MODELVIEW); glPushMatrix(); glScalef(0.1f, 0.1f, 1); glPushAttrib(GL_ALL_ATTRIB_BITS);\n"
                    "    glBegin(GL_QUADS); *nowhere = 1;"),
         false);
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Title' crashed in its run callback (SIGSEGV)", 1)) << log();
    EXPECT_TRUE(pixelBecomes(FAR_X, FAR_Y, BLUE)) << pixel(FAR_X, FAR_Y);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 1);
    EXPECT_TRUE(pixelBecomes(FAR_X, FAR_Y, YELLOW)) << pixel(FAR_X, FAR_Y);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, MAGENTA)) << "the picture at its place and size";
    goesOn(RED, "1.0f, 0.0f, 0.0f", 2);
    EXPECT_TRUE(pixelBecomes(FAR_X, FAR_Y, RED)) << pixel(FAR_X, FAR_Y);
    EXPECT_EQ(quit(), 0) << log();
}

// A crash in the init of new code goes back to the version right before it, not further.
TEST_F(LiveShow, ACrashInInitGoesBackToThePreviousVersion)
{
    goesOn(GREEN, "0.0f, 1.0f, 0.0f", 1);
    goesOn(RED, "1.0f, 0.0f, 0.0f", 2);
    save(src + "/title.cpp", titleScene("1.0f, 1.0f, 0.0f", "", "*nowhere = 1;"), false);
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Title' crashed in its init callback (SIGSEGV); back to the last good "
                          "code.\n",
                          1))
        << log();
    // The notice shows in the frames after the roll-back: the version before the last good one
    // (green) never does.
    ASSERT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, NOTICE));
    EXPECT_EQ(pixel(CORNER_X, CORNER_Y), RED);
    goesOn(BLUE, "0.0f, 0.0f, 1.0f", 3);
    EXPECT_EQ(quit(), 0) << log();
}

// A fault inside the C library (a null string read by atoi) cannot be jumped out of safely: the
// program starts itself again in place, at the time it stood at, with the version before the one
// that faulted, and says so once (in the new window's first frame); the session goes on there.
TEST_F(LiveShow, AFaultOutsideTheScenesCodeStartsTheShowAgainInPlace)
{
    goesOn(GREEN, "0.0f, 1.0f, 0.0f", 1);
    save(src + "/title.cpp", titleScene("1.0f, 0.0f, 0.0f", "frames += std::atoi((const char *)nowhere);"), false);
    ASSERT_TRUE(logCounts("ERROR: Live: scene 'Title' crashed in its run callback (SIGSEGV) outside its own code; the "
                          "show started again at 0:06 with the last good code.\n",
                          1))
        << log();
    ASSERT_TRUE(waitFor([&] {
        std::string id = shell("xdotool search --all --pid " + std::to_string(pid) + " --name 'Time' 2>/dev/null");
        window = id.substr(0, id.find('\n'));
        return !window.empty();
    })) << log();
    EXPECT_TRUE(waitFor([&] { return caption() == standing; })) << caption();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, GREEN)) << pixel(CORNER_X, CORNER_Y);
    goesOn(YELLOW, "1.0f, 1.0f, 0.0f", 3);
    EXPECT_EQ(countOf(log(), "started again"), 1) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// What the show stood at comes back with the restart: the paused time (not the end), the window's
// size and the overlay shown.
TEST_F(LiveCode, ARestartKeepsThePauseTheWindowSizeAndTheOverlay)
{
    start("--live --changePosition 0:02 --resolution 960x540");
    ASSERT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:0[2-5]/0:06 FPS: [0-9]+")); }))
        << caption() << log();
    shell("xdotool key --window " + window + " space");
    ASSERT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:0[2-5]/0:06 paused")); }))
        << caption();
    shell("xdotool key --window " + window + " Tab");
    ASSERT_TRUE(logCounts("\nOverlay shown.\n", 1)) << log();
    const std::string paused = caption();
    const int PANEL_X = 200, PANEL_Y = 520;  // the overlay's timeline, bottom left
    Colour panel{-1, -1, -1};
    ASSERT_TRUE(waitFor([&] {
        panel = pixel(PANEL_X, PANEL_Y);
        return !(panel == BLUE) && panel.r >= 0;
    })) << pixel(PANEL_X, PANEL_Y);
    save(src + "/title.cpp", titleScene("1.0f, 0.0f, 0.0f", "frames += std::atoi((const char *)nowhere);"), false);
    ASSERT_TRUE(logCounts("outside its own code; the show started again at ", 1)) << log();
    ASSERT_TRUE(waitFor([&] {
        std::string id = shell("xdotool search --all --pid " + std::to_string(pid) + " --name 'Time' 2>/dev/null");
        window = id.substr(0, id.find('\n'));
        return !window.empty();
    })) << log();
    EXPECT_TRUE(waitFor([&] { return caption() == paused; })) << caption() << " after " << paused;
    std::string geometry = shell("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Geometry: 960x540"), std::string::npos) << geometry;
    EXPECT_TRUE(waitFor([&] { return pixel(PANEL_X, PANEL_Y) == panel; })) << pixel(PANEL_X, PANEL_Y) << " not " << panel;
    EXPECT_EQ(quit(), 0) << log();
}

// The shipped show's slideshow as the Picture scene of a template copy, with a square in the
// lower-left corner whose colour the save changes: at the end the show stands at, a save puts
// the slideshow back exactly where it was (the same picture, as bright), not at its first.
TEST_F(LiveCode, TheSlideshowKeepsItsPlaceAcrossASave)
{
    auto scene = [](const char *square) {
        return std::string(R"(// Test scene: the shipped slideshow, and a square that tells versions apart.
#include "picture.h"
#include <GL/gl.h>
#include "amiga.cpp"

void pictureInit(playerScene *scene) { amigaInit(scene); }
void pictureRun(playerScene *scene)
{
    amigaRun(scene);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 16, 16);
    glClearColor()") + square + R"(, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
    glDisable(GL_SCISSOR_TEST);
}
void pictureDeinit(playerScene *scene) { amigaDeinit(scene); }
)";
    };
    std::string copy = run("mkdir -p '" + src + "/effects' && cp '" VANDREL_SOURCE_DIR "/effects/amiga.cpp' '" + src +
                           "/' && cp '" VANDREL_SOURCE_DIR "/effects/amiga.h' '" + src + "/effects/' && cd '" +
                           VANDREL_BUILD_DIR "/data' && cp bg.PNG qor.png [01]*.png *_text.PNG '" + build + "/data/'");
    ASSERT_EQ(copy, "");
    save(src + "/picture.cpp", scene("1.0f, 0.0f, 0.0f"), false);
    std::string out = run("cmake --build '" + build + "' -j2");
    ASSERT_EQ(out.find("(exit status"), std::string::npos) << out;
    start("--live --changePosition 0:05");
    ASSERT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:06/0:06 paused")); }))
        << caption() << log();
    const int SQUARE_X = 4, SQUARE_Y = 715;
    ASSERT_TRUE(pixelBecomes(SQUARE_X, SQUARE_Y, RED));
    Colour slide = pixel(MIDDLE_X, MIDDLE_Y);
    save(src + "/picture.cpp", scene("0.0f, 1.0f, 0.0f"), false);
    ASSERT_TRUE(logCounts(SWAPPED, 1)) << log();
    ASSERT_TRUE(pixelBecomes(SQUARE_X, SQUARE_Y, GREEN));
    EXPECT_EQ(pixel(MIDDLE_X, MIDDLE_Y), slide);
    EXPECT_EQ(countOf(log(), "ERROR"), 0) << log();
    EXPECT_EQ(quit(), 0) << log();
}

// A shader scene the saved playlist adds over the standing end: its shader's saves are drawn with
// no build; a broken save keeps the last good shader, its mapped line in the log and on the
// notice; the fix takes the notice down.
TEST_F(LiveShow, ShaderSavesAreDrawnWithoutABuild)
{
    const std::string shader = build + "/data/glass.frag";
    save(shader, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n", false);
    std::string playlist = readFile(src + "/playlist.cpp");
    size_t at = playlist.find("addPlayerScene(\"Picture\"");
    ASSERT_NE(at, std::string::npos) << playlist;
    playlist.insert(playlist.find('\n', at) + 1, "    addShaderScene(\"Glass\", \"0:05\", \"#0:06\", \"glass\");\n");
    save(src + "/playlist.cpp", playlist, false);
    ASSERT_TRUE(logCounts(SWAPPED, 1)) << log();
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, GREEN)) << pixel(MIDDLE_X, MIDDLE_Y);
    const int builds = countOf(log(), BUILDING);

    save(shader, "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n", true);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, RED)) << pixel(MIDDLE_X, MIDDLE_Y);
    EXPECT_TRUE(logCounts("\nShader 'data/glass.frag' built again.\n", 1)) << log();

    save(shader, "// a mistake on line 3\n\nvoid main() { gl_FragColor = vec4(nope); }\n", false);
    ASSERT_TRUE(logCounts("ERROR: data/glass.frag:3: ", 1)) << log();
    EXPECT_TRUE(logCounts("\nShader 'data/glass.frag' did not build: the last good program stays.\n", 1)) << log();
    EXPECT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, NOTICE)) << "the notice over the picture";
    EXPECT_EQ(pixel(MIDDLE_X, MIDDLE_Y), RED);

    save(shader, "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n", false);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, BLUE)) << pixel(MIDDLE_X, MIDDLE_Y);
    EXPECT_TRUE(pixelBecomes(NOTICE_X, NOTICE_Y, BLUE)) << "the notice goes with the good build";
    EXPECT_EQ(countOf(log(), BUILDING), builds) << "no C++ build for a shader\n" << log();
    EXPECT_EQ(caption(), standing);
    EXPECT_EQ(quit(), 0) << log();
}

// Started at exactly the show's end, the live show stands there paused and its scenes show.
TEST_F(LiveCode, StandsAtExactlyTheEndWithItsScenes)
{
    start("--live --changePosition 0:06");
    ASSERT_TRUE(waitFor([&] { return std::regex_match(caption(), std::regex("Vandrel - Time: 0:06/0:06 paused")); }))
        << caption() << log();
    EXPECT_TRUE(pixelBecomes(CORNER_X, CORNER_Y, BLUE)) << pixel(CORNER_X, CORNER_Y);
    EXPECT_TRUE(pixelBecomes(MIDDLE_X, MIDDLE_Y, MAGENTA)) << pixel(MIDDLE_X, MIDDLE_Y);
    EXPECT_EQ(quit(), 0) << log();
}

// Without --live the program watches nothing, loads no module and catches no signal of its own.
TEST_F(LiveCode, WithoutLiveNothingIsWatchedOrLoaded)
{
    start("--changePosition 0:03");
    std::string proc = "/proc/" + std::to_string(pid);
    std::string maps = readFile(proc + "/maps");
    std::string fds = shell("ls -l " + proc + "/fd 2>/dev/null");
    std::string status = readFile(proc + "/status");
    EXPECT_EQ(maps.find("myshow_live"), std::string::npos);
    EXPECT_EQ(fds.find("inotify"), std::string::npos) << fds;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(status, m, std::regex("SigCgt:\\s*([0-9a-f]+)")));
    unsigned long long caught = std::stoull(m[1].str(), nullptr, 16);
    EXPECT_EQ(caught & (1ull << (SIGABRT - 1)), 0u) << "no handler for an abort";
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(log().find("Live"), std::string::npos) << log();
    EXPECT_EQ(run("ls -d '" + build + "'/live-copies* 2>/dev/null || true"), "");
}

// With --live the same checks show the watcher and the guard, so the test above looks in the
// right places.
TEST_F(LiveCode, WithLiveTheWatcherAndTheGuardAreThere)
{
    start("--live --changePosition 0:03");
    ASSERT_TRUE(logCounts("\nLive: watching ", 1)) << log();
    std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_NE(shell("ls -l " + proc + "/fd 2>/dev/null").find("inotify"), std::string::npos);
    std::string status = readFile(proc + "/status");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(status, m, std::regex("SigCgt:\\s*([0-9a-f]+)")));
    EXPECT_NE(std::stoull(m[1].str(), nullptr, 16) & (1ull << (SIGABRT - 1)), 0u);
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(run("ls -d '" + build + "'/live-copies* 2>/dev/null || true"), "") << "the copies are removed";
}

// The shipped show's module, as `vandrel --live` loads it from the source tree's build: it holds
// the show's scenes and playlist and calls the program's engine, with no copy of its own.
TEST(LiveCodeShippedShow, ModuleHoldsTheScenesAndNoEngine)
{
    std::string module = VANDREL_BUILD_DIR "/vandrel_live.so";
    std::string defined = run("nm -DC --defined-only '" + module + "'");
    std::string undefined = run("nm -DC --undefined-only '" + module + "'");
    EXPECT_NE(defined.find(" T vandrelLiveProgram\n"), std::string::npos) << defined;
    for (const char *engine : {"addPlayerScene", "timerGetTime", "imageLoadImage", "syncBindVariable"}) {
        EXPECT_EQ(defined.find(engine), std::string::npos) << engine << " is in the module";
    }
    EXPECT_NE(undefined.find("addPlayerScene"), std::string::npos) << undefined;
    // Only the entry is exported: the scenes' own functions never stand in for the program's.
    int exported = 0;
    for (const std::string &line : splitLines(defined))
        exported += line.find(" T ") != std::string::npos;
    EXPECT_EQ(exported, 1) << defined;
    std::string program = run("nm -DC --defined-only '" VANDREL_BIN "'");
    EXPECT_NE(program.find(" T addPlayerScene"), std::string::npos) << "the program exports its engine";
}
