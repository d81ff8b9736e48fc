// The standard entry, a library of its own that programs wanting the standard behaviour link:
// reads the switches, shows the start-up menu, opens the show's window, has the engine start
// the scenes, the music and the clock, and runs the frame loop. The program's main() hands its
// record to the engine (engineSetProgram) and then calls SDL_main.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "system/main.h"

#include "system/debug/debugPrint.h"
#include "system/engine.h"
#include "system/graphics/shader/shader.h"
#include "system/io/dataPack.h"
#include "system/live/live.h"
#include "system/live/liveNotice.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timeText.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/menu.h"
#include "system/ui/window/window.h"

enum { MUTE_SOUND, CHANGE_POSITION, RESOLUTION, FULLSCREEN, NO_MENU, SWITCH_COUNT };

static const char commandSwitches[SWITCH_COUNT][256] = {
    "--muteSound", "--changePosition", "--resolution", "--fullscreen", "--noMenu",
};

// A macro rather than a function so that the usage lines carry SDL_main's position header.
#define printUsageLines()                                                                                    \
    do {                                                                                                     \
        debugNote("Available command line switches are:");                                                  \
        debugNote("%s - Mutes audio playing", commandSwitches[MUTE_SOUND]);                                   \
        debugNote("%s <SECONDS> - Jumps to following position in the demo", commandSwitches[CHANGE_POSITION]); \
        debugNote("%s <WIDTH>x<HEIGHT> - Sets width and height of the window", commandSwitches[RESOLUTION]);  \
        debugNote("%s <0|1> - 1=fullscreen, 0=windowed", commandSwitches[FULLSCREEN]);                        \
    } while (0)

// Lines that --help prints after the usage lines; an unknown switch gets the usage lines alone.
#define printHelpLines()                                                                                     \
    do {                                                                                                     \
        printUsageLines();                                                                                   \
        debugNote("%s - Starts at once, without the start-up menu", commandSwitches[NO_MENU]);               \
        debugNote("--help - Prints these lines");                                                           \
        if (!dataPackPresent()) {                                                                            \
            debugNote("--sync [HOST[:PORT]] - Live sync beside a sync editor (default 127.0.0.1:1338); "      \
                      "Space, Left, Right and Home move the show");                                          \
            debugNote("--live - Live code: saving a scene's source rebuilds it and swaps it in while the "   \
                      "show plays; Space, Left, Right and Home move the show");                              \
        }                                                                                                    \
        debugNote("Times are M:SS with an optional fraction (1:30, 0:05.5); a bare number counts minutes "    \
                  "(30 is 30:00)");                                                                          \
        for (const char *const *line = exporter ? exporter->helpLines : nullptr; line && *line; ++line)      \
            debugNote("%s", *line);                                                                          \
        printProgramHelpLines();                                                                             \
    } while (0)

// ---- Module state ----
static const char *fileArgument = nullptr;
static const mainExport_t *exporter = nullptr;

// A show time as M:SS, with its fraction only when it has one (30:00, 1:27, 0:05.5).
static void formatShowTime(float seconds, char *text, size_t size)
{
    timeTextFormat(text, size, seconds, TIME_TEXT_MILLIS | TIME_TEXT_ROUND | TIME_TEXT_TRIM);
}

const char *mainGetFileArgument(void) { return fileArgument; }

void mainSetExport(const mainExport_t *exportRecord) { exporter = exportRecord; }

// "--export FILE", or "--frames DIR" for pictures instead of a video, anywhere on the command
// line: the whole line is the exporter's.
static int findExportSwitch(int argc, char *argv[])
{
    for (int i = 1; i < argc; i++)
        if (!std::strcmp(argv[i], "--export") || !std::strcmp(argv[i], "--frames"))
            return i;
    return 0;
}

// A program's own usage lines, after the standard ones.
#define printProgramHelpLines()                                                                              \
    do {                                                                                                     \
        const engineProgram_t *program = engineGetProgram();                                                 \
        for (const char *const *line = program ? program->helpLines : nullptr; line && *line; ++line)         \
            debugNote("%s", *line);                                                                          \
    } while (0)

static int programAcceptsFileArgument(void)
{
    const engineProgram_t *program = engineGetProgram();
    return program && program->acceptsFileArgument;
}

// A descriptor 0, 1 or 2 that the program was started without would be taken by the first file
// or connection opened (the X connection, say), and every log line would go into it: each
// closed one is opened on /dev/null before anything else is.
static void openClosedStandardDescriptors(void)
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

