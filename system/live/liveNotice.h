// On-screen notices of edit mode: one line over the top of the picture that says what went
// wrong while the show was being worked on (a build that failed, code that crashed and was
// rolled back, a shader that did not compile), since the log and the caption are out of sight
// in full screen. Drawn only where the entry turned notices on (--live or --sync), also with the
// overlay hidden; never otherwise, never in an export. Calls from the frame loop's thread.
#pragma once

// One line drawn over the top of the picture until cleared; copies the text. A later call
// replaces it; null or "" clears it.
void liveNoticeSet(const char *text);
void liveNoticeClear(void);

// For the entry and the engine: 1 turns drawing on (edit mode), 0 off and the notice cleared.
void liveNoticeSetEnabled(int enabled);
// The notice's text, "" when there is none (shown or not).
const char *liveNoticeText(void);
// After the scenes and the overlay, before the buffer swap: the notice, if there is one and
// notices are on. Every OpenGL state it changes is restored.
void liveNoticeDraw(void);
