// The processors a long step may split its work over.
#include <sched.h>
#include <unistd.h>
#include "util/threads.h"

int usablecpus()
{
    cpu_set_t set;
    if(sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
