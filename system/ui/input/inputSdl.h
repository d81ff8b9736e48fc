// The event pump of the show: exit requests (window close, Escape), the mouse position and
// the debounced key and button flags that the spline editor reads.
#pragma once

extern int exitPending;
extern int mouseX, mouseY;
extern char buttonPressed, buttonReleased;
extern char ctrlPressed, shiftPressed;
extern char enterPressed, f1Pressed, f2Pressed, deletePressed, zPressed;
// The live-sync transport keys (Space, Left, Right, Home): how often each was pressed during the
// last call. Counted on key presses only and without debounce (the show time a debounce would be
// measured in stands while paused), so two quick presses step twice.
extern char spacePressed, leftPressed, rightPressed, homePressed;
// Tab, counted the same way: it shows and hides the edit-mode overlay.
extern char tabPressed;
extern unsigned int lineWidth;
extern char lineRedraw;
// The press time of each flag's last accepted press, in the input's press clock: the show time
// while the show plays, the ticks while it stands (see inputSdl.cpp).
extern float buttonWait, ctrlWait, shiftWait, enterWait, f1Wait, f2Wait, deleteWait, zWait;

#define WAIT_TIME 0.2f

int isUserExit(void);

// Asked when Escape is pressed: 1 lets the press end the program, 0 keeps it running (the
// press and its release are then used up). Without a hook Escape ends the program, as does
// closing the window in any case. A program with something to lose installs one, through the
// engine's record of hooks (engineSetHooks); null removes it.
typedef int (*inputEscapeHook_t)(void);
void inputSetEscapeHook(inputEscapeHook_t hook);
