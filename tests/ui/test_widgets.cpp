// Items of a window: text lines, buttons and titles, pictures and slot
// previews, sliders and bars, measured in the sizing pass and drawn at the pen
// in the drawing pass.  A line is 20 units, a character 10.
#include "tests/ui/guitest.h"

using namespace guitest;

namespace
{
    struct widgettest : itemwindowtest
    {
        int lastresult = 0;

        // a frame with the cursor at a window point of the last frame's window
        void frameat(float wx, float wy)
        {
            pointat(g(), wx, wy);
            frame();
        }
    };
}

TEST_F(widgettest, textitemsmeasurethemselves)
{
    struct row
    {
        const char *text, *icon;
        int width;
    } rows[] = {
        { "abcd", "info", 40 + 20 + 6 },
        { "", "info", 16 },
        { "abcd", nullptr, 40 },
        { "", nullptr, 0 },
    };
    for(const row &r : rows)
    {
        items = [&](g3d_gui &ui, bool) {
            ui.minacross(1);
            ui.addtext(r.text, 0xFFFFFF, r.icon);
        };
        frame();
        EXPECT_EQ(rootframe(g()).width, std::max(10, r.width)) << r.text << " " << (r.icon ? r.icon : "");
        // an icon is drawn in a box of a line less 4, the text behind it
        std::vector<drawnquad> icons = rec.quadsof("placeholder");
        EXPECT_EQ(icons.size(), r.icon ? 1u : 0u);
        if(r.text[0] && r.icon)
        {
            ASSERT_NE(rec.findtext(r.text), nullptr);
            EXPECT_EQ(rec.findtext(r.text)->x, icons[0].x + 26);
        }
    }
}

TEST_F(widgettest, abuttonunderthecursorturnsred)
{
    // a line each: the button, the text; content 40 wide from -20
    items = [&](g3d_gui &ui, bool sizing) {
        int b = ui.addbutton("bbbb", 0x00FF00, "action");
        int t = ui.addtext("tttt", 0x00FF00, nullptr);
        if(!sizing) lastresult = b | (t << 8);
    };
    rec.addpicture("packages/icons/action.jpg", 64, 64);
    frame();
    struct row
    {
        float wy;
        bool held;
        int buttonresult, textresult;
        int buttonred, buttonshadows, textred;
    } rows[] = {
        { -185, false, guihover, 0, 1, 0, 0 },
        { -185, true, guihover | guiheld, 0, 1, 1, 0 },
        { -165, false, 0, guihover, 0, 0, 0 },
        { -165, true, 0, guihover | guiheld, 0, 0, 0 },
    };
    for(const row &r : rows)
    {
        // held where the cursor is, so nothing counts as dragged
        guis.primaryheld = r.held;
        guis.pressx = 0;
        guis.pressy = r.wy;
        frameat(0, r.wy);
        EXPECT_EQ(lastresult & 0xFF, r.buttonresult) << r.wy << r.held;
        EXPECT_EQ(lastresult >> 8, r.textresult) << r.wy << r.held;
        const drawntext *b = rec.findtext("bbbb"), *t = rec.findtext("tttt");
        ASSERT_TRUE(b && t);
        EXPECT_EQ(b->r == 255 && b->g == 0, r.buttonred == 1) << r.wy << r.held;
        EXPECT_EQ(rec.counttext("bbbb"), 1 + r.buttonshadows) << r.wy << r.held;
        EXPECT_EQ(t->g, 255) << "a text line never turns red";
        EXPECT_EQ(rec.counttext("tttt"), 1) << "nor gets a shadow";
        // the icon of the button under the cursor is highlighted
        std::vector<drawnquad> icon = rec.quadsof("packages/icons/action.jpg");
        ASSERT_EQ(icon.size(), 1u);
        EXPECT_FLOAT_EQ(icon[0].colour[1], r.buttonred ? 0.5f : 1.0f);
        // and, held, gets a dark shadow square
        EXPECT_EQ(rec.quadsof("").size(), r.buttonshadows ? 1u : 0u);
    }
    guis.primaryheld = false;
}

TEST_F(widgettest, titlesarecentredwithashadow)
{
    items = [&](g3d_gui &ui, bool) {
        ui.minacross(20);
        ui.addtitle("title", 0xFFDD88, nullptr);
    };
    frame();
    // (200 - 50) / 2 from the left edge at -100
    EXPECT_EQ(rec.counttext("title"), 2);
    EXPECT_EQ(rec.findtext("title")->x, -25);
    EXPECT_EQ(rec.texts[0].x, -21);
    EXPECT_EQ(rec.texts[0].a, 192);
}

