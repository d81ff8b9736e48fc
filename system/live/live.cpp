// Live code (see live.h). A watcher thread beside the frame loop sees saves through inotify,
// waits until the saves stop, runs the show's own build and copies the module it wrote under a
// name of its own (the loader caches by path); the frame loop picks the result up and swaps
// between two frames. Every call into loaded code runs under a sigsetjmp guard: a fault signal
// jumps back to the guard, and the next frame goes back to the last good code. All logging is
// done on the frame loop's thread.
#include "system/live/live.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/audio/sound.h"
#include "system/debug/debugPrint.h"
#include "system/engine.h"
#include "system/graphics/image/image.h"
#include "system/io/dataPath.h"
#include "system/live/liveNotice.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// Editors write a file in steps (a temporary file, a rename, a second write): the build starts
// once the sources have been quiet this long (VANDREL_LIVE_QUIET_MS changes it, for an editor
// or a script that saves in slower steps).
static const int QUIET_MS = 120;
static const int QUIET_MS_MOST = 10000;
static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static const int FAULT_SIGNAL_COUNT = sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0];

namespace {

using liveClock = std::chrono::steady_clock;

// A picture the show loaded: where it lies, and the texture it went into.
struct livePicture {
    std::string filename;  // as the scene named it
    std::string folder;    // the folder it was found in, watched
    std::string base;      // its file name in that folder
    unsigned int id;
    int watch;
    bool changed;
};

// The original callbacks of one registered scene of loaded code; the player holds guarded ones.
struct liveScene {
    playerScene *scene;
    playerSceneCallback_t init, run, deinit;
};

// Loaded code: a module copy, or the program's own code (no handle, no file).
struct liveCode {
    void *handle = nullptr;
    std::string file;
};

struct liveState {
    bool active = false;
    const liveBuild_t *programBuild = nullptr; // handed over by the program's main (liveSetBuild)
    const liveBuild_t *build = nullptr;
    const engineProgram_t *own = nullptr;  // the program's own record, the root of the fallbacks
    const engineProgram_t *program = nullptr;
    liveCode current;
    std::string fallback;  // the module copy to go back to; empty: the program's own code
    std::string copyFolder;
    std::atomic<int> copies{0};  // both threads name copies
    std::vector<liveScene> scenes;
    bool buildFailed = false;
    std::string title;
    pthread_t mainThread;

    // The guard.
    sigjmp_buf jump;
    volatile sig_atomic_t armed = 0;
    struct sigaction previous[FAULT_SIGNAL_COUNT];
    bool faulted = false;
    char faultScene[128] = "";
    const char *faultCallback = "";
    int faultSignal = 0;

    // The watcher.
    std::thread watcher;
    int inotifyFd = -1;
    int stopPipe[2] = {-1, -1};
    std::vector<int> sourceWatches;  // fixed before the watcher starts
    int dataWatch = -1;              // the data folder, for the track files

    // Handed from the watcher to the frame loop, under lock.
    std::mutex lock;
    std::vector<livePicture> pictures;
    bool picturesChanged = false;
    std::vector<std::string> tracksChanged;  // "data/sync_....track"
    bool buildStarted = false;
    bool buildDone = false;
    bool buildOk = false;
    std::string buildCopy;   // the new module's copy
    std::string buildError;  // "file:line: message"
    int quietMs = 0, buildMs = 0;  // of the last build: from the first save to the build, the build
    bool timing = false;           // VANDREL_LIVE_TIMING set: a line of timings after each swap
    int quietLimitMs = QUIET_MS;   // saves this far apart are one build
};

liveState lv;

}  // namespace

// ==== [SECTION] Saying so ====

// An ERROR line that is also the notice over the picture, until the next good swap.
__attribute__((format(printf, 1, 2))) static void sayError(const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    debugError("%s", line);
    liveNoticeSet(line);
}

// ==== [SECTION] The guard ====

static void faultHandler(int sig, siginfo_t *info, void *context)
{
    if (lv.armed && pthread_equal(pthread_self(), lv.mainThread)) {
        lv.armed = 0;
        siglongjmp(lv.jump, sig);
    }
    // Not in loaded code: whoever handled the signal before handles it; a fault returns to the
    // faulting instruction and meets that handler there.
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++) {
        if (FAULT_SIGNALS[i] != sig)
            continue;
        const struct sigaction &old = lv.previous[i];
        sigaction(sig, &old, nullptr);
        if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction)
            old.sa_sigaction(sig, info, context);
        else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler)
            old.sa_handler(sig);
        return;
    }
}

