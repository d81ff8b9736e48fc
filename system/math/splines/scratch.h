// Working storage that lives for one call of the spline routines: on the stack for the sizes a
// drawing normally has, so a frame allocates nothing, and on the heap beyond that, so a huge
// point count read from a file cannot overflow the stack.
#pragma once

#include <stddef.h>

#include <vector>

template <typename T, size_t N>
class SplineScratch {
public:
    explicit SplineScratch(size_t count)
    {
        if (count <= N) {
            items = local;
        } else {
            heap.resize(count);
            items = heap.data();
        }
    }
    SplineScratch(const SplineScratch &) = delete;
    SplineScratch &operator=(const SplineScratch &) = delete;

    T *data() { return items; }
    T &operator[](size_t i) { return items[i]; }

private:
    T local[N];
    std::vector<T> heap;
    T *items;
};
