// The log: notes with a position header (show time, source path, function, line) and
// "ERROR: " lines, written to standard output and flushed after every write.
#pragma once

#define DEBUG_STYLE_NOTE_PLAIN 0
#define DEBUG_STYLE_ERROR 1
#define DEBUG_STYLE_WARNING 2
#define DEBUG_STYLE_NOTE 3

void setDebugStyle(int style);
// Writes the show time as "%d:%02d.%s" (minutes, seconds, milliseconds) into a buffer of 16.
void __debugTimeString(char *timeString);
// Formats and writes with the wrapping of the current style. The format must be the
// caller's own literal: text from outside always goes in as a "%s" argument.
void __debugPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The position header of a note; debugNote calls it with the call site's position.
void __debugHeader(const char *file, const char *function, int line);

#define debugNote(...)                                        \
    do {                                                      \
        __debugHeader(__FILE__, __func__, __LINE__);          \
        setDebugStyle(0);                                     \
        __debugPrintf(__VA_ARGS__);                           \
    } while (0)

#define debugError(...)                                       \
    do {                                                      \
        setDebugStyle(1);                                     \
        __debugPrintf(__VA_ARGS__);                           \
    } while (0)
