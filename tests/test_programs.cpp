// The engine as a library other shows link: the installed package and the template show built
// against it, the guide's examples, the data folder looked up beside the program, and the
// entry's help switch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/support.h"

namespace {

int countLinesStartingWith(const std::string &out, const std::string &prefix)
{
    int n = 0;
    for (const std::string &line : splitLines(out))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

// The template show played to its end: it has no music, two scenes and a 6-second length.
void expectTemplateRan(const std::string &program, const std::string &folder)
{
    // The sanitizer's leak report needs this build's suppressions, which a show of its own
    // does not link; leaks are checked on the engine's own programs.
    RunResult run = runProgram(program.c_str(), {"--noMenu"}, {"ASAN_OPTIONS=detect_leaks=0"}, 120, nullptr,
                               folder.c_str());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Demo started."), lines.end()) << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end())
        << run.out;
    EXPECT_EQ(countLinesStartingWith(run.out, "ERROR:"), 0) << run.out;
    EXPECT_EQ(run.out.find("Couldn't load image"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("FMOD"), std::string::npos) << "the template has no music: " << run.out;
}

} // namespace

TEST(Template, BuildsAgainstTheInstalledEngineAndPlaysToItsEnd)
{
    TempDir t("programs");
    Shell install = sh("cmake --install '" VANDREL_BUILD_DIR "' --prefix '" + t.path + "/prefix'");
    ASSERT_EQ(install.exitCode, 0) << install.out;
    for (const char *installed : {"/prefix/lib/libvandrel.a", "/prefix/include/vandrel/system/player/player.h",
                                  "/prefix/include/vandrel/effects/filters", "/prefix/lib/cmake/Vandrel/VandrelConfig.cmake",
                                  "/prefix/lib/pkgconfig/vandrel.pc"}) {
        struct stat st;
        EXPECT_EQ(stat((t.path + installed).c_str(), &st), 0) << installed;
    }
    Shell pc = sh("PKG_CONFIG_PATH='" + t.path + "/prefix/lib/pkgconfig' pkg-config --cflags --libs vandrel");
    EXPECT_EQ(pc.exitCode, 0) << pc.out;
    EXPECT_NE(pc.out.find("/prefix/lib/pkgconfig/../../include/vandrel"), std::string::npos) << pc.out;
    EXPECT_NE(pc.out.find("-lvandrel"), std::string::npos) << pc.out;

    Shell configure = sh("cmake -S '" VANDREL_SOURCE_DIR "/examples/template' -B '" + t.path +
                         "/build' -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PREFIX_PATH='" + t.path + "/prefix'");
    ASSERT_EQ(configure.exitCode, 0) << configure.out;
    // A build type asked for is kept.
    EXPECT_NE(readFile(t.path + "/build/CMakeCache.txt").find("CMAKE_BUILD_TYPE:STRING=Debug\n"), std::string::npos);
    Shell build = sh("cmake --build '" + t.path + "/build' -j2");
    ASSERT_EQ(build.exitCode, 0) << build.out;
    // Started from another folder: the program finds data/ beside itself.
    expectTemplateRan(t.path + "/build/myshow", t.path);

    // Built by hand from pkg-config's flags: the standard entry's package brings the engine's.
    Shell pcBuild = sh("cd '" VANDREL_SOURCE_DIR "/examples/template' && c++ -std=c++17 -o '" + t.path +
                       "/myshow-pc' playlist.cpp title.cpp picture.cpp $(PKG_CONFIG_PATH='" + t.path +
                       "/prefix/lib/pkgconfig' pkg-config --cflags --libs --static vandrel-entry)");
    ASSERT_EQ(pcBuild.exitCode, 0) << pcBuild.out;
    expectTemplateRan(t.path + "/myshow-pc", t.path + "/build");
}

TEST(Template, BuildsAgainstTheEngineSourcesWithAddSubdirectory)
{
    TempDir t("programs");
    Shell configure = sh("cmake -S '" VANDREL_SOURCE_DIR "/examples/template' -B '" + t.path +
                         "/build' -DCMAKE_BUILD_TYPE=Debug -DVANDREL_SOURCE_DIR='" VANDREL_SOURCE_DIR "'");
    ASSERT_EQ(configure.exitCode, 0) << configure.out;
    Shell build = sh("cmake --build '" + t.path + "/build' -j2 --target myshow myshow_data");
    ASSERT_EQ(build.exitCode, 0) << build.out;
    expectTemplateRan(t.path + "/build/myshow", t.path + "/build");
}

// A copy of the template configured with no build type, a data/ of more than one file and the
// guide's data recipe added to its CMakeLists.txt as the guide writes it: it builds optimised,
// every file of the copy's data/ (sub-folders too) lands in build/data/, a file added or changed
// afterwards is copied by the next build, and the program run from elsewhere plays.
TEST(Template, ReleaseByDefaultEveryDataFileAndTheGuidesRecipe)
{
    TempDir t("programs");
    Shell install = sh("cmake --install '" VANDREL_BUILD_DIR "' --prefix '" + t.path + "/prefix' > /dev/null");
    ASSERT_EQ(install.exitCode, 0) << install.out;
    const std::string show = t.path + "/myshow";
    ASSERT_EQ(sh("cp -r '" VANDREL_SOURCE_DIR "/examples/template' '" + show + "'").exitCode, 0);

    // The recipe: the guide's whole CMakeLists.txt for a show with a data/ of its own, of which
    // the data target goes into the template's.
    std::string guide = readFile(VANDREL_SOURCE_DIR "/docs/making-a-show.md");
    size_t section = guide.find("## Data and music");
    ASSERT_NE(section, std::string::npos);
    std::smatch m;
    std::string rest = guide.substr(section);
    ASSERT_TRUE(std::regex_search(rest, m, std::regex(R"(```cmake\n[^`]*?(add_custom_target\([^)]*\))[^`]*```)")))
        << "the guide's data recipe";
    std::string recipe = m[1];
    EXPECT_NE(recipe.find("copy_directory"), std::string::npos) << recipe;
    {
        std::ofstream cmakeLists(show + "/CMakeLists.txt", std::ios::app);
        cmakeLists << "\n" << recipe << "\n";
    }
    ASSERT_EQ(sh("mkdir -p '" + show + "/data/more' && printf 'second' > '" + show +
                 "/data/sync_Second-3AVALUE.track' && printf 'nested' > '" + show + "/data/more/notes.txt'")
                  .exitCode,
              0);

    Shell configure = sh("cmake -S '" + show + "' -B '" + show + "/build' -DCMAKE_PREFIX_PATH='" + t.path + "/prefix'");
    ASSERT_EQ(configure.exitCode, 0) << configure.out;
    EXPECT_NE(readFile(show + "/build/CMakeCache.txt").find("CMAKE_BUILD_TYPE:STRING=Release\n"), std::string::npos);
    Shell build = sh("cmake --build '" + show + "/build' -j2 -- VERBOSE=1");
    ASSERT_EQ(build.exitCode, 0) << build.out;
    // The show's own sources compiled optimised.
    bool optimised = false;
    for (const std::string &line : splitLines(build.out))
        if (line.find("playlist.cpp") != std::string::npos && line.find(" -c ") != std::string::npos)
            optimised = line.find(" -O3") != std::string::npos || line.find(" -O2") != std::string::npos;
    EXPECT_TRUE(optimised) << build.out;

    for (const char *file : {"data/sync_Picture-3ABRIGHTNESS.track", "data/sync_Second-3AVALUE.track",
                             "data/more/notes.txt"})
        EXPECT_EQ(readFile(show + "/build/" + file), readFile(show + "/" + file)) << file;
    struct stat st;
    EXPECT_EQ(stat((show + "/build/data/picture.png").c_str(), &st), 0);

    // Added and changed after the first build: the next build copies them.
    ASSERT_EQ(sh("printf 'third' > '" + show + "/data/sync_Third-3AVALUE.track' && printf 'changed' > '" + show +
                 "/data/sync_Second-3AVALUE.track'")
                  .exitCode,
              0);
    build = sh("cmake --build '" + show + "/build' -j2");
    ASSERT_EQ(build.exitCode, 0) << build.out;
    EXPECT_EQ(readFile(show + "/build/data/sync_Third-3AVALUE.track"), "third");
    EXPECT_EQ(readFile(show + "/build/data/sync_Second-3AVALUE.track"), "changed");

    expectTemplateRan(show + "/build/myshow", t.path);
}

// A plain configure, as the README's "Making your own show" runs it on a machine prepared with
// `scripts/deps.sh run`: GoogleTest and Google Benchmark are hidden from it, so a build that still
// asked for the tests or benchmarks would fail to configure.
TEST(Build, PlainConfigureNeedsNoTestPackages)
{
    TempDir t("programs");
    Shell configure = sh("cmake -S '" VANDREL_SOURCE_DIR "' -B '" + t.path +
                         "/build' -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON");
    ASSERT_EQ(configure.exitCode, 0) << configure.out;
    std::string cache = readFile(t.path + "/build/CMakeCache.txt");
    EXPECT_NE(cache.find("VANDREL_TESTS:BOOL=OFF\n"), std::string::npos);
    EXPECT_NE(cache.find("VANDREL_BENCH:BOOL=OFF\n"), std::string::npos);
    // The engine, the show and the programs are still there to build.
    Shell targets = sh("cmake --build '" + t.path + "/build' --target help");
    for (const char *target : {"vandrel_engine", "vandrel", "vandrel-draw", "vandrel-filters", "show_data"})
        EXPECT_NE(targets.out.find("... " + std::string(target) + "\n"), std::string::npos) << target << targets.out;
    EXPECT_EQ(targets.out.find("test_"), std::string::npos) << targets.out;
}

// ./run.sh's last step on a machine without a display, run on this build's show: without a
// viewer the start-up menu would wait forever, so the show plays without it to its end.
TEST(RunScript, WithoutADisplayPlaysToTheEndWithoutTheMenu)
{
    const std::string announce = "No display found: playing the show without the start-up menu on a virtual "
                                 "display (Xvfb); nothing will be visible.";
    RunResult run = runProgram("/usr/bin/env",
                               {"-u", "DISPLAY", VANDREL_SOURCE_DIR "/scripts/play.sh", VANDREL_BUILD_DIR,
                                "--muteSound", "--changePosition", "1:26"},
                               {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = splitLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], announce);
    std::vector<std::string> messages = messageLines(run.out);
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "SDL menu initialization..."), messages.end()) << run.out;
    auto started = std::find(messages.begin(), messages.end(), "Demo started.");
    EXPECT_NE(started, messages.end()) << run.out;
    EXPECT_NE(std::find(started, messages.end(), "System deinitialized successfully, program exits."), messages.end())
        << run.out;
}

