// The fixed-step show clock (see exportClock.h).
//
// The timer computes the show time as ticks / 1000 - stime, and the ticks are whole
// milliseconds: a frame every 1/30 or 1/60 s does not fall on them, and rounding to the
// nearest millisecond would put frames up to half a millisecond off. Instead the ticks stand
// at 0, so that a reading is exactly -stime, and timerSetTime puts stime at exactly -seconds.
// Every frame reads the float nearest its time, with nothing carried over from the frame before.
#include "exportClock.h"

#include <stdint.h>

#include "system/timer/timer.h"

static uint32_t frozenTicks(void) { return 0; }

void exportClockStart(void) { timerSetTickSource(frozenTicks); }

void exportClockPlace(float seconds) { timerSetTime(seconds); }

void exportClockStop(void) { timerSetTickSource(nullptr); }
