// The real program's start-up, options, shutdown, fatal errors, screenshots
// and GL reset under Xvfb.
#include <gtest/gtest.h>
#include <filesystem>
#include "harness.h"

using namespace e2e;
namespace fs = std::filesystem;

TEST(shell, startupsequence)
{
    std::string home = freshdir("tmhome");
    runresult r = rungame("echo (+ 2 3); quit", {}, home);
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 0) << r.out;
    ASSERT_FALSE(r.lines().empty());
    EXPECT_EQ(r.lines()[0], "Using home directory: " + home) << r.out;
    EXPECT_TRUE(r.inorder({ "init: sdl", "init: enet", "init: video: mode", "init: video: misc", "init: gl",
                            "init: console", "init: gl: effects", "init: world", "init: sound", "init: cfg",
                            "init: localconnect", "5" }))
        << r.out;
    // the script ran at the end of start-up and quit before the loop began
    EXPECT_FALSE(r.contains("init: mainloop")) << r.out;
    EXPECT_TRUE(fileexists(home + "/config.cfg")) << r.out;
}

TEST(shell, loopruns)
{
    // getfps before any frame: 60 entries of 1 ms; sleep is run by the loop
    runresult r = rungame("echo fps (getfps 0); sleep 200 [echo looped; quit]");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "fps 1000", "init: mainloop", "looped" })) << r.out;
}

TEST(shell, screenoptions)
{
    runresult r = rungame("echo size $scr_w $scr_h; echo shaders $shaders $shaderprecision $fullscreen; quit",
                          { "-w800", "-h300", "-f5", "-t0" });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("size 800 300\n")) << r.out;
    EXPECT_TRUE(r.contains("shaders 1 2 0\n")) << r.out;
    r = rungame("echo size $scr_w $scr_h; quit", { "-h600", "-t0" });
    EXPECT_TRUE(r.contains("size 800 600\n")) << r.out;
}

TEST(shell, unknownoptionsreportedonce)
{
    runresult r = rungame("quit", { "plainword", "-Y7", "-t0" });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.countlines("unknown command-line option: plainword"), 1) << r.out;
    EXPECT_EQ(r.countlines("unknown command-line option: -Y7"), 1) << r.out;
    EXPECT_FALSE(r.contains("unknown command-line option: -t0")) << r.out;
}

TEST(shell, initcfgonlywithrestore)
{
    std::string home = freshdir("tmhome");
    runresult r = rungame("quit", { "-t0" }, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fileexists(home + "/init.cfg"));

    // -r alone runs "init.cfg" at once and rewrites it at quit
    writefile(home + "/init.cfg", "echo restored init\nscr_w 640\n");
    r = rungame("quit", { "-r", "-t0" }, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("restored init\n")) << r.out;
    std::string written = readfile(home + "/init.cfg");
    EXPECT_EQ(written.rfind("// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n", 0), 0u)
        << written;
    EXPECT_TRUE(written.find("\nfullscreen 0\nscr_w 640\nscr_h 768\n") != std::string::npos) << written;

    // -r with another file runs that one, but quit still writes "init.cfg"
    fs::remove(home + "/init.cfg");
    writefile(home + "/mine.cfg", "echo restored mine\n");
    r = rungame("quit", { "-r" + home + "/mine.cfg", "-t0" }, home);
    EXPECT_TRUE(r.contains("restored mine\n")) << r.out;
    EXPECT_TRUE(fileexists(home + "/init.cfg"));
    EXPECT_EQ(readfile(home + "/mine.cfg"), "echo restored mine\n");
}

TEST(shell, defaultswithoutsavedconfig)
{
    // a fresh home runs the defaults, then the autoexec file
    std::string home = freshdir("tmhome");
    writefile(home + "/autoexec.cfg", "echo autoexec ran\n");
    runresult r = rungame("echo (getbind F12); quit", { "-t0" }, home);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "init: cfg", "autoexec ran", "screenshot" })) << r.out;
    EXPECT_TRUE(fileexists(home + "/config.cfg"));
}

// A working directory whose data/ holds everything but one file, or a
// replacement of it.
static std::string partialtree(const std::string &missing, const std::string &replacement = "")
{
    std::string root = freshdir("tmtree");
    fs::create_directory(root + "/data");
    for(const fs::directory_entry &e : fs::directory_iterator(sourcedir() + "/data"))
    {
        std::string name = e.path().filename().string();
        if(name == missing) continue;
        fs::create_symlink(e.path(), root + "/data/" + name);
    }
    if(!replacement.empty()) writefile(root + "/data/" + missing, replacement);
    fs::create_directory_symlink(sourcedir() + "/packages", root + "/packages");
    return root;
}

