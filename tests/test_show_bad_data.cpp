// The show program against bad data, end to end: from a copy of the build's data folder in a
// folder of its own, each file the show reads is taken away in turn, and some pictures (one of
// every kind the show has) are replaced by truncated copies. Every run must still reach the end
// of the show with exit code 0, name the file in one clear loader or error line, and leave the
// sanitizers of the test build silent. Each row of the table is its own test, so the runs can go
// side by side.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Every file the shipped show reads: the slideshow's pictures, the logo, the background and the
// music. The intact run below checks that this list is complete.
const std::vector<std::string> SHOW_PICTURES = {
    "data/bg.PNG",           "data/qor.png",           "data/01_plasma.png",    "data/02_julia.png",
    "data/03_mandel.png",    "data/04_rings.png",      "data/05_tunnel.png",    "data/06_copper.png",
    "data/07_cells.png",     "data/08_carpet.png",     "data/09_aurora.png",    "data/10_stars.png",
    "data/plasma07_text.PNG", "data/julia02_text.PNG", "data/mandel10_text.PNG", "data/rings05_text.PNG",
    "data/tunnel01_text.PNG", "data/copper09_text.PNG", "data/cells04_text.PNG", "data/carpet08_text.PNG",
    "data/aurora06_text.PNG", "data/stars03_text.PNG",
};
const std::string SHOW_MUSIC = "data/biisi.ogg";

const std::string NOT_FOUND_MUSIC = "FMOD System Create Sound: 'The file was not found.'";

enum class Damage { Missing, Truncated };

struct BadData {
    Damage damage;
    std::string file; // relative to the working folder
};

// How a row reads in the test's output.
void PrintTo(const BadData &c, std::ostream *out)
{
    *out << (c.damage == Damage::Missing ? "missing " : "truncated ") << c.file;
}

std::string loaderLine(const std::string &picture) { return "Couldn't load image '" + picture + "'!"; }

// A working folder holding a copy of the build's data folder and of the show program; removed
// at the end. The program runs from there, so a file missing from the copy is missing
// everywhere it looks (each file is looked up in the working folder, then beside the program).
struct ShowFolder {
    std::string path;
    ShowFolder()
    {
        char name[] = "/tmp/vandrel-bad-data-XXXXXX";
        if (mkdtemp(name))
            path = name;
        fs::copy(fs::path(VANDREL_BUILD_DIR) / "data", fs::path(path) / "data", fs::copy_options::recursive);
        fs::copy_file(VANDREL_BIN, fs::path(path) / "vandrel");
    }
    ~ShowFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string &relative) const { return path + "/" + relative; }
};

// The last two seconds of the show: every file is read at start-up all the same.
RunResult runNearTheEnd(const ShowFolder &folder, bool withMusic)
{
    std::vector<std::string> args = {"--changePosition", "1:25", "--noMenu"};
    if (!withMusic)
        args.push_back("--muteSound");
    return runProgram(folder.file("vandrel").c_str(), args, {"SDL_AUDIODRIVER=dummy"}, 180, nullptr,
                      folder.path.c_str());
}

void expectCleanEnd(const RunResult &run)
{
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> messages = messageLines(run.out);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Demo ended, deinitialization started."), 1) << run.out;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

std::vector<std::string> loaderFailures(const std::vector<std::string> &messages)
{
    std::vector<std::string> failures;
    for (const std::string &line : messages)
        if (line.rfind("Couldn't load image", 0) == 0 || line.rfind("ERROR: ", 0) == 0)
            failures.push_back(line);
    return failures;
}

class ShowBadData : public ::testing::TestWithParam<BadData> {};

} // namespace

TEST(ShowBadData, IntactDataLoadsEveryListedFileAndNothingFails)
{
    ShowFolder folder;
    RunResult run = runNearTheEnd(folder, true);
    expectCleanEnd(run);
    std::set<std::string> read;
    const std::string trace = "\tImageData* Image::loadPNG(\"";
    for (const std::string &line : splitLines(run.out))
        if (line.rfind(trace, 0) == 0)
            read.insert(line.substr(trace.size(), line.size() - trace.size() - 2));
    EXPECT_EQ(read, std::set<std::string>(SHOW_PICTURES.begin(), SHOW_PICTURES.end()));
    std::vector<std::string> messages = messageLines(run.out);
    EXPECT_EQ(loaderFailures(messages), std::vector<std::string>{});
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "FMOD System Create Sound: 'No errors.'"), 1) << run.out;
}

TEST_P(ShowBadData, ShowRunsToItsEndAndNamesTheFile)
{
    const BadData &c = GetParam();
    ShowFolder folder;
    std::string target = folder.file(c.file);
    ASSERT_TRUE(fs::exists(target)) << target;
    if (c.damage == Damage::Missing) {
        fs::remove(target);
    } else {
        // Cut in the middle of the picture data: the header reads, the pixels do not.
        fs::resize_file(target, fs::file_size(target) / 2);
    }
    bool music = c.file == SHOW_MUSIC;
    RunResult run = runNearTheEnd(folder, music);
    expectCleanEnd(run);
    std::vector<std::string> messages = messageLines(run.out);
    if (music) {
        EXPECT_EQ(std::count(messages.begin(), messages.end(), NOT_FOUND_MUSIC), 1) << run.out;
        EXPECT_EQ(loaderFailures(messages), std::vector<std::string>{});
    } else {
        EXPECT_EQ(loaderFailures(messages), std::vector<std::string>{loaderLine(c.file)}) << run.out;
    }
}