TEST_F(widgettest, picturesfittheirbox)
{
    // size 1: a cell of 2 lines, the picture in 36
    rec.addpicture("wide", 256, 128);
    rec.addpicture("glow", 64, 64);
    gltexture *wide = &rec.pictures["wide"], *glow = &rec.pictures["glow"];
    items = [&](g3d_gui &ui, bool) {
        ui.addimage(wide, 1, false);
        ui.addslotpreview(wide, 1, 0, 0, 0, glow, vec3(0.5f, 0.25f, 1));
        ui.addslotpreview(placeholdertex, 1, 0, 0, 0, nullptr, vec3(1, 1, 1));
    };
    guis.cursorx = 0;
    frame();
    ASSERT_EQ(rootframe(g()).width, 40);
    std::vector<drawnquad> q = rec.quadsof("wide");
    ASSERT_EQ(q.size(), 2u);
    // as a picture: the full width, centred down
    EXPECT_FLOAT_EQ(q[0].x, -20);
    EXPECT_FLOAT_EQ(q[0].y, -192 + 9);
    EXPECT_FLOAT_EQ(q[0].w, 36);
    EXPECT_FLOAT_EQ(q[0].h, 18);
    const float whole[8] = { 0, 0, 1, 0, 1, 1, 0, 1 };
    for(int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(q[0].tc[i], whole[i]) << i;
    EXPECT_FALSE(q[0].slot);
    // as a slot: the square filled, repeating twice down
    EXPECT_FLOAT_EQ(q[1].y, -152);
    EXPECT_FLOAT_EQ(q[1].w, 36);
    EXPECT_FLOAT_EQ(q[1].h, 36);
    const float twice[8] = { 0, 0, 1, 0, 1, 2, 0, 2 };
    for(int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(q[1].tc[i], twice[i]) << i;
    EXPECT_TRUE(q[1].slot);
    // its glow added on top in the glow colour, then the overlay frame
    std::vector<drawnquad> g = rec.quadsof("glow");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g[0].additive);
    EXPECT_FLOAT_EQ(g[0].colour[1], 0.25f);
    ASSERT_EQ(rec.quadsof("data/guioverlay.png").size(), 1u);
    // the placeholder takes its place and draws nothing, but still answers the cursor
    EXPECT_EQ(rec.quadsof("placeholder").size(), 0u);
    items = [&](g3d_gui &ui, bool sizing) {
        ui.addimage(wide, 1, false);
        ui.addslotpreview(wide, 1, 0, 0, 0, nullptr, vec3(1, 1, 1));
        int r = ui.addslotpreview(placeholdertex, 1, 0, 0, 0, nullptr, vec3(1, 1, 1));
        if(!sizing) lastresult = r;
    };
    frameat(0, -192 + 85);
    EXPECT_EQ(lastresult, guihover);
    EXPECT_EQ(rec.quadsof("placeholder").size(), 0u);
}

TEST_F(widgettest, slotpreviewsturnandshift)
{
    // a 64 x 64 slot, offsets of 16 and 32 pixels: a quarter and a half
    rec.addpicture("slot", 64, 64);
    gltexture *slot = &rec.pictures["slot"];
    struct row
    {
        int rotation;
        float tc[8];
    } rows[] = {
        { 0, { -0.25f, -0.5f, 0.75f, -0.5f, 0.75f, 0.5f, -0.25f, 0.5f } },
        { 1, { -0.5f, 0.25f, -0.5f, -0.75f, 0.5f, -0.75f, 0.5f, 0.25f } },
        { 2, { 0.25f, 0.5f, -0.75f, 0.5f, -0.75f, -0.5f, 0.25f, -0.5f } },
        { 3, { 0.5f, -0.25f, 0.5f, 0.75f, -0.5f, 0.75f, -0.5f, -0.25f } },
        { 4, { 0.25f, -0.5f, -0.75f, -0.5f, -0.75f, 0.5f, 0.25f, 0.5f } },
        { 5, { -0.25f, 0.5f, 0.75f, 0.5f, 0.75f, -0.5f, -0.25f, -0.5f } },
        { 9, { -0.25f, -0.5f, 0.75f, -0.5f, 0.75f, 0.5f, -0.25f, 0.5f } },
    };
    for(const row &r : rows)
    {
        items = [&](g3d_gui &ui, bool) { ui.addslotpreview(slot, 1, r.rotation, 16, 32, nullptr, vec3(1, 1, 1)); };
        frame();
        std::vector<drawnquad> q = rec.quadsof("slot");
        ASSERT_EQ(q.size(), 1u);
        for(int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(q[0].tc[i], r.tc[i]) << "rotation " << r.rotation << " coordinate " << i;
    }
}

TEST_F(widgettest, sliderskeeptotheirrange)
{
    // the content is 200 wide from -100; the label is 60 wide, so a drag
    // reaches past either end of the range
    struct row
    {
        int from, to;
        float wx;
        int start, expected;
    } rows[] = {
        { 0, 10, 99, 5, 10 }, { 0, 10, -100, 5, 0 }, { 0, 10, -20, 2, 5 },
        { 10, 0, 99, 5, 0 },  { 10, 0, -100, 5, 10 }, { 0, 0, 99, 0, 0 },
    };
    for(const row &r : rows)
    {
        int value = r.start;
        items = [&](g3d_gui &ui, bool) {
            ui.minacross(20);
            ui.addslider(value, r.from, r.to, 0xFFDD88, "abcdef");
        };
        frame();
        pointat(g(), r.wx, -185);
        frame();
        EXPECT_EQ(value, r.start) << "not held: nothing moves";
        guis.primaryheld = true;
        frame();
        guis.primaryheld = false;
        EXPECT_EQ(value, r.expected) << r.from << ".." << r.to << " at " << r.wx;
    }
}

TEST_F(widgettest, aslidernoroomtoslideleavesitsvalue)
{
    int value = 3;
    // the label as wide as the list
    items = [&](g3d_gui &ui, bool) {
        ui.minacross(6);
        ui.addslider(value, 0, 10, 0xFFDD88, "abcdef");
    };
    frame();
    guis.primaryheld = true;
    frameat(10, -185);
    EXPECT_EQ(value, 3);
    // a list across one line high: the content is 30 wide from -15
    items = [&](g3d_gui &ui, bool) {
        ui.openlist();
        ui.addslider(value, 0, 10, 0xFFDD88, nullptr);
        ui.addtext("x", 0xFFFFFF, nullptr);
        ui.closelist();
    };
    frame();
    frameat(-10, -185);
    guis.primaryheld = false;
    EXPECT_EQ(value, 3);
}

TEST_F(widgettest, slidersandbarsdrawalongtheirlist)
{
    int value = 5;
    items = [&](g3d_gui &ui, bool) {
        ui.minacross(20);
        ui.addslider(value, 0, 10, 0xFFDD88, nullptr);
        ui.addseparator();
        ui.addmeter(0.25f);
    };
    frame();
    std::vector<drawnquad> q = rec.quadsof("data/guislider.png");
    ASSERT_EQ(q.size(), 4u);
    // the track: 20 high through the middle of the line, the length of the list
    EXPECT_FLOAT_EQ(q[0].x, -100);
    EXPECT_FLOAT_EQ(q[0].y, -192);
    EXPECT_FLOAT_EQ(q[0].w, 200);
    EXPECT_FLOAT_EQ(q[0].h, 20);
    EXPECT_FLOAT_EQ(q[0].tc[0], 1); // turned: the picture runs along the bar
    EXPECT_FLOAT_EQ(q[0].tc[1], 0);
    // the label "5" halfway along: -100 + 10 - 5 + (200 - 10) x 5 / 10
    ASSERT_NE(rec.findtext("5"), nullptr);
    EXPECT_EQ(rec.findtext("5")->x, 0);
    // a separator: 10 thick, whole
    EXPECT_FLOAT_EQ(q[1].y, -172 + 5);
    EXPECT_FLOAT_EQ(q[1].h, 10);
    EXPECT_FLOAT_EQ(q[1].colour[3], 1);
    // a meter: 16 thick, first the whole bar faint, then a quarter of it filled
    EXPECT_FLOAT_EQ(q[2].h, 16);
    EXPECT_FLOAT_EQ(q[2].w, 200);
    EXPECT_FLOAT_EQ(q[2].colour[3], 0.375f);
    EXPECT_FLOAT_EQ(q[3].w, 50);
    EXPECT_FLOAT_EQ(q[3].colour[3], 1);
}

TEST_F(widgettest, formattedtextiscutat259characters)
{
    std::string longtext(400, 'x');
    items = [&](g3d_gui &ui, bool) { ui.formattedtext("%s!", 0xFFFFFF, nullptr, longtext.c_str()); };
    frame();
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_EQ(rec.texts[0].text, std::string(259, 'x'));
}
