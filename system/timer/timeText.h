// Show time as text, written in one place: the log header, the caption's time, the timeline's
// time strings, the entry's notes and the exporter's progress all format it here.
#pragma once

#include <stddef.h>

enum {
    TIME_TEXT_MILLIS = 1, // a point and three digits of milliseconds (else whole seconds)
    TIME_TEXT_ROUND = 2,  // to the nearest unit (else cut toward zero)
    TIME_TEXT_TRIM = 4,   // with TIME_TEXT_MILLIS: trailing zero digits dropped, and the point with them
};

// The largest magnitude written; beyond it either way the text holds at it, so that every
// text fits 16 characters ("-9999999:59.999").
#define TIME_TEXT_MAX_MINUTES 9999999

// Writes seconds as minutes (not limited to 59), a colon and two digits of seconds, then the
// fraction the flags ask for ("1:27", "1:27.099", "0:05.5"). Below zero a minus sign leads the
// magnitude's text ("-0:01.500"); a value that cuts or rounds to zero has no sign. Not-a-number
// reads 0. Returns text.
const char *timeTextFormat(char *text, size_t size, double seconds, int flags);
