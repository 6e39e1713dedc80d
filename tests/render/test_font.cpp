// Text layout without GL: tabs, newlines, colour codes, wrapping and the two
// ways of locating characters, on a small made-up font.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/render/font.h"
#include "engine/render/render.h"

namespace
{
    // every glyph 5 wide except 'i' (2) and 'W' (9); a space is 6, a line 10
    struct testfont
    {
        fontglyph glyphs[94];
        fontmetrics m;
        explicit testfont(int spacewidth = 6)
        {
            for(int i = 0; i < 94; i++)
            {
                char c = char(firstfontchar + i);
                glyphs[i] = fontglyph{ short(i * 10), 0, short(c == 'i' ? 2 : (c == 'W' ? 9 : 5)), 10 };
            }
            m = fontmetrics{ glyphs, 94, spacewidth, 10 };
        }
    };

    struct placement
    {
        int index, x, y;
        std::string colour;
    };

    // what drawing would do: glyph positions and the colour each is drawn in
    struct recorder : textvisitor
    {
        std::vector<placement> placed_;
        colourstack stack;
        std::string current = "base";
        void placed(int i, int x, int y, const fontglyph &g) { placed_.push_back({ i, x, y, current }); }
        void colour(char code)
        {
            char c = stack.take(code);
            if(!c) return;
            static const unsigned char base[3] = { 1, 2, 3 };
            unsigned char rgb[3];
            textcolourof(c, base, rgb);
            current = std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
            if(current == "1,2,3") current = "base";
        }
    };

    std::vector<placement> layout(const char *text, int maxwidth, const testfont &f = testfont())
    {
        recorder r;
        layouttext(text, f.m, maxwidth, r);
        return r.placed_;
    }
}

TEST(textlayout, measure)
{
    testfont f;
    struct
    {
        const char *text;
        int maxwidth, w, h;
    } cases[] = {
        { "", -1, 0, 10 },
        { "ab", -1, 12, 10 },           // each glyph advances its width + 1
        { "a b", -1, 18, 10 },
        { "ab\ncdef", -1, 24, 20 },
        { "ab\n", -1, 12, 20 },
        { "\t", -1, 24, 10 },
        { "\t\t", -1, 48, 10 },
        { "a\tb", -1, 30, 10 },         // from 6 to the next stop at 24
        { "\f3ab\fr", -1, 12, 10 },     // codes take no space
        { "a\x01\x7f\xff""b", -1, 12, 10 }, // control and high bytes are skipped
        { "abc def", 30, 24, 20 },      // the second word wraps; the first line ends after its space
        { "abcdefgh", 30, 30, 20 },     // a word wider than the line breaks where it stops fitting
        { "a\f", -1, 6, 10 },           // a trailing form feed is ignored
    };
    for(auto &c : cases)
    {
        int w = -1, h = -1;
        measurelayout(c.text, f.m, c.maxwidth, w, h);
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

TEST(textlayout, tabsoffontwithoutspacewidth)
{
    testfont f(0);
    int w = -1, h = -1;
    measurelayout("\ta\t", f.m, -1, w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(nexttabstop(0, 0), 0);
    EXPECT_EQ(nexttabstop(5, 0), 5);
    EXPECT_EQ(nexttabstop(23, 6), 24);
    EXPECT_EQ(nexttabstop(24, 6), 48);
}

TEST(textlayout, colourstack)
{
    std::vector<placement> p = layout("\fs\f3red\frback", -1);
    ASSERT_EQ(p.size(), 7u);
    for(int i = 0; i < 3; i++) EXPECT_EQ(p[i].colour, "255,64,64") << i;
    for(int i = 3; i < 7; i++) EXPECT_EQ(p[i].colour, "base") << i;

    // nested saves come back in order; a restore with nothing saved gives the
    // bottom entry, which the first code replaced
    p = layout("\f1a\fs\f2b\fs\f0c\frd\fre\frf", -1);
    ASSERT_EQ(p.size(), 6u);
    const char *expected[] = { "96,160,255", "255,192,64", "64,255,128", "255,192,64", "96,160,255", "96,160,255" };
    for(int i = 0; i < 6; i++) EXPECT_EQ(p[i].colour, expected[i]) << i;

    // any other code restores the text's own colour
    p = layout("\f5a\fxb\f6c\f9d", -1);
    const char *others[] = { "192,64,192", "base", "255,128,0", "base" };
    for(int i = 0; i < 4; i++) EXPECT_EQ(p[i].colour, others[i]) << i;
}

TEST(textlayout, colourstackdepthislimited)
{
    colourstack s;
    for(int i = 0; i < 20; i++) EXPECT_EQ(s.take('s'), 0);
    EXPECT_EQ(s.depth, 9);
    EXPECT_EQ(s.take('3'), '3');
    EXPECT_EQ(s.take('r'), 'c');
    for(int i = 0; i < 20; i++) s.take('r');
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.take('r'), 'c');
}

TEST(textlayout, wrapping)
{
    // "abc def" in 30: "abc" is 17 wide, "def" would end at 6 + 17 + 17 = 40 >= 30
    std::vector<placement> p = layout("abc def", 30);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[3].index, 4);
    EXPECT_EQ(p[3].x, 0);
    EXPECT_EQ(p[3].y, 10);

    // a word wider than the line: 5 glyphs make 29 < 30, the sixth would make 35
    p = layout("abcdefgh", 30);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[4].y, 0);
    EXPECT_EQ(p[4].x, 24);
    EXPECT_EQ(p[5].x, 0);
    EXPECT_EQ(p[5].y, 10);

    // a word at index 0 never gets a break before it, even when alone too wide
    p = layout("W", 5);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].y, 0);
    p = layout("WW", 5);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[1].y, 10);

    // a word takes at most 16 characters after its first one
    p = layout("aaaaaaaaaaaaaaaaaaaaa", 1000);
    ASSERT_EQ(p.size(), 21u);
    for(const placement &q : p) EXPECT_EQ(q.y, 0);

    // colour codes inside a word add no width
    p = layout("ab\f3cd", 24);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[3].x, 18);
    EXPECT_EQ(p[3].y, 0);
    EXPECT_EQ(p[2].colour, "255,64,64");
}

