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
