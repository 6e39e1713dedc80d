// The arithmetic of render targets without GL: sizes against the window,
// the scissor box in pixels, the merging of marked tiles into rectangles,
// the format walk and the exchange of a swapping target.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/render/rendertarget.h"

namespace
{
    // One request to fitrendertarget with the sizes it must give back. The rows below are filled
    // by position, so a field added here must be added at the same place in each row.
    struct fitcase
    {
        const char *what;
        int w, h, screenw, screenh, limit;
        bool rect, screensized, fbo;
        rtsizing want;
    };

    // In the first row the height halves from 1024 to 512 to fit under 600, while the width keeps
    // its 1024 texture and only the view is cut to 800. In the second row, without screensized,
    // texture and view shrink together: 1024 is wider than 1000, so both become 512.
    const fitcase fitcases[] = {
        { "screen sized on 800x600", 1024, 1024, 800, 600, 2048, false, true, true, { 1024, 512, 800, 512 } },
        { "back buffer on a 1000 wide window", 1024, 1024, 1000, 1200, 2048, false, false, false, { 512, 1024, 512, 1024 } },
        { "framebuffers ignore the window", 1024, 1024, 640, 480, 2048, false, false, true, { 1024, 1024, 1024, 1024 } },
        { "card limit", 4096, 512, 8000, 8000, 2048, false, false, true, { 2048, 512, 2048, 512 } },
        { "rectangle cut to the window", 1024, 1024, 800, 600, 2048, true, true, true, { 800, 600, 800, 600 } },
        { "screen sized smaller than the window", 256, 256, 800, 600, 2048, false, true, false, { 256, 256, 256, 256 } },
    };
}

TEST(rendertargetsize, table)
{
    for(const fitcase &c : fitcases)
    {
        rtsizing s = fitrendertarget(c.w, c.h, c.screenw, c.screenh, c.limit, c.rect, c.screensized, c.fbo);
        EXPECT_EQ(s.texw, c.want.texw) << c.what;
        EXPECT_EQ(s.texh, c.want.texh) << c.what;
        EXPECT_EQ(s.vieww, c.want.vieww) << c.what;
        EXPECT_EQ(s.viewh, c.want.viewh) << c.what;
    }
}

namespace
{
    // Writes the rectangles in the order the merge reports them, so the tables below check that
    // order as well as the shapes. An empty mask gives an empty string.
    std::string rects(const uint32_t *tiles)
    {
        std::string out;
        mergeblurtiles(tiles, [&](const tilerect &r) {
            out += (out.empty() ? "" : " ") + std::to_string(r.x0) + "-" + std::to_string(r.x1) + "x" + std::to_string(r.y0) + "-" +
                   std::to_string(r.y1);
        });
        return out;
    }

    struct tilecase
    {
        const char *what;
        // May be shorter than the grid; the rows left out stay zero.
        std::vector<uint32_t> rows; // from row 0
        const char *want;           // x0-x1 x y0-y1, ends exclusive
    };

    // Bit 0 is column 0, so 0x38 marks columns 3, 4 and 5 and reads 3-6. A run goes on downwards
    // while the next row covers it: 0x6 over 0xF keeps columns 1-3 for two rows and starts new
    // pieces at 0-1 and 3-4. If the next row covers only part of it, the run ends there.
    const tilecase tilecases[] = {
        { "two equal rows make one quad", { 0x38, 0x38 }, "3-6x0-2" },
        { "nothing marked", {}, "" },
        { "a run reaching the last column", { 0xC0000000u }, "30-32x0-1" },
        { "a whole row", { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu }, "0-32x0-3" },
        { "two runs in one row", { 0x33 }, "0-2x0-1 4-6x0-1" },
        { "a wider row below keeps its rest", { 0x6, 0xF }, "1-3x0-2 0-1x1-2 3-4x1-2" },
        { "a narrower row below stops the run", { 0xF, 0x6 }, "0-4x0-1 1-3x1-2" },
        { "a gap between rows", { 0x1, 0x0, 0x1 }, "0-1x0-1 0-1x2-3" },
    };
}

TEST(rendertargettiles, mergetable)
{
    for(const tilecase &c : tilecases)
    {
        uint32_t tiles[blurtilewords] = {};
        for(size_t i = 0; i < c.rows.size(); i++) tiles[i] = c.rows[i];
        uint32_t before[blurtilewords];
        memcpy(before, tiles, sizeof(tiles));
        EXPECT_EQ(rects(tiles), c.want) << c.what;
        EXPECT_EQ(memcmp(before, tiles, sizeof(tiles)), 0) << c.what << ": the mask is left as it was";
    }
}

// 0x100 is column 8. No clear row follows inside the grid, so the merge itself has to close the
// run at 32.
TEST(rendertargettiles, lastrowreachesthebottom)
{
    uint32_t tiles[blurtilewords] = {};
    for(int y = 20; y < blurtilegrid; y++) tiles[y] = 0x100;
    EXPECT_EQ(rects(tiles), "8-9x20-32");
}