TEST(textlayout, indexat)
{
    testfont f;
    struct
    {
        const char *text;
        int px, py, maxwidth, index;
    } cases[] = {
        { "abc", 0, 0, -1, 0 },
        { "abc", 6, 5, -1, 0 },   // the pen after 'a' is 6: the point is still on it
        { "abc", 7, 5, -1, 1 },
        { "abc", 100, 5, -1, 3 }, // right of the end: the length
        { "ab\ncd", 100, 5, -1, 2 }, // right of a line's end: its newline
        { "ab\ncd", 7, 15, -1, 4 },
        { "ab\ncd", 100, 15, -1, 5 },
        { "a\tb", 20, 0, -1, 1 },
        { "abc def", 100, 5, 30, 3 }, // the wrap starts below the point: just before the word
        { "abc def", 1, 12, 30, 4 },
    };
    for(auto &c : cases) EXPECT_EQ(layoutindexat(c.text, f.m, c.px, c.py, c.maxwidth), c.index) << c.text << " " << c.px << "," << c.py;
}

TEST(textlayout, cursorxy)
{
    testfont f;
    struct
    {
        const char *text;
        int index, maxwidth, x, y;
    } cases[] = {
        { "abc", 0, -1, 0, 0 },
        { "abc", 2, -1, 12, 0 },
        { "abc", 3, -1, 18, 0 },
        { "abc", 50, -1, 18, 0 }, // beyond the end: the end
        { "ab\ncd", 3, -1, 0, 10 },
        { "ab\n", 9, -1, 0, 10 },
        { "a\tb", 2, -1, 24, 0 },
        { "abc def", 4, 30, 0, 10 }, // a wrapped word starts its own line
        { "abc def", 6, 30, 12, 10 },
    };
    for(auto &c : cases)
    {
        int x = -1, y = -1;
        layoutcursorxy(c.text, f.m, c.index, c.maxwidth, x, y);
        EXPECT_EQ(x, c.x) << c.text << " " << c.index;
        EXPECT_EQ(y, c.y) << c.text << " " << c.index;
    }
}

TEST(textlayout, screensize)
{
    struct
    {
        int w, h, outw, outh;
    } cases[] = {
        { 800, 600, 800, 600 }, { 320, 240, 640, 480 }, { 1280, 400, 1536, 480 }, { 400, 800, 640, 1280 }, { 640, 480, 640, 480 },
    };
    for(auto &c : cases)
    {
        int w = c.w, h = c.h;
        textscreensize(w, h);
        EXPECT_EQ(w, c.outw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outh) << c.w << "x" << c.h;
    }
}
