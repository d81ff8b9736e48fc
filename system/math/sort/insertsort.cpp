// Sorting of small float arrays for effects: simple, allocation-free, fine for a few dozen values.
#include "system/math/sort/insertsort.h"

void insertSortFloat(float *arr, int n)
{
    for (int i = 0; i < n - 1; i++) {
        int min = i;
        for (int j = i + 1; j < n; j++)
            if (arr[j] < arr[min])
                min = j;
        float t = arr[i];
        arr[i] = arr[min];
        arr[min] = t;
    }
}
