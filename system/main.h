// The standard entry (a library of its own, linked by programs that want it): SDL_main reads the
// switches, runs the start-up menu, opens the window, starts the engine and runs the frame loop.
// A program's main() hands its record to the engine first:
//     engineSetProgram(&show);
//     return SDL_main(argc, argv);
#pragma once

extern "C" int SDL_main(int argc, char *argv[]);

// The one argument that is not a switch, for a program that accepts it (a drawing to open,
// engineProgram_t.acceptsFileArgument); null when none was given.
const char *mainGetFileArgument(void);

// What the entry runs for --export FILE instead of playing the show: the exporter
// (system/export/exportShow.h), which links FFmpeg and so is a library a program opts into.
typedef struct mainExport_t {
    int (*run)(int argc, char *argv[]); // the export from the whole command line; its exit code
    const char *const *helpLines;       // what --help says on the export switches, null-terminated
} mainExport_t;

// Hands the exporter to the entry before SDL_main: mainSetExport(MAIN_PROGRAM_EXPORT). Null, or
// never called: --export is refused as a switch this program does not have.
void mainSetExport(const mainExport_t *exporter);

// The exporter's record in a program that links it (vandrel_export(<program>) in its CMake file,
// or pkg-config's vandrel-export, defines VANDREL_EXPORT); null in any other.
#ifdef VANDREL_EXPORT
extern const mainExport_t exportShowEntry;
#define MAIN_PROGRAM_EXPORT (&exportShowEntry)
#else
#define MAIN_PROGRAM_EXPORT ((const mainExport_t *)0)
#endif
