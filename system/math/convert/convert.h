// Number conversions shared by the engine's modules: a float or double cut to an int without
// the undefined behaviour of a plain cast outside the int range.
#pragma once

// Truncation toward zero, held at the int limits: not-a-number gives 0, +infinity and values
// of 2^31 or more give INT_MAX, -infinity and values below -2^31 give INT_MIN.
int clampToInt(double value);