static void installGuard(void)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = faultHandler;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++)
        sigaction(FAULT_SIGNALS[i], &action, &lv.previous[i]);
}

static void removeGuard(void)
{
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++)
        sigaction(FAULT_SIGNALS[i], &lv.previous[i], nullptr);
}

static const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Calls loaded code; false when it faulted (or faulted before: faulted code is not called again).
static bool guardedCall(playerSceneCallback_t callback, playerScene *scene, const char *sceneName,
                        const char *callbackName)
{
    if (lv.faulted)
        return false;
    int sig = sigsetjmp(lv.jump, 1);
    if (sig == 0) {
        lv.armed = 1;
        callback(scene);
        lv.armed = 0;
        return true;
    }
    lv.armed = 0;
    lv.faulted = true;
    std::snprintf(lv.faultScene, sizeof lv.faultScene, "%s", sceneName ? sceneName : "");
    lv.faultCallback = callbackName;
    lv.faultSignal = sig;
    return false;
}

static liveScene *findScene(playerScene *scene)
{
    for (liveScene &s : lv.scenes)
        if (s.scene == scene)
            return &s;
    return nullptr;
}

static void guardedInit(playerScene *scene)
{
    liveScene *s = findScene(scene);
    if (s && s->init)
        guardedCall(s->init, scene, scene->name, "init");
}

static void guardedRun(playerScene *scene)
{
    liveScene *s = findScene(scene);
    if (s && s->run)
        guardedCall(s->run, scene, scene->name, "run");
}

static void guardedDeinit(playerScene *scene)
{
    liveScene *s = findScene(scene);
    if (s && s->deinit)
        guardedCall(s->deinit, scene, scene->name, "deinit");
}

static void callPlaylistInit(playerScene *) { lv.program->playlistInit(); }

// ==== [SECTION] Pictures ====

static void pictureLoaded(const char *filename, unsigned int id)
{
    if (!filename)
        return;
    char buffer[4096];
    std::string path = dataPathResolve(filename, buffer, sizeof buffer);
    size_t slash = path.rfind('/');
    livePicture picture{filename, slash == std::string::npos ? "." : path.substr(0, slash),
                        slash == std::string::npos ? path : path.substr(slash + 1), id, -1, false};
    picture.watch = inotify_add_watch(lv.inotifyFd, picture.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    std::lock_guard<std::mutex> hold(lv.lock);
    lv.pictures.push_back(picture);
}

static void forgetPictures(void)
{
    std::lock_guard<std::mutex> hold(lv.lock);
    lv.pictures.clear();
    lv.picturesChanged = false;
}

static void reloadChangedData(void)
{
    std::vector<livePicture> changed;
    std::vector<std::string> tracks;
    {
        std::lock_guard<std::mutex> hold(lv.lock);
        if (!lv.picturesChanged)
            return;
        lv.picturesChanged = false;
        tracks.swap(lv.tracksChanged);
        for (livePicture &picture : lv.pictures)
            if (picture.changed) {
                picture.changed = false;
                changed.push_back(picture);
            }
    }
    for (const livePicture &picture : changed) {
        imageData_t *image = imageLoadPNG(picture.filename.c_str());
        if (!image || imageReloadTexture(picture.id, image) != 0)
            debugError("Live: picture '%s' could not be read; the old picture stays.", picture.filename.c_str());
        else
            debugNote("Live: picture '%s' loaded again.", picture.filename.c_str());
        imageFree(image);
    }
    for (const std::string &file : tracks) {
        int reloaded = syncReloadTrackFile(file.c_str());
        if (reloaded > 0)
            debugNote("Live: track file '%s' read again.", file.c_str());
        else if (reloaded < 0)
            debugNote("Live: track file '%s' could not be read; the track keeps its old keys.", file.c_str());
    }
}

// ==== [SECTION] The watcher ====

static int msSince(liveClock::time_point t)
{
    return (int)std::chrono::duration_cast<std::chrono::milliseconds>(liveClock::now() - t).count();
}

static bool isSourceFile(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot || name[0] == '.')
        return false;
    for (const char *ext : {".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hh", ".inl"})
        if (!std::strcmp(dot, ext))
            return true;
    return false;
}

