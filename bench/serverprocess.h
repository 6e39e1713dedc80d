// What the load benchmarks share: the server under load runs in a process
// of its own, so that its CPU time is its own, and talks to the benchmark
// through two pipes.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <enet/enet.h>

// the process's CPU seconds in user space
inline double usertime()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
}

// user and system together; on loopback the system part also carries the
// receivers' side of every datagram sent
inline double cputime()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Forks the server side, which reads its orders from control and writes its
// answers to result; the caller keeps the other ends. False when no process
// could be made.
inline bool forkserver(void (*server)(int control, int result), pid_t &pid, int &control, int &result)
{
    int c[2], r[2];
    if(pipe(c) < 0 || pipe(r) < 0) return false;
    pid = fork();
    if(pid < 0) return false;
    if(pid == 0)
    {
        close(c[1]);
        close(r[0]);
        if(!freopen("/dev/null", "w", stdout)) _exit(1); // a line per client connecting
        server(c[0], r[1]);
        _exit(0);
    }
    close(c[0]);
    close(r[1]);
    control = c[1];
    result = r[0];
    return true;
}

// the benchmark's arguments: seconds (60) and clients (256, at most 256)
inline void loadarguments(int argc, char **argv, int &seconds, int &count)
{
    seconds = argc > 1 ? atoi(argv[1]) : 60;
    count = argc > 2 ? atoi(argv[2]) : 256;
    if(seconds <= 0) seconds = 60;
    if(count <= 0 || count > 256) count = 256;
}

// A bare host's slice: every event waiting, and for the first of them a wait
// of at most 5 ms, each handed to handle.
template<class HANDLE> void bareevents(ENetHost *host, HANDLE handle)
{
    ENetEvent e;
    for(bool waited = false;;)
    {
        int got = enet_host_check_events(host, &e);
        if(got <= 0 && !waited)
        {
            got = enet_host_service(host, &e, 5);
            waited = true;
        }
        if(got <= 0) break;
        handle(e);
    }
}