TEST(RunScript, HelpWithoutADisplayPassesStraightThrough)
{
    for (const char *sw : {"--help", "-h"}) {
        RunResult run = runProgram("/usr/bin/env", {"-u", "DISPLAY", VANDREL_SOURCE_DIR "/scripts/play.sh",
                                                    VANDREL_BUILD_DIR, "--muteSound", sw},
                                   {}, 60);
        EXPECT_EQ(run.exitCode, 0) << sw << run.out << run.err;
        EXPECT_EQ(run.out.find("virtual display"), std::string::npos) << sw << run.out;
        std::vector<std::string> messages = messageLines(run.out);
        EXPECT_NE(std::find(messages.begin(), messages.end(), "Available command line switches are:"), messages.end())
            << sw << run.out;
    }
}

TEST(Guide, EveryExampleCompiles)
{
    Shell build = sh("cmake --build '" VANDREL_BUILD_DIR "' --target guide_examples");
    EXPECT_EQ(build.exitCode, 0) << build.out;
}

TEST(DataFolder, ShowStartedFromAnotherFolderFindsTheDataBesideIt)
{
    TempDir elsewhere("programs");
    RunResult run = runShow({"--noMenu", "--muteSound", "--changePosition", "1:26"}, {}, 120, nullptr,
                            elsewhere.path.c_str());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(countLinesStartingWith(run.out, "ERROR:"), 0) << run.out;
    EXPECT_EQ(run.out.find("Couldn't load image"), std::string::npos) << run.out;
    // All 22 pictures were read, from the folder beside the program.
    EXPECT_EQ(countLinesStartingWith(run.out, "\tImageData* Image::loadPNG(\"data/"), 22) << run.out;
}

