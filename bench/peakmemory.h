// The process's peak resident memory for the benchmarks' memory figures: read
// from the kernel's status of the process, then reset so that a new peak starts.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// a field of /proc/self/status, in kB
inline long statusfield(const char *name)
{
    FILE *f = fopen("/proc/self/status", "r");
    char line[256];
    long kb = 0;
    size_t n = strlen(name);
    while(f && fgets(line, sizeof(line), f))
        if(!strncmp(line, name, n)) kb = atol(line + n);
    if(f) fclose(f);
    return kb;
}

// the peak resident memory since the last reset, in MiB; then a new peak starts
inline double peaksincereset()
{
    double mib = statusfield("VmHWM:") / 1024.0;
    FILE *f = fopen("/proc/self/clear_refs", "w");
    if(f)
    {
        fputs("5", f);
        fclose(f);
    }
    return mib;
}
