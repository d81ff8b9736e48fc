// An X server of a test program's own, for the tests that press keys, move the pointer and
// read windows back: the keyboard and the pointer are the server's, so tests on a shared server
// see each other's windows, focus and held keys (a key left down by one program's quit is
// pressed again for the next window that gets the focus). Registered per test program:
//
//     static ::testing::Environment *const display = ::testing::AddGlobalTestEnvironment(ownDisplay());
//
// Before the first case it starts Xvfb (1920x1080x24, no TCP), which picks a free display
// number itself, and points DISPLAY at it; the server goes with the test program, also when the
// program dies. Without an Xvfb to start, the inherited DISPLAY stays and one line says so.
#pragma once

#include <gtest/gtest.h>

::testing::Environment *ownDisplay();