TEST(DataFolder, NoDataAnywhereIsOneErrorNamingBothFolders)
{
    TempDir programFolder("programs"), workFolder("programs");
    std::string copy = programFolder.path + "/vandrel";
    ASSERT_EQ(sh("cp '" VANDREL_BIN "' '" + copy + "'").exitCode, 0);
    RunResult run = runProgram(copy.c_str(), {"--noMenu", "--muteSound", "--changePosition", "1:26"}, {}, 120,
                               nullptr, workFolder.path.c_str());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::string expected = "ERROR: No data folder found: looked in '" + workFolder.path + "/data' and '" +
                           programFolder.path + "/data'";
    std::vector<std::string> errors;
    for (const std::string &line : splitLines(run.out))
        if (line.rfind("ERROR:", 0) == 0)
            errors.push_back(line);
    EXPECT_EQ(errors, std::vector<std::string>{expected}) << run.out;
    // The show then runs as always: each picture says it could not be loaded, and it ends.
    EXPECT_EQ(countLinesStartingWith(run.out, "Couldn't load image"), 22) << run.out;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end());
}

// The guide's recipe for a show with a data/ folder of its own, built as a user would: the
// guide's CMakeLists.txt, a one-scene playlist and data/own.png beside the sources, against the
// installed engine. Started from another folder, the show finds its copied picture, and a
// picture it does not have shows in the log as the guide says.
TEST(DataFolder, GuideRecipeCopiesTheShowsOwnDataBesideTheProgram)
{
    std::string guide = readFile(VANDREL_SOURCE_DIR "/docs/making-a-show.md");
    size_t recipe = guide.find("copy_directory");
    ASSERT_NE(recipe, std::string::npos) << "the guide has no data recipe";
    size_t begin = guide.rfind("```cmake\n", recipe);
    size_t end = guide.find("```", recipe);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string cmakeLists = guide.substr(begin + 9, end - begin - 9);

    TempDir t("programs");
    Shell install = sh("cmake --install '" VANDREL_BUILD_DIR "' --prefix '" + t.path + "/prefix'");
    ASSERT_EQ(install.exitCode, 0) << install.out;
    ASSERT_EQ(sh("mkdir -p '" + t.path + "/src/data' && cp '" VANDREL_SOURCE_DIR "/fuzz/corpus/png/gray8.png' '" +
                 t.path + "/src/data/own.png'")
                  .exitCode,
              0);
    std::ofstream(t.path + "/src/CMakeLists.txt") << cmakeLists;
    std::ofstream(t.path + "/src/playlist.cpp") << R"(
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

static texture_t own, absent;

static void pictureInit(playerScene *)
{
    own = imageLoadImage("data/own.png");
    absent = imageLoadImage("data/absent.png");
}
static void pictureRun(playerScene *) { showImage(own); }
static void pictureDeinit(playerScene *) {}

static void playlistInit(void) { addPlayerScene("Picture", "0:00", "0:01", pictureInit, pictureRun, pictureDeinit); }
static float getPlaylistLength(void) { return convertTimeToSeconds("0:01"); }
static const char *getPlaylistMusic(void) { return nullptr; }

int main(int argc, char *argv[])
{
    static const engineProgram_t show = {playlistInit, getPlaylistLength, getPlaylistMusic};
    engineSetProgram(&show);
    return SDL_main(argc, argv);
}
)";
    Shell configure = sh("cmake -S '" + t.path + "/src' -B '" + t.path + "/build' -DCMAKE_BUILD_TYPE=Debug " +
                         "-DCMAKE_PREFIX_PATH='" + t.path + "/prefix'");
    ASSERT_EQ(configure.exitCode, 0) << configure.out;
    Shell build = sh("cmake --build '" + t.path + "/build' -j2");
    ASSERT_EQ(build.exitCode, 0) << build.out;
    EXPECT_EQ(readFile(t.path + "/build/data/own.png"), readFile(t.path + "/src/data/own.png"));

    RunResult run = runProgram((t.path + "/build/myshow").c_str(), {"--noMenu"}, {"ASAN_OPTIONS=detect_leaks=0"},
                               120, nullptr, t.path.c_str());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = splitLines(run.out);
    auto own = std::find(lines.begin(), lines.end(), "\tImageData* Image::loadPNG(\"data/own.png\")");
    ASSERT_NE(own, lines.end()) << run.out;
    EXPECT_EQ(run.out.find("Couldn't load image 'data/own.png'!"), std::string::npos) << run.out;
    // The missing one: the trace line, the note's position header, the message.
    auto absent = std::find(lines.begin(), lines.end(), "\tImageData* Image::loadPNG(\"data/absent.png\")");
    ASSERT_NE(absent, lines.end()) << run.out;
    ASSERT_LT(absent + 2, lines.end());
    EXPECT_EQ(absent[1].rfind("[0:00.000] ", 0), 0u) << absent[1];
    EXPECT_NE(absent[1].find("image.cpp:imageLoadImage():"), std::string::npos) << absent[1];
    EXPECT_EQ(absent[2], "Couldn't load image 'data/absent.png'!");
    EXPECT_EQ(countLinesStartingWith(run.out, "ERROR:"), 0) << run.out;
    EXPECT_NE(guide.find("Couldn't load image 'data/picture.png'!"), std::string::npos);
}

