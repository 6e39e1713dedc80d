// The apply dialog in the real program: a setting that needs a restart,
// changed once start-up is over, opens it; the restart of the other kind
// leaves it; and its window is drawn on each render path, compared region by
// region with the frame before the change.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "harness.h"

using namespace e2e;

namespace
{
    const std::string noglsl = "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader";

    void expectdialogdrawn(const std::vector<std::string> &args, const std::vector<std::string> &env, const char *path)
    {
        std::string home = freshdir("tmhome");
        std::vector<std::string> all = { "-w1024", "-h768", "-t0" };
        all.insert(all.end(), args.begin(), args.end());
        runresult r = rungame("moveme 512 512 -3000; hidehud 1; sleep 300 [screenshot before.bmp; vsync 1]; "
                              "sleep 900 [screenshot dialog.bmp; quit]",
                              all, home, env);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.contains(path)) << r.out;
        image before = readbmp(home + "/before.bmp"), dialog = readbmp(home + "/dialog.bmp");
        ASSERT_TRUE(before.valid() && dialog.valid()) << r.out;
        // the frame and its lines cover the middle; the corners stay
        EXPECT_GT(difference(before, dialog, 480, 352, 544, 416), 20) << "the middle";
        EXPECT_GT(difference(before, dialog, 320, 300, 384, 364), 20) << "left of the middle";
        EXPECT_LT(difference(before, dialog, 0, 0, 96, 96), 1) << "top left";
        EXPECT_LT(difference(before, dialog, 928, 672, 1024, 768), 1) << "bottom right";
    }
}

TEST(applydialog, changesafterstartupopenit)
{
    runresult r = rungame("vsync 1; vsync 0; echo one (cleargui 0); echo two (cleargui 0); "
                          "applydialog 0; vsync 1; echo off (cleargui 0); applydialog 1; "
                          "soundchans 16; sleep 200 [resetgl; echo sound (cleargui 0); quit]");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({ "one 1", "two 0", "off 0", "sound 1" })) << r.out;
}

TEST(applydialog, drawnonthefixedfunctionpath) { expectdialogdrawn({}, {}, "fixed-function path"); }

TEST(applydialog, drawnontheassemblypath) { expectdialogdrawn({ "-f1" }, { noglsl }, "assembly shader path"); }

TEST(applydialog, drawnontheglslpath) { expectdialogdrawn({ "-f1" }, {}, "GLSL shader path"); }
