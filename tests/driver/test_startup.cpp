// The command line and the start-up settings file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "engine/driver/driver.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

namespace
{
    // argv of the given arguments; the strings stay writable like real ones
    struct commandline
    {
        // Owns the characters that argv points to, so no word may be added once read() has run.
        std::vector<std::string> words;
        // Filled in read() and not in the constructor, because a word appended later can move the
        // strings and leave earlier pointers dangling.
        std::vector<char *> argv;
        startoptions opts;

        commandline(std::initializer_list<const char *> args)
        {
            words.push_back("tormaquelin");
            for(const char *a : args) words.push_back(a);
        }
        // Runs the parser once over the words. Call it once per object, since argv is only
        // appended to. The null at the end is not counted in the argument count, as for a real
        // main().
        void read()
        {
            for(std::string &w : words) argv.push_back(&w[0]);
            argv.push_back(nullptr);
            // In this phase changed settings are taken directly instead of being deferred;
            // deferchangebyphase below shows the difference.
            initphase = phaseoptions;
            readcommandline(int(words.size()), argv.data(), opts);
            initphase = phaserunning;
        }
    };

    struct startuptest : ::testing::Test
    {
        std::string home;

        // The parser writes to globals, so every test starts from the same values and from an
        // empty home of its own.
        void SetUp() override
        {
            scr_w = 1024;
            scr_h = 768;
            fullscreen = 1;
            shaders = -1;
            shaderprecision = 0;
            pendingoptions.shrink(0);
            initcfgrestored = false;
            // mkdtemp replaces the X's in place, so this has to be a writable array and not a
            // string literal.
            char dir[] = "/tmp/tmshellXXXXXX";
            home = mkdtemp(dir);
            sethomepath(home.c_str());
        }
        void TearDown() override
        {
            sethomepath("");
            initcfgrestored = false;
            pendingoptions.shrink(0);
            std::string cmd = "rm -rf '" + home + "'";
            // The empty if uses up the result of system(), which compilers may otherwise warn
            // about.
            if(system(cmd.c_str())) {}
        }
        // A failed ASSERT leaves only this helper; the calling test goes on.
        void writehome(const char *name, const char *text)
        {
            FILE *f = fopen((home + "/" + name).c_str(), "w");
            ASSERT_TRUE(f);
            fputs(text, f);
            fclose(f);
        }
        std::string readhome(const char *name)
        {
            std::string s;
            FILE *f = fopen((home + "/" + name).c_str(), "r");
            // The marker lets a test tell a missing file from an empty one.
            if(!f) return "(missing)";
            char buf[256];
            while(fgets(buf, sizeof(buf), f)) s += buf;
            fclose(f);
            return s;
        }
    };
}

TEST_F(startuptest, screensize)
{
    struct sizecase
    {
        const char *a, *b;
        // One given side sets the other at 4:3, so -h600 gives 600 * 4 / 3 = 800 and -h250 gives
        // 333, rounded down. Limits apply before that: -w100 becomes 320 and then 240 high, not
        // 75. The smallest height is 200, as -h100 shows.
        int w, h;
    } cases[] = {
        { "-w1024", nullptr, 1024, 768 },
        { "-h600", nullptr, 800, 600 },
        { "-w100", nullptr, 320, 240 },
        { "-w800", "-h100", 800, 200 },
        { "-h100", "-w800", 800, 200 }, // the pair is looked for on the whole line
        { "-h250", nullptr, 333, 250 },
        { "-wabc", nullptr, 320, 240 },  // not a number reads 0
    };
    for(const sizecase &c : cases)
    {
        commandline line{ c.a };
        // Must come before read(), which takes its pointers from the finished list.
        if(c.b) line.words.push_back(c.b);
        line.read();
        EXPECT_EQ(scr_w, c.w) << c.a;
        EXPECT_EQ(scr_h, c.h) << c.a;
    }
}

TEST_F(startuptest, shaderlevels)
{
    struct levelcase
    {
        const char *arg;
        // Level 0 turns shaders off. Any other level turns them on with a precision of the level
        // less one, held to 0..2: -f3 gives 2, -f5 would give 4 and is cut to 2, and -f-1 is
        // raised to 0.
        int shaders, precision;
    } cases[] = {
        { "-f0", 0, 0 }, { "-f1", 1, 0 }, { "-f2", 1, 1 }, { "-f3", 1, 2 }, { "-f5", 1, 2 }, { "-f-1", 1, 0 },
    };
    for(const levelcase &c : cases)
    {
        commandline line{ c.arg };
        line.read();
        EXPECT_EQ(shaders, c.shaders) << c.arg;
        EXPECT_EQ(shaderprecision, c.precision) << c.arg;
    }
}

