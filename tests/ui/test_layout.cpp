// Lists, tabs and the frame: what the sizing pass measures, where the drawing
// pass puts items, how tabs are chosen and counted, how screen windows fit
// the screen, and the skin's rectangles.  Screen windows here have base scale
// 0.04 on a square screen, so a window unit is a thousandth of the screen.
#include "tests/ui/guitest.h"

using namespace guitest;

namespace
{
    struct layouttest : guifixture
    {
        window w;
        vec3 origin = vec3(0, 10, 0);
        int tab = 1;

        void SetUp() override
        {
            guifixture::SetUp();
            w.name = "w";
            module.place = [&] { placegui(&w, &origin, placescreen); };
        }
        const gui &g() const { return guis.screenwindows[0]; }
        void expecttextat(const char *text, int x, int y)
        {
            const drawntext *t = rec.findtext(text);
            ASSERT_NE(t, nullptr) << text;
            EXPECT_EQ(t->x, x) << text;
            EXPECT_EQ(t->y, y) << text;
        }
    };
}

TEST_F(layouttest, nestedlistsmeasureanddraw)
{
    w.content = [](g3d_gui &ui, bool) {
        plainwindow(ui);
        ui.addtext("aaaa", 0xFFFFFF, nullptr);
        ui.openlist(); // across
        ui.addtext("bb", 0xFFFFFF, nullptr);
        ui.addtext("ccc", 0xFFFFFF, nullptr);
        ui.openlist(); // down again
        ui.addtext("d", 0xFFFFFF, nullptr);
        ui.addtext("eeeee", 0xFFFFFF, nullptr);
        ui.closelist();
        ui.closelist();
        ui.addtext("f", 0xFFFFFF, nullptr);
        ui.endwindow();
    };
    frame();
    ASSERT_EQ(layout.listframes.length, 3);
    const listframe &root = layout.listframes[0], &across = layout.listframes[1], &down = layout.listframes[2];
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(across.parent, 0);
    EXPECT_EQ(down.parent, 1);
    EXPECT_EQ(down.width, 50);
    EXPECT_EQ(down.height, 40);
    EXPECT_EQ(across.width, 100);
    EXPECT_EQ(across.height, 40);
    // content 80 high is raised to 192
    EXPECT_EQ(root.width, 100);
    EXPECT_EQ(root.height, 192);
    // the content box spans x -50..50 and y -192..0
    expecttextat("aaaa", -50, -192);
    expecttextat("bb", -50, -172);
    expecttextat("ccc", -30, -172);
    expecttextat("d", 0, -172);
    expecttextat("eeeee", 0, -152);
    expecttextat("f", -50, -132);
}

TEST_F(layouttest, tabsfollowtheirnumber)
{
    struct row
    {
        int selected, expected;
    } rows[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 3 }, { 0, 1 }, { -2, 1 } };
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        for(const char *name : { "one", "two", "six" })
        {
            ui.addtab(name, 0);
            fixedstring item;
            formatfixed(item, "in %s", name);
            ui.addtext(item, 0xFFFFFF, nullptr);
        }
        ui.endwindow();
    };
    for(const row &r : rows)
    {
        tab = r.selected;
        frame();
        EXPECT_EQ(tab, r.expected) << r.selected;
        // only the selected tab's items are drawn; every tab label is
        EXPECT_EQ(rec.counttext("in one") + rec.counttext("in two") + rec.counttext("in six"), 1) << r.selected;
        const char *names[] = { "one", "two", "six" };
        fixedstring item;
        formatfixed(item, "in %s", names[r.expected - 1]);
        EXPECT_EQ(rec.counttext(item), 1) << r.selected;
        // the selected label has a shadow
        EXPECT_EQ(rec.counttext(names[r.expected - 1]), 2) << r.selected;
        EXPECT_EQ(rec.counttext("one") + rec.counttext("two") + rec.counttext("six"), 4) << r.selected;
    }
}

