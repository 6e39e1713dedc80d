/*
 * Runs programs on a virtual X display, collects what they print, and prepares and compares the
 * files and pictures that tests work with. The display starts on first demand and its name is kept
 * for later calls; a forked keeper process ties the server's life to this process. A game run
 * builds its arguments, forks, and gathers output through a pipe until it closes or time is up.
 * Pictures go from gzip to a scratch BMP to top-down RGB, so that they can be compared by pixel.
 */
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>
#include <fstream>
#include <sstream>

namespace e2e
{
    // Splits at newlines without an empty entry for a final one: "a\n\nb\n" gives "a", "" and "b",
    // and a last line lacking its newline still counts.
    std::vector<std::string> runresult::lines() const
    {
        std::vector<std::string> l;
        size_t start = 0;
        while(start < out.size())
        {
            size_t end = out.find('\n', start);
            if(end == std::string::npos) end = out.size();
            l.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return l;
    }

    int runresult::countlines(const std::string &line) const
    {
        int n = 0;
        for(const std::string &l : lines()) n += l == line;
        return n;
    }

    // One greedy pass: other lines may stand between the expected ones, but each expected entry
    // uses up a line of its own. With { a, b }, the output a x b passes and b a does not; an empty
    // list passes.
    bool runresult::inorder(const std::vector<std::string> &expected) const
    {
        size_t next = 0;
        for(const std::string &l : lines()) if(next < expected.size() && l == expected[next]) next++;
        return next == expected.size();
    }

    // The tolerance is inclusive and holds for each channel separately: with tol 8, a wanted 100
    // takes 92 to 108. A pixel outside the picture never matches.
    bool image::near(int x, int y, int r, int g, int b, int tol) const
    {
        if(x < 0 || y < 0 || x >= w || y >= h) return false;
        const unsigned char *p = at(x, y);
        return abs(p[0] - r) <= tol && abs(p[1] - g) <= tol && abs(p[2] - b) <= tol;
    }

    // Mean absolute difference per channel over a half-open rectangle, which must not be empty and
    // must lie within both pictures. One channel off by 30 in a 10 x 10 area gives 30 / 300 = 0.1.
    double difference(const image &a, const image &b, int x0, int y0, int x1, int y1)
    {
        double sum = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
            for(int k = 0; k < 3; k++) sum += abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
        return sum / (3.0 * (x1 - x0) * (y1 - y0));
    }

    // Pixels beyond the picture's edge count in the total but never as hits, so a rectangle half
    // outside yields at most 0.5.
    double image::coverage(int x0, int y0, int x1, int y1, int r, int g, int b, int tol) const
    {
        int n = 0, hits = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++) { n++; if(near(x, y, r, g, b, tol)) hits++; }
        return n ? double(hits) / n : 0;
    }

    std::string sourcedir() { return TM_SOURCE_DIR; }
    std::string binarydir() { return TM_BINARY_DIR; }
    std::string gamebinary() { return binarydir() + "/tormaquelin"; }

    // An Xvfb of this process: its keeper and the write end of the pipe the
    // keeper waits on, which closes when this process ends in any way, even
    // killed at a timeout; the keeper then stops the server.
    struct ownxvfb
    {
        pid_t keeper = 0;
        int life = -1;
        std::string name;
    };
    static ownxvfb xvfbs[2]; // the display of every game, and one for a second game at once

    static void stopxvfbs()
    {
        for(ownxvfb &x : xvfbs)
        {
            if(x.keeper <= 0) continue;
            // Closing the pipe must come before the wait: the keeper only ends once its read sees
            // the end of the pipe, so waiting first would block for good.
            close(x.life);
            x.life = -1;
            waitpid(x.keeper, nullptr, 0);
            x.keeper = 0;
        }
    }

