// File helpers: a whole text file read into memory.
#pragma once

// The content of a text file in a new NUL-terminated buffer the caller releases with free(),
// line ends "\r\n" read as "\n"; null for a null name, a missing, unreadable, empty or oversized
// file (see fileRead.h).
char *ioReadFileToBuffer(const char *file);
