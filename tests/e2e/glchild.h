// For the tests that drive the renderer's own code in a GL window of their
// own: the work runs in a forked child on the test display, from the
// repository root and with its standard output closed, and reports "key
// value" lines through a pipe, which the parent reads into a report.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>
#include <SDL.h>
#include "harness.h"
#include "glwindow.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

namespace e2e
{
    // what the child reported; the last line of a key wins
    struct childreport
    {
        std::vector<std::pair<std::string, std::string>> lines;
        int status = -1;
        std::string operator[](const std::string &key) const
        {
            std::string v = "(none)";
            for(const auto &l : lines) if(l.first == key) v = l.second;
            return v;
        }
        long num(const std::string &key) const { return strtol((*this)[key].c_str(), nullptr, 0); }
        // every line of a key, "|"-separated
        std::string all(const std::string &key) const
        {
            std::string v;
            for(const auto &l : lines) if(l.first == key) v += (v.empty() ? "" : "|") + l.second;
            return v;
        }
        std::string text() const
        {
            std::string t;
            for(const auto &l : lines) t += l.first + " " + l.second + "\n";
            return t;
        }
    };

    inline int &childreportfd()
    {
        static int fd = -1;
        return fd;
    }

    // in the child: one line of the report
    inline void childput(const std::string &key, const std::string &value)
    {
        std::string line = key + " " + value + "\n";
        if(write(childreportfd(), line.data(), line.size()) < 0) _exit(3);
    }
    inline void childput(const std::string &key, long value) { childput(key, std::to_string(value)); }

    // in the child: a window, the probe, the path the shaders setting picks
    // and the standard shaders, as start-up has them
    inline bool openrenderer(int w, int h, int shaderswanted, bool stencil = false)
    {
        if(!openprobedwindow(w, h, stencil)) return false;
        shaders = shaderswanted;
        setupgl(w, h, 0, 0, 0);
        placeholdertex = texturebyname("data/notexture.png", 0, true, true);
        loadstdshaders();
        return true;
    }

    // in the child: when the environment variable names a folder, keeps the
    // picture (RGB, bottom row first) there as name.ppm to look at
    inline void dumpppm(const char *envvar, const std::string &name, int w, int h, const std::vector<unsigned char> &rgb)
    {
        const char *dir = getenv(envvar);
        if(!dir) return;
        std::string path = std::string(dir) + "/" + name + ".ppm";
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return;
        fprintf(f, "P6 %d %d 255\n", w, h);
        fwrite(rgb.data(), 1, rgb.size(), f);
        fclose(f);
    }

    // runs work() in the child, whose result is its exit status
    template<class F> childreport runglchild(F work)
    {
        std::string disp = display(), src = sourcedir();
        childreport r;
        int fds[2];
        if(pipe(fds)) return r;
        fflush(stdout);
        pid_t pid = fork();
        if(pid == 0)
        {
            close(fds[0]);
            childreportfd() = fds[1];
            alarm(120);
            setenv("DISPLAY", disp.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            if(chdir(src.c_str())) _exit(2);
            // the engine's own lines would run into the test's
            if(!freopen("/dev/null", "w", stdout)) _exit(2);
            _exit(work());
        }
        close(fds[1]);
        std::string data;
        char buf[4096];
        ssize_t n;
        while((n = read(fds[0], buf, sizeof(buf))) > 0) data.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        size_t start = 0;
        while(start < data.size())
        {
            size_t end = data.find('\n', start);
            if(end == std::string::npos) end = data.size();
            std::string line = data.substr(start, end - start);
            size_t space = line.find(' ');
            if(space != std::string::npos) r.lines.push_back({ line.substr(0, space), line.substr(space + 1) });
            start = end + 1;
        }
        return r;
    }
}
