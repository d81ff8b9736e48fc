// Test helper: asks an X window to close the way a window manager's close button does.
#pragma once

// Sends the WM_DELETE_WINDOW client message to the X window with this id on $DISPLAY.
// Returns false when there is no X library or display.
bool menuInputSendClose(unsigned long window);