TEST(shell, missingcorefilesarefatal)
{
    struct fatalcase
    {
        const char *missing, *replacement, *message;
    } cases[] = {
        { "stdlib.cfg", "", "cannot find data files (you are running from the wrong folder, try .bat file in the main folder)" },
        { "font.cfg", "", "cannot find font definitions" },
        { "font.cfg", "font other \"data/notexture.png\" 32 64 0 0 0 0\n", "no default font specified" },
        { "notexture.png", "", "could not find core textures" },
        { "stdshader.cfg", "", "cannot find shader definitions" },
    };
    for(const fatalcase &c : cases)
    {
        std::string root = partialtree(c.missing, c.replacement);
        runresult r = run({ gamebinary(), "-q" + freshdir("tmhome"), "-t0", "-xecho started; quit" }, {},
                          gametimeoutms, root);
        EXPECT_FALSE(r.timedout) << c.missing;
        EXPECT_EQ(r.status, 1) << c.missing << "\n" << r.out;
        EXPECT_EQ(r.countlines(c.message), 1) << c.missing << "\n" << r.out;
        EXPECT_FALSE(r.contains("started")) << r.out;
    }
}

TEST(shell, missingoptionalfilecontinues)
{
    std::string root = partialtree("keymap.cfg");
    runresult r = run({ gamebinary(), "-q" + freshdir("tmhome"), "-t0", "-xecho started; quit" }, {},
                      gametimeoutms, root);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("keymap.cfg")) << r.out;
    EXPECT_TRUE(r.inorder({ "init: cfg", "init: localconnect", "started" })) << r.out;
}

TEST(shell, unknownmoduleisfatal)
{
    runresult r = rungame("echo started; quit", { "-gnosuchgame", "-t0" });
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.countlines("cannot start game module: nosuchgame"), 1) << r.out;
    EXPECT_FALSE(r.contains("init: video")) << r.out;
}

TEST(shell, dedicatedwithoutdisplay)
{
    // no display and no video driver: a server must not ask for either
    // an address of its own, so servers of other tests do not hold the port
    runresult r = run({ gamebinary(), "-q" + freshdir("tmhome"), "-d", "-i127.0.91.4" },
                      { "DISPLAY=", "SDL_VIDEODRIVER" }, 5000, sourcedir());
    EXPECT_TRUE(r.inorder({ "init: sdl", "init: enet" })) << r.out;
    EXPECT_FALSE(r.contains("Unable to initialize SDL")) << r.out;
    EXPECT_FALSE(r.contains("init: video")) << r.out;
    // it serves until stopped (or finds its port taken by another test's server)
    EXPECT_TRUE(r.timedout || r.contains("could not create server")) << r.out;
}

TEST(shell, screenshotofwindow)
{
    std::string home = freshdir("tmhome");
    // an odd width: rows of 322 pixels are not a multiple of 4 bytes
    runresult r = rungame("screenshot shot.png; screenshot; quit", { "-w322", "-h241", "-t0" }, home);
    EXPECT_EQ(r.status, 0) << r.out;
    std::string bytes = readfile(home + "/shot.png");
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM"); // BMP data whatever the name says
    EXPECT_EQ((unsigned char)bytes[28], 24);
    image img = readbmp(home + "/shot.png");
    ASSERT_TRUE(img.valid());
    EXPECT_EQ(img.w, 322);
    EXPECT_EQ(img.h, 241);
    // the background screen: its grey around the logo, the logo's warm colours in the middle
    const int grey = 38;
    EXPECT_TRUE(img.near(0, 0, grey, grey, grey));
    EXPECT_TRUE(img.near(321, 240, grey, grey, grey));
    // the top band also holds the screen's text lines once fonts draw
    EXPECT_GT(img.coverage(0, 0, 322, 30, grey, grey, grey), 0.9);
    EXPECT_GT(img.coverage(0, 200, 322, 241, grey, grey, grey), 0.99);
    int warm = 0;
    for(int y = 60; y < 100; y++)
        for(int x = 80; x < 240; x++)
        {
            const unsigned char *p = img.at(x, y);
            if(p[0] > 150 && p[0] > p[2] + 80) warm++;
        }
    EXPECT_GT(warm, 200);
    // each row lies where it belongs: the grey column at the left edge is unbroken
    EXPECT_GT(img.coverage(0, 0, 2, 241, grey, grey, grey), 0.99);
    // no name: named by the game clock, which has not started yet
    image unnamed = readbmp(home + "/screenshot_0.bmp");
    ASSERT_TRUE(unnamed.valid());
    EXPECT_EQ(unnamed.rgb, img.rgb);
}

TEST(shell, resetglgoeson)
{
    std::string home = freshdir("tmhome");
    runresult r = rungame("resetgl; screenshot reset.bmp; sleep 100 [resetgl; sleep 100 [echo still running; quit]]",
                          { "-w400", "-h300", "-t0" }, home);
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.contains("still running\n")) << r.out;
    image img = readbmp(home + "/reset.bmp");
    ASSERT_TRUE(img.valid());
    EXPECT_EQ(img.w, 400);
    EXPECT_EQ(img.h, 300);
    EXPECT_TRUE(img.near(0, 0, 38, 38, 38));
}
