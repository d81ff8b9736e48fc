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
#include <link.h>
#include <pthread.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "system/audio/sound.h"
#include "system/debug/debugPrint.h"
#include "system/engine.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/io/dataPath.h"
#include "system/live/liveNotice.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timeText.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

// Editors write a file in steps (a temporary file, a rename, a second write): the build starts
// once the sources have been quiet this long (VANDREL_LIVE_QUIET_MS changes it, for an editor
// or a script that saves in slower steps).
static const int QUIET_MS = 120;
static const int QUIET_MS_MOST = 10000;
static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static const int FAULT_SIGNAL_COUNT = sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0];
// Ways out of scene code that are not signals, beside the signal numbers.
enum { FAULT_STUCK = 1000, FAULT_EXIT, FAULT_QUICK_EXIT, FAULT_TERMINATE, FAULT_EXCEPTION };
// A call into loaded code that has not returned after this long is stuck (VANDREL_LIVE_STUCK_MS
// changes it).
static const int STUCK_MS = 2000;
static const int STUCK_MS_LEAST = 50, STUCK_MS_MOST = 600000;
// Caught stuck inside the C library or the driver, the watchdog looks again this often, this
// many times, for the code to be back in the module's own instructions.
static const int STUCK_RETRY_MS = 10;
static const int STUCK_RETRIES = 100;
static const size_t ALT_STACK_BYTES = 256 * 1024;
static const int MOST_RANGES = 16;
static const int MOST_VERSIONS = 8;  // good versions kept to go back to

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
    texture_t texture;     // as imageLoadImage returned it
};

// The original callbacks of one registered scene of loaded code; the player holds guarded ones.
struct liveScene {
    playerScene *scene;
    playerSceneCallback_t init, run, deinit;
    bool faulted;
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
    std::vector<std::string> versions;  // module copies of the good versions, the newest (loaded) last
    std::string copyFolder;
    std::atomic<int> copies{0};  // both threads name copies
    std::vector<liveScene> scenes;
    bool buildFailed = false;
    std::string title;
    pid_t mainTid = 0;

    // The guard (its frames are on the stack of the calls, see guardFrame).
    struct sigaction previous[FAULT_SIGNAL_COUNT];
    struct sigaction previousStuck;
    std::terminate_handler previousTerminate = nullptr;
    std::vector<char> altStack;
    stack_t previousAltStack;
    bool haveAltStack = false;
    int stuckSignal = 0;
    timer_t watchdog;
    bool haveWatchdog = false;
    int stuckLimitMs = STUCK_MS;
    volatile sig_atomic_t stuckRetries = 0;
    const char *volatile callScene = "";     // the outermost call under way, for a restart
    const char *volatile callCallback = "";
    // The loaded module's instructions, for the handlers (no loader call is safe there).
    uintptr_t rangeStart[MOST_RANGES], rangeEnd[MOST_RANGES];
    int rangeCount = 0;
    bool faulted = false;
    char faultScene[128] = "";
    const char *faultCallback = "";
    int faultSignal = 0;

    // The watcher.
    std::thread watcher;
    int inotifyFd = -1;
    int stopPipe[2] = {-1, -1};
    // The watched source folders by watch; after the start the watcher's alone.
    std::map<int, std::string> sourceWatches;
    std::set<std::string> dependencyDirs, dependencies;  // what the last build read
    int dataWatch = -1;              // the data folder, for the track files

