// The window manager: where windows go, the order of the two passes, which
// window has the cursor, the 2D cursor, and what buttons, the wheel and keys
// do to windows.
#include "tests/ui/guitest.h"

using namespace guitest;

namespace
{
    struct windowstest : guifixture
    {
        std::vector<std::string> log;
        window screennear, screenfar, worldnear, worldfar;
        vec3 o1 = vec3(0, 10, 0), o2 = vec3(0, 50, 0), o3 = vec3(0, 100, -10), o4 = vec3(0, 200, -10);

        void SetUp() override
        {
            guifixture::SetUp();
            window *all[] = { &screennear, &screenfar, &worldnear, &worldfar };
            const char *names[] = { "screennear", "screenfar", "worldnear", "worldfar" };
            for(int i = 0; i < 4; i++)
            {
                all[i]->name = names[i];
                all[i]->log = &log;
                all[i]->content = [](g3d_gui &w, bool) {
                    w.beginwindow(0, 0.1f, nullptr, true);
                    w.addtext("text", 0xFFFFFF, nullptr);
                    w.endwindow();
                };
            }
            screennear.content = screenfar.content = [](g3d_gui &w, bool) {
                plainwindow(w);
                w.addtext("text", 0xFFFFFF, nullptr);
                w.endwindow();
            };
        }
    };
}

TEST_F(windowstest, passesinorder)
{
    // queued out of order: sizing runs nearest first, screen windows first;
    // drawing runs farthest first, world windows first
    module.place = [&] {
        placegui(&worldnear, &o3, 0);
        placegui(&screenfar, &o2, placescreen);
        placegui(&worldfar, &o4, 0);
        placegui(&screennear, &o1, placescreen);
    };
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{ "screennear size", "screenfar size", "worldnear size", "worldfar size",
                                              "worldfar draw", "worldnear draw", "screenfar draw", "screennear draw" }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{ "begin", "world", "push3d", "pop", "push3d", "pop", "/world", "screen",
                                                     "push2d", "pop", "push2d", "pop", "/screen", "end" }));
    // world windows stand out of the depth test in two passes, screen windows in one
    for(const drawnquad &q : rec.quadsof("data/guiskin.png"))
        EXPECT_TRUE(q.depth == guidepthgreater || q.depth == guidepthlequal || q.depth == guidepthalways);
}

TEST_F(windowstest, wherewindowsgo)
{
    struct row
    {
        int flags, gui2dsetting;
        bool onscreen;
    } rows[] = {
        { 0, 1, false }, { place2d, 1, true }, { place2d, 0, false }, { placescreen, 0, true }, { place2d | placefollow, 0, false },
    };
    for(const row &r : rows)
    {
        gui2d = r.gui2dsetting;
        vec3 origin(0, 100, 50);
        module.place = [&] { placegui(&worldnear, &origin, r.flags); };
        frame();
        ASSERT_EQ(guis.screenwindows.length + guis.worldwindows.length, 1);
        EXPECT_EQ(guis.screenwindows.length == 1, r.onscreen) << r.flags << " " << r.gui2dsetting;
        // a following world window stands one unit above the player's feet
        EXPECT_FLOAT_EQ(origin.z, (r.flags & placefollow) ? -13 : 50) << r.flags;
        EXPECT_FLOAT_EQ((r.onscreen ? guis.screenwindows[0] : guis.worldwindows[0]).camdistance, vec3(0, 100, origin.z).length());
    }
}

TEST_F(windowstest, screenwindowswinthecursor)
{
    // the world window is under the crosshair (its content spans y -192..0 at 0.1
    // units a unit, the aim passes 10 units above its bottom); the screen window under the cursor
    module.place = [&] { placegui(&worldnear, &o3, 0); };
    frame(1000);
    ASSERT_EQ(guis.pointedwindow, &guis.worldwindows[0]);
    EXPECT_NEAR(layout.hity, -100, 0.01);
    EXPECT_TRUE(guimousebutton(true, false));
    EXPECT_TRUE(guikey(-1, true, 0)); // a world window under the crosshair takes the click
    guikey(-1, false, 0);

    module.place = [&] {
        placegui(&worldnear, &o3, 0);
        placegui(&screennear, &o1, placescreen);
    };
    frame(1000);
    EXPECT_EQ(guis.pointedwindow, &guis.screenwindows[0]);

    // aimed past the world window's side, nothing of it is pointed
    aimpoint = vec3(500, 1000, 0);
    module.place = [&] { placegui(&worldnear, &o3, 0); };
    frame(1000);
    EXPECT_EQ(guis.pointedwindow, nullptr);
}

TEST_F(windowstest, withoutwindowsthecursorrests)
{
    frame();
    guis.cursorx = 0.2f;
    float x = 0, y = 0;
    guicursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FALSE(moveguicursor(10, 10));
    EXPECT_FLOAT_EQ(guis.cursorx, 0.2f);
    EXPECT_FALSE(guimousebutton(true, false));
    // a click on nothing goes on to the key bindings
    EXPECT_FALSE(guikey(-1, true, 0));
    EXPECT_FALSE(guikey(-1, false, 0));
    EXPECT_FALSE(guikey(-3, false, 0));
    EXPECT_FALSE(guikey(-4, true, 0));
    EXPECT_FALSE(guikey('a', true, 'a'));
}

