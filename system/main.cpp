// The program's entry: reads the switches, shows the start-up menu, opens the show's window,
// has the player load the scenes, starts the music and the clock, and runs the frame loop.
#include <SDL.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "system/main.h"

#include "system/audio/sound.h"
#include "system/debug/debugPrint.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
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
        debugNote("Times are M:SS with an optional fraction (1:30, 0:05.5); a bare number counts minutes "    \
                  "(30 is 30:00)");                                                                          \
        printProgramHelp();                                                                                  \
    } while (0)

// ---- Module state ----
static const char *fileArgument = nullptr;
static char programTitle[256] = "Vandrel";
static const char *programHelp = nullptr;

void mainSetTitle(const char *title) { std::snprintf(programTitle, sizeof programTitle, "%s", title ? title : ""); }

void mainSetHelp(const char *lines) { programHelp = lines; }

// The program's own help, one note per line.
#define printProgramHelp()                                                                                   \
    do {                                                                                                     \
        for (const char *line = programHelp; line && *line;) {                                               \
            const char *end = std::strchr(line, '\n');                                                       \
            int length = end ? (int)(end - line) : (int)std::strlen(line);                                   \
            debugNote("%.*s", length, line);                                                                 \
            line = end ? end + 1 : line + length;                                                            \
        }                                                                                                    \
    } while (0)

// A show time as M:SS, with its fraction only when it has one (30:00, 1:27, 0:05.5).
static void formatShowTime(float seconds, char *text, size_t size)
{
    int whole = (int)std::floor(seconds);
    int millis = (int)std::lround((seconds - whole) * 1000);
    if (millis >= 1000) {
        whole++;
        millis = 0;
    }
    if (millis == 0) {
        std::snprintf(text, size, "%d:%02d", whole / 60, whole % 60);
        return;
    }
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%03d", millis);
    for (int i = 2; i > 0 && fraction[i] == '0'; i--)
        fraction[i] = 0;
    std::snprintf(text, size, "%d:%02d.%s", whole / 60, whole % 60, fraction);
}

// A program whose playlist takes a file to open (the drawing program) defines this to return 1.
__attribute__((weak)) int playlistAcceptsFileArgument(void) { return 0; }

const char *mainGetFileArgument(void) { return fileArgument; }

void mainDrawFrame(void)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    timerUpdate();
    playerRun();
}

extern "C" int SDL_main(int argc, char *argv[])
{
    int muteSound = 0;
    int changePosition = 0;
    float timerPosition = 0;
    int resolutionWidth = 1280;
    int resolutionHeight = 720;
    int fullscreen = 0;
    int show_menu = 1;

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
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            printHelpLines();
            return 0;
        } else if (arg[0] != '-' && !fileArgument && playlistAcceptsFileArgument()) {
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
    windowSetTitle(programTitle);
    playerInit();
    // A program without music (the drawing program) names none.
    if (!getPlaylistMusic())
        muteSound = 1;
    if (!muteSound)
        soundInit();
    timerInit(getPlaylistLength());
    if (changePosition)
        timerAddTime(timerPosition);
    timerUpdate();
    glClearColor(1, 1, 1, 1);
    // Otherwise the show ends before its first frame without a word on why.
    if (changePosition && timerPosition >= getPlaylistLength()) {
        char position[32], end[32];
        formatShowTime(timerPosition, position, sizeof position);
        formatShowTime(getPlaylistLength(), end, sizeof end);
        debugNote("Start position %s is at or past the show's end at %s: the show ends at once.", position, end);
    }
    debugNote("Demo started.");

    while (!timerIsEnd() && !isUserExit()) {
        mainDrawFrame();
        SDL_GL_SwapBuffers();
        timerAdjustFramerate();
    }

    debugNote("Demo ended, deinitialization started.");
    playerDeinit();
    if (!muteSound)
        soundDeinit();
    windowDeinit();
    fontDeinit();
    debugNote("System deinitialized successfully, program exits.\n");
    return 0;
}

// Weak: a program with an entry of its own (the exporter) still uses mainDrawFrame from this
// file, and its main() then wins over this one.
__attribute__((weak)) int main(int argc, char *argv[]) { return SDL_main(argc, argv); }
