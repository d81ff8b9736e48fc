// What a newcomer reads and types: the template's README commands run from a copy of the
// template, the guide's pkg-config line, what ./run.sh builds, and the small print (the
// fuzz targets the README lists, the test output folder kept out of the repository).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "support/support.h"
#include "system/sync/syncTrack.h"
#ifdef VANDREL_TESTS_DECODE_VIDEO
#include "video/decodedVideo.h"
#endif

namespace {

int countPrefix(const std::string &out, const std::string &prefix)
{
    int n = 0;
    for (const std::string &line : splitLines(out))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

void expectPictureShown(const RunResult &run)
{
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end())
        << run.out;
    EXPECT_EQ(run.out.find("Couldn't load image"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("not found: track"), std::string::npos) << run.out;
    EXPECT_EQ(countPrefix(run.out, "ERROR:"), 0) << run.out;
}

}  // namespace

// The template's README, line by line, in a folder of its own with HOME there: the engine's own
// build and install (the first two lines) are this build's install into $HOME/vandrel, the
// engine's sources are this tree; every other line runs as written. The copy, run from inside
// it, finds the picture the build drew beside the program and the track file in its own data/,
// and its export line writes the template's own video there.
TEST(TemplateReadme, CommandsAsWrittenFromTheCopiedFolder)
{
    std::vector<std::string> block = indentedBlockAfter(
        readFile(VANDREL_SOURCE_DIR "/examples/template/README.md"), "Install the engine once");
    ASSERT_GE(block.size(), 5u);
    ASSERT_EQ(block[block.size() - 2], "./build/myshow --noMenu");
    const std::string exportLine = block.back();
    ASSERT_EQ(exportLine, "./build/myshow --export clip.mp4 --fps 30");
    TempDir t("own-show");
    std::string script = "set -e\nexport HOME='" + t.path + "'\ncd \"$HOME\"\n";
    for (size_t i = 0; i + 2 < block.size(); i++) {
        std::string line = block[i];
        if (line.find("engine-build") != std::string::npos) {
            if (line.rfind("cmake --install", 0) == 0)
                script += "cmake --install '" VANDREL_BUILD_DIR "' --prefix $HOME/vandrel > /dev/null\n";
            continue;
        }
        line = std::regex_replace(line, std::regex("/path/to/vandrel"), VANDREL_SOURCE_DIR);
        script += line + "\n";
    }
    script += "pwd\n";
    Shell build = sh(script);
    ASSERT_EQ(build.exitCode, 0) << script << build.out;
    // The script's last line: the folder the README leaves the reader in.
    std::vector<std::string> out = splitLines(build.out);
    ASSERT_FALSE(out.empty());
    std::string folder = out.back();
    ASSERT_EQ(folder.rfind(t.path + "/", 0), 0u) << folder;
    struct stat st;
    ASSERT_EQ(stat((folder + "/data/sync_Picture-3ABRIGHTNESS.track").c_str(), &st), 0);
    ASSERT_NE(stat((folder + "/data/picture.png").c_str(), &st), 0) << "the copy's data/ has the picture";

    RunResult run = runProgram((folder + "/build/myshow").c_str(), {"--noMenu"},
                               {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + t.path}, 120, nullptr, folder.c_str());
    expectPictureShown(run);
    EXPECT_NE(run.out.find("\tImageData* Image::loadPNG(\"data/picture.png\")"), std::string::npos) << run.out;

    // The export line as written: six seconds at 30 frames a second, no music, in the copy.
    RunResult exported = runProgram("/bin/sh", {"-c", exportLine}, {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + t.path,
                                    "LP_NUM_THREADS=2"}, 240, nullptr, folder.c_str());
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("Exported clip.mp4: 6.000 s of the show (0:00.000 to 0:06.000), 180 frames at 30 fps, "
                                "silent, in "),
              std::string::npos)
        << exported.out;
    EXPECT_EQ(exported.out.find("Couldn't load image"), std::string::npos) << exported.out;
    EXPECT_EQ(countPrefix(exported.out, "ERROR:"), 0) << exported.out;
#ifdef VANDREL_TESTS_DECODE_VIDEO
    // The template's pictures: at 0:02 the title alone on white (the shader's two seconds over,
    // the picture's fade not begun), at 0:05 the picture faded in over the middle of the canvas;
    // at 0:01 the shader under the title.
    Decoded early = decodeFile(folder + "/clip.mp4", 60), late = decodeFile(folder + "/clip.mp4", 150);
    ASSERT_TRUE(early.opened);
    EXPECT_EQ(early.videoCodec, "h264");
    EXPECT_EQ(early.width, 1280);
    EXPECT_EQ(early.height, 720);
    EXPECT_EQ(early.frameHashes.size(), 180u);
    EXPECT_FALSE(early.hasAudio);
    ASSERT_EQ(early.frameHashes.size(), 180u);
    EXPECT_NE(early.frameHashes[30], early.frameHashes[60]) << "the shader at 0:01";
    ASSERT_EQ(early.keptRgba.size(), 1280u * 720 * 4);
    ASSERT_EQ(late.keptRgba.size(), 1280u * 720 * 4);
    auto middle = [](const Decoded &d) { return &d.keptRgba[((size_t)360 * 1280 + 640) * 4]; };
    for (int c = 0; c < 3; c++)
        EXPECT_GE(middle(early)[c], 245) << "white in the middle before the picture, channel " << c;
    int darker = 0;
    for (int c = 0; c < 3; c++)
        darker += middle(late)[c] < 200;
    EXPECT_GT(darker, 0) << "the picture in the middle at 0:05";
    // The title's dark text at the top of both.
    auto darkPixels = [](const Decoded &d) {
        int n = 0;
        for (size_t y = 0; y < 200; y++)
            for (size_t x = 0; x < 1280; x++)
                n += d.keptRgba[(y * 1280 + x) * 4] < 100;
        return n;
    };
    EXPECT_GT(darkPixels(early), 1000);
    EXPECT_GT(darkPixels(late), 1000);
#else
    std::printf("The test build has no FFmpeg: the template's video is checked by its summary line alone\n");
#endif
}