TEST_F(layouttest, anitembeforethefirsttabdropsthetabs)
{
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtext("first", 0xFFFFFF, nullptr);
        ui.addtab("late", 0);
        ui.addtext("second", 0xFFFFFF, nullptr);
        ui.endwindow();
    };
    frame();
    // both items drawn, and the window fitted as one without tabs (frame 192 + 136 high)
    EXPECT_EQ(rec.counttext("first"), 1);
    EXPECT_EQ(rec.counttext("second"), 1);
    EXPECT_NEAR(g().origin.y, 0.5f + 0.001f * (328 / 2 - 48), 1e-5);

    // with the tab first the window has tabs: 192 + 20 + 168 high
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtab("early", 0);
        ui.addtext("second", 0xFFFFFF, nullptr);
        ui.endwindow();
    };
    tab = 1;
    frame();
    EXPECT_NEAR(g().origin.y, 0.5f + 0.001f * (380 / 2 - 48), 1e-5);
}

TEST_F(layouttest, atabinanestedlistisnotatab)
{
    tab = 2;
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtab("outer", 0);
        ui.openlist();
        ui.addtab("inner", 0);
        ui.addtext("item", 0xFFFFFF, nullptr);
        ui.closelist();
        ui.endwindow();
    };
    frame();
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(rec.counttext("inner"), 0);
    EXPECT_EQ(rec.counttext("item"), 1);
}

TEST_F(layouttest, pointingorpressingpicksatab)
{
    // tabs "one" and "two" are 118 wide each: the content is 236 wide, from -118;
    // the second tab spans x 0..118, y -332..-192
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtab("one", 0);
        ui.addtab("two", 0);
        ui.endwindow();
    };
    frame();
    ASSERT_EQ(rootframe(g()).width, 236);
    pointat(g(), 50, -250);
    guiclicktab = 1;
    frame();
    EXPECT_EQ(guis.pointedwindow, &guis.screenwindows[0]) << "the tab row is part of the window";
    EXPECT_EQ(tab, 1);
    guikey(-1, true, 0);
    frame();
    EXPECT_EQ(tab, 2);
    guikey(-1, false, 0);

    tab = 1;
    guiclicktab = 0;
    frame();
    EXPECT_EQ(tab, 2);
    // beside the tab row the window is not under the cursor
    tab = 1;
    pointat(g(), 130, -250);
    frame();
    EXPECT_EQ(guis.pointedwindow, nullptr);
    EXPECT_EQ(tab, 1);
}

TEST_F(layouttest, tabsopenbythemselvesafterguiautotablines)
{
    guiautotab = 6; // 120 units
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtab("t", 0);
        for(int i = 0; i < 10; i++) ui.formattedtext("item %d", 0xFFFFFF, nullptr, i);
        ui.endwindow();
    };
    frame();
    // the eighth item found 140 units used: a tab named by its number opens
    EXPECT_EQ(rec.counttext("item 6"), 1);
    EXPECT_EQ(rec.counttext("item 7"), 0);
    EXPECT_EQ(rec.counttext("2"), 1);
    tab = 2;
    frame();
    EXPECT_EQ(rec.counttext("item 6"), 0);
    EXPECT_EQ(rec.counttext("item 9"), 1);

    // automatic tabs off
    w.content = [&](g3d_gui &ui, bool) {
        plainwindow(ui, &tab);
        ui.addtab("t", 0);
        ui.setautotab(false);
        for(int i = 0; i < 10; i++) ui.formattedtext("item %d", 0xFFFFFF, nullptr, i);
        ui.setautotab(true);
        ui.endwindow();
    };
    frame();
    EXPECT_EQ(tab, 1);
    EXPECT_EQ(rec.counttext("item 9"), 1);
}

TEST_F(layouttest, bothpassesfillacolumnalike)
{
    // as the server browser asks: before each entry of a column in a list across
    guiautotab = 6;
    int counts[2] = { 0, 0 };
    w.content = [&](g3d_gui &ui, bool sizing) {
        plainwindow(ui, &tab);
        ui.addtab("t", 0);
        ui.addtext("above", 0xFFFFFF, nullptr);
        ui.openlist();
        ui.openlist();
        int n = 0;
        while(n < 50 && !ui.columnfull())
        {
            ui.addtext("entry", 0xFFFFFF, nullptr);
            n++;
        }
        counts[sizing ? 0 : 1] = n;
        ui.closelist();
        ui.closelist();
        ui.endwindow();
    };
    frame();
    // 20 above and six entries make 140: the seventh does not fit
    EXPECT_EQ(counts[0], 6);
    EXPECT_EQ(counts[1], 6);
}