TEST(EntrySwitches, HelpPrintsTheUsageLinesAndExitsWithZero)
{
    const std::vector<std::string> usage = {
        "Available command line switches are:",
        "--muteSound - Mutes audio playing",
        "--changePosition <SECONDS> - Jumps to following position in the demo",
        "--resolution <WIDTH>x<HEIGHT> - Sets width and height of the window",
        "--fullscreen <0|1> - 1=fullscreen, 0=windowed",
        "--noMenu - Starts at once, without the start-up menu",
        "--help - Prints these lines",
        "--sync [HOST[:PORT]] - Live sync beside a sync editor (default 127.0.0.1:1338); Space, Left, Right and Home "
        "move the show",
        "--live - Live code: saving a scene's source rebuilds it and swaps it in while the show plays; Space, Left, "
        "Right and Home move the show",
        "Times are M:SS with an optional fraction (1:30, 0:05.5); a bare number counts minutes (30 is 30:00)",
    };
    // The show has the exporter: its switches come after the standard lines.
    std::vector<std::string> showUsage = usage;
    showUsage.insert(showUsage.end(),
                     {"--export FILE - Writes the show to FILE, an MP4 video (H.264 and AAC), instead of playing it: "
                      "every frame at a fixed step however long it takes to draw; these switches go with it:",
                      "  --fps N - frames per second, 1 to 1000 (default 60)",
                      "  --resolution WxH - the size the canvas is drawn at (default 1280x720)",
                      "  --from TIME, --to TIME - the range (default the whole show); the show first plays from 0:00 "
                      "up to --from without encoding, so the frames are those of a whole export",
                      "  --crf N - H.264 quality, 0 lossless to 51, lower is better (default 18)",
                      "--frames DIR - Writes DIR/frame000000.png ... and DIR/music.wav instead of a video, with the "
                      "same switches",
                      "  Exit codes of an export: 0 done, 1 bad command line, 2 failed (nothing is left under FILE's "
                      "name), 130 interrupted"});
    for (const char *sw : {"--help", "-h"}) {
        RunResult run = runShow({sw});
        EXPECT_EQ(run.exitCode, 0) << sw;
        EXPECT_EQ(messageLines(run.out), showUsage) << sw;
    }
    // The drawing program, built without the exporter, adds its own argument and keys.
    std::vector<std::string> drawUsage = usage;
    drawUsage.insert(drawUsage.end(),
                     {"<FILE> - The drawing to open (a name that does not exist yet starts a new drawing)",
                      "Keys: drag to draw, Ctrl+drag moves a point, Ctrl+Z undoes, Shift shows the points",
                      "Keys: PgUp/PgDn change the line width, 1-9 the spacing of new points",
                      "Keys: F1 saves, F2 saves as a new drawN.dat, Esc quits"});
    RunResult draw = runProgram(VANDREL_DRAW_BIN, {"--help"});
    EXPECT_EQ(draw.exitCode, 0);
    EXPECT_EQ(messageLines(draw.out), drawUsage) << draw.out;
    // Anything else that is not a switch stays an error.
    RunResult run = runShow({"--noMenu", "draw3.dat"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(messageLines(run.out)[0], "Unknown command line switch 'draw3.dat'");
}

// A program takes the exporter, and FFmpeg with it, only when its CMake file asks
// (vandrel_export): the show and the filter showcase have it, the drawing program does not.
TEST(Library, OnlyAProgramThatTakesTheExporterLinksFFmpeg)
{
    struct Program {
        const char *path;
        bool exports;
    } programs[] = {{VANDREL_BIN, true}, {VANDREL_FILTERS_BIN, true}, {VANDREL_DRAW_BIN, false}};
    for (const Program &p : programs) {
        Shell ldd = sh(std::string("ldd '") + p.path + "'");
        ASSERT_EQ(ldd.exitCode, 0) << ldd.out;
        EXPECT_EQ(ldd.out.find("libavcodec.so") != std::string::npos, p.exports) << p.path << "\n" << ldd.out;
        Shell nm = sh(std::string("nm -C '") + p.path + "' | grep -c ' exportShowRun('");
        EXPECT_EQ(nm.out, p.exports ? "1\n" : "0\n") << p.path;
    }
    for (const char *archive : {"libvandrel.a", "libvandrel-entry.a"}) {
        Shell nm = sh(std::string("nm -u '" VANDREL_BUILD_DIR "/") + archive + "' | grep -c ' av'");
        EXPECT_EQ(nm.out, "0\n") << archive << " calls FFmpeg";
    }
}

// The symbol a line of nm's output names (its last field).
static std::string symbolOf(const std::string &line)
{
    size_t space = line.rfind(' ');
    return space == std::string::npos ? line : line.substr(space + 1);
}

// The engine is a plain library: no main() in it, weak or not, nothing of a program called by
// name; the standard entry is an archive of its own; the data generators link what they use.
TEST(Library, EngineHasNoMainAndCallsNoPlaylistByName)
{
    Shell engine = sh("nm '" VANDREL_BUILD_DIR "/libvandrel.a'");
    ASSERT_EQ(engine.exitCode, 0) << engine.out;
    for (const std::string &line : splitLines(engine.out)) {
        std::string symbol = symbolOf(line);
        EXPECT_NE(symbol, "main") << line;
        for (const char *name : {"playlistInit", "getPlaylistLength", "getPlaylistMusic", "playlistAcceptsFileArgument"})
            EXPECT_EQ(symbol.find(name), std::string::npos) << line;
    }
    Shell entry = sh("nm '" VANDREL_BUILD_DIR "/libvandrel-entry.a'");
    ASSERT_EQ(entry.exitCode, 0) << entry.out;
    EXPECT_NE(entry.out.find(" T SDL_main\n"), std::string::npos) << entry.out;
    for (const std::string &line : splitLines(entry.out))
        EXPECT_NE(symbolOf(line), "main") << line;

    struct Generator {
        const char *program;
        std::vector<const char *> absent;
    } generators[] = {
        {VANDREL_BUILD_DIR "/tools/makeMusic", {"timerInit", "debugNote", "playerInit", "soundInit"}},
        {VANDREL_BUILD_DIR "/tools/makePictures", {"playerInit", "soundInit", "amigaInit", "engineStart"}},
    };
    for (const Generator &g : generators) {
        Shell symbols = sh(std::string("nm -C '") + g.program + "'");
        ASSERT_EQ(symbols.exitCode, 0) << symbols.out;
        for (const char *name : g.absent)
            EXPECT_EQ(symbols.out.find(name), std::string::npos) << g.program << " links " << name;
    }
}
