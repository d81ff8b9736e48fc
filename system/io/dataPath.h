// Where a program's "data/..." files are found: in the working folder, or else in the folder
// the program itself lives in, so a show started from elsewhere still finds its pictures and music.
#pragma once

#include <stddef.h>

// Returns the path to open for a file the program names relative to its data folder
// ("data/bg.PNG"): the path itself when data/ is in the working folder, or the same path
// beside the executable, written into buffer. Other paths come back unchanged. The first call
// that finds no data folder anywhere logs one error naming the folders it looked in.
const char *dataPathResolve(const char *path, char *buffer, size_t size);

// Forgets what was found, so the next call looks again (for tests that change folders).
void dataPathReset(void);
