// The normal-map commands on small pictures written to a scratch directory:
// the bytes of the TGA they write, and what they refuse.
#include <gtest/gtest.h>
#include <SDL.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "engine/render/normalmapinternal.h"
#include "engine/render/texture.h"
#include "tests/core/scriptfixture.h"

namespace
{
    // a picture in memory order R, G, B whose pixels come from the list, row by row
    SDL_Surface *picture(int w, int h, const std::vector<std::vector<int>> &pixels)
    {
        SDL_Surface *s = createpicture(w, h, 3);
        for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
        {
            const std::vector<int> &c = pixels[(y * w + x) % pixels.size()];
            unsigned char *p = (unsigned char *)s->pixels + y * s->pitch + x * 3;
            for(int i = 0; i < 3; i++) p[i] = (unsigned char)c[i];
        }
        return s;
    }

    std::vector<unsigned char> bytesof(const dynarray<unsigned char> &d) { return std::vector<unsigned char>(d.data, d.data + d.length); }

    std::vector<unsigned char> header(int w, int h)
    {
        return { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)(w & 255), (unsigned char)(w >> 8),
                 (unsigned char)(h & 255), (unsigned char)(h >> 8), 24, 0 };
    }

    std::vector<unsigned char> readfile(const std::string &path)
    {
        std::vector<unsigned char> out;
        FILE *f = fopen(path.c_str(), "rb");
        if(!f) return out;
        int c;
        while((c = fgetc(f)) != EOF) out.push_back((unsigned char)c);
        fclose(f);
        return out;
    }

    bool exists(const std::string &path)
    {
        FILE *f = fopen(path.c_str(), "rb");
        if(f) fclose(f);
        return f != nullptr;
    }

    struct normalmaps : scripttest
    {
        std::string dir;
        void SetUp() override
        {
            scripttest::SetUp();
            char tmpl[] = "/tmp/tmnormalXXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            dir = tmpl;
            // the commands write under the home, and read from it first
            sethomepath(dir.c_str());
        }
        void TearDown() override
        {
            sethomepath("");
            scripttest::TearDown();
        }
        std::string path(const char *name) const { return dir + "/" + name; }
        // BMP keeps its pixels as blue, green, red: the commands must read through the masks
        void savebmp(SDL_Surface *s, const char *name)
        {
            ASSERT_EQ(SDL_SaveBMP(s, path(name).c_str()), 0);
            SDL_FreeSurface(s);
        }
        void runcommand(const std::string &text) { run(text.c_str()); }
    };
}

TEST(normalmaptga, headeris18bytes)
{
    dynarray<unsigned char> out;
    puttgaheader(out, 300, 2);
    EXPECT_EQ(bytesof(out), header(300, 2));
}

TEST(normalmaptga, flipinvertsgreenandwritesbgrbottomup)
{
    // the top row holds the pixel of the worked example, the bottom row another one
    SDL_Surface *s = picture(1, 2, { { 10, 20, 30 }, { 1, 2, 3 } });
    dynarray<unsigned char> out;
    ASSERT_TRUE(flipnormalmapy(s, out));
    std::vector<unsigned char> want = header(1, 2);
    for(int b : { 3, 253, 1, 30, 235, 10 }) want.push_back((unsigned char)b);
    EXPECT_EQ(bytesof(out), want);
    SDL_FreeSurface(s);
}

