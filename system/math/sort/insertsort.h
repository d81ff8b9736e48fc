// In-place ascending sort of a small float array (selection of the minimum, first of equal
// minima wins; equal values may change their relative order).
#pragma once

void insertSortFloat(float *arr, int n);
