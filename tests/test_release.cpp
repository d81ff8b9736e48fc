// Releases as a demo maker makes them and a party's machine runs them: the README's release
// command in a copy of this tree (the shipped show) and the template README's in a template copy
// built against the installed engine, each archive unpacked into a minimal Debian root (minbase
// plus a desktop's graphics and sound libraries) and played there from another working folder on
// an X server outside the root; and what a release refuses: edit mode, live code, a damaged pack,
// a data folder it cannot pack.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "support/ownDisplay.h"
#include "support/support.h"

static ::testing::Environment *const display = ::testing::AddGlobalTestEnvironment(ownDisplay());

namespace {

// Kept between runs of the tests, so the plain build is only brought up to date.
const std::string CHECK_DIR = VANDREL_BUILD_DIR "/release-check";
const std::string TREE = CHECK_DIR + "/vandrel";
const std::string HOME = CHECK_DIR + "/home";
const std::string SHIPPED = TREE + "/build/release/vandrel-linux-x86_64.tar.gz";
const std::string MINE = HOME + "/myshow/build/release/myshow-linux-x86_64.tar.gz";

// The first line of an indented or fenced block line that holds the text.
std::string lineWith(const std::string &text, const std::string &needle)
{
    for (std::string line : splitLines(text)) {
        size_t at = line.find(needle);
        if (at == std::string::npos)
            continue;
        line.erase(0, line.find_first_not_of(' '));
        size_t comment = line.find("   #");
        return comment == std::string::npos ? line : line.substr(0, comment);
    }
    return "";
}

// One process at a time works in the check folder (the cases of this file run side by side).
struct CheckLock {
    int fd;
    CheckLock()
    {
        mkdir(CHECK_DIR.c_str(), 0755);
        fd = open((CHECK_DIR + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~CheckLock()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The shipped show's release: a copy of this tree (its sources as they are now, no build
// folders), configured as ./run.sh configures it, then the README's release line as written.
Shell makeShippedRelease(void)
{
    std::string readme = readFile(VANDREL_SOURCE_DIR "/README.md");
    std::string line = lineWith(readme.substr(0, readme.find("## The program")), "--target release");
    if (line.empty())
        return {1, "the README's quick start shows no release command"};
    std::string script = "set -e\nexport CMAKE_BUILD_PARALLEL_LEVEL=4\nmkdir -p '" + TREE + "'\ncd '" + TREE + "'\n" +
                         "find . -mindepth 1 -maxdepth 1 ! -name build -exec rm -rf {} +\n" +
                         "tar -C '" VANDREL_SOURCE_DIR "' --exclude='./build*' --exclude=./.git -cf - . | tar -xf -\n" +
                         "cmake -S . -B build > /dev/null\n" + line + "\n";
    return sh(script);
}

// A template copy's release: this tree's plain build installed, then the template README's
// lines as written (the engine's own build and install lines are that install).
Shell makeTemplateRelease(void)
{
    std::string readme = readFile(VANDREL_SOURCE_DIR "/examples/template/README.md");
    std::vector<std::string> build = indentedBlockAfter(readme, "Install the engine once");
    std::vector<std::string> release = indentedBlockAfter(readme, "To make a release");
    if (build.size() < 4 || release.empty())
        return {1, "the template's README shows no build and release commands"};
    std::string script = "set -e\nexport CMAKE_BUILD_PARALLEL_LEVEL=4\nrm -rf '" + HOME + "'\nmkdir -p '" + HOME +
                         "'\nexport HOME='" + HOME + "'\ncd \"$HOME\"\n" + "cmake --install '" + TREE +
                         "/build' --prefix $HOME/vandrel > /dev/null\n";
    for (const std::string &line : build) {
        if (line.find("engine-build") != std::string::npos || line.rfind("./build/", 0) == 0)
            continue;
        std::string written = std::regex_replace(line, std::regex("/path/to/vandrel"), VANDREL_SOURCE_DIR);
        script += written + "\n";
        // Once copied, the show is given music, as a demo maker does: a file in its data/ and
        // the playlist's music getter naming it.
        if (written.rfind("cp -r", 0) == 0) {
            script += "cp '" + TREE + "/build/data/known.ogg' data/music.ogg\n";
            script += "sed -i 's|getPlaylistMusic(void) { return nullptr; }|getPlaylistMusic(void) { return \"data/music.ogg\"; }|' playlist.cpp\n";
            script += "grep -q '\"data/music.ogg\"' playlist.cpp\n";
        }
    }
    for (const std::string &line : release)
        script += line + "\n";
    return sh(script);
}

// The release line's "Release: <archive> (<size>)" report.
bool reportsArchive(const std::string &out, const std::string &archive)
{
    struct stat info;
    return stat(archive.c_str(), &info) == 0 && info.st_size > 0 &&
           std::regex_search(out, std::regex("Release: " + archive + " \\([0-9.]+ MB, " +
                                             std::to_string((long long)info.st_size) + " bytes\\)"));
}

std::string xdotool(const std::string &args) { return shell("xdotool " + args + " 2>/dev/null"); }

// The window of the running process whose caption matches; empty when the process ends first.
std::string waitForWindow(int pid, const std::string &namePattern, const std::future<RunResult> &running)
{
    std::string id;
    waitUntil([&] {
        id = xdotool("search --all --pid " + std::to_string(pid) + " --name '" + namePattern + "'");
        return !id.empty() || running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }, 120, 100);
    return id.substr(0, id.find('\n'));
}

// Distinct colours, in steps of 8 per channel, of a window's picture.
size_t colourCount(const std::vector<unsigned char> &rgb)
{
    std::set<int> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.insert((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | (rgb[i + 2] >> 3));
    return colours.size();
}

// The minimal root, made once per machine. Empty when it cannot be made here (no root rights, no
// package archive: *skip is set, and *why is the script's one line) or making it failed.
std::string minimalRoot(bool *skip, std::string *why)
{
    Shell made = sh("'" VANDREL_SOURCE_DIR "/scripts/release-root.sh'");
    std::vector<std::string> lines = splitLines(made.out);
    *skip = made.exitCode == 3 || geteuid() != 0;
    if (made.exitCode == 0 && geteuid() != 0) {
        *why = "The minimal Debian root is there, but playing in it takes root rights (chroot, mounts)";
        return "";
    }
    if (made.exitCode != 0 || lines.empty()) {
        *why = *skip && !lines.empty() ? lines.back() : made.out;
        return "";
    }
    // A container may give root but refuse mounts, which the root's /proc needs.
    std::string root = lines.back();
    Shell probe = sh("env -u LD_PRELOAD unshare --mount --propagation private mount -t proc proc '" + root + "/proc'");
    if (probe.exitCode != 0) {
        *skip = true;
        std::vector<std::string> said = splitLines(probe.out);
        *why = "The minimal Debian root is there, but this machine refuses the mounts playing in it needs: " +
               (said.empty() ? std::string("unshare failed") : said.back());
        return "";
    }
    return root;
}

struct RootRun {
    RunResult run;
    std::string music;   // what the disk audio driver wrote
    size_t colours = 0;  // of the picture while the show played
};

// Unpacks the archive into a fresh folder inside the root and runs <show>/<show> there, from
// the folder's work/ beside it, inside a mount namespace of its own (the root's /proc, /dev and
// the X socket of the display outside). The pid stays the program's through every exec. With
// escape, Escape is pressed once the show's clock runs; otherwise the show plays to its end.
RootRun playInRoot(const std::string &root, const std::string &archive, const std::string &show,
                   const std::vector<std::string> &args, const std::string &pictureTime, bool escape)
{
    RootRun result;
    std::string folder = root + "/tmp/vandrel-release-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        result.run.exitCode = -1;
        return result;
    }
    std::string inside = folder.substr(root.size());
    sh("tar -C '" + folder + "' -xzf '" + archive + "' && mkdir '" + folder + "/work'");
    const char *displayName = std::getenv("DISPLAY");
    std::string command = "cd " + inside + "/work && exec ../" + show + "/" + show;
    for (const std::string &a : args)
        command += " " + a;
    std::string mounts = "mount -t proc proc '" + root + "/proc' && mount --bind /dev '" + root +
                         "/dev' && mkdir -p '" + root + "/tmp/.X11-unix' && mount --bind /tmp/.X11-unix '" + root +
                         "/tmp/.X11-unix' && exec chroot '" + root + "' /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp DISPLAY=" +
                         (displayName ? displayName : "") + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + inside +
                         "/work/music.raw LP_NUM_THREADS=2 /bin/sh -c '" + command + "'";
    static int startedPid = 0;
    startedPid = 0;
    std::future<RunResult> running = std::async(std::launch::async, [&] {
        return runProgram("/usr/bin/env",
                          {"-u", "LD_PRELOAD", "-u", "ASAN_OPTIONS", "-u", "LSAN_OPTIONS", "-u", "UBSAN_OPTIONS",
                           "unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", mounts},
                          {}, 280, &startedPid);
    });
    waitUntil([] { return startedPid != 0; });
    std::string window = startedPid ? waitForWindow(startedPid, " - Time: " + pictureTime + "/", running) : "";
    if (!window.empty()) {
        result.colours = colourCount(grabWindow(window, 1280, 720));
        if (escape)
            xdotool("key --window " + window + " Escape");
    }
    result.run = running.get();
    result.music = readFile(folder + "/work/music.raw");
    sh("rm -rf '" + folder + "'");
    return result;
}

bool hasLine(const std::string &out, const std::string &line)
{
    std::vector<std::string> lines = messageLines(out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Bytes of 16-bit stereo at 44,100 Hz that are not silence.
size_t soundingBytes(const std::string &raw)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        n += (raw[i] != 0 || raw[i + 1] != 0) ? 2 : 0;
    return n;
}

const double BYTES_PER_SECOND = 44100.0 * 4;

// pictureTime: a caption time pattern at which the show's pictures are on the screen.
void expectPlayedInRoot(const std::string &archive, const std::string &show, double length,
                        const std::string &pictureTime)
{
    std::string why;
    bool skip = false;
    std::string root = minimalRoot(&skip, &why);
    if (root.empty() && skip)
        GTEST_SKIP() << why;
    ASSERT_FALSE(root.empty()) << why;
    RootRun end = playInRoot(root, archive, show, {"--noMenu"}, pictureTime, false);
    EXPECT_EQ(end.run.exitCode, 0) << end.run.out << end.run.err;
    EXPECT_TRUE(hasLine(end.run.out, "Demo ended, deinitialization started.")) << end.run.out;
    EXPECT_FALSE(hasLine(end.run.out, "User requested exit.")) << "it played to its end";
    EXPECT_EQ(end.run.out.find("ERROR"), std::string::npos) << end.run.out;
    EXPECT_EQ(end.run.out.find("Couldn't"), std::string::npos) << end.run.out;
    EXPECT_GT(end.colours, 40u) << "the pictures show";
    std::printf("[test] %zu colours in the picture at %s\n", end.colours, pictureTime.c_str());
    // The music sounded through the show. The disk driver writes at its own pace, which a busy
    // machine slows, so the bounds are far below the show's length.
    EXPECT_GT((double)end.music.size(), 0.25 * length * BYTES_PER_SECOND) << end.music.size();
    EXPECT_GT((double)soundingBytes(end.music), 0.1 * length * BYTES_PER_SECOND);

    RootRun quit = playInRoot(root, archive, show, {"--noMenu"}, pictureTime, true);
    EXPECT_EQ(quit.run.exitCode, 0) << quit.run.out << quit.run.err;
    EXPECT_TRUE(hasLine(quit.run.out, "User requested exit.")) << quit.run.out;
    EXPECT_TRUE(hasLine(quit.run.out, "Demo ended, deinitialization started.")) << quit.run.out;
}

}  // namespace

TEST(Release, ShippedShowPlaysToItsEndInAMinimalRoot)
{
    CheckLock lock;
    Shell made = makeShippedRelease();
    ASSERT_EQ(made.exitCode, 0) << made.out;
    EXPECT_TRUE(reportsArchive(made.out, SHIPPED)) << made.out;
    expectPlayedInRoot(SHIPPED, "vandrel", 87, "0:0[2-9]");
}

TEST(Release, TemplateCopyPlaysToItsEndInAMinimalRoot)
{
    CheckLock lock;
    Shell engine = makeShippedRelease();
    ASSERT_EQ(engine.exitCode, 0) << engine.out;
    Shell made = makeTemplateRelease();
    ASSERT_EQ(made.exitCode, 0) << made.out;
    EXPECT_TRUE(reportsArchive(made.out, MINE)) << made.out;
    expectPlayedInRoot(MINE, "myshow", 6, "0:04");
}

// What the archive holds: one folder, the program, its libraries, the README; and the program
// is a play-mode show that stops at a damaged pack with one line.
TEST(Release, PlayModeOnlyAndADamagedPackIsOneErrorLine)
{
    CheckLock lock;
    Shell made = makeShippedRelease();
    ASSERT_EQ(made.exitCode, 0) << made.out;
    TempDir t("release");
    ASSERT_EQ(sh("tar -C '" + t.path + "' -xzf '" + SHIPPED + "'").exitCode, 0);
    Shell top = sh("tar -tzf '" + SHIPPED + "' | cut -d/ -f1 | sort -u");
    EXPECT_EQ(top.out, "vandrel\n");
    std::string program = t.path + "/vandrel/vandrel";
    EXPECT_EQ(sh("readelf -S '" + program + "' | grep -c '\\.symtab'").out, "0\n") << "stripped";
    EXPECT_NE(sh("readelf -d '" + program + "'").out.find("[$ORIGIN/lib]"), std::string::npos);
    struct stat info;
    for (const char *lib : {"libSDL-1.2.so.0", "libSDL2-2.0.so.0", "libGLU.so.1", "libOpenGL.so.0", "libpulse.so.0"})
        EXPECT_EQ(stat((t.path + "/vandrel/lib/" + lib).c_str(), &info), 0) << lib;
    EXPECT_NE(stat((t.path + "/vandrel/lib/libc.so.6").c_str(), &info), 0) << "the C library is the machine's";
    EXPECT_EQ(sh("ls '" + t.path + "/vandrel/lib' | grep -c '^libav'").out, "0\n") << "a release carries no video encoder";
    std::string readme = readFile(t.path + "/vandrel/README.txt");
    EXPECT_NE(readme.find("./vandrel --noMenu --fullscreen 1"), std::string::npos) << readme;
    EXPECT_NE(readme.find("--changePosition"), std::string::npos) << readme;
    EXPECT_TRUE(std::regex_search(readme, std::regex("Engine: Vandrel [0-9]+\\.[0-9]+\\.[0-9]+\nBuilt:  20[0-9][0-9]-[01][0-9]-[0-3][0-9]")))
        << readme;

    RunResult help = runProgram(program.c_str(), {"--help"}, {}, 60, nullptr, t.path.c_str());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--noMenu"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--sync"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--live"), std::string::npos) << help.out;
    for (const char *editing : {"--sync", "--live"}) {
        RunResult refused = runProgram(program.c_str(), {"--noMenu", editing}, {}, 60, nullptr, t.path.c_str());
        EXPECT_EQ(refused.exitCode, 1) << editing;
        EXPECT_TRUE(hasLine(refused.out, std::string("Unknown command line switch '") + editing + "'")) << refused.out;
    }

    // A byte of the pack changed, then the pack cut short: one error line, exit code 1.
    std::string bytes = readFile(program);
    for (int damage = 0; damage < 2; damage++) {
        SCOPED_TRACE(damage ? "cut short" : "a byte changed");
        std::string broken = bytes;
        if (damage)
            broken.resize(broken.size() - 1000);
        else
            broken[broken.size() - 5000] ^= 0x40;
        FILE *out = std::fopen(program.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(broken.data(), 1, broken.size(), out);
        std::fclose(out);
        RunResult run = runProgram(program.c_str(), {"--noMenu"}, {}, 60, nullptr, t.path.c_str());
        EXPECT_EQ(run.exitCode, 1);
        std::vector<std::string> lines = splitLines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_EQ(lines[0].rfind("ERROR: The show's packed data in '", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("is damaged"), std::string::npos) << lines[0];
    }
}

// The release step with a data folder it cannot pack: one line naming the file, exit code 1,
// and no archive.
TEST(Release, ADataFolderThatCannotBePackedStopsTheTarget)
{
    TempDir t("release-bad");
    std::string script = VANDREL_SOURCE_DIR "/cmake/release.sh";
    struct Case {
        const char *name;
        std::string setUp;
        std::string line;
    } cases[] = {
        {"no data folder", "", "ERROR: The show's data folder '" + t.path + "/data' does not exist"},
        {"a dangling link", "mkdir data && echo x > data/a.png && ln -s gone.png data/b.png",
         "ERROR: Cannot pack '" + t.path + "/data/b.png': No such file or directory"},
        {"a pipe", "mkdir data && mkfifo data/pipe", "ERROR: Cannot pack '" + t.path + "/data/pipe': it is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sh("cd '" + t.path + "' && rm -rf data out && " + (c.setUp.empty() ? "true" : c.setUp)).exitCode, 0);
        Shell run = sh("'" + script + "' show '" VANDREL_BIN "' '" + t.path + "/data' '" VANDREL_PACK_BIN "' '" + t.path +
                       "/out' 1.0.0 strip");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.line + "\n");
        struct stat info;
        EXPECT_NE(stat((t.path + "/out/show-linux-x86_64.tar.gz").c_str(), &info), 0);
    }
}
