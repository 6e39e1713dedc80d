// Number reading for script words and settings: strtol rules in base 0
// (0x... hexadecimal, a leading 0 octal), saturated to 32 bits the way a
// 32-bit long would, and atof rules for floats.
#pragma once
#include <stdlib.h>
#include <limits.h>

inline int parseint(const char *s)
{
    // the common word, a few decimal digits, read without the library
    const char *d = s + (*s == '-');
    if(*d >= '1' && *d <= '9')
    {
        int n = 0, i = 0;
        for(; i < 9 && d[i] >= '0' && d[i] <= '9'; i++) n = n * 10 + (d[i] - '0');
        if(i < 9 || d[i] < '0' || d[i] > '9') return *s == '-' ? -n : n;
    }
    long long n = strtoll(s, nullptr, 0);
    if(n > INT_MAX) return INT_MAX;
    if(n < INT_MIN) return INT_MIN;
    return (int)n;
}

inline float parsefloat(const char *s) { return (float)atof(s); }
