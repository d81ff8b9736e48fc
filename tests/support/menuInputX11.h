// Test helpers that talk to the X server directly: ask a window to close the way a window
// manager's close button does, and read back what a window shows.
#pragma once

// Sends the WM_DELETE_WINDOW client message to the X window with this id on $DISPLAY.
// Returns false when there is no X library or display.
bool menuInputSendClose(unsigned long window);

// Reads the pixel at (x, y) of the window (y counted from the top) as 0xRRGGBB; -1 when it
// cannot be read.
long menuInputWindowPixel(unsigned long window, int x, int y);