TEST(normalmaptga, mergeofflatmapwithitself)
{
    SDL_Surface *a = picture(2, 2, { { 128, 128, 255 } }), *b = picture(2, 2, { { 128, 128, 255 } });
    dynarray<unsigned char> out;
    ASSERT_TRUE(mergenormalmaps(a, b, out));
    std::vector<unsigned char> want = header(2, 2);
    for(int i = 0; i < 4; i++) for(int v : { 254, 127, 127 }) want.push_back((unsigned char)v);
    EXPECT_EQ(bytesof(out), want);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST(normalmaptga, mergeaddsfirsttotwicethesecond)
{
    // a straight up, b along +x: a + 2b = (2, 0, 1) / sqrt 5
    SDL_Surface *a = picture(1, 1, { { 128, 128, 255 } }), *b = picture(1, 1, { { 255, 128, 128 } });
    dynarray<unsigned char> out;
    ASSERT_TRUE(mergenormalmaps(a, b, out));
    ASSERT_EQ(out.length, tgaheadersize + 3);
    EXPECT_NEAR(out[tgaheadersize + 2], (2 / sqrt(5.0) + 1) * 127.5, 1.01); // red
    EXPECT_NEAR(out[tgaheadersize + 1], 127.5, 1.01);                        // green
    EXPECT_NEAR(out[tgaheadersize + 0], (1 / sqrt(5.0) + 1) * 127.5, 1.01); // blue
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST(normalmaptga, refusesotherdepthsandalargersecond)
{
    SDL_Surface *rgb = picture(2, 2, { { 1, 2, 3 } }), *big = picture(3, 2, { { 1, 2, 3 } });
    SDL_Surface *rgba = createpicture(2, 2, 4);
    dynarray<unsigned char> out;
    EXPECT_FALSE(flipnormalmapy(rgba, out));
    EXPECT_FALSE(mergenormalmaps(rgba, rgb, out));
    EXPECT_FALSE(mergenormalmaps(rgb, rgba, out));
    EXPECT_FALSE(mergenormalmaps(rgb, big, out));
    EXPECT_EQ(out.length, 0);
    EXPECT_TRUE(mergenormalmaps(big, rgb, out)); // the first may be larger
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(big);
    SDL_FreeSurface(rgba);
}

TEST_F(normalmaps, flipcommandwritesthedestination)
{
    savebmp(picture(1, 1, { { 10, 20, 30 } }), "in.bmp");
    runcommand("flipnormalmapy out.tga in.bmp");
    std::vector<unsigned char> want = header(1, 1);
    for(int b : { 30, 235, 10 }) want.push_back((unsigned char)b);
    EXPECT_EQ(readfile(path("out.tga")), want);
    EXPECT_STREQ(takelines(), "");
}

TEST_F(normalmaps, mergecommandreplacesthesecondfile)
{
    savebmp(picture(4, 4, { { 128, 128, 255 } }), "a.bmp");
    savebmp(picture(2, 2, { { 128, 128, 255 } }), "b.bmp");
    runcommand("mergenormalmaps a.bmp b.bmp unused");
    std::vector<unsigned char> want = header(2, 2);
    for(int i = 0; i < 4; i++) for(int v : { 254, 127, 127 }) want.push_back((unsigned char)v);
    EXPECT_EQ(readfile(path("b.bmp")), want); // a TGA now, whatever it was
    EXPECT_STREQ(takelines(), "");
}

TEST_F(normalmaps, missingsourcesaresilent)
{
    savebmp(picture(1, 1, { { 1, 2, 3 } }), "a.bmp");
    runcommand("flipnormalmapy out.tga none.bmp");
    runcommand("mergenormalmaps a.bmp none.bmp");
    runcommand("mergenormalmaps none.bmp a.bmp");
    EXPECT_FALSE(exists(path("out.tga")));
    EXPECT_FALSE(exists(path("none.bmp")));
    EXPECT_EQ(readfile(path("a.bmp")).size() > 0 && readfile(path("a.bmp"))[0] == 'B', true);
    EXPECT_STREQ(takelines(), "");
}

TEST_F(normalmaps, destinationsoutsidethehomeorunwritablearerefused)
{
    savebmp(picture(1, 1, { { 1, 2, 3 } }), "a.bmp");
    ASSERT_EQ(mkdir(path("blocked.tga").c_str(), 0755), 0); // a directory where the file would go
    ASSERT_EQ(symlink("/dev/full", path("full.tga").c_str()), 0); // a link is replaced, never written through
    // names beside the home, its own so that no other run meets them
    std::string outside = "../" + dir.substr(dir.rfind('/') + 1) + "_escaped.tga", absolute = dir + "_absolute.tga";
    // the line names the file as normalised
    const struct { std::string name, shown; } refused[] = {
        { outside, outside }, { absolute, absolute },
        { "sub/../../x.tga", "../x.tga" }, { "blocked.tga", "blocked.tga" },
    };
    for(const auto &c : refused)
    {
        runcommand("flipnormalmapy \"" + c.name + "\" a.bmp");
        EXPECT_EQ(std::string(takelines()), "could not write " + c.shown);
    }
    // the merge writes over its second file: the same rule holds
    runcommand("mergenormalmaps a.bmp \"" + outside + "\"");
    runcommand("mergenormalmaps a.bmp \"" + path("a.bmp") + "\"");
    EXPECT_EQ(std::string(takelines()), "could not write " + path("a.bmp"));
    EXPECT_FALSE(exists(dir + "_escaped.tga"));
    EXPECT_FALSE(exists(absolute));
    EXPECT_EQ(readfile(path("a.bmp"))[0], 'B');
    runcommand("flipnormalmapy full.tga a.bmp");
    EXPECT_STREQ(takelines(), "");
    struct stat st;
    EXPECT_TRUE(lstat(path("full.tga").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 18);
}

TEST_F(normalmaps, refusalsleavethefilesalone)
{
    // a palette picture is 8 bits a pixel
    SDL_Surface *p = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 8, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    savebmp(p, "palette.bmp");
    savebmp(picture(1, 1, { { 1, 2, 3 } }), "small.bmp");
    savebmp(picture(2, 2, { { 1, 2, 3 } }), "large.bmp");
    std::vector<unsigned char> large = readfile(path("large.bmp"));
    runcommand("flipnormalmapy out.tga palette.bmp");
    EXPECT_FALSE(exists(path("out.tga")));
    EXPECT_STREQ(takelines(), "normal map palette.bmp is not a 24-bit picture");
    runcommand("mergenormalmaps small.bmp large.bmp");
    EXPECT_EQ(readfile(path("large.bmp")), large);
    EXPECT_STREQ(takelines(), "normal map large.bmp is larger than small.bmp");
}
