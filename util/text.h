// Fixed 260-byte text buffers and the bounded operations on them, heap copies
// of strings that records own, and the filter for text from other machines.
// Overlong text is cut silently everywhere here.
#pragma once
#include <stdarg.h>

enum { fixedstringsize = 260 };
typedef char fixedstring[fixedstringsize];

// at most 259 characters, zero-filled to the end
char *copyfixed(fixedstring &target, const char *source);
// at most n - 1 characters into n bytes, zero-filled to the end
char *copybounded(char *target, const char *source, int n);
void appendfixed(fixedstring &target, const char *source);
int formatfixed(fixedstring &target, const char *format, ...) __attribute__((format(printf, 2, 3)));
int formatfixedv(fixedstring &target, const char *format, va_list args);

// new[] arrays; the owner releases them with delete[]
char *dupstring(const char *text);
char *dupstringn(const char *text, int n);

// Drops colour codes ("\f" and the next character), control characters and
// bytes above 0x7E, and whitespace unless keepwhitespace; stops after m
// characters and always terminates, so target holds m + 1 bytes. target may
// be source.
void sanitizetext(char *target, const char *source, bool keepwhitespace, int m);