TEST_F(windowstest, cursormovesoverscreenwindows)
{
    module.place = [&] { placegui(&screennear, &o1, placescreen); };
    rec.screenw = 2000;
    rec.screenh = 1000;
    frame();
    // x by dx x height / (width x 500), y by dy / 500
    EXPECT_TRUE(moveguicursor(100, -50));
    float x, y;
    guicursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0.6f);
    EXPECT_FLOAT_EQ(y, 0.4f);
    EXPECT_TRUE(moveguicursor(100000, 100000));
    guicursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
    EXPECT_TRUE(moveguicursor(-100000, -100000));
    guicursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    // a screen window takes every click while it has the cursor, on it or not
    EXPECT_TRUE(guikey(-1, true, 0));
    EXPECT_TRUE(guikey(-1, false, 0));
    centreguicursor();
    guicursorpos(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);

    // a window that takes no input leaves the cursor to the camera
    screennear.content = [](g3d_gui &w, bool) {
        w.beginwindow(0, 0.04f, nullptr, false);
        w.endwindow();
    };
    frame();
    EXPECT_FALSE(moveguicursor(10, 0));
    EXPECT_EQ(guis.pointedwindow, nullptr);
}

TEST_F(windowstest, awindowopeningcannotbepointed)
{
    screennear.content = [&](g3d_gui &w, bool) {
        w.beginwindow(realclock - 100, 0.04f, nullptr, true);
        w.minacross(10);
        w.endwindow();
    };
    module.place = [&] { placegui(&screennear, &o1, placescreen); };
    frame();
    const gui &g = guis.screenwindows[0];
    // a third of the way through its zoom
    EXPECT_NEAR(g.scale.x, 0.001f / 3, 1e-6);
    EXPECT_EQ(guis.pointedwindow, nullptr);
    screennear.content = [&](g3d_gui &w, bool) {
        w.beginwindow(realclock - 300, 0.04f, nullptr, true);
        w.minacross(10);
        w.endwindow();
    };
    frame();
    EXPECT_EQ(guis.pointedwindow, &guis.screenwindows[0]);
}

TEST_F(windowstest, hitflagsofaframe)
{
    int result = 0;
    screennear.content = [&](g3d_gui &w, bool sizing) {
        plainwindow(w);
        int r = w.addbutton("button", 0xFFFFFF, nullptr);
        if(!sizing) result = r;
        w.endwindow();
    };
    module.place = [&] { placegui(&screennear, &o1, placescreen); };
    frame();
    // the button is the first line, y -192 .. -172
    pointat(guis.screenwindows[0], 0, -160);
    frame();
    EXPECT_EQ(result, 0);
    pointat(guis.screenwindows[0], 0, -190);
    frame();
    EXPECT_EQ(result, guihover);
    guikey(-1, true, 0);
    frame();
    EXPECT_EQ(result, guihover | guipressed | guiheld);
    frame();
    EXPECT_EQ(result, guihover | guiheld);
    // dragged once the cursor is more than 2 units from where it went down
    pointat(guis.screenwindows[0], 1.5f, -191.5f);
    frame();
    EXPECT_EQ(result, guihover | guiheld);
    pointat(guis.screenwindows[0], 2.5f, -190);
    frame();
    EXPECT_EQ(result, guihover | guiheld | guidragged);
    guikey(-1, false, 0);
    frame();
    EXPECT_EQ(result, guihover | guireleased);
    frame();
    EXPECT_EQ(result, guihover);
}

TEST_F(windowstest, thewheelpushesworldwindows)
{
    module.place = [&] { placegui(&worldnear, &o3, 0); };
    guipushdist = 4;
    frame(1000);
    ASSERT_NE(guis.pointedwindow, nullptr);
    EXPECT_TRUE(guikey(-4, true, 0));
    EXPECT_FLOAT_EQ(o3.y, 104);
    EXPECT_TRUE(guikey(-4, false, 0)); // a release only is consumed
    EXPECT_FLOAT_EQ(o3.y, 104);
    frame();
    EXPECT_TRUE(guikey(-5, true, 0));
    EXPECT_TRUE(guikey(-5, true, 0));
    EXPECT_FLOAT_EQ(o3.y, 96);
    // other keys over a window are not the GUI's
    EXPECT_FALSE(guikey('x', true, 'x'));
}

TEST_F(windowstest, thewheelrestacksscreenwindowsatoneorigin)
{
    vec3 a(0, 50, 0), b(0, 50, 0);
    module.place = [&] {
        placegui(&screennear, &a, placescreen);
        placegui(&screenfar, &b, placescreen);
    };
    frame(1000);
    ASSERT_NE(guis.pointedwindow, nullptr);
    std::string pointed = static_cast<window *>(guis.pointedwindow->content)->name;
    vec3 *pointedorigin = guis.pointedwindow->originref;
    // wheel up sends the window under the cursor one unit back
    EXPECT_TRUE(guikey(-4, true, 0));
    EXPECT_FLOAT_EQ(pointedorigin->y, 51);
    log.clear();
    frame();
    std::string other = pointed == "screennear" ? "screenfar" : "screennear";
    EXPECT_EQ(log, (std::vector<std::string>{ other + " size", pointed + " size", pointed + " draw", other + " draw" }))
        << "the other window is drawn on top and has the cursor";
    EXPECT_EQ(static_cast<window *>(guis.pointedwindow->content)->name, other);

    // wheel down brings the rearmost to the front: the origins rotate and the
    // new first one comes a unit nearer when it is not nearer already
    EXPECT_TRUE(guikey(-5, true, 0));
    log.clear();
    frame();
    EXPECT_EQ(static_cast<window *>(guis.pointedwindow->content)->name, pointed);
}