TEST_F(layouttest, screenwindowsfitthescreen)
{
    struct row
    {
        int across, down; // cells of 10 units across, lines of 20 down
        float limit;
        float left, right, top, bottom; // of the frame, in screen fractions
    } rows[] = {
        // 1890 + 112 units at a thousandth: twice the screen, halved to span it
        { 189, 1, 1, 0, 1, 0.5f - 0.164f / 2.002f, 0.5f + 0.164f / 2.002f },
        // 1000 + 136 high against a limit of half the screen
        { 10, 50, 0.5f, 0.5f - 0.5f / 1136 * 106, 0.5f + 0.5f / 1136 * 106, 0.25f, 0.75f },
        // small enough: a thousandth a unit, centred
        { 20, 1, 1, 0.5f - 0.156f, 0.5f + 0.156f, 0.5f - 0.164f, 0.5f + 0.164f },
    };
    for(const row &r : rows)
    {
        guis.heightlimit = r.limit;
        w.content = [&](g3d_gui &ui, bool) {
            plainwindow(ui);
            ui.minacross(r.across);
            ui.gap(r.down);
            ui.endwindow();
        };
        frame();
        const gui &win = g();
        int wd = r.across * 10, ht = std::max(r.down * 20, 192);
        EXPECT_NEAR(win.origin.x + win.scale.x * (-wd / 2 - 48), r.left, 1e-4) << r.across;
        EXPECT_NEAR(win.origin.x + win.scale.x * (wd / 2 + 64), r.right, 1e-4) << r.across;
        EXPECT_NEAR(win.origin.y + win.scale.y * (-ht - 88), r.top, 1e-4) << r.across;
        EXPECT_NEAR(win.origin.y + win.scale.y * 48, r.bottom, 1e-4) << r.across;
    }
}

TEST_F(layouttest, theskincoversthecontentbox)
{
    w.content = [](g3d_gui &ui, bool) {
        plainwindow(ui);
        ui.minacross(10);
        ui.endwindow();
    };
    frame();
    std::vector<drawnquad> q = rec.quadsof("data/guiskin.png");
    // nine patches of one copy each, and the tab row band of 72 in two
    ASSERT_EQ(q.size(), 11u);
    for(const drawnquad &p : q) EXPECT_FLOAT_EQ(p.colour[3], 0.8f);
    // the middle: the content box, cut from 824 skin pixels to 100
    const drawnquad &mid = q[4];
    EXPECT_FLOAT_EQ(mid.x, -50);
    EXPECT_FLOAT_EQ(mid.y, -192);
    EXPECT_FLOAT_EQ(mid.w, 100);
    EXPECT_FLOAT_EQ(mid.h, 192);
    EXPECT_FLOAT_EQ(mid.tc[0], 92 / 1024.0f);
    EXPECT_FLOAT_EQ(mid.tc[2], 192 / 1024.0f);
    EXPECT_FLOAT_EQ(mid.tc[1], 224 / 512.0f);
    EXPECT_FLOAT_EQ(mid.tc[5], 416 / 512.0f);
    // corners outside it: 48 left, 64 right, 88 above, 48 below
    EXPECT_FLOAT_EQ(q[0].x, -98);
    EXPECT_FLOAT_EQ(q[0].y, -280);
    EXPECT_FLOAT_EQ(q[8].x + q[8].w, 114);
    EXPECT_FLOAT_EQ(q[8].y + q[8].h, 48);
    // the band above the content, where tabs would be
    EXPECT_FLOAT_EQ(q[9].x, -50);
    EXPECT_FLOAT_EQ(q[9].y, -280);
    EXPECT_FLOAT_EQ(q[9].w, 72);
    EXPECT_FLOAT_EQ(q[9].h, 56);
    EXPECT_FLOAT_EQ(q[10].x, 22);
    EXPECT_FLOAT_EQ(q[10].w, 28);
    EXPECT_FLOAT_EQ(q[10].tc[2], (476 + 28) / 1024.0f);

    // a long edge repeats at its natural width, the last copy cut
    w.content = [](g3d_gui &ui, bool) {
        plainwindow(ui);
        ui.minacross(200);
        ui.endwindow();
    };
    frame();
    std::vector<drawnquad> top;
    for(const drawnquad &p : rec.quadsof("data/guiskin.png"))
        if(p.y == -224 && p.tc[1] == 192 / 512.0f) top.push_back(p);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_FLOAT_EQ(top[0].w, 824);
    EXPECT_FLOAT_EQ(top[2].x, -1000 + 2 * 824);
    EXPECT_FLOAT_EQ(top[2].w, 352);
    EXPECT_FLOAT_EQ(top[2].tc[2], (92 + 352) / 1024.0f);
}