    // Handed from the watcher to the frame loop, under lock.
    std::mutex lock;
    std::vector<livePicture> pictures;
    std::vector<livePicture> keptPictures;  // deleted by a deinit during a swap, for the next init
    bool keepingPictures = false;
    int picturesReused = 0;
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

// The loader names symbols as the linker sees them ("undefined symbol: _Z9drawLogov"): each
// mangled name in a message is given as the source wrote it.
static std::string demangled(const std::string &message)
{
    std::string out;
    size_t at = 0;
    while (at < message.size()) {
        size_t start = message.find("_Z", at);
        if (start == std::string::npos || (start > 0 && (std::isalnum((unsigned char)message[start - 1]) ||
                                                         message[start - 1] == '_'))) {
            size_t end = start == std::string::npos ? message.size() : start + 2;
            out.append(message, at, end - at);
            at = end;
            continue;
        }
        size_t end = start;
        while (end < message.size() && (std::isalnum((unsigned char)message[end]) || message[end] == '_' ||
                                        message[end] == '.' || message[end] == '$'))
            end++;
        out.append(message, at, start - at);
        std::string name = message.substr(start, end - start);
        int status = -1;
        char *plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        out += status == 0 && plain ? plain : name;
        std::free(plain);
        at = end;
    }
    return out;
}

// ==== [SECTION] The guard ====

// Calls into loaded code nest (a scene that runs another scene): each call has a frame of its own
// on the C stack, and a fault jumps to the innermost one.
struct liveGuardFrame {
    sigjmp_buf jump;
    liveGuardFrame *outer;
};

static liveGuardFrame *volatile guardFrame = nullptr;

static bool onMainThread(void) { return (pid_t)syscall(SYS_gettid) == lv.mainTid; }

static bool inLoadedCode(uintptr_t pc)
{
    for (int i = 0; i < lv.rangeCount; i++)
        if (pc >= lv.rangeStart[i] && pc < lv.rangeEnd[i])
            return true;
    return false;
}

static uintptr_t faultPc(void *context)
{
#if defined(__x86_64__)
    return (uintptr_t)((ucontext_t *)context)->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (uintptr_t)((ucontext_t *)context)->uc_mcontext.pc;
#else
    (void)context;
    return 0;
#endif
}

static void setWatchdog(int ms)
{
    if (!lv.haveWatchdog)
        return;
    struct itimerspec when;
    std::memset(&when, 0, sizeof when);
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = (long)(ms % 1000) * 1000000L;
    timer_settime(lv.watchdog, 0, &when, nullptr);
}

static void restartInPlace(int code);

// From the guard's handlers and the exit functions below: back to the innermost guarded call.
static void jumpBack(int code)
{
    liveGuardFrame *frame = guardFrame;
    siglongjmp(frame->jump, code);
}

static void faultHandler(int sig, siginfo_t *info, void *context)
{
    if (guardFrame && onMainThread()) {
        if (!inLoadedCode(faultPc(context)))
            restartInPlace(sig);
        jumpBack(sig);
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

// The watchdog's signal, sent to the frame loop's thread when a call into loaded code has run
// too long. Caught inside the C library or the driver (a lock may be held there), it waits a
// little for the code to come back to the module's own instructions, as an endless loop does.
static void stuckHandler(int, siginfo_t *, void *context)
{
    if (!guardFrame || !onMainThread())
        return;
    bool inModule = inLoadedCode(faultPc(context));
    if (!inModule && lv.stuckRetries < STUCK_RETRIES) {
        lv.stuckRetries++;
        setWatchdog(STUCK_RETRY_MS);
        return;
    }
    if (!inModule)
        restartInPlace(FAULT_STUCK);
    jumpBack(FAULT_STUCK);
}

static void terminateHandler(void)
{
    if (guardFrame && onMainThread())
        jumpBack(FAULT_TERMINATE);
    if (lv.previousTerminate)
        lv.previousTerminate();
    std::abort();
}

// The module is linked with these in place of the C library's ways out (vandrel_live): called
// from scene code they are that scene's fault; anywhere else they do what they always do.
extern "C" __attribute__((visibility("default"), noreturn)) void __wrap_exit(int status)
{
    if (guardFrame && onMainThread())
        jumpBack(FAULT_EXIT);
    std::exit(status);
}

extern "C" __attribute__((visibility("default"), noreturn)) void __wrap_quick_exit(int status)
{
    if (guardFrame && onMainThread())
        jumpBack(FAULT_QUICK_EXIT);
    std::quick_exit(status);
}

extern "C" __attribute__((visibility("default"), noreturn)) void __wrap__exit(int status)
{
    if (guardFrame && onMainThread())
        jumpBack(FAULT_EXIT);
    _exit(status);
}

extern "C" __attribute__((visibility("default"), noreturn)) void __wrap__Exit(int status)
{
    if (guardFrame && onMainThread())
        jumpBack(FAULT_EXIT);
    _Exit(status);
}

extern "C" __attribute__((visibility("default"), noreturn)) void __wrap_abort(void)
{
    if (guardFrame && onMainThread())
        jumpBack(SIGABRT);
    std::abort();
}

extern "C" __attribute__((visibility("default"), noreturn)) void __wrap___assert_fail(const char *, const char *,
                                                                                      unsigned int, const char *)
{
    if (guardFrame && onMainThread())
        jumpBack(SIGABRT);
    std::abort();
}

static void installGuard(void)
{
    // A stack of its own for the handler: a stack overflow leaves none to run on.
    lv.altStack.assign(ALT_STACK_BYTES, 0);
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = lv.altStack.data();
    stack.ss_size = lv.altStack.size();
    lv.haveAltStack = sigaltstack(&stack, &lv.previousAltStack) == 0;

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = faultHandler;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++)
        sigaction(FAULT_SIGNALS[i], &action, &lv.previous[i]);

    lv.stuckSignal = SIGRTMIN + 4;
    action.sa_sigaction = stuckHandler;
    sigaction(lv.stuckSignal, &action, &lv.previousStuck);
    struct sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = lv.stuckSignal;
    event._sigev_un._tid = lv.mainTid;
    lv.haveWatchdog = timer_create(CLOCK_MONOTONIC, &event, &lv.watchdog) == 0;
    if (!lv.haveWatchdog)
        debugError("Live: no watchdog (%s): a call into new code that never returns holds the show.",
                   std::strerror(errno));
    lv.previousTerminate = std::set_terminate(terminateHandler);
}

static void removeGuard(void)
{
    std::set_terminate(lv.previousTerminate);
    if (lv.haveWatchdog)
        timer_delete(lv.watchdog);
    lv.haveWatchdog = false;
    sigaction(lv.stuckSignal, &lv.previousStuck, nullptr);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; i++)
        sigaction(FAULT_SIGNALS[i], &lv.previous[i], nullptr);
    if (lv.haveAltStack)
        sigaltstack(&lv.previousAltStack, nullptr);
    lv.haveAltStack = false;
}

static const char *faultName(int code)
{
    switch (code) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case FAULT_STUCK: return "the watchdog's signal";
    case FAULT_EXIT: return "exit";
    case FAULT_QUICK_EXIT: return "quick_exit";
    case FAULT_TERMINATE: return "std::terminate";
    case FAULT_EXCEPTION: return "an exception";
    default: return "signal";
    }
}

