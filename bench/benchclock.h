// What every benchmark here needs: a monotonic clock in milliseconds and the
// median of a run's figures.
#pragma once
#include <stdlib.h>
#include <time.h>

inline double nowms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// sorts the figures in place
inline double median(double *v, int n)
{
    qsort(v, n, sizeof(double), [](const void *a, const void *b) {
        double x = *(const double *)a, y = *(const double *)b;
        return x < y ? -1 : (x > y ? 1 : 0);
    });
    return v[n / 2];
}
