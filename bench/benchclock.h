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

// milliseconds a call of the work takes, median over the rounds (at most 50)
template<class F> inline double medianms(int rounds, int reps, F work)
{
    double t[50];
    for(int r = 0; r < rounds; r++)
    {
        double start = nowms();
        for(int i = 0; i < reps; i++) work();
        t[r] = (nowms() - start) / reps;
    }
    return median(t, rounds);
}

// processor time of the whole process (every thread) in milliseconds
inline double cpums()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}
