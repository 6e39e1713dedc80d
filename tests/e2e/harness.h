// End-to-end harness: runs a real program under Xvfb (Mesa's software renderer,
// the dummy audio driver), collects its standard output and exit status, and
// reads back the BMP screenshots it writes.
#pragma once
#include <stddef.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

namespace e2e
{
    struct runresult
    {
        int status = -1;          // exit status, or -1 when killed by a signal or timed out
        bool timedout = false;
        std::string out;          // standard output and standard error, in order
        bool contains(const std::string &s) const { return out.find(s) != std::string::npos; }
        std::vector<std::string> lines() const;
        // how many lines are exactly the text
        int countlines(const std::string &line) const;
        bool hasline(const std::string &line) const { return countlines(line) > 0; }
        // the lines appear in this order (others may lie between them)
        bool inorder(const std::vector<std::string> &expected) const;
    };

    struct image
    {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb; // top row first, 3 bytes a pixel
        bool valid() const { return w > 0 && h > 0; }
        const unsigned char *at(int x, int y) const { return &rgb[(y * w + x) * 3]; }
        // true when the pixel is within tol of (r, g, b) on each channel
        bool near(int x, int y, int r, int g, int b, int tol = 2) const;
        // fraction of the pixels of a rectangle within tol of (r, g, b)
        double coverage(int x0, int y0, int x1, int y1, int r, int g, int b, int tol = 2) const;
    };

    // mean difference per channel over a rectangle of two screenshots
    double difference(const image &a, const image &b, int x0, int y0, int x1, int y1);

    // how many pixels of a rectangle of two screenshots of one size pass
    // test(before r, g, b, after r, g, b)
    template<class F> int countpixels(const image &before, const image &after, int x0, int y0, int x1, int y1, F test)
    {
        int n = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *b = before.at(x, y), *a = after.at(x, y);
                n += test(int(b[0]), int(b[1]), int(b[2]), int(a[0]), int(a[1]), int(a[2])) ? 1 : 0;
            }
        return n;
    }

    // The display every game of this process uses: an Xvfb of its own, started on
    // demand and stopped when the process ends. Each game window grabs the input, and
    // a window of another process on the same server would wait for that grab, so
    // tests running in parallel never share a server. $DISPLAY only if none starts.
    std::string display();
    // A second Xvfb of this process, for a game that runs beside another; empty when none starts.
    std::string otherdisplay();

    // A fresh empty directory below the system's temporary folder.
    std::string freshdir(const char *tag = "tm");

    // Long enough for a game on a machine loaded by many end-to-end tests at once; a game
    // that really hangs still ends the test.
    enum { gametimeoutms = 300000 };

    // Runs argv[0] with the arguments, under the display, with SDL_VIDEODRIVER=x11,
    // SDL_AUDIODRIVER=dummy and the extra "NAME=value" entries in env.
    runresult run(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                  int timeoutms = gametimeoutms, const std::string &cwd = "");
    // The same, handing watch the process id and the output so far after every
    // read, so that a test can signal the program at a line it printed.
    runresult run(const std::vector<std::string> &argv, const std::vector<std::string> &env, int timeoutms,
                  const std::string &cwd, const std::function<void(pid_t, const std::string &)> &watch);

    // The option of a first map without a name: the game stays on the empty plain it makes
    // at start-up (a name that is not there starts the default map instead).
    inline const char *const emptyworld = "-l";

    // Runs the game from the repository root with a fresh home (-q) and a start-up script (-x)
    // that first closes the menu the shooter opens at its first map.
    runresult rungame(const std::string &script, const std::vector<std::string> &extraargs = {},
                      const std::string &home = "", const std::vector<std::string> &env = {},
                      int timeoutms = gametimeoutms);
    // the arguments rungame runs the game with
    std::vector<std::string> gameargs(const std::string &script, const std::vector<std::string> &extraargs = {},
                                      const std::string &home = "");

    // The repository root, the build directory and the game built there.
    std::string sourcedir();
    std::string binarydir();
    std::string gamebinary();

    // Reads an uncompressed 24- or 32-bit BMP; an invalid image when it cannot.
    image readbmp(const std::string &path);

    bool fileexists(const std::string &path);
    std::string readfile(const std::string &path);
    // false when the file cannot be written whole
    bool writefile(const std::string &path, const std::string &bytes);
    // copies tests/fixtures/maps/<name>.ogz into the home's packages/base, for -l<name>
    bool installfixturemap(const std::string &home, const std::string &name);
    // runs tool_mapgen's kind into the home's packages/base/<name>.ogz, for -l<name>,
    // with the sizes the kind takes after the file
    runresult generatemap(const std::string &home, const std::string &kind, const std::string &name,
                          const std::vector<std::string> &sizes);
    // the bytes of a gzip file (maps, demos); empty when it cannot be read
    std::string gunzip(const std::string &path);
    // a gzipped BMP, by way of a scratch file (stored pictures)
    image readgzbmp(const std::string &gzpath, const std::string &scratch);
    // the pictures stored in tests/fixtures/screens/<name>.bmp.gz
    image storedpicture(const std::string &name, const std::string &scratch);
    // how many pixels of two pictures of one size differ at all; -1 when the sizes differ
    int differingpixels(const image &a, const image &b);
    // little-endian signed 16- and 32-bit numbers in such bytes
    int le16(const std::string &bytes, size_t at);
    int le32(const std::string &bytes, size_t at);

    // the metrics of the font "default" as data/font.cfg gives them
    struct fontmetrics
    {
        int spacewidth = 0, lineheight = 0;
        std::vector<int> widths; // of '!' upward; a zero width stands for the space's
        // the advance of a text, with the pixel the layout adds after each glyph
        int width(const std::string &text) const
        {
            int w = 0;
            for(char c : text) w += c == ' ' ? spacewidth : widths[c - '!'] + 1;
            return w;
        }
    };
    fontmetrics readfontcfg();

    // Runs the work in a forked child (engine state the test builds stays out of
    // the test process); its exit status, -1 when it did not exit normally.
    template<class F> int inchild(F work)
    {
        fflush(stdout);
        pid_t pid = fork();
        if(pid == 0) _exit(work());
        int status = 0;
        if(pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}