static liveScene *findScene(playerScene *scene)
{
    for (liveScene &s : lv.scenes)
        if (s.scene == scene)
            return &s;
    return nullptr;
}

// The call inside its jump frame: 0, or the fault's code. A frame of its own, so that nothing
// of the caller's lives across the jump (the compiler may keep it in a register the jump
// clobbers), and a function that sets a jump is never inlined.
static int callInFrame(playerSceneCallback_t callback, playerScene *scene, const char *sceneName,
                       const char *callbackName)
{
    liveGuardFrame frame;
    frame.outer = guardFrame;
    bool outermost = frame.outer == nullptr;
    volatile int code = sigsetjmp(frame.jump, 1);
    if (code == 0) {
        guardFrame = &frame;
        if (outermost) {
            lv.callScene = sceneName ? sceneName : "";
            lv.callCallback = callbackName;
            lv.stuckRetries = 0;
            setWatchdog(lv.stuckLimitMs);
        }
        try {
            callback(scene);
        } catch (...) {
            code = FAULT_EXCEPTION;
        }
    }
    guardFrame = frame.outer;
    if (outermost)
        setWatchdog(0);
    return code;
}

// Calls loaded code; false when it faulted. Code that faulted is not called again, and after a
// fault only deinit callbacks run until the roll-back.
static bool guardedCall(playerSceneCallback_t callback, playerScene *scene, const char *sceneName,
                        const char *callbackName)
{
    liveScene *s = scene ? findScene(scene) : nullptr;
    if (s && s->faulted)
        return false;
    if (lv.faulted && std::strcmp(callbackName, "deinit") != 0)
        return false;
    int code = callInFrame(callback, scene, sceneName, callbackName);
    if (code == 0)
        return true;
    // Whatever the code left half done in GL (an open glBegin, pushed state) goes first, so the
    // rest of the frame and the roll-back draw on the default state.
    graphicsRestoreDefaults();
    playerDefaultGlState();
    if (s)
        s->faulted = true;
    if (!lv.faulted) {
        lv.faulted = true;
        std::snprintf(lv.faultScene, sizeof lv.faultScene, "%s", sceneName ? sceneName : "");
        lv.faultCallback = callbackName;
        lv.faultSignal = code;
    }
    return false;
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

static void pictureLoaded(const char *filename, const texture_t *texture)
{
    if (!filename || !texture)
        return;
    char buffer[4096];
    std::string path = dataPathResolve(filename, buffer, sizeof buffer);
    size_t slash = path.rfind('/');
    livePicture picture{filename, slash == std::string::npos ? "." : path.substr(0, slash),
                        slash == std::string::npos ? path : path.substr(slash + 1), texture->id, -1, false,
                        *texture};
    picture.watch = inotify_add_watch(lv.inotifyFd, picture.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    std::lock_guard<std::mutex> hold(lv.lock);
    lv.pictures.push_back(picture);
}

// A picture a scene deletes while its code is unloaded (its deinit) is kept: the next init that
// asks for the same file takes it again, and what no init took is deleted after the swap.
extern "C" __attribute__((visibility("default"))) void __wrap_glDeleteTextures(int count, const unsigned int *ids)
{
    for (int i = 0; ids && i < count; i++) {
        bool kept = false;
        if (lv.keepingPictures && onMainThread()) {
            std::lock_guard<std::mutex> hold(lv.lock);
            for (size_t p = 0; p < lv.pictures.size() && !kept; p++)
                if (lv.pictures[p].id == ids[i] && ids[i]) {
                    lv.keptPictures.push_back(lv.pictures[p]);
                    lv.pictures.erase(lv.pictures.begin() + (long)p);
                    kept = true;
                }
        }
        if (!kept)
            imageDeleteTexture(ids[i]);
    }
}

static int pictureReuse(const char *filename, texture_t *texture)
{
    for (size_t p = 0; p < lv.keptPictures.size(); p++) {
        if (lv.keptPictures[p].filename != filename)
            continue;
        *texture = lv.keptPictures[p].texture;
        lv.keptPictures.erase(lv.keptPictures.begin() + (long)p);
        lv.picturesReused++;
        pictureLoaded(filename, texture);
        return 1;
    }
    return 0;
}

static void deleteKeptPictures(void)
{
    for (const livePicture &picture : lv.keptPictures)
        imageDeleteTexture(picture.id);
    lv.keptPictures.clear();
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

static std::string readWhole(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[8192];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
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

// Every folder of a dependency file's paths (the build writes one per object, headers in any
// folder included) is watched from the next build on.
static void watchDependencies(void)
{
    std::string folder = std::string(lv.build->buildDir) + "/CMakeFiles/" + lv.build->target + ".dir";
    std::vector<std::string> pending{folder}, files;
    while (!pending.empty()) {
        std::string dir = pending.back();
        pending.pop_back();
        DIR *d = opendir(dir.c_str());
        if (!d)
            continue;
        while (struct dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string path = dir + "/" + name;
            struct stat info;
            if (stat(path.c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                pending.push_back(path);
            else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".d") == 0)
                files.push_back(path);
        }
        closedir(d);
    }
    for (const std::string &file : files) {
        std::string text = readWhole(file);
        size_t colon = text.find(": ");
        if (colon == std::string::npos)
            continue;
        std::string word;
        for (size_t i = colon + 1; i <= text.size(); i++) {
            char c = i < text.size() ? text[i] : ' ';
            if (c == '\\' && i + 1 < text.size() && text[i + 1] == ' ') {
                word += ' ';
                i++;
            } else if (c == ' ' || c == '\n' || c == '\\' || c == '\t') {
                if (!word.empty()) {
                    size_t slash = word.rfind('/');
                    std::string dir = slash == std::string::npos ? "." : word.substr(0, slash);
                    if (!lv.dependencyDirs.count(dir)) {
                        lv.dependencyDirs.insert(dir);
                        int w = inotify_add_watch(lv.inotifyFd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
                        if (w >= 0)
                            lv.sourceWatches[w] = dir;
                    }
                    lv.dependencies.insert(word);
                }
                word.clear();
            } else {
                word += c;
            }
        }
    }
}

// The saves this build is for get the time of its start: a file saved while the last build read
// it would otherwise look older than the object made from its earlier text, and the build would
// do nothing. The last save always wins.
static void touchSaved(std::set<std::string> &saved)
{
    for (const std::string &file : saved)
        utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
    saved.clear();
}

// The show's own build in a process group of its own (quitting ends it), with the jobs the
// machine has, no descriptor of the show but its output pipe; false when quitting stopped it.
static bool runBuild(int quietMs, std::set<std::string> &saved)
{
    liveClock::time_point started = liveClock::now();
    {
        std::lock_guard<std::mutex> hold(lv.lock);
        lv.buildStarted = true;
    }
    touchSaved(saved);
    unsigned cores = std::thread::hardware_concurrency();
    std::string jobs = std::to_string(cores ? cores : 2);
    std::vector<std::string> words = {"cmake", "--build", lv.build->buildDir, "--target", lv.build->target,
                                      "--parallel", jobs};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::string output;
    int status = -1;
    int out[2];
    if (pipe2(out, O_CLOEXEC) == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        pid_t child = -1;
        int spawned = posix_spawnp(&child, "cmake", &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(out[1]);
        if (spawned == 0) {
            char buffer[4096];
            for (;;) {
                struct pollfd fds[2] = {{out[0], POLLIN, 0}, {lv.stopPipe[0], POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 && errno != EINTR)
                    break;
                if (fds[1].revents) {
                    kill(-child, SIGTERM);
                    waitpid(child, nullptr, 0);
                    close(out[0]);
                    return false;
                }
                if (fds[0].revents) {
                    ssize_t n = read(out[0], buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    output.append(buffer, (size_t)n);
                }
            }
            int raw = 0;
            if (waitpid(child, &raw, 0) == child && WIFEXITED(raw))
                status = WEXITSTATUS(raw);
        }
        close(out[0]);
    }
    bool ok = status == 0;
    std::string copy, error;
    if (ok) {
        watchDependencies();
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
    return true;
}

static void watch(void)
{
    bool sourcesChanged = false, picturesChanged = false;
    std::set<std::string> saved;  // the sources saved since the last build started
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
                auto folder = lv.sourceWatches.find(event->wd);
                if (folder != lv.sourceWatches.end()) {
                    std::string path = folder->second + "/" + event->name;
                    // A source, the show's CMake file (the build configures again), or a file
                    // the last build read.
                    if (isSourceFile(event->name) || !std::strcmp(event->name, "CMakeLists.txt") ||
                        lv.dependencies.count(path)) {
                        if (!sourcesChanged)
                            firstSource = liveClock::now();
                        sourcesChanged = true;
                        lastSource = liveClock::now();
                        saved.insert(path);
                    }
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
            if (!runBuild(msSince(firstSource), saved))
                return;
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
    // Scenes a playlist registered before it faulted are guarded too, and never called.
    bool playlistFaulted = lv.faulted;
    for (playerScene *scene = playerSceneHead; scene; scene = scene->next) {
        if (guarded) {
            lv.scenes.push_back(liveScene{scene, scene->init, scene->run, scene->deinit, playlistFaulted});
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

// The fault's one ERROR line (also the notice); after is what follows it, "." or the roll-back.
static void logFault(const char *after = "; back to the last good code.")
{
    if (lv.faultSignal == FAULT_STUCK && lv.faultScene[0])
        sayError("Live: scene '%s' was stuck in its %s callback for %.1f s%s", lv.faultScene, lv.faultCallback,
                 lv.stuckLimitMs / 1000.0, after);
    else if (lv.faultSignal == FAULT_STUCK)
        sayError("Live: the playlist was stuck in its %s for %.1f s%s", lv.faultCallback, lv.stuckLimitMs / 1000.0,
                 after);
    else if (lv.faultScene[0])
        sayError("Live: scene '%s' crashed in its %s callback (%s)%s", lv.faultScene, lv.faultCallback,
                 faultName(lv.faultSignal), after);
    else
        sayError("Live: the playlist crashed in its %s (%s)%s", lv.faultCallback, faultName(lv.faultSignal), after);
}

// The scenes' deinits (each guarded; a scene that faulted is skipped, the others still free
// what they made), the bindings and pictures forgotten, the module unloaded.
static void unloadCurrent(void)
{
    bool faultedBefore = lv.faulted;
    lv.keepingPictures = true;
    cleanPlayerScene();
    lv.keepingPictures = false;
    if (lv.faulted && !faultedBefore)
        logFault(".");
    syncUnbindVariables();
    forgetPictures();
    lv.scenes.clear();
    lv.rangeCount = 0;
    if (lv.current.handle)
        dlclose(lv.current.handle);
    lv.current = liveCode();
    lv.faulted = false;
}

static int noteRanges(struct dl_phdr_info *info, size_t, void *data)
{
    const std::string &file = *static_cast<const std::string *>(data);
    if (!info->dlpi_name || file != info->dlpi_name)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && lv.rangeCount < MOST_RANGES; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        lv.rangeStart[lv.rangeCount] = (uintptr_t)(info->dlpi_addr + segment.p_vaddr);
        lv.rangeEnd[lv.rangeCount] = lv.rangeStart[lv.rangeCount] + segment.p_memsz;
        lv.rangeCount++;
    }
    return 1;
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
            why = demangled(error ? error : "it could not be loaded");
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
        lv.rangeCount = 0;
        dl_iterate_phdr(noteRanges, const_cast<std::string *>(&file));
    }
    lv.current.handle = handle;
    lv.current.file = file;
    lv.program = program;
    engineSetProgram(program);
    // The playlist may move the clock (its start offset): the show stays where it stands, and
    // the music is not told.
    float now = timerGetTime();
    engineHooks_t hooks = engineGetHooks(), quiet = hooks;
    quiet.clockJump = nullptr;
    engineSetHooks(&quiet);
    registerScenes(handle != nullptr);
    timerSetTime(now);
    engineSetHooks(&hooks);
    return !lv.faulted;
}

// The newest good version that still loads, each from a fresh copy (the loader caches by path),
// else the program's own code. A version that faults on the way is dropped with its file.
static void loadLastGood(void)
{
    std::string why;
    while (!lv.versions.empty()) {
        std::string copy = nextCopyName();
        bool copied = copyFile(lv.versions.back(), copy);
        unlink(lv.versions.back().c_str());
        if (copied) {
            lv.versions.back() = copy;
            if (loadCode(copy, why))
                return;
            if (lv.faulted)
                logFault();
            unloadCurrent();
            unlink(copy.c_str());
        }
        lv.versions.pop_back();
    }
    loadCode("", why);
}

// The current version faulted: it is never loaded again, its copy goes, and the newest good
// version before it comes back.
static void rollBack(void)
{
    std::string bad = lv.current.file;
    unloadCurrent();
    if (!bad.empty()) {
        if (!lv.versions.empty() && lv.versions.back() == bad)
            lv.versions.pop_back();
        unlink(bad.c_str());
    }
    loadLastGood();
}

static void swapIn(const std::string &copy, int quietMs, int buildMs)
{
    liveClock::time_point started = liveClock::now();
    lv.picturesReused = 0;
    unloadCurrent();
    std::string why;
    if (loadCode(copy, why)) {
        lv.versions.push_back(copy);
        // Versions further back than this are never gone back to: their copies go.
        while (lv.versions.size() > (size_t)MOST_VERSIONS) {
            unlink(lv.versions.front().c_str());
            lv.versions.erase(lv.versions.begin());
        }
        deleteKeptPictures();
        debugNote("Live: new code swapped in.");
        liveNoticeClear();
        if (lv.timing)
            debugNote("Live timing: saves settled %d ms, build %d ms, swap %.2f ms, %d pictures kept.", quietMs,
                      buildMs, std::chrono::duration<double, std::milli>(liveClock::now() - started).count(),
                      lv.picturesReused);
        return;
    }
    if (lv.faulted)
        logFault();
    else
        sayError("Live: the new code could not be loaded (%s); the last good code stays.", why.c_str());
    unloadCurrent();
    unlink(copy.c_str());
    loadLastGood();
}

// ==== [SECTION] Starting again ====

// A fault the show cannot go on from (inside the C library or the driver, where a lock may be
// held or the heap be damaged, or while going back) starts the program again in place: the
// same program, switches and process, at the show time it stood at, with the last good code,
// the pause, the window's size and the overlay. Everything exec needs is made beforehand and
// kept current once a frame; the handler only adds what faulted and calls exec.
namespace {
struct liveRestart {
    bool ready = false;
    std::string exe;
    std::vector<std::string> args, env;
    std::vector<char *> argv, envp;
    char time[32] = "0:00";
    char size[32] = "1280x720";
    char state[4096] = "";  // "VANDREL_LIVE_RESTART=paused;overlay;copies;module" and then the fault
    // What a restart said it came from, read at the start.
    bool pending = false;
    int paused = 0, overlay = 0;
    std::string module, scene, callback;
    int code = 0;
};
liveRestart rs;
const char RESTART_VARIABLE[] = "VANDREL_LIVE_RESTART";
}  // namespace

static void prepareRestart(void)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string cmdline = readWhole("/proc/self/cmdline");
    if (n <= 0 || cmdline.empty())
        return;
    rs.exe.assign(exe, (size_t)n);
    for (size_t at = 0; at < cmdline.size();) {
        size_t end = cmdline.find('\0', at);
        if (end == std::string::npos)
            end = cmdline.size();
        rs.args.push_back(cmdline.substr(at, end - at));
        at = end + 1;
    }
    for (char **e = environ; e && *e; e++)
        if (std::strncmp(*e, RESTART_VARIABLE, sizeof RESTART_VARIABLE - 1) != 0)
            rs.env.push_back(*e);
    for (std::string &a : rs.args)
        rs.argv.push_back(&a[0]);
    for (const char *extra : {"--noMenu", "--changePosition"})
        rs.argv.push_back(const_cast<char *>(extra));
    rs.argv.push_back(rs.time);
    rs.argv.push_back(const_cast<char *>("--resolution"));
    rs.argv.push_back(rs.size);
    rs.argv.push_back(nullptr);
    for (std::string &e : rs.env)
        rs.envp.push_back(&e[0]);
    rs.envp.push_back(rs.state);
    rs.envp.push_back(nullptr);
    rs.ready = true;
}

// Once a frame: where the show stands, and the last good code before the current one (the one
// that faulted, when the fault comes).
static void keepRestartCurrent(void)
{
    if (!rs.ready)
        return;
    float t = timerGetTime();
    if (t < 0)
        t = 0;
    int minutes = (int)(t / 60);
    std::snprintf(rs.time, sizeof rs.time, "%d:%06.3f", minutes, t - minutes * 60.0f);
    std::snprintf(rs.size, sizeof rs.size, "%dx%d", getWindowWidth(), getWindowHeight());
    std::snprintf(rs.state, sizeof rs.state, "%s=%d;%d;%d;", RESTART_VARIABLE, timerIsPaused(), overlayIsShown(),
                  lv.copies.load() + 1);
}

// Appends a field; a ';' in it would start the next field, so it becomes ','.
static void appendSafely(char *to, size_t size, const char *text, bool field = true)
{
    size_t length = 0;
    while (length < size - 1 && to[length])
        length++;
    for (; text && *text && length < size - 1; text++)
        to[length++] = field && *text == ';' ? ',' : *text;
    to[length] = '\0';
}

static void appendNumber(char *to, size_t size, int number)
{
    char digits[16];
    int n = 0;
    unsigned value = number < 0 ? 0u : (unsigned)number;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value && n < 15);
    char text[16];
    for (int i = 0; i < n; i++)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    appendSafely(to, size, text);
}

// In a signal handler: only calls that are safe there.
static void restartInPlace(int code)
{
    if (!rs.ready)
        return;
    // The last good code: the newest version, unless it is the one that faulted.
    size_t count = lv.versions.size();
    const char *module = "";
    if (count > 0 && lv.versions[count - 1] != lv.current.file)
        module = lv.versions[count - 1].c_str();
    else if (count > 1)
        module = lv.versions[count - 2].c_str();
    appendSafely(rs.state, sizeof rs.state, module);
    appendSafely(rs.state, sizeof rs.state, ";", false);
    appendSafely(rs.state, sizeof rs.state, lv.callScene);
    appendSafely(rs.state, sizeof rs.state, ";", false);
    appendSafely(rs.state, sizeof rs.state, lv.callCallback);
    appendSafely(rs.state, sizeof rs.state, ";", false);
    appendNumber(rs.state, sizeof rs.state, code);
    // The new program gets none of this one's files but the standard three.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    execve(rs.exe.c_str(), rs.argv.data(), rs.envp.data());
}

static void readRestart(void)
{
    const char *text = std::getenv(RESTART_VARIABLE);
    if (!text)
        return;
    std::vector<std::string> parts;
    std::string all = text;
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(';', at);
        if (end == std::string::npos)
            end = all.size();
        parts.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    unsetenv(RESTART_VARIABLE);
    if (parts.size() < 7)
        return;
    rs.pending = true;
    rs.paused = std::atoi(parts[0].c_str());
    rs.overlay = std::atoi(parts[1].c_str());
    lv.copies = std::atoi(parts[2].c_str());
    rs.module = parts[3];
    rs.scene = parts[4];
    rs.callback = parts[5];
    rs.code = std::atoi(parts[6].c_str());
}

// In the first frame after a restart: the state it kept, the last good code, and one line.
static void resumeRestart(void)
{
    if (!rs.pending)
        return;
    rs.pending = false;
    if (rs.paused)
        timerSetPaused(1);
    overlaySetShown(rs.overlay);
    if (!rs.module.empty() && access(rs.module.c_str(), R_OK) == 0) {
        lv.versions.push_back(rs.module);
        unloadCurrent();
        loadLastGood();
    }
    const char *what = rs.code == FAULT_STUCK ? "was stuck" : "crashed";
    char at[32];
    timeTextFormat(at, sizeof at, timerGetTime(), TIME_TEXT_MILLIS | TIME_TEXT_ROUND | TIME_TEXT_TRIM);
    const char *kind = faultName(rs.code);
    if (!rs.scene.empty())
        sayError("Live: scene '%s' %s in its %s callback (%s) outside its own code; the show started again at %s "
                 "with the last good code.",
                 rs.scene.c_str(), what, rs.callback.c_str(), kind, at);
    else
        sayError("Live: the playlist %s in its %s (%s) outside its own code; the show started again at %s with the "
                 "last good code.",
                 what, rs.callback.c_str(), kind, at);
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
    resumeRestart();
    if (lv.faulted) {
        logFault();
        rollBack();
    }
    keepRestartCurrent();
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
    // Pictures kept for a roll-back's init that it did not take again.
    deleteKeptPictures();
    reloadChangedData();
}

// ==== [SECTION] Kept memory ====

namespace {
struct liveKept {
    std::string name;
    unsigned long layout;
    std::vector<unsigned char> bytes;
};
// Outlives every module: the program's to the end.
std::vector<liveKept> kept;
}  // namespace

void *liveKeep(const char *name, size_t size, unsigned long layout)
{
    if (!name || !size)
        return nullptr;
    for (liveKept &k : kept) {
        if (k.name != name)
            continue;
        if (k.bytes.size() == size && k.layout == layout)
            return k.bytes.data();
        debugNote("Live: kept memory '%s' was %zu bytes of layout %lu, now %zu bytes of layout %lu: it starts afresh.",
                  name, k.bytes.size(), k.layout, size, layout);
        k.layout = layout;
        k.bytes.assign(size, 0);
        return k.bytes.data();
    }
    kept.push_back(liveKept{name, layout, std::vector<unsigned char>(size, 0)});
    return kept.back().bytes.data();
}

// ==== [SECTION] Start and stop ====

// A number of milliseconds from the environment, or the default with one line on why.
static int millisecondsSetting(const char *name, int fallback, int least, int most)
{
    const char *text = std::getenv(name);
    if (!text)
        return fallback;
    char *end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && ms >= least && ms <= most)
        return (int)ms;
    debugError("Live: %s=%s is not a number of milliseconds from %d to %d; %d it is.", name, text, least, most,
               fallback);
    return fallback;
}

// A source folder and the folders under it (headers in sub-folders), but no build folder in it.
static void watchTree(const std::string &dir, bool top)
{
    if (!top && access((dir + "/CMakeCache.txt").c_str(), F_OK) == 0)
        return;
    int w = inotify_add_watch(lv.inotifyFd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (w < 0) {
        debugError("Live: folder '%s' cannot be watched: %s", dir.c_str(), std::strerror(errno));
        return;
    }
    lv.sourceWatches[w] = dir;
    lv.dependencyDirs.insert(dir);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> below;
    while (struct dirent *entry = readdir(d)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = dir + "/" + entry->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            below.push_back(path);
    }
    closedir(d);
    for (const std::string &path : below)
        watchTree(path, false);
}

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
        watchTree(dir, true);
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
    lv.quietLimitMs = millisecondsSetting("VANDREL_LIVE_QUIET_MS", QUIET_MS, 0, QUIET_MS_MOST);
    lv.stuckLimitMs = millisecondsSetting("VANDREL_LIVE_STUCK_MS", STUCK_MS, STUCK_MS_LEAST, STUCK_MS_MOST);
    readRestart();
    prepareRestart();
    lv.own = engineGetProgram();
    lv.title = engineTitle();
    lv.mainTid = (pid_t)syscall(SYS_gettid);
    lv.program = lv.own;
    lv.active = true;
    // The show stands on its last moment instead of ending, and the transport keys move it, as
    // beside a sync editor.
    timerSetHoldAtEnd(1);
    syncSetKeyboardTransport(1);
    installGuard();
    // Before the engine's start, so the pictures of the first scenes are known.
    engineHooks_t hooks = engineGetHooks();
    hooks.imageLoaded = pictureLoaded;
    hooks.imageReuse = pictureReuse;
    engineSetHooks(&hooks);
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
        logFault(".");
    // The watcher wakes from its wait and ends; a build under way ends first.
    ssize_t woken = write(lv.stopPipe[1], "x", 1);
    (void)woken;
    lv.watcher.join();
    close(lv.stopPipe[0]);
    close(lv.stopPipe[1]);
    close(lv.inotifyFd);
    lv.inotifyFd = -1;
    engineHooks_t hooks = engineGetHooks();
    hooks.imageLoaded = nullptr;
    hooks.imageReuse = nullptr;
    engineSetHooks(&hooks);
    deleteKeptPictures();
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