static std::vector<BadData> badDataTable()
{
    std::vector<BadData> table;
    for (const std::string &picture : SHOW_PICTURES)
        table.push_back({Damage::Missing, picture});
    table.push_back({Damage::Missing, SHOW_MUSIC});
    // One picture of each kind: the RGB background, the RGBA logo, a slide and a caption.
    for (const char *picture : {"data/bg.PNG", "data/qor.png", "data/01_plasma.png", "data/tunnel01_text.PNG"})
        table.push_back({Damage::Truncated, picture});
    return table;
}

INSTANTIATE_TEST_SUITE_P(EveryFile, ShowBadData, ::testing::ValuesIn(badDataTable()),
                         [](const ::testing::TestParamInfo<BadData> &info) {
                             std::string name = (info.param.damage == Damage::Missing ? "Missing_" : "Truncated_") +
                                                info.param.file.substr(5);
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                             return name;
                         });

namespace {

// The show run from the folder by bash with its standard descriptors as redirections gives them
// (">&-" closes one), bounded so that a hang ends as exit code 124.
Shell runWithRedirections(const ShowFolder &folder, const std::string &redirections)
{
    return sh("cd '" + folder.path + "' && SDL_AUDIODRIVER=dummy timeout 150 ./vandrel --changePosition 1:25 --noMenu " +
              redirections);
}

}  // namespace

// Started with standard output, error or input closed, the show plays to its end: the log and
// the loaders' error lines go to /dev/null, never into the display connection that would
// otherwise take the free descriptor.
TEST(ShowBadData, ClosedStandardDescriptorsDoNotHangTheShow)
{
    ShowFolder folder;
    // A picture that fails to load writes to standard error as well.
    fs::resize_file(folder.file("data/bg.PNG"), fs::file_size(folder.file("data/bg.PNG")) / 2);
    struct Row {
        const char *name;
        std::string redirections;
        bool logSeen;  // standard output still reaches the test
    } rows[] = {
        {"standard output closed", ">&-", false},
        {"standard error closed", "2>&-", true},
        {"standard input closed", "<&-", true},
        {"all three closed", "<&- >&- 2>&-", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Shell run = runWithRedirections(folder, r.redirections);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
        if (r.logSeen) {
            std::vector<std::string> messages = messageLines(run.out);
            EXPECT_EQ(std::count(messages.begin(), messages.end(), "Demo ended, deinitialization started."), 1)
                << run.out;
            EXPECT_NE(std::find(messages.begin(), messages.end(), loaderLine("data/bg.PNG")), messages.end());
        }
    }
}

// A FIFO in place of a data file (the music, a picture, a track) would block its opening until a
// writer came: each is refused with one line naming it, and the show plays to its end.
TEST(ShowBadData, AFifoInPlaceOfADataFileIsRefusedAndNamed)
{
    for (const std::string &file : {SHOW_MUSIC, std::string("data/qor.png")}) {
        SCOPED_TRACE(file);
        ShowFolder folder;
        fs::remove(folder.file(file));
        ASSERT_EQ(mkfifo(folder.file(file).c_str(), 0600), 0);
        bool music = file == SHOW_MUSIC;
        RunResult run = runNearTheEnd(folder, music);
        // A blocked opening holds the show until runProgram's limit ends it: the clean end fails.
        expectCleanEnd(run);
        std::vector<std::string> failures = loaderFailures(messageLines(run.out));
        std::string refusal = "ERROR: \"" + file + "\" is a FIFO, not a regular file: it is not read.";
        if (music)
            EXPECT_EQ(failures, std::vector<std::string>{refusal}) << run.out;
        else
            EXPECT_EQ(failures, (std::vector<std::string>{refusal, loaderLine(file)})) << run.out;
    }
}

namespace {

// An RGB picture of w x h black pixels: a small file whose pixels need w * h * 4 bytes.
void writeBlackPng(const std::string &path, uint32_t w, uint32_t h)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row((size_t)w * 3, 0);
    for (uint32_t y = 0; y < h; y++)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace

// A picture whose pixels cannot be had (here: the allocator refuses anything over 64 MB, and
// the picture's pixels need 128 MB) is said to be out of memory, by name, in one line; the show
// plays on without it.
TEST(ShowBadData, APictureWhosePixelsCannotBeHadIsSaidOutOfMemory)
{
    ShowFolder folder;
    writeBlackPng(folder.file("data/bg.PNG"), 8192, 4096);
    RunResult run = runProgram(folder.file("vandrel").c_str(), {"--changePosition", "1:25", "--noMenu", "--muteSound"},
                               {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64"},
                               180, nullptr, folder.path.c_str());
    // The allocator warns of the refusal it was told to make; nothing else of it may show.
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> messages = messageLines(run.out);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Demo ended, deinitialization started."), 1) << run.out;
    EXPECT_EQ(run.err.find("ERROR: AddressSanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(loaderFailures(messages),
              (std::vector<std::string>{"ERROR: Out of memory: the 8192 x 4096 pixels of picture 'data/bg.PNG' could not "
                                        "be held.",
                                        loaderLine("data/bg.PNG")}))
        << run.out;
}
