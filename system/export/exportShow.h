// The exporter's run: the show the program handed to the engine (engineSetProgram), played
// against a fixed-step clock and written with its music to an MP4 file (H.264 and AAC) or to
// PNG frames and a WAV file. The standard entry runs it for `--export FILE` in a program that
// hands it over (mainSetExport(MAIN_PROGRAM_EXPORT), built with vandrel_export()); vandrel-export
// is a main() over it alone. It links FFmpeg's libraries, which is why it is a library of its own.
#pragma once

#include "system/main.h"

// The whole export from the command line: the exporter's switches (exportOptions.h), "--export
// FILE" or "--output FILE" naming the file. Messages go to standard error after the program's
// name, the engine's log to standard output. Returns the exit code: 0 done, 1 bad command line
// (nothing started), 2 failed (nothing left under the output's name), 130 interrupted.
int exportShowRun(int argc, char *argv[]);

// The standard entry's hand-over record (MAIN_PROGRAM_EXPORT): exportShowRun and the --help lines.
extern const mainExport_t exportShowEntry;