// The guide's pkg-config line, as the guide writes it, links the template against the
// installed engine; the program plays.
TEST(Guide, PkgConfigLineLinksTheTemplate)
{
    std::string guide = readFile(VANDREL_SOURCE_DIR "/docs/making-a-show.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(guide, m, std::regex("`PKG_CONFIG_PATH=([^`]*)`")));
    std::string pkgConfigPath = m[1];
    ASSERT_TRUE(std::regex_search(guide, m, std::regex("`(c\\+\\+ [^`]*\\$\\(pkg-config --cflags --libs vandrel-entry\\))`")))
        << "the guide shows no compile line with its pkg-config call";
    std::string line = m[1];

    TempDir t("own-show");
    std::string script = "set -e\nexport HOME='" + t.path + "'\n" + "cmake --install '" VANDREL_BUILD_DIR
                         "' --prefix $HOME/vandrel > /dev/null\n" + "cp -r '" VANDREL_SOURCE_DIR
                         "/examples/template' \"$HOME/myshow\" && cd \"$HOME/myshow\"\n" +
                         "export PKG_CONFIG_PATH=" + pkgConfigPath + "\n" + line + "\n";
    Shell build = sh(script);
    ASSERT_EQ(build.exitCode, 0) << script << build.out;
    // The picture the template's build would draw; this build's copy of it will do.
    ASSERT_EQ(sh("mkdir -p '" + t.path + "/myshow/data' && cp '" VANDREL_SOURCE_DIR "/fuzz/corpus/png/gray8.png' '" +
                 t.path + "/myshow/data/picture.png'")
                  .exitCode,
              0);
    RunResult run = runProgram((t.path + "/myshow/myshow").c_str(), {"--noMenu"}, {"ASAN_OPTIONS=detect_leaks=0"},
                               120, nullptr, (t.path + "/myshow").c_str());
    expectPictureShown(run);

    // Without the exporter's package the program has no --export; with it (the guide's export
    // section) the same line links the exporter and the program writes its video.
    RunResult refused = runProgram((t.path + "/myshow/myshow").c_str(), {"--export", "clip.mp4"},
                                   {"ASAN_OPTIONS=detect_leaks=0"}, 120, nullptr, (t.path + "/myshow").c_str());
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find("Command line switch '--export' is not in this program"), std::string::npos)
        << refused.out;
    ASSERT_TRUE(std::regex_search(guide, m, std::regex("`(pkg-config --cflags --libs vandrel-export vandrel-entry)`")))
        << "the guide's export section shows no pkg-config call";
    std::string exportLine = std::regex_replace(line, std::regex("-o myshow "), "-o myshow-export ");
    exportLine = std::regex_replace(exportLine, std::regex("pkg-config --cflags --libs vandrel-entry"), m[1].str());
    Shell exportBuild = sh("set -e\nexport HOME='" + t.path + "'\ncd \"$HOME/myshow\"\nexport PKG_CONFIG_PATH=" +
                           pkgConfigPath + "\n" +
                           exportLine + "\n");
    ASSERT_EQ(exportBuild.exitCode, 0) << exportLine << exportBuild.out;
    RunResult exported = runProgram((t.path + "/myshow/myshow-export").c_str(), {"--export", "clip.mp4", "--fps", "10"},
                                    {"ASAN_OPTIONS=detect_leaks=0", "LP_NUM_THREADS=2"}, 120, nullptr,
                                    (t.path + "/myshow").c_str());
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("Exported clip.mp4: 6.000 s of the show (0:00.000 to 0:06.000), 60 frames at 10 fps, "
                                "silent, in "),
              std::string::npos)
        << exported.out;
}