// The compiler's first error as "file:line: message", the file relative to the show's sources.
static std::string firstError(const std::string &output)
{
    size_t start = 0;
    std::string fallback;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        size_t at = line.find(": error: ");
        size_t skip = 9;
        if (at == std::string::npos) {
            at = line.find(": fatal error: ");
            skip = 15;
        }
        if (at == std::string::npos) {
            if (fallback.empty() && line.find("error") != std::string::npos)
                fallback = line;
            continue;
        }
        // "path:line:column" or "path:line" before the marker.
        std::string where = line.substr(0, at);
        std::string message = line.substr(at + skip);
        size_t colon = where.rfind(':');
        size_t colon2 = colon == std::string::npos || colon == 0 ? std::string::npos : where.rfind(':', colon - 1);
        std::string file = where, lineNumber;
        if (colon2 != std::string::npos) {
            file = where.substr(0, colon2);
            lineNumber = where.substr(colon2 + 1, colon - colon2 - 1);
        } else if (colon != std::string::npos) {
            file = where.substr(0, colon);
            lineNumber = where.substr(colon + 1);
        }
        std::string dirs = lv.build->sourceDirs;
        std::string first = dirs.substr(0, dirs.find(';')) + "/";
        if (file.compare(0, first.size(), first) == 0)
            file = file.substr(first.size());
        return file + ":" + lineNumber + ": " + message;
    }
    return fallback.empty() ? "the build failed without a compiler error" : fallback;
}

static bool copyFile(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    return ok;
}

static std::string nextCopyName(void)
{
    const char *slash = std::strrchr(lv.build->moduleFile, '/');
    std::string base = slash ? slash + 1 : lv.build->moduleFile;
    return lv.copyFolder + "/" + std::to_string(++lv.copies) + "-" + base;
}

static void runBuild(int quietMs)
{
    liveClock::time_point started = liveClock::now();
    {
        std::lock_guard<std::mutex> hold(lv.lock);
        lv.buildStarted = true;
    }
    std::string command = std::string("cmake --build '") + lv.build->buildDir + "' --target " + lv.build->target +
                          " 2>&1";
    std::string output;
    int status = -1;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        status = pclose(pipe);
    }
    bool ok = status == 0;
    std::string copy, error;
    if (ok) {
        copy = nextCopyName();
        if (!copyFile(lv.build->moduleFile, copy)) {
            ok = false;
            error = std::string("the module '") + lv.build->moduleFile + "' could not be copied";
        }
    } else {
        error = firstError(output);
    }
    std::lock_guard<std::mutex> hold(lv.lock);
    lv.buildDone = true;
    lv.quietMs = quietMs;
    lv.buildMs = msSince(started);
    lv.buildOk = ok;
    lv.buildCopy = copy;
    lv.buildError = error;
}