TEST_F(startuptest, storeswithoutclamping)
{
    commandline line{ "-t5", "-s-3", "-a99" };
    line.read();
    EXPECT_EQ(fullscreen, 5);
    EXPECT_EQ(stencilbits, -3);
    EXPECT_EQ(fsaa, 99);
    // SetUp does not reset stencilbits and fsaa, so the test puts them back itself.
    stencilbits = 1;
    fsaa = -1;
    fullscreen = 1;
}

TEST_F(startuptest, firstmapandscript)
{
    // All three spellings name one map: a leading "./" and the "packages/" directory are dropped.
    for(const char *arg : { "-lpackages/base/foo", "-lbase/foo", "-l./packages/base/foo" })
    {
        commandline line{ arg, "-xecho hi", "-d" };
        line.read();
        ASSERT_TRUE(line.opts.firstmap) << arg;
        EXPECT_STREQ(line.opts.firstmap, "base/foo") << arg;
        EXPECT_STREQ(line.opts.script, "echo hi");
        EXPECT_TRUE(line.opts.dedicated);
    }
    // Empty braces pick the list constructor, so the line holds just the program's name.
    commandline none{};
    none.read();
    EXPECT_FALSE(none.opts.firstmap);
    EXPECT_FALSE(none.opts.script);
    EXPECT_FALSE(none.opts.dedicated);
}

TEST_F(startuptest, leftoversgotothemodule)
{
    commandline line{ "plainword", "-Y", "-", "-gfps", "-c4", "-w640" };
    line.read();
    // Plain words, unknown letters and a lone dash are passed on in their order, while -g, -c and
    // -w are used up by the engine.
    ASSERT_EQ(pendingoptions.length, 3);
    EXPECT_STREQ(pendingoptions[0], "plainword");
    EXPECT_STREQ(pendingoptions[1], "-Y");
    EXPECT_STREQ(pendingoptions[2], "-");
    EXPECT_STREQ(line.opts.modulename, "fps");
}

TEST_F(startuptest, restoreandrewrite)
{
    // -r alone reads "init.cfg"
    writehome("init.cfg", "restoredfrom = init\n");
    commandline plain{ "-r" };
    plain.read();
    EXPECT_TRUE(initcfgrestored);
    EXPECT_STREQ(aliasvalue("restoredfrom"), "init");

    // another name is read, but quit still writes "init.cfg"
    writehome("other.cfg", "restoredfrom = other\nscr_w 640\n");
    // Cleared so that the second read has to set the flag again by itself.
    initcfgrestored = false;
    // The joined string is a temporary, which is fine because the constructor copies it into
    // words.
    commandline other{ ("-r" + home + "/other.cfg").c_str() };
    other.read();
    EXPECT_TRUE(initcfgrestored);
    EXPECT_STREQ(aliasvalue("restoredfrom"), "other");
    EXPECT_EQ(scr_w, 640);
    saveinitcfg();
    std::string written = readhome("init.cfg");
    // Position 0 means that the file begins with this heading.
    EXPECT_EQ(written.find("// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n"), 0u) << written;
    // The width comes from other.cfg, while the height keeps the value from SetUp.
    EXPECT_NE(written.find("\nfullscreen 1\nscr_w 640\nscr_h 768\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nshaders -1\nshaderprecision 0\n"), std::string::npos) << written;
    EXPECT_EQ(readhome("init.cfg.tmp"), "(missing)");
    EXPECT_EQ(readhome("other.cfg"), "restoredfrom = other\nscr_w 640\n");
}

TEST_F(startuptest, noinitcfgwithoutrestore)
{
    commandline line{ "-w800" };
    line.read();
    // Without a restore before it, saving writes nothing, so a plain start leaves no settings file
    // behind.
    saveinitcfg();
    EXPECT_EQ(readhome("init.cfg"), "(missing)");
}

TEST_F(startuptest, screenresclamps)
{
    // Each side is limited on its own here, with no 4:3 rule: 5 rises to 320 and 99999 falls to
    // 10000.
    runscript("screenres 5 99999");
    EXPECT_EQ(scr_w, 320);
    EXPECT_EQ(scr_h, 10000);
    runscript("screenres 800 600");
    EXPECT_EQ(scr_w, 800);
    EXPECT_EQ(scr_h, 600);
}

TEST_F(startuptest, deferchangebyphase)
{
    initphase = phaseoptions;
    EXPECT_FALSE(deferchange("screen resolution", 2, 1));
    initphase = phaseconfig;
    // Once the config phase is reached, the same call that was let through before is deferred; the
    // next one, with 1 as its second argument, is not.
    EXPECT_TRUE(deferchange("screen resolution", 2, 1));
    EXPECT_FALSE(deferchange("screen resolution", 1, 1));
    // The last phase set is also the one read() leaves behind, so later tests find the usual
    // state.
    initphase = phaserunning;
    EXPECT_TRUE(deferchange("sound configuration", 2, 2));
}
