// The processors a long step may split its work over.
#include <sched.h>
#include <unistd.h>
#include "util/threads.h"

// set on the start thread alone, by the program's static start-up
static thread_local bool startthread = false;
[[maybe_unused]] static bool startthreadmarked = (startthread = true);

bool onstartthread() { return startthread; }

int usablecpus()
{
    cpu_set_t set;
    if(sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}
