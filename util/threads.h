// Work split over threads for the few long steps that can share it: a call
// per part, the calling thread taking the first, and the count of processors
// the program may run on.
#pragma once
#include <pthread.h>
#include <vector>

int usablecpus();

// whether this is the thread that started the program: the one that builds
// the world and draws, which owns the pools other threads may not take from
bool onstartthread();

// work(t) for each t below count: 0 on this thread, the others on threads of
// their own, or here as well where a thread cannot be started
template<class WORK> void runonthreads(int count, WORK work)
{
    struct start
    {
        WORK *work;
        int t;
    };
    std::vector<pthread_t> ids(count > 0 ? count : 1);
    std::vector<start> starts(count > 0 ? count : 1);
    std::vector<char> started(count > 0 ? count : 1, 0);
    for(int t = 1; t < count; t++)
    {
        starts[t] = start{&work, t};
        started[t] = pthread_create(&ids[t], nullptr,
                                    [](void *p) -> void * {
                                        start *s = (start *)p;
                                        (*s->work)(s->t);
                                        return nullptr;
                                    },
                                    &starts[t]) == 0;
    }
    work(0);
    for(int t = 1; t < count; t++) if(!started[t]) work(t);
    for(int t = 1; t < count; t++) if(started[t]) pthread_join(ids[t], nullptr);
}
