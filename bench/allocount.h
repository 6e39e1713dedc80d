// Counts every allocation of a benchmark: everything in the engine goes
// through operator new or malloc, and both are replaced here so that one
// counter sees them all.  Include it in one file of a benchmark binary.
#pragma once
#include <new>
#include <stdlib.h>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

static long allocations = 0;
// when set, told where each allocation is made from (to tell a driver's from ours)
static void (*allocationwatch)(void *from) = nullptr;

extern "C" void *malloc(size_t n)
{
    allocations++;
    if(allocationwatch) allocationwatch(__builtin_return_address(0));
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t m)
{
    allocations++;
    if(allocationwatch) allocationwatch(__builtin_return_address(0));
    return __libc_calloc(n, m);
}
extern "C" void *realloc(void *p, size_t n)
{
    allocations++;
    if(allocationwatch) allocationwatch(__builtin_return_address(0));
    return __libc_realloc(p, n);
}
extern "C" void free(void *p) { __libc_free(p); }

void *operator new(size_t n) { return malloc(n ? n : 1); }
void *operator new[](size_t n) { return malloc(n ? n : 1); }
void *operator new(size_t n, const std::nothrow_t &) noexcept { return malloc(n ? n : 1); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return malloc(n ? n : 1); }
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
