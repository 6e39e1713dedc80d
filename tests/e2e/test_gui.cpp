// The GUI in the real program: the menu stack from start-up scripts, clicks
// pushed through SDL's own queue onto a menu with the cursor in the middle,
// and screenshots of a menu on each render path compared region by region
// with the frame before it opened.  The camera sits below the world so only
// the GUI draws on the fog.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "harness.h"

using namespace e2e;

namespace
{
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";

    // twelve items labelled "item 1" .. "item 12"; buttons echo their number
    std::string twelve(const std::string &name, bool buttons, bool stayopen = false)
    {
        std::string items;
        for(int i = 1; i <= 12; i++)
        {
            std::string n = std::to_string(i);
            items += buttons ? "guibutton [item " + n + "] [echo pressed " + n + "]; " : "guitext [item " + n + "]; ";
        }
        if(stayopen) items = "guistayopen [" + items + "]";
        return "newgui " + name + " [" + items + "]; ";
    }

    const std::string click = "pushkeyevent -1 1 0; pushkeyevent -1 0 0";


    int redin(const image &img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
        {
            const unsigned char *p = img.at(x, y);
            if(p[0] > 200 && p[1] < 70 && p[2] < 70) n++;
        }
        return n;
    }

    int countpressed(const runresult &r)
    {
        int n = 0;
        for(const std::string &l : r.lines()) n += l.compare(0, 8, "pressed ") == 0;
        return n;
    }

    struct shots
    {
        image before, buttons, texts;
        std::string out;
    };

    // the frame before any menu, then the buttons, then the same items as text lines
    shots menushots(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &settings = "")
    {
        std::string home = freshdir("tmhome");
        std::vector<std::string> all = { "-w1024", "-h768", "-t0" };
        all.insert(all.end(), args.begin(), args.end());
        runresult r = rungame(settings + "echo rgbonly (isshaderdefined rgbonly); moveme 512 512 -3000; hidehud 1; " +
                                  twelve("buttons", true) + twelve("texts", false) +
                                  "sleep 300 [screenshot before.bmp; showgui buttons]; "
                                  // opened again, so the cursor stands in the middle whatever
                                  // motions the window's settling sent on a busy machine
                                  "sleep 600 [cleargui; showgui buttons]; "
                                  "sleep 1200 [screenshot buttons.bmp; showgui texts]; "
                                  "sleep 1800 [screenshot texts.bmp; quit]",
                              all, home, env);
        shots s;
        s.out = r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        s.before = readbmp(home + "/before.bmp");
        s.buttons = readbmp(home + "/buttons.bmp");
        s.texts = readbmp(home + "/texts.bmp");
        return s;
    }

    void expectmenuonscreen(const shots &s)
    {
        ASSERT_TRUE(s.before.valid() && s.buttons.valid() && s.texts.valid()) << s.out;
        // the skinned frame covers the middle of the screen; the corners stay
        for(const image *after : { &s.buttons, &s.texts })
        {
            EXPECT_GT(difference(s.before, *after, 480, 352, 544, 416), 20) << "the middle";
            EXPECT_GT(difference(s.before, *after, 480, 200, 544, 264), 20) << "above the middle";
            EXPECT_LT(difference(s.before, *after, 0, 0, 96, 96), 1) << "top left";
            EXPECT_LT(difference(s.before, *after, 928, 672, 1024, 768), 1) << "bottom right";
        }
        // the button under the cursor is red; text lines and the skin never are
        EXPECT_EQ(redin(s.before, 0, 0, 1024, 768), 0);
        EXPECT_GT(redin(s.buttons, 300, 300, 724, 468), 40) << s.out;
        EXPECT_EQ(redin(s.texts, 0, 0, 1024, 768), 0);
    }
}

TEST(gui, menustackfromscripts)
{
    runresult r = rungame("newgui a [guitext x]; newgui b [guitext y]; showgui a; showgui b; "
                          "echo one (cleargui 1); echo two (cleargui 0); echo three (cleargui 0); "
                          "showgui a; showgui b; showgui a; echo back (cleargui 0); "
                          "showgui nosuch; echo none (cleargui 0); "
                          "showgui main; echo main (cleargui 0); quit");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "one 1", "two 1", "three 0", "back 1", "none 0", "main 1" })) << r.out;
    EXPECT_FALSE(r.contains("unknown command")) << r.out;
}

TEST(gui, aclickrunsonebuttonandclosesthemenus)
{
    runresult r = rungame("moveme 512 512 -3000; " + twelve("m", true) + "showgui m; sleep 600 [" + click +
                          "]; sleep 1200 [echo open (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(countpressed(r), 1) << r.out;
    EXPECT_TRUE(r.hasline("open 0")) << r.out;

    r = rungame("moveme 512 512 -3000; " + twelve("m", true, true) + "showgui m; sleep 600 [" + click +
                "]; sleep 1200 [echo open (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(countpressed(r), 1) << r.out;
    EXPECT_TRUE(r.hasline("open 1")) << r.out;
}

TEST(gui, aclickonacheckboxsetsitsalias)
{
    runresult r = rungame("moveme 512 512 -3000; flag = 0; newgui box [guicheckbox [the flag] flag 0 0]; showgui box; "
                          "sleep 600 [" + click + "]; sleep 1200 [echo flag $flag open (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.hasline("flag 1 open 1")) << r.out;
}

TEST(gui, amenuonthefixedfunctionpath)
{
    shots s = menushots({}, {});
    expectmenuonscreen(s);
    EXPECT_TRUE(s.out.find("fixed-function path") != std::string::npos) << s.out;
}

TEST(gui, amenuontheassemblypath)
{
    shots s = menushots({ "-f1" }, { noglsl });
    expectmenuonscreen(s);
    EXPECT_TRUE(s.out.find("assembly shader path") != std::string::npos) << s.out;
    EXPECT_TRUE(s.out.find("rgbonly 1\n") != std::string::npos) << "the slot previews' shader";
}

TEST(gui, amenuontheglslpath)
{
    shots s = menushots({ "-f1" }, {});
    expectmenuonscreen(s);
    EXPECT_TRUE(s.out.find("GLSL shader path") != std::string::npos) << s.out;
    EXPECT_TRUE(s.out.find("rgbonly 1\n") != std::string::npos) << "the slot previews' shader";
}

TEST(gui, aworldmenustandsbeforethecamera)
{
    // in edit mode the player floats where it is put, so the window stays in view
    shots s = menushots({}, {}, "gui2d 0; edittoggle; moveme 512 512 -3000; ");
    ASSERT_TRUE(s.before.valid() && s.buttons.valid()) << s.out;
    // 40 units ahead, from the feet up past the eye: below and around the middle
    EXPECT_GT(difference(s.before, s.buttons, 480, 420, 544, 484), 20) << "below the middle";
    EXPECT_GT(difference(s.before, s.buttons, 480, 352, 544, 416), 20) << "the middle";
    EXPECT_LT(difference(s.before, s.buttons, 0, 0, 96, 96), 1) << "top left";
    EXPECT_LT(difference(s.before, s.buttons, 0, 672, 96, 768), 1) << "bottom left";
    EXPECT_LT(difference(s.before, s.buttons, 928, 0, 1024, 96), 1) << "top right";
}