TEST_F(layouttest, worldwindowsdrawtheirskintwice)
{
    vec3 at(0, 100, -10);
    module.place = [&] { placegui(&w, &at, 0); };
    w.content = [](g3d_gui &ui, bool) {
        ui.beginwindow(0, 0.1f, nullptr, true);
        ui.minacross(10);
        ui.endwindow();
    };
    frame();
    std::vector<drawnquad> q = rec.quadsof("data/guiskin.png");
    ASSERT_EQ(q.size(), 22u);
    // faint behind the world, then lit where nothing is in front
    EXPECT_EQ(q[0].depth, guidepthgreater);
    EXPECT_FLOAT_EQ(q[0].colour[3], 0.35f);
    EXPECT_EQ(q[11].depth, guidepthlequal);
    EXPECT_FLOAT_EQ(q[11].colour[3], 0.8f);
    EXPECT_EQ(rec.depth, guidepthalways);
}

TEST_F(layouttest, fillboxesspanalistoroneoutside)
{
    w.content = [](g3d_gui &ui, bool) {
        plainwindow(ui);
        ui.minacross(30);
        ui.openlist();
        ui.minacross(4);
        ui.openlist();
        ui.fillbox(0x204060, 0, 0);
        ui.fillbox(0x204060, 1, 1);
        ui.fillbox(0x204060, 5, 0);
        ui.addtext("x", 0xFFFFFF, nullptr);
        ui.closelist();
        ui.closelist();
        ui.endwindow();
    };
    frame();
    std::vector<drawnquad> q = rec.quadsof("");
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].w, 10);  // its own list: "x"
    EXPECT_FLOAT_EQ(q[0].h, 20);
    EXPECT_FLOAT_EQ(q[1].w, 10);  // the list across holding it: its height 80 (4 lines) and width 10
    EXPECT_FLOAT_EQ(q[1].h, 80);
    EXPECT_FLOAT_EQ(q[2].w, 300); // the root's width
    EXPECT_NEAR(q[0].colour[3], 128 / 255.0f, 1e-6);
    EXPECT_NEAR(q[0].colour[2], 0x60 / 255.0f, 1e-6);
}

TEST_F(layouttest, adrawingpassthatopensmorelistsgetsemptyones)
{
    vec3 nearer(0, 5, 0);
    window other;
    other.content = [](g3d_gui &ui, bool) {
        plainwindow(ui);
        ui.addtext("other", 0xFFFFFF, nullptr);
        ui.endwindow();
    };
    w.content = [](g3d_gui &ui, bool sizing) {
        plainwindow(ui);
        ui.addtext("mine", 0xFFFFFF, nullptr);
        if(!sizing)
        {
            ui.openlist();
            ui.openlist();
            ui.addtext("deep", 0xFFFFFF, nullptr);
            ui.closelist();
            ui.closelist();
            ui.closelist(); // one more than it opened
        }
        ui.endwindow();
    };
    // the farther window is drawn first, before the other one reads its frames
    module.place = [&] {
        placegui(&w, &origin, placescreen);
        placegui(&other, &nearer, placescreen);
    };
    frame();
    EXPECT_EQ(layout.listframes.length, 4);
    EXPECT_EQ(layout.listframes[2].width, 0);
    EXPECT_EQ(rec.counttext("deep"), 1);
    expecttextat("other", -25, -192);
}