    // true once the X server of display num accepts connections on its socket
    static bool displayready(int num)
    {
        // Up to 100 tries 50 ms apart, so about five seconds for a server that has named its
        // display but does not answer yet.
        for(int tries = 0; tries < 100; tries++)
        {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if(fd < 0) return false;
            struct sockaddr_un addr;
            memset(&addr, 0, sizeof(addr));
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof(addr.sun_path), "/tmp/.X11-unix/X%d", num);
            bool ok = connect(fd, (struct sockaddr *)&addr, sizeof(addr)) == 0;
            close(fd);
            if(ok) return true;
            usleep(50000);
        }
        return false;
    }

    static bool startxvfb(ownxvfb &x);

    // The name doubles as the mark of a started server, so later calls return at once. Only the
    // first display may fall back to the environment's; the second stays empty on failure, so that
    // it is never silently the same screen.
    static std::string displayof(ownxvfb &x, bool orenvironment)
    {
        if(!x.name.empty()) return x.name;
        // Xvfbs started at once by parallel tests race for displays (one can take over
        // another's socket), so starts are serialised across processes
        int lock = open("/tmp/tormaquelin-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if(lock >= 0) flock(lock, LOCK_EX);
        for(int tries = 0; tries < 5 && !startxvfb(x); tries++) {}
        // The explicit unlock matters: the keeper forked meanwhile has inherited this descriptor,
        // and closing only our copy would leave the lock held for as long as the keeper lives.
        if(lock >= 0) { flock(lock, LOCK_UN); close(lock); }
        if(x.name.empty() && orenvironment)
        {
            const char *d = getenv("DISPLAY");
            if(d && *d) x.name = d;
        }
        return x.name;
    }

    std::string display() { return displayof(xvfbs[0], true); }
    std::string otherdisplay() { return displayof(xvfbs[1], false); }

    static bool startxvfb(ownxvfb &x)
    {
        // Xvfb picks a free display and tells its number through a pipe; a keeper
        // process between us and it stops it once this process is gone
        int fds[2], life[2];
        if(pipe(fds)) return false;
        // Unlike the first pipe, whose write end Xvfb must inherit, this one closes on exec. A
        // program started later would otherwise hold the write end open, and the keeper would not
        // notice that this process is gone.
        if(pipe2(life, O_CLOEXEC)) { close(fds[0]); close(fds[1]); return false; }
        pid_t pid = fork();
        if(pid == 0)
        {
            close(fds[0]);
            // The keeper's own copy of the write end has to go, or its read below would never see
            // the end of the pipe.
            close(life[1]);
            // the other keeper waits on this process's end, not on this keeper's
            for(const ownxvfb &o : xvfbs) if(o.life >= 0) close(o.life);
            pid_t server = fork();
            if(server == 0)
            {
                close(life[0]);
                int devnull = open("/dev/null", O_RDWR);
                dup2(devnull, 0); dup2(devnull, 1); dup2(devnull, 2);
                char fd[16]; snprintf(fd, sizeof(fd), "%d", fds[1]);
                execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", (char *)nullptr);
                _exit(127);
            }
            // With this copy and the parent's closed, Xvfb alone holds the write end, so a server
            // that dies early ends the parent's read at once instead of after the poll's 20
            // seconds.
            close(fds[1]);
            char c;
            // Nothing is ever written to this pipe; the read just blocks until the last write end
            // closes, and is repeated only when a signal interrupts it.
            while(server > 0 && read(life[0], &c, 1) < 0 && errno == EINTR) {}
            if(server > 0) { kill(server, SIGTERM); waitpid(server, nullptr, 0); }
            // _exit skips the exit handlers copied from the parent, which may include stopxvfbs.
            _exit(0);
        }
        close(fds[1]);
        close(life[0]);
        char buf[32] = {0};
        size_t got = 0;
        struct pollfd p = { fds[0], POLLIN, 0 };
        // The number may arrive in pieces, so reading goes on to the newline. The last byte of the
        // zeroed buffer is never filled, which keeps the text terminated for atoi.
        while(pid > 0 && got < sizeof(buf) - 1 && poll(&p, 1, 20000) > 0)
        {
            ssize_t n = read(fds[0], buf + got, sizeof(buf) - 1 - got);
            if(n <= 0) break;
            got += n;
            if(memchr(buf, '\n', got)) break;
        }
        close(fds[0]);
        int num = atoi(buf);
        if(pid < 0 || !got || !displayready(num))
        {
            // The same order as in stopxvfbs: the close lets the keeper stop its server, and the
            // wait then reaps the keeper before another try.
            close(life[1]);
            if(pid > 0) waitpid(pid, nullptr, 0);
            return false;
        }
        // Both displays come through here, but the exit handler goes over all of them and is
        // needed once.
        static bool registered = false;
        if(!registered) atexit(stopxvfbs);
        registered = true;
        x.keeper = pid;
        x.life = life[1];
        x.name = ":" + std::to_string(num);
        return true;
    }

    // mkdtemp replaces the six X in place, hence the writable, terminated copy. The result is
    // empty on failure, and the caller owns the folder, as nothing here removes it.
    std::string freshdir(const char *tag)
    {
        const char *tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back(0);
        if(!mkdtemp(buf.data())) return "";
        return buf.data();
    }

    // Xvfb runs with -noreset: without it the server resets whenever its last client
    // leaves, and a client connecting at that moment is refused
    runresult run(const std::vector<std::string> &argv, const std::vector<std::string> &env, int timeoutms, const std::string &cwd)
    {
        return run(argv, env, timeoutms, cwd, nullptr);
    }

    runresult run(const std::vector<std::string> &argv, const std::vector<std::string> &env, int timeoutms,
                  const std::string &cwd, const std::function<void(pid_t, const std::string &)> &watch)
    {
        runresult res;
        // Asked for before the fork, so that the server's keeper and the remembered name belong to
        // this process and not to the child.
        std::string disp = display();
        int fds[2];
        if(argv.empty() || pipe(fds)) return res;
        pid_t pid = fork();
        if(pid == 0)
        {
            close(fds[0]);
            // Standard output and error share one pipe, so the captured text has both in the order
            // they were written.
            dup2(fds[1], 1); dup2(fds[1], 2);
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            // A process group of its own, numbered like the child, lets the timeout kill whatever
            // the child has started as well.
            setpgid(0, 0);
            if(!cwd.empty() && chdir(cwd.c_str())) _exit(126);
            if(!disp.empty()) setenv("DISPLAY", disp.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // The caller's "NAME=value" entries come last and so override the settings above.
            // putenv keeps the pointer it is given, hence the copy.
            for(const std::string &e : env) putenv(strdup(e.c_str()));
            std::vector<char *> args;
            for(const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
            _exit(127);
        }
        close(fds[1]);
        struct timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        char buf[4096];
        for(;;)
        {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still adds up: from 1.9 s to 3.1 s is 2000 -
            // 800 = 1200 ms.
            long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if(elapsed >= timeoutms) { res.timedout = true; kill(-pid, SIGKILL); break; }
            struct pollfd p = { fds[0], POLLIN, 0 };
            int r = poll(&p, 1, int(timeoutms - elapsed));
            if(r < 0 && errno == EINTR) continue;
            // A poll that ran out goes back to the top, where the elapsed time decides about the
            // timeout.
            if(r <= 0) continue;
            ssize_t n = read(fds[0], buf, sizeof(buf));
            if(n <= 0) break;
            res.out.append(buf, n);
            // The watcher gets all output so far, not just the new piece, so it finds a line split
            // over two reads, but it also sees old lines again. The child is not yet reaped here,
            // so its pid is still valid to signal.
            if(watch) watch(pid, res.out);
        }
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        // -1 stands for a timeout or death by a signal; 127 comes from a failed exec and 126 from
        // a failed chdir, unless the program itself returns them.
        res.status = !res.timedout && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return res;
    }

    // The script stays a single argument and needs no quoting, since no shell is involved: "echo
    // hi" becomes "-xcleargui 0; echo hi". Without a home each call makes a new one, so runs share
    // no saved settings.
    std::vector<std::string> gameargs(const std::string &script, const std::vector<std::string> &extraargs,
                                      const std::string &home)
    {
        std::vector<std::string> argv = { gamebinary(), "-q" + (home.empty() ? freshdir("tmhome") : home) };
        for(const std::string &a : extraargs) argv.push_back(a);
        // the shooter opens its main menu at the first map; a test's view starts without it
        if(!script.empty()) argv.push_back("-xcleargui 0; " + script);
        return argv;
    }

    runresult rungame(const std::string &script, const std::vector<std::string> &extraargs, const std::string &home,
                      const std::vector<std::string> &env, int timeoutms)
    {
        return run(gameargs(script, extraargs, home), env, timeoutms, sourcedir());
    }

    bool fileexists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    std::string readfile(const std::string &path)
    {
        std::string s;
        FILE *f = fopen(path.c_str(), "rb");
        if(!f) return s;
        char buf[4096];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }

    bool writefile(const std::string &path, const std::string &bytes)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return false;
        bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first so that the file is closed even after a short write; its result
        // counts because buffered bytes may only fail to reach the disk there.
        return fclose(f) == 0 && written;
    }

    bool installfixturemap(const std::string &home, const std::string &name)
    {
        // The results are ignored since the folders may exist already; if they cannot be made, the
        // write below fails and tells.
        mkdir((home + "/packages").c_str(), 0755);
        mkdir((home + "/packages/base").c_str(), 0755);
        std::string bytes = readfile(sourcedir() + "/tests/fixtures/maps/" + name + ".ogz");
        return !bytes.empty() && writefile(home + "/packages/base/" + name + ".ogz", bytes);
    }

    runresult generatemap(const std::string &home, const std::string &kind, const std::string &name,
                          const std::vector<std::string> &sizes)
    {
        mkdir((home + "/packages").c_str(), 0755);
        mkdir((home + "/packages/base").c_str(), 0755);
        std::vector<std::string> argv = { binarydir() + "/tool_mapgen", kind, home + "/packages/base/" + name + ".ogz" };
        for(const std::string &s : sizes) argv.push_back(s);
        return run(argv, {}, 120000);
    }

    std::string gunzip(const std::string &path)
    {
        std::string bytes;
        gzFile f = gzopen(path.c_str(), "rb");
        if(!f) return bytes;
        char buf[4096];
        for(int n; (n = gzread(f, buf, sizeof(buf))) > 0;) bytes.append(buf, n);
        gzclose(f);
        return bytes;
    }

    image readgzbmp(const std::string &gzpath, const std::string &scratch)
    {
        std::string bytes = gunzip(gzpath);
        if(bytes.empty() || !writefile(scratch, bytes)) return image();
        return readbmp(scratch);
    }

    image storedpicture(const std::string &name, const std::string &scratch)
    {
        return readgzbmp(sourcedir() + "/tests/fixtures/screens/" + name + ".bmp.gz", scratch);
    }

    // A pixel counts once however many of its channels differ. Pictures of different size give -1,
    // which cannot be mistaken for a match.
    int differingpixels(const image &a, const image &b)
    {
        if(a.w != b.w || a.h != b.h) return -1;
        int n = 0;
        for(size_t i = 0; i < a.rgb.size(); i += 3)
            n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
        return n;
    }

    // The value is signed: bytes FF FF give -1. The casts keep a byte above 7F from being
    // sign-extended into the upper bits.
    int le16(const std::string &b, size_t at) { return int16_t((unsigned char)b[at] | (unsigned char)b[at + 1] << 8); }
    int le32(const std::string &b, size_t at)
    {
        return int((unsigned char)b[at] | (unsigned char)b[at + 1] << 8 | (unsigned char)b[at + 2] << 16 |
                   (unsigned)(unsigned char)b[at + 3] << 24);
    }

    fontmetrics readfontcfg()
    {
        fontmetrics f;
        std::ifstream in(sourcedir() + "/data/font.cfg");
        std::string line;
        while(std::getline(in, line))
        {
            std::istringstream words(line);
            std::string cmd, name, picture;
            words >> cmd;
            if(cmd == "font")
            {
                words >> name >> picture >> f.spacewidth >> f.lineheight;
                // A further font line starts the list over, so the widths belong to the last font
                // in the file.
                f.widths.clear();
            }
            else if(cmd == "fontchar")
            {
                int x, y, w;
                words >> x >> y >> w;
                f.widths.push_back(w ? w : f.spacewidth);
            }
        }
        return f;
    }

    static unsigned le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24); }
    static unsigned le16(const unsigned char *p) { return p[0] | (p[1] << 8); }

    image readbmp(const std::string &path)
    {
        image img;
        std::string data = readfile(path);
        const unsigned char *d = (const unsigned char *)data.data();
        // 54 bytes are the file header of 14 and the info header of 40, so the fixed offsets read
        // below lie within the data.
        if(data.size() < 54 || d[0] != 'B' || d[1] != 'M') return img;
        unsigned offset = le32(d + 10);
        int w = int(le32(d + 18)), h = int(le32(d + 22));
        int bpp = le16(d + 28);
        unsigned compression = le32(d + 30);
        bool bottomup = h > 0;
        if(h < 0) h = -h;
        if(w <= 0 || h <= 0 || w > 16384 || h > 16384 || (bpp != 24 && bpp != 32) || (compression != 0 && compression != 3)) return img;
        // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes and take
        // 16.
        size_t pitch = ((size_t(w) * bpp / 8) + 3) & ~size_t(3);
        // The whole pixel block must be there before any row is read; a truncated file gives the
        // empty picture.
        if(offset + pitch * h > data.size()) return img;
        img.w = w; img.h = h;
        img.rgb.resize(size_t(w) * h * 3);
        for(int y = 0; y < h; y++)
        {
            // A positive height means the bottom row is stored first, so row 0 of the result is
            // then the last in the file.
            const unsigned char *row = d + offset + pitch * (bottomup ? h - 1 - y : y);
            for(int x = 0; x < w; x++)
            {
                const unsigned char *p = row + x * (bpp / 8);
                unsigned char *o = &img.rgb[(size_t(y) * w + x) * 3];
                o[0] = p[2]; o[1] = p[1]; o[2] = p[0];
            }
        }
        return img;
    }
}
