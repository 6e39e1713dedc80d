/*
 * Bounded C-string work. The fixedstring functions leave a zero in the last byte whatever the
 * input, which lets appends and later reads trust the buffer's size. The heap copies belong to the
 * caller.
 */
#include "util/text.h"
#include <stdio.h>
#include <string.h>

char *copybounded(char *target, const char *source, int n)
{
    if(n <= 0) return target;
    // forward copy by hand so a shift within one buffer (target before source) works
    int i = 0;
    for(; i < n - 1 && source[i]; i++) target[i] = source[i];
    // With n = 4, "abcdef" leaves "abc" and one zero; "a" leaves three zeros.
    for(; i < n; i++) target[i] = 0;
    return target;
}

char *copyfixed(fixedstring &target, const char *source)
{
    return copybounded(target, source, fixedstringsize);
}

void appendfixed(fixedstring &target, const char *source)
{
    // A full target gives len 259, so strncpy writes one byte, which the terminator then replaces.
    size_t len = strnlen(target, fixedstringsize - 1);
    strncpy(target + len, source, fixedstringsize - len);
    target[fixedstringsize - 1] = 0;
}

int formatfixedv(fixedstring &target, const char *format, va_list args)
{
    int n = vsnprintf(target, fixedstringsize, format, args);
    target[fixedstringsize - 1] = 0;
    // On a cut this is the untruncated length, so it can exceed 259; negative means a format
    // error.
    return n;
}

int formatfixed(fixedstring &target, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = formatfixedv(target, format, args);
    va_end(args);
    return n;
}

char *dupstring(const char *text)
{
    size_t len = strlen(text);
    char *s = new char[len + 1];
    memcpy(s, text, len + 1);
    return s;
}

char *dupstringn(const char *text, int n)
{
    char *s = new char[n + 1];
    strncpy(s, text, n);
    s[n] = 0;
    return s;
}

static bool istextspace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void sanitizetext(char *target, const char *source, bool keepwhitespace, int m)
{
    int n = 0;
    for(const char *p = source; *p; p++)
    {
        char c = *p;
        if(c == '\f')
        {
            // A lone final '\f' must stop here, or the skip would step over the terminator.
            if(!p[1]) break;
            p++;
            continue;
        }
        if(istextspace(c)) { if(!keepwhitespace) continue; }
        else if((unsigned char)c < 0x21 || (unsigned char)c > 0x7E) continue;
        // Tested after the filters, so dropped characters don't count towards m.
        if(n >= m) break;
        target[n++] = c;
    }
    target[n] = 0;
}
