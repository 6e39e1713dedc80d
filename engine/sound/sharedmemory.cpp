// POSIX shared memory: shm_open of an existing object, then mmap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "engine/sound/sharedmemoryinternal.h"

bool opensharedview(const char *name, size_t size, sharedview &v)
{
    closesharedview(v);
    // no O_CREAT: the object belongs to the program that published it
    int fd = shm_open(name, O_RDWR, 0);
    if(fd < 0) return false;
    v.handle = fd;
    // writing past the end of a smaller object would raise SIGBUS
    struct stat st;
    if(fstat(fd, &st) != 0 || st.st_size < (off_t)size)
    {
        closesharedview(v);
        return false;
    }
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if(p == MAP_FAILED)
    {
        closesharedview(v);
        return false;
    }
    v.view = p;
    v.size = size;
    return true;
}

void closesharedview(sharedview &v)
{
    if(v.view) munmap(v.view, v.size);
    if(v.handle >= 0) close(v.handle);
    v.view = nullptr;
    v.handle = -1;
    v.size = 0;
}