static void watch(void)
{
    bool sourcesChanged = false, picturesChanged = false;
    liveClock::time_point firstSource{}, lastSource{}, lastPicture{};
    alignas(struct inotify_event) char events[16384];
    for (;;) {
        int timeout = -1;
        if (sourcesChanged)
            timeout = lv.quietLimitMs - msSince(lastSource);
        if (picturesChanged) {
            int t = lv.quietLimitMs - msSince(lastPicture);
            timeout = timeout < 0 || t < timeout ? t : timeout;
        }
        if (sourcesChanged || picturesChanged)
            timeout = timeout < 0 ? 0 : timeout;
        struct pollfd fds[2] = {{lv.inotifyFd, POLLIN, 0}, {lv.stopPipe[0], POLLIN, 0}};
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(lv.inotifyFd, events, sizeof events);
            for (char *p = events; n > 0 && p < events + n;) {
                const struct inotify_event *event = reinterpret_cast<const struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + event->len;
                if (!event->len)
                    continue;
                bool source = false;
                for (int w : lv.sourceWatches)
                    source = source || w == event->wd;
                if (source && isSourceFile(event->name)) {
                    if (!sourcesChanged)
                        firstSource = liveClock::now();
                    sourcesChanged = true;
                    lastSource = liveClock::now();
                }
                std::lock_guard<std::mutex> hold(lv.lock);
                size_t length = std::strlen(event->name);
                if (event->wd == lv.dataWatch && length > 6 && !std::strcmp(event->name + length - 6, ".track")) {
                    std::string file = std::string("data/") + event->name;
                    bool known = false;
                    for (const std::string &t : lv.tracksChanged)
                        known = known || t == file;
                    if (!known)
                        lv.tracksChanged.push_back(file);
                    picturesChanged = true;
                    lastPicture = liveClock::now();
                }
                for (livePicture &picture : lv.pictures)
                    if (picture.watch == event->wd && picture.base == event->name) {
                        picture.changed = true;
                        picturesChanged = true;
                        lastPicture = liveClock::now();
                    }
            }
        }
        if (picturesChanged && msSince(lastPicture) >= lv.quietLimitMs) {
            picturesChanged = false;
            std::lock_guard<std::mutex> hold(lv.lock);
            lv.picturesChanged = true;
        }
        // Saves made while the build runs wait in the queue and give one more build after it.
        if (sourcesChanged && msSince(lastSource) >= lv.quietLimitMs) {
            sourcesChanged = false;
            runBuild(msSince(firstSource));
        }
    }
}

// ==== [SECTION] Loading and swapping ====

// Runs the current program's playlist and its scenes' inits; loaded code runs guarded.
static void registerScenes(bool guarded)
{
    lv.scenes.clear();
    if (guarded)
        guardedCall(callPlaylistInit, nullptr, "", "init");
    else if (lv.program->playlistInit)
        lv.program->playlistInit();
    if (lv.faulted)
        return;
    for (playerScene *scene = playerSceneHead; scene; scene = scene->next) {
        if (guarded) {
            lv.scenes.push_back(liveScene{scene, scene->init, scene->run, scene->deinit});
            scene->init = scene->init ? guardedInit : nullptr;
            scene->run = scene->run ? guardedRun : nullptr;
            scene->deinit = scene->deinit ? guardedDeinit : nullptr;
        }
    }
    for (playerScene *scene = playerSceneHead; scene && !lv.faulted; scene = scene->next) {
        playerSceneCurrent = scene;
        if (scene->init)
            scene->init(scene);
    }
    playerSceneCurrent = nullptr;
}

// The scenes' deinits (guarded ones skip faulted code), the bindings and pictures forgotten, the
// module unloaded.
static void unloadCurrent(void)
{
    bool faultedBefore = lv.faulted;
    cleanPlayerScene();
    if (lv.faulted && !faultedBefore)
        sayError("Live: scene '%s' crashed in its %s callback (%s).", lv.faultScene, lv.faultCallback,
                 signalName(lv.faultSignal));
    syncUnbindVariables();
    forgetPictures();
    lv.scenes.clear();
    if (lv.current.handle)
        dlclose(lv.current.handle);
    lv.current = liveCode();
    lv.faulted = false;
}

// Loads a module copy and registers its scenes; an empty file is the program's own code. False
// (with the reason) when it could not be loaded or faulted while registering.
static bool loadCode(const std::string &file, std::string &why)
{
    const engineProgram_t *program = lv.own;
    void *handle = nullptr;
    if (!file.empty()) {
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *error = dlerror();
            why = error ? error : "it could not be loaded";
            return false;
        }
        typedef const engineProgram_t *(*entry_t)(void);
        entry_t entry = reinterpret_cast<entry_t>(dlsym(handle, LIVE_MODULE_ENTRY));
        program = entry ? entry() : nullptr;
        if (!program || !program->playlistInit) {
            why = "it has no playlist";
            dlclose(handle);
            return false;
        }
    }
    lv.current.handle = handle;
    lv.current.file = file;
    lv.program = program;
    engineSetProgram(program);
    // The playlist may move the clock (its start offset): the show stays where it stands, and
    // the music is not told.
    float now = timerGetTime();
    timerSetJumpHook(nullptr);
    registerScenes(handle != nullptr);
    timerSetTime(now);
    timerSetJumpHook(soundSetPosition);
    return !lv.faulted;
}

