// A real dedicated server (tormaquelin -d) in the background for end-to-end
// tests: started from the repository root without a display, its standard
// output collected as it comes.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <SDL.h>
#include <string>
#include <vector>
#include "harness.h"

namespace e2e
{
struct dedicatedserver
{
    pid_t pid = -1;
    int out = -1;
    std::string text;

    bool start(const std::vector<std::string> &options)
    {
        int fds[2];
        if(pipe(fds) < 0) return false;
        std::string home = freshdir("tmdedicated");
        pid = fork();
        if(pid == 0)
        {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if(chdir(sourcedir().c_str()) < 0) _exit(127);
            unsetenv("DISPLAY"); // a dedicated server needs none
            std::vector<std::string> argv = { gamebinary(), "-q" + home, "-d" };
            for(const std::string &o : options) argv.push_back(o);
            std::vector<char *> args;
            for(std::string &a : argv) args.push_back(&a[0]);
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }
    // reads until the text has appeared or the bound passed
    bool waitfor(const std::string &what, int boundms = 20000)
    {
        Uint32 start = SDL_GetTicks();
        while(text.find(what) == std::string::npos)
        {
            int left = boundms - int(SDL_GetTicks() - start);
            if(left <= 0) return false;
            pollfd p = { out, POLLIN, 0 };
            if(poll(&p, 1, left) <= 0) return false;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof(buf));
            if(n <= 0) return false;
            text.append(buf, n);
        }
        return true;
    }
    // the process's arguments as the system shows them, NULs as spaces
    std::string cmdline() const
    {
        std::string s = readfile("/proc/" + std::to_string(pid) + "/cmdline");
        for(char &c : s) if(!c) c = ' ';
        return s;
    }
    void stop()
    {
        if(pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if(out >= 0) close(out);
        pid = -1;
        out = -1;
    }
    ~dedicatedserver() { stop(); }
};
}