// The guide's account of the track file: its byte listing is the template's track file, byte for
// byte, and the keys it reads out are the ones the track reader finds there.
TEST(Guide, TrackFileFormatIsTheTemplatesFile)
{
    std::string guide = readFile(VANDREL_SOURCE_DIR "/docs/making-a-show.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(guide, m, std::regex("```text\n(02 00 00 00[^`]*)```"))) << "no byte listing";
    std::string bytes;
    for (const std::string &line : splitLines(m[1])) {
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (!std::regex_match(word, std::regex("[0-9a-f]{2}")))
                break;
            bytes += (char)std::stoi(word, nullptr, 16);
        }
    }
    std::string file = readFile(VANDREL_SOURCE_DIR "/examples/template/data/sync_Picture-3ABRIGHTNESS.track");
    EXPECT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes, file);

    syncTrack_t track{};
    ASSERT_EQ(syncTrackLoadMemory(&track, (const unsigned char *)file.data(), file.size(), "template"), SYNC_LOAD_OK);
    ASSERT_EQ(track.count, 2u);
    EXPECT_EQ(track.keys[0].row, 32);
    EXPECT_EQ(track.keys[0].value, 0.3f);
    EXPECT_EQ(track.keys[0].interpolation, SYNC_SMOOTH);
    EXPECT_EQ(track.keys[1].row, 64);
    EXPECT_EQ(track.keys[1].value, 1.0f);
    EXPECT_EQ(track.keys[1].interpolation, SYNC_STEP);
    syncTrackClear(&track);
    EXPECT_NE(guide.find("row 32, value 0.3, smooth"), std::string::npos);
    EXPECT_NE(guide.find("row 64, value 1.0, step"), std::string::npos);
    // The editors that speak the protocol are named.
    EXPECT_NE(guide.find("GNU Rocket's own editor"), std::string::npos);
}

// Every program the README runs from build/ is one ./run.sh builds.
TEST(RunScript, BuildsEveryProgramTheReadmeNames)
{
    std::string readme = readFile(VANDREL_SOURCE_DIR "/README.md");
    std::set<std::string> named;
    std::regex program("\\./build/(vandrel[-a-z]*)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), program); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1]);
    for (const char *expected : {"vandrel", "vandrel-draw", "vandrel-filters", "vandrel-export"})
        EXPECT_EQ(named.count(expected), 1u) << expected;

    std::string run = readFile(VANDREL_SOURCE_DIR "/run.sh");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run, m, std::regex("cmake --build build[^\\n]*--target ([^\\n]*)")));
    std::istringstream targets(m[1].str());
    std::set<std::string> built;
    for (std::string target; targets >> target;)
        built.insert(target);
    for (const std::string &name : named)
        EXPECT_EQ(built.count(name), 1u) << "./run.sh does not build " << name;
    EXPECT_EQ(built.count("show_data"), 1u);
}

// The README's list of fuzz targets names every target there is.
TEST(Readme, FuzzListNamesEveryTarget)
{
    std::string readme = readFile(VANDREL_SOURCE_DIR "/README.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(readme, m, std::regex("scripts/fuzz\\.sh <([a-z|]+)>")));
    std::set<std::string> listed;
    std::istringstream names(std::regex_replace(m[1].str(), std::regex("\\|"), " "));
    for (std::string name; names >> name;)
        listed.insert(name);
    std::set<std::string> targets;
    DIR *dir = opendir(VANDREL_SOURCE_DIR "/fuzz/targets");
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir)) {
        std::smatch t;
        std::string name = e->d_name;
        if (std::regex_match(name, t, std::regex("fuzz_([a-z]+)\\.cpp")))
            targets.insert(t[1]);
    }
    closedir(dir);
    EXPECT_EQ(listed, targets);
}

// CTest's output folder, made wherever ctest runs, is neither tracked nor shown as new.
TEST(Repository, TestOutputFolderIsIgnored)
{
    Shell git = sh("cd '" VANDREL_SOURCE_DIR "' && git rev-parse --is-inside-work-tree");
    if (git.exitCode != 0)
        GTEST_SKIP() << "not a git work tree";
    EXPECT_EQ(sh("cd '" VANDREL_SOURCE_DIR "' && git ls-files Testing").out, "");
    EXPECT_EQ(sh("cd '" VANDREL_SOURCE_DIR "' && git check-ignore -q --no-index Testing/Temporary/LastTest.log").exitCode,
              0);
}
