// The editor in the real game on the bundled map, once the player has landed
// looking along +x through the corridor at the brick wall at x 896: edit mode
// on and off, the refusals outside it, a dragged selection with its count,
// pushing it out of view, the grid, the edit-mode bindings, and the cursor
// face and selection drawn over the frame on each render path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include "harness.h"

using namespace e2e;

TEST(editor, editmodeandtheselectiononthebundledmap)
{
    runresult r = rungame("sleep 1000 [echo $editing; pushsel 1; selextend; edittoggle; echo $editing; "
                          "sleep 200 [echo none (havesel); dragging 1; sleep 100 [dragging 0; "
                          "sleep 100 [echo dragged (havesel); pushsel -64; sleep 100 [pushsel 0; cancelsel; "
                          "echo cancelled (havesel); gridpower 4; sleep 100 [dragging 1; sleep 100 [dragging 0; "
                          "sleep 100 [echo grid16 (havesel); gridpower 13; edittoggle; echo $editing; quit]]]]]]]]",
                          {"-t0", "-w320", "-h240"});
    ASSERT_EQ(r.status, 0) << r.out;
    // the baked map is remipped: the wall under the cursor is one leaf of 128 units, 16 cells
    // of the default grid and 8 of grid 16
    EXPECT_TRUE(r.inorder({"0", "1", "none 0", "dragged -16", "selection not in view", "cancelled 0", "grid16 -8",
                           "valid range for gridpower is 0..12", "0"}))
        << r.out;
    // the two commands before edit mode, each refused once
    EXPECT_EQ(r.countlines("operation only allowed in edit mode"), 2) << r.out;
    EXPECT_EQ(r.countlines("selection not in view"), 1) << r.out;
}

TEST(editor, editbindings)
{
    // MOUSE1 held spans a selection, SPACE drops it, G held with the wheel changes the grid
    runresult r = rungame("sleep 1000 [edittoggle; sleep 200 [pushkeyevent -1 1 0; sleep 100 [pushkeyevent -1 0 0; "
                          "sleep 100 [echo dragged (havesel) $dragging; pushkeyevent 32 1 0; pushkeyevent 32 0 0; "
                          "sleep 100 [echo dropped (havesel); pushkeyevent 103 1 0; pushkeyevent -4 1 0; "
                          "pushkeyevent -4 0 0; pushkeyevent -4 1 0; pushkeyevent -4 0 0; sleep 100 [echo up $gridpower; "
                          "pushkeyevent 103 0 0; pushkeyevent -5 1 0; pushkeyevent -5 0 0; "
                          "sleep 100 [echo released $gridpower; quit]]]]]]]",
                          {"-t0", "-w320", "-h240"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.inorder({"dragged -16 0", "dropped 0", "up 5", "released 5"})) << r.out;
}

namespace
{
    struct renderpath
    {
        const char *name;
        std::vector<std::string> args, env;
    };

    const int w = 320, h = 240;

    // the middle of the picture without the crosshair
    bool inmiddle(int x, int y)
    {
        if(x < 80 || x >= 240 || y < 60 || y >= 180) return false;
        return abs(x - w / 2) > 3 || abs(y - h / 2) > 3;
    }

    // a grey added to the picture: green and blue both well up (red may clip)
    bool greyadded(const image &a, const image &b, int x, int y)
    {
        const unsigned char *p = a.at(x, y), *q = b.at(x, y);
        return p[1] >= q[1] + 80 && p[2] >= q[2] + 80 && p[0] >= q[0];
    }
}

TEST(editor, cursorfaceandselectiondrawnoneachpath)
{
    const renderpath paths[] = {
        {"fixed-function", {}, {}},
        {"assembly", {"-f1"}, {"MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader"}},
        {"GLSL", {"-f1"}, {}},
    };
    for(const renderpath &p : paths)
    {
        std::string home = freshdir("tmeditor");
        std::vector<std::string> args = {"-t0", "-w320", "-h240"};
        args.insert(args.end(), p.args.begin(), p.args.end());
        runresult r = rungame("sleep 1000 [edittoggle; gridpower 6; sleep 300 [screenshot cursor.bmp; hidehud 1; "
                              "sleep 200 [screenshot plain.bmp; hidehud 0; dragging 1; sleep 100 [dragging 0; "
                              "sleep 200 [screenshot selected.bmp; quit]]]]]",
                              args, home, p.env);
        ASSERT_EQ(r.status, 0) << p.name << r.out;
        image cursor = readbmp(home + "/cursor.bmp"), plain = readbmp(home + "/plain.bmp"),
              selected = readbmp(home + "/selected.bmp");
        ASSERT_TRUE(cursor.valid() && plain.valid() && selected.valid()) << p.name << r.out;
        ASSERT_EQ(cursor.w, w);
        // the same view: the floor in front is unchanged
        EXPECT_LT(difference(cursor, plain, 200, 145, 300, 185), 1.0) << p.name;

        // the outline of the cursor face, in grey, around the middle
        int outline = 0, whitened = 0, minx = w, maxx = 0, miny = h, maxy = 0;
        double elsewhere = 0;
        int others = 0;
        for(int y = 0; y < h; y++)
            for(int x = 0; x < w; x++)
            {
                if(!inmiddle(x, y)) continue;
                if(greyadded(cursor, plain, x, y))
                {
                    outline++;
                    if(x < minx) minx = x;
                    if(x > maxx) maxx = x;
                    if(y < miny) miny = y;
                    if(y > maxy) maxy = y;
                    // the selection's box, part and grid over it make it white
                    whitened += selected.near(x, y, 255, 255, 255, 24);
                }
                else
                {
                    const unsigned char *a = cursor.at(x, y), *b = plain.at(x, y);
                    elsewhere += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
                    others++;
                }
            }
        EXPECT_GT(outline, 30) << p.name << " " << home;
        EXPECT_LT(outline, 600) << p.name;
        // the crosshair lies inside the cell's outline
        EXPECT_TRUE(minx < w / 2 && w / 2 < maxx && miny < h / 2 && h / 2 < maxy)
            << p.name << " " << minx << ".." << maxx << " " << miny << ".." << maxy;
        EXPECT_LT(elsewhere / (3.0 * others), 1.0) << p.name << ": only the outline differs";
        EXPECT_GT(whitened, outline * 9 / 10) << p.name << " " << home;
        EXPECT_FALSE(r.contains("GLSL ERROR") || r.contains("COMPILE ERROR")) << p.name << r.out;
    }
}
