// Where a program's "data/..." files are found, file by file: in the working folder's data/ if
// the file is there, else in the data/ beside the program, so a show started from elsewhere still
// finds its pictures and music, and a show run from its source folder (whose data/ holds only
// some of the files) finds the rest where the build put them.
#pragma once

#include <stddef.h>

// Returns the path to open for a file the program names relative to its data folder
// ("data/bg.PNG"): the path itself when the file is in the working folder's data/, the same path
// beside the executable (written into buffer) when it is there instead, else the path itself.
// Other paths come back unchanged. The first call that finds no data folder anywhere, in a
// program that carries no data pack, logs one error naming the folders it looked in. A path that
// comes back as given but names no file on disk is read from the pack by fileReadWhole.
const char *dataPathResolve(const char *path, char *buffer, size_t size);

// Where a file of the data folder is written: the file it is read from when it exists (see
// dataPathResolve); a new one goes into the working folder's data/ when there is one, else into
// the data/ beside the executable when there is one, else into the working folder's data/.
const char *dataPathForSaving(const char *path, char *buffer, size_t size);

// Forgets what was found, so the next call looks again (for tests that change folders).
void dataPathReset(void);
// Takes folder as the program's own folder instead of the executable's, until the next reset
// (for tests, whose executable sits where no data/ is).
void dataPathUseProgramFolder(const char *folder);