// The arguments are x0, y0, x1, y1 with both ends included, so 3, 0, 5, 1 reads 3-6x0-2 in the
// exclusive form. Columns -3..40 are cut to 0..31, which fills the whole word.
TEST(rendertargettiles, markingclampstothegrid)
{
    uint32_t tiles[blurtilewords] = {};
    markblurtiles(tiles, -3, 30, 40, 45);
    EXPECT_EQ(tiles[29], 0u);
    EXPECT_EQ(tiles[30], 0xFFFFFFFFu);
    EXPECT_EQ(tiles[31], 0xFFFFFFFFu);
    // This word lies past the 32 rows of the grid and must stay zero even though rows up to 45
    // were asked for.
    EXPECT_EQ(tiles[32], 0u);
    markblurtiles(tiles, 3, 0, 5, 1);
    EXPECT_EQ(rects(tiles), "3-6x0-2 0-32x30-32");
}

TEST(rendertargetrect, emptyboxcoveringthetexturegivesnorectangle)
{
    rendertarget t("test");
    t.texturew = t.vieww = 256;
    t.textureh = t.viewh = 128;
    int x = -1, y = -1, w = -1, h = -1;
    EXPECT_FALSE(t.blurrect(x, y, w, h));
    EXPECT_FALSE(t.drawrect(x, y, w, h));
    // a view smaller than its texture is scissored to itself
    t.texturew = 512;
    ASSERT_TRUE(t.blurrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 0, 0, 256, 128 }));
}

TEST(rendertargetrect, boxinpixelsanddrawmargin)
{
    rendertarget t("test");
    t.texturew = t.vieww = 100;
    t.textureh = t.viewh = 50;
    // Pixels are (v + 1) / 2 times the view size. Across, -0.5 gives 25 and 0.01 gives 50.5,
    // rounded up to 51, so the width is 26. Down, -1 gives 0 and 0.5 gives 37.5, rounded up to 38.
    t.growscissor(-0.5f, -2, 0.01f, 0.5f); // cut to -1..1
    EXPECT_EQ(t.scissory1, -1);
    int x, y, w, h;
    ASSERT_TRUE(t.blurrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 25, 0, 26, 38 })); // ceil(50.5) = 51
    // A blur size of 3 widens the box by 6 pixels a side: 25..51 becomes 19..57. The top is
    // already at 0 and cannot move, so the height grows only from 38 to 44.
    t.blursize = 3;
    ASSERT_TRUE(t.drawrect(x, y, w, h));
    EXPECT_EQ(std::vector<int>({ x, y, w, h }), std::vector<int>({ 19, 0, 38, 44 }));
    t.resetcontentbounds();
    EXPECT_TRUE(t.scissorempty());
}

TEST(rendertargetformats, walk)
{
    const GLenum list[] = { 10, 20, 30, 0 };
    std::vector<GLenum> tried;
    // Makes a check that records each format it is asked about and accepts only the given one.
    // That value is captured by copy because the parameter is gone once the check is returned; 99
    // is not in the list, so it stands for a card that accepts nothing.
    auto completeat = [&](GLenum good) {
        return [&tried, good](GLenum f) {
            tried.push_back(f);
            return f == good;
        };
    };
    EXPECT_EQ(walkformats(list, 0, true, completeat(20)), 20u);
    EXPECT_EQ(tried, std::vector<GLenum>({ 10, 20 }));
    tried.clear();
    EXPECT_EQ(walkformats(list, 0, true, completeat(99)), 0u);
    EXPECT_EQ(tried, std::vector<GLenum>({ 10, 20, 30 }));
    // a known format is tried alone and kept even when incomplete
    tried.clear();
    EXPECT_EQ(walkformats(list, 30, true, completeat(99)), 30u);
    EXPECT_EQ(tried, std::vector<GLenum>({ 30 }));
    // without framebuffers there is nothing to check: the first entry
    tried.clear();
    EXPECT_EQ(walkformats(list, 0, false, completeat(99)), 10u);
    EXPECT_EQ(tried, std::vector<GLenum>({ 10 }));
}

TEST(rendertargetblur, swappingtargetexchangesnames)
{
    rendertarget t("test");
    t.rendertex = 1;
    t.blurtex = 2;
    t.renderfb = 3;
    t.blurfb = 4;
    t.renderdb = 5;
    t.blurdb = 6;
    // With false all three pairs trade places: textures, framebuffers and depth buffers.
    t.exchangeforblur(false);
    EXPECT_EQ(std::vector<GLuint>({ t.rendertex, t.blurtex, t.renderfb, t.blurfb, t.renderdb, t.blurdb }),
              std::vector<GLuint>({ 2, 1, 4, 3, 6, 5 }));
    // a shared framebuffer stays where it is
    t.exchangeforblur(true);
    EXPECT_EQ(std::vector<GLuint>({ t.rendertex, t.blurtex, t.renderfb, t.blurfb }), std::vector<GLuint>({ 1, 2, 4, 3 }));
}