extern "C" int SDL_main(int argc, char *argv[])
{
    openClosedStandardDescriptors();
    int muteSound = 0;
    int changePosition = 0;
    float timerPosition = 0;
    int resolutionWidth = 1280;
    int resolutionHeight = 720;
    int fullscreen = 0;
    int show_menu = 1;
    int syncEdit = 0;                  // live sync: "--sync [HOST[:PORT]]" connects to a sync editor
    const char *syncAddress = nullptr;
    int live = 0;                      // live code: "--live" rebuilds and swaps the scenes on save
    // A release plays its packed data and nothing else: no editor, no live code.
    if (dataPackOpen() == DATA_PACK_DAMAGED)
        return 1;
    const bool editable = !dataPackPresent();

    // An export neither opens the menu nor plays: the exporter takes the command line as it is,
    // with its own switches (--fps, --resolution as the canvas, --from, ...) and exit codes.
    if (int at = findExportSwitch(argc, argv)) {
        if (exporter)
            return exporter->run(argc, argv);
        debugNote("Command line switch '%s' is not in this program: it was built without the exporter\n", argv[at]);
        printUsageLines();
        return 1;
    }

    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool takesValue = !std::strcmp(arg, commandSwitches[CHANGE_POSITION]) ||
                          !std::strcmp(arg, commandSwitches[RESOLUTION]) ||
                          !std::strcmp(arg, commandSwitches[FULLSCREEN]);
        if (takesValue && i + 1 >= argc) {
            // A value switch given last has no value: never read past the argument list.
            debugNote("Command line switch '%s' is missing its value\n", arg);
            printUsageLines();
            return 1;
        }
        if (!std::strcmp(arg, commandSwitches[MUTE_SOUND])) {
            muteSound = 1;
            debugNote("User requested sound muting.");
        } else if (!std::strcmp(arg, commandSwitches[CHANGE_POSITION])) {
            changePosition = 1;
            timerPosition = convertTimeToSeconds(argv[++i]);
        } else if (!std::strcmp(arg, commandSwitches[RESOLUTION])) {
            std::sscanf(argv[++i], "%dx%d", &resolutionWidth, &resolutionHeight);
            debugNote("User requested resolution: %dx%d", resolutionWidth, resolutionHeight);
        } else if (!std::strcmp(arg, commandSwitches[FULLSCREEN])) {
            std::sscanf(argv[++i], "%d", &fullscreen);
            debugNote("Fullscreen option: %d", fullscreen);
        } else if (!std::strcmp(arg, commandSwitches[NO_MENU])) {
            show_menu = 0;
        } else if (editable && !std::strcmp(arg, "--sync")) {
            syncEdit = 1;
            // The editor's address may follow: HOST alone takes the default port. A program that
            // opens a file reads a word without a colon as its file instead.
            const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
            if (next && next[0] != '-' && (std::strchr(next, ':') || !programAcceptsFileArgument()))
                syncAddress = argv[++i];
        } else if (editable && !std::strcmp(arg, "--live")) {
            live = 1;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            printHelpLines();
            return 0;
        } else if (arg[0] != '-' && !fileArgument && programAcceptsFileArgument()) {
            fileArgument = arg;
        } else {
            debugNote("Unknown command line switch '%s'\n", arg);
            printUsageLines();
            return 1;
        }
    }

    if (show_menu) {
        draw_menu();
        if (get_gui_component(5)->selected) {
            SDL_Quit();
            return 0;
        }
        if (get_gui_component(4)->selected) {
            fullscreen = get_gui_component(6)->selected;
            muteSound = get_gui_component(7)->selected ? 0 : 1;
            resolutionWidth = 1024;
            resolutionHeight = 768;
        }
    }

    debugNote("System initialization started.");
    windowInit((unsigned int)resolutionWidth, (unsigned int)resolutionHeight, (char)fullscreen);
    if (windowShow() == -1)
        return 1;
    if (live)
        liveStart();
    // Before the music loads, so that it is analysed for the overlay.
    if (syncEdit || liveIsActive()) {
        overlaySetAvailable(1);
        liveNoticeSetEnabled(1);
    }
    // Shaders need no build of their own: a save is seen with --sync too, or when live code is off.
    if (syncEdit || live)
        shaderSetLive(1);
    engineStart(muteSound, changePosition, timerPosition);
    if (syncEdit)
        syncEditInit(syncAddress);
    // Otherwise the show ends before its first frame without a word on why.
    if (changePosition && timerPosition >= enginePlaylistLength()) {
        char position[32], end[32];
        formatShowTime(timerPosition, position, sizeof position);
        formatShowTime(enginePlaylistLength(), end, sizeof end);
        debugNote("Start position %s is at or past the show's end at %s: the show ends at once.", position, end);
    }
    // The clock starts below zero as asked; the music waits for the show's beginning.
    if (timerGetTime() < 0) {
        char position[32];
        formatShowTime(changePosition ? timerPosition : timerGetTime(), position, sizeof position);
        debugNote("Start position %s lies before the show's beginning: the music starts when the show reaches 0:00.",
                  position);
    }
    debugNote("Demo started.");

    while (!timerIsEnd() && !isUserExit()) {
        liveFrame();
        engineFrame();
        SDL_GL_SwapBuffers();
        timerAdjustFramerate();
    }

    debugNote("Demo ended, deinitialization started.");
    engineStop();
    liveStop();
    debugNote("System deinitialized successfully, program exits.\n");
    return 0;
}