static void logFault(void)
{
    if (lv.faultScene[0])
        sayError("Live: scene '%s' crashed in its %s callback (%s); back to the last good code.", lv.faultScene,
                 lv.faultCallback, signalName(lv.faultSignal));
    else
        sayError("Live: the playlist crashed in its %s (%s); back to the last good code.", lv.faultCallback,
                 signalName(lv.faultSignal));
}

// Goes back to the fallback, and to the program's own code if that fails too.
static void rollBack(void)
{
    unloadCurrent();
    std::string why;
    if (!lv.fallback.empty()) {
        std::string copy = nextCopyName();
        if (copyFile(lv.fallback, copy) && loadCode(copy, why))
            return;
        unloadCurrent();
    }
    lv.fallback.clear();
    loadCode("", why);
}

static void swapIn(const std::string &copy, int quietMs, int buildMs)
{
    liveClock::time_point started = liveClock::now();
    std::string previous = lv.current.file;
    unloadCurrent();
    std::string why;
    if (loadCode(copy, why)) {
        lv.fallback = previous;
        debugNote("Live: new code swapped in.");
        liveNoticeClear();
        if (lv.timing)
            debugNote("Live timing: saves settled %d ms, build %d ms, swap %.2f ms.", quietMs, buildMs,
                      std::chrono::duration<double, std::milli>(liveClock::now() - started).count());
        return;
    }
    if (lv.faulted)
        logFault();
    else
        sayError("Live: the new code could not be loaded (%s); the last good code stays.", why.c_str());
    lv.fallback = previous;
    rollBack();
}

// ==== [SECTION] Frame loop ====

// The caption says the build failed until a build succeeds.
static void showBuildFailed(bool failed)
{
    if (failed == lv.buildFailed)
        return;
    // The clock's part of the caption stays as it is (while paused it is written on change only).
    std::string shown = lv.title + (lv.buildFailed ? " - build failed" : "");
    std::string caption = windowGetCaption();
    std::string clock = caption.size() > shown.size() + 1 ? caption.substr(shown.size() + 1) : "";
    lv.buildFailed = failed;
    std::string title = lv.title + (failed ? " - build failed" : "");
    windowSetTitle(title.c_str());
    if (!clock.empty())
        windowSetTitleTimer(clock.c_str());
}

void liveFrame(void)
{
    if (!lv.active)
        return;
    if (lv.faulted) {
        logFault();
        rollBack();
    }
    bool started, done, ok;
    int quietMs, buildMs;
    std::string copy, error;
    {
        std::lock_guard<std::mutex> hold(lv.lock);
        started = lv.buildStarted;
        done = lv.buildDone;
        ok = lv.buildOk;
        if (done) { // taken only then: an idle frame allocates nothing
            copy.swap(lv.buildCopy);
            error.swap(lv.buildError);
        }
        quietMs = lv.quietMs;
        buildMs = lv.buildMs;
        lv.buildStarted = lv.buildDone = false;
    }
    if (started)
        debugNote("Live: sources changed, building %s.", lv.build->target);
    if (done && !ok) {
        sayError("Live: build failed: %s", error.c_str());
        showBuildFailed(true);
    } else if (done) {
        showBuildFailed(false);
        swapIn(copy, quietMs, buildMs);
    }
    reloadChangedData();
}

// ==== [SECTION] Kept memory ====

namespace {
struct liveKept {
    std::string name;
    std::vector<unsigned char> bytes;
};
// Outlives every module: the program's to the end.
std::vector<liveKept> kept;
}  // namespace

void *liveKeep(const char *name, size_t size)
{
    if (!name || !size)
        return nullptr;
    for (liveKept &k : kept)
        if (k.name == name && k.bytes.size() == size)
            return k.bytes.data();
    kept.push_back(liveKept{name, std::vector<unsigned char>(size, 0)});
    return kept.back().bytes.data();
}

// ==== [SECTION] Start and stop ====

void liveSetBuild(const liveBuild_t *build) { lv.programBuild = build; }

const liveBuild_t *liveGetBuild(void) { return lv.programBuild; }

int liveIsActive(void) { return lv.active ? 1 : 0; }

