// Named shared memory of the platform: a view of an object that another
// program made.  We never create, grow or remove the object.
#pragma once
#include <stddef.h>

struct sharedview
{
    int handle = -1;      // descriptor while open
    void *view = nullptr; // the mapped bytes while open
    size_t size = 0;

    bool isopen() const { return view != nullptr; }
};

// Opens the existing object of that name read-write and maps its first size
// bytes; false (and nothing held) when it is missing or smaller than that.
bool opensharedview(const char *name, size_t size, sharedview &v);
// Unmaps the view and closes the handle; both are null afterwards.
void closesharedview(sharedview &v);