int liveStart(void)
{
    lv.build = liveGetBuild();
    if (!lv.build) {
        debugError("Live: this program was built without a live module; --live is off.");
        return -1;
    }
    lv.inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (lv.inotifyFd < 0 || pipe2(lv.stopPipe, O_CLOEXEC) != 0) {
        debugError("Live: the sources cannot be watched (%s); --live is off.", std::strerror(errno));
        if (lv.inotifyFd >= 0)
            close(lv.inotifyFd);
        lv.inotifyFd = -1;
        return -1;
    }
    std::string dirs = lv.build->sourceDirs;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        int w = inotify_add_watch(lv.inotifyFd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (w < 0)
            debugError("Live: folder '%s' cannot be watched: %s", dir.c_str(), std::strerror(errno));
        else
            lv.sourceWatches.push_back(w);
    }
    // The data folder, for the track files the show reads (when it has one).
    char data[4096];
    std::string dataFile = dataPathResolve("data/sync.track", data, sizeof data);
    std::string dataFolder = dataFile.substr(0, dataFile.rfind('/'));
    if (access(dataFolder.c_str(), F_OK) == 0)
        lv.dataWatch = inotify_add_watch(lv.inotifyFd, dataFolder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    lv.copyFolder = std::string(lv.build->buildDir) + "/live-copies." + std::to_string(getpid());
    if (mkdir(lv.copyFolder.c_str(), 0755) != 0 && errno != EEXIST)
        debugError("Live: folder '%s' cannot be made: %s", lv.copyFolder.c_str(), std::strerror(errno));

    lv.timing = std::getenv("VANDREL_LIVE_TIMING") != nullptr;
    lv.quietLimitMs = QUIET_MS;
    if (const char *quiet = std::getenv("VANDREL_LIVE_QUIET_MS")) {
        char *end = nullptr;
        long ms = std::strtol(quiet, &end, 10);
        if (end != quiet && *end == '\0' && ms >= 0 && ms <= QUIET_MS_MOST)
            lv.quietLimitMs = (int)ms;
        else
            debugError("Live: VANDREL_LIVE_QUIET_MS=%s is not a number of milliseconds from 0 to %d; %d it is.", quiet,
                       QUIET_MS_MOST, QUIET_MS);
    }
    lv.own = engineGetProgram();
    lv.title = engineTitle();
    lv.mainThread = pthread_self();
    lv.program = lv.own;
    lv.active = true;
    // The show stands on its last moment instead of ending, and the transport keys move it, as
    // beside a sync editor.
    timerSetHoldAtEnd(1);
    syncSetKeyboardTransport(1);
    installGuard();
    // Before the engine's start, so the pictures of the first scenes are known.
    imageSetLoadHook(pictureLoaded);
    lv.watcher = std::thread(watch);
    debugNote("Live: watching %s; saving a source rebuilds %s.", lv.build->sourceDirs, lv.build->target);
    return 0;
}

void liveStop(void)
{
    if (!lv.active)
        return;
    // The scenes' deinits ran in the engine's stop.
    if (lv.faulted)
        debugError("Live: scene '%s' crashed in its %s callback (%s).", lv.faultScene, lv.faultCallback,
                   signalName(lv.faultSignal));
    // The watcher wakes from its wait and ends; a build under way ends first.
    ssize_t woken = write(lv.stopPipe[1], "x", 1);
    (void)woken;
    lv.watcher.join();
    close(lv.stopPipe[0]);
    close(lv.stopPipe[1]);
    close(lv.inotifyFd);
    lv.inotifyFd = -1;
    imageSetLoadHook(nullptr);
    if (lv.current.handle)
        dlclose(lv.current.handle);
    lv.current = liveCode();
    removeGuard();
    timerSetHoldAtEnd(0);
    syncSetKeyboardTransport(0);
    engineSetProgram(lv.own);
    // The copies are this run's alone: the folder goes with them.
    if (DIR *folder = opendir(lv.copyFolder.c_str())) {
        while (struct dirent *entry = readdir(folder))
            if (entry->d_name[0] != '.')
                unlink((lv.copyFolder + "/" + entry->d_name).c_str());
        closedir(folder);
    }
    rmdir(lv.copyFolder.c_str());
    lv.active = false;
}
