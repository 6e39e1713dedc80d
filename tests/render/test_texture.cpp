// Picture modifiers on small surfaces, and the size and format rules of
// upload.  Nothing here needs a GL context.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>
#include "engine/render/texture.h"
#include "engine/render/combiner.h"

namespace
{
    // a w x h picture whose pixel x, y holds (x, y, x + y, 200 + x) in its bytes
    SDL_Surface *pattern(int w, int h, int bpp)
    {
        SDL_Surface *s = createpicture(w, h, bpp);
        for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
        {
            // Rows are stepped by pitch, not by w * bpp, because SDL may pad each row.
            unsigned char *p = (unsigned char *)s->pixels + y * s->pitch + x * bpp;
            // Values wrap at 256. memcpy takes the first bpp of them, so a picture of three bytes
            // a pixel does without the last one.
            unsigned char v[4] = { (unsigned char)x, (unsigned char)y, (unsigned char)(x + y), (unsigned char)(200 + x) };
            memcpy(p, v, bpp);
        }
        return s;
    }

    SDL_Surface *filled(int w, int h, int bpp, std::initializer_list<int> bytes)
    {
        SDL_Surface *s = createpicture(w, h, bpp);
        for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
        {
            unsigned char *p = (unsigned char *)s->pixels + y * s->pitch + x * bpp;
            int k = 0;
            for(int b : bytes) p[k++] = (unsigned char)b;
        }
        return s;
    }

    // Points into the surface itself, so read it before the surface is freed or handed to another
    // modifier.
    const unsigned char *at(SDL_Surface *s, int x, int y)
    {
        return (const unsigned char *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    }

    // The surface is given away with the call. The tests go on with the returned one, which may be
    // the same surface, a new one, null or skippedimage. The compress request is dropped here, so
    // the test for it calls applymodifiers directly.
    SDL_Surface *modify(const char *name, SDL_Surface *s, int kind = imagediffuse)
    {
        bool compress = false;
        return applymodifiers(name, s, kind, compress);
    }
}

// The modifiers read these globals to decide whether they apply. Each test starts on the
// fixed-function path with masks and combiners on and S3TC off, and a test that needs something
// else changes it itself.
class pictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        renderpath = pathfixed;
        nomasks = 0;
        capenvcombine = true;
        caps3tc = false;
    }
    void TearDown() override
    {
        renderpath = pathfixed;
        capenvcombine = false;
    }
};

TEST_F(pictures, mad)
{
    // Each colour is multiplied by the first argument, then the second is added as a fraction of
    // 255, and the result is cut and clamped to 0..255. Red 100 with 1,0.5 gives 227.5, so 227,
    // while red 200 would give 327.5 and stops at 255. Without arguments both factors are 0, and
    // alpha keeps its value. In the last case red is 1e30·(100 − 255), far below 0, and the nan in
    // green comes out as 0.
    struct
    {
        const char *name;
        int in[4], out[4];
    } cases[] = {
        { "<mad:0.5>x.png", { 100, 201, 255, 77 }, { 50, 100, 127, 77 } },
        { "<mad:1,0.5/0/0>x.png", { 100, 200, 3, 9 }, { 227, 200, 3, 9 } },
        { "<mad:1,0.5/0/0>x.png", { 200, 0, 0, 9 }, { 255, 0, 0, 9 } },
        { "<mad>x.png", { 100, 200, 3, 9 }, { 0, 0, 0, 9 } },
        { "<mad:2/1,-0.5>x.png", { 100, 200, 3, 9 }, { 72, 72, 0, 9 } }, // blue times 0; minus 127.5, cut and clamped
        { "<m:0.5>x.png", { 100, 100, 100, 100 }, { 50, 50, 50, 100 } }, // a shortened keyword
        { "<mad:1e30,-1e30/nan/1e30>x.png", { 100, 100, 100, 9 }, { 0, 0, 255, 9 } }, // huge factors still clamp
    };
    for(auto &c : cases)
    {
        SDL_Surface *s = filled(2, 2, 4, { c.in[0], c.in[1], c.in[2], c.in[3] });
        s = modify(c.name, s);
        // The last pixel of the 2 x 2 picture is read, so a loop that stopped after the first
        // pixel or row would fail.
        for(int k = 0; k < 4; k++) EXPECT_EQ(at(s, 1, 1)[k], c.out[k]) << c.name << " byte " << k;
        SDL_FreeSurface(s);
    }
}

TEST_F(pictures, madleavesalphaofluminancealpha)
{
    // With two bytes a pixel the second is alpha, so only the first is scaled.
    SDL_Surface *s = modify("<mad:0.5>x.png", filled(1, 1, 2, { 100, 100 }));
    EXPECT_EQ(at(s, 0, 0)[0], 50);
    EXPECT_EQ(at(s, 0, 0)[1], 100);
    SDL_FreeSurface(s);
}

TEST_F(pictures, ffcoloronlyonfixedpath)
{
    // Any path but pathfixed would do here. The picture comes back unchanged, so the same one
    // serves for the second half.
    renderpath = 2;
    SDL_Surface *s = modify("<ffcolor:0.5>x.png", filled(1, 1, 3, { 100, 100, 100 }));
    EXPECT_EQ(at(s, 0, 0)[0], 100);
    renderpath = pathfixed;
    s = modify("<ffcolor:0.5>x.png", s);
    EXPECT_EQ(at(s, 0, 0)[0], 50);
    SDL_FreeSurface(s);
}

TEST_F(pictures, dupchannelisbounded)
{
    // The first number is the channel read, the second the channel written. If either lies outside
    // the picture's channels nothing is copied: channel 3 exists with four bytes a pixel but not
    // with three, where the fourth expected value is not compared.
    struct
    {
        const char *name;
        int bpp;
        int out[4];
    } cases[] = {
        { "<dup:0,3>x.png", 3, { 10, 20, 30, 0 } },
        { "<dup:0,3>x.png", 4, { 10, 20, 30, 10 } },
        { "<d:0,3>x.png", 4, { 10, 20, 30, 10 } }, // "d" is dup, which comes before decal
        { "<dup:2,0>x.png", 3, { 30, 20, 30, 0 } },
        { "<dup:-1,0>x.png", 4, { 10, 20, 30, 40 } },
        { "<dup:0,-2>x.png", 4, { 10, 20, 30, 40 } },
        { "<dup:9,0>x.png", 4, { 10, 20, 30, 40 } },
        { "<dup:1,1>x.png", 4, { 10, 20, 30, 40 } },
    };
    for(auto &c : cases)
    {
        SDL_Surface *s = modify(c.name, filled(2, 1, c.bpp, { 10, 20, 30, 40 }));
        for(int k = 0; k < c.bpp; k++) EXPECT_EQ(at(s, 1, 0)[k], c.out[k]) << c.name << " bpp " << c.bpp << " byte " << k;
        SDL_FreeSurface(s);
    }
}

TEST_F(pictures, offsetiscyclic)
{
    SDL_Surface *s = modify("<offset:10,0>x.png", pattern(64, 4, 3));
    EXPECT_EQ(at(s, 10, 0)[0], 0);  // column 0 moved to 10
    EXPECT_EQ(at(s, 0, 0)[0], 54);  // column 54 wrapped to 0
    EXPECT_EQ(at(s, 63, 2)[1], 2);
    SDL_FreeSurface(s);

    s = modify("<offset:-5,6>x.png", pattern(8, 4, 3)); // negative counts as 0, 6 mod 4 = 2
    EXPECT_EQ(at(s, 0, 2)[0], 0);
    EXPECT_EQ(at(s, 0, 2)[1], 0);
    // Row 2 lands on (2 + 2) mod 4 = 0.
    EXPECT_EQ(at(s, 3, 0)[1], 2);
    SDL_FreeSurface(s);
}

TEST_F(pictures, rotations)
{
    // where the source pixel (0, 0) of a 3 x 2 picture lands, and the new size
    struct
    {
        // The three numbers of reorient are flip x, flip y and swap the axes. -1 does not count as
        // a flip, so -1,1,0 mirrors only y and takes (0, 0) to (0, 1).
        const char *name;
        int w, h, x, y;
    } cases[] = {
        { "<rotate:1>x.png", 2, 3, 1, 0 }, // a quarter turn
        { "<rotate:2>x.png", 3, 2, 2, 1 }, // a half turn
        { "<rotate:3>x.png", 2, 3, 0, 2 },
        { "<rotate:4>x.png", 3, 2, 2, 0 }, // horizontal mirror
        { "<rotate:5>x.png", 3, 2, 0, 1 }, // vertical mirror
        { "<rotate:6>x.png", 3, 2, 0, 0 }, // nothing
        { "<rotate:0>x.png", 3, 2, 0, 0 },
        { "<reorient:0,0,1>x.png", 2, 3, 0, 0 },
        { "<reorient:1,1,0>x.png", 3, 2, 2, 1 },
        { "<reorient:-1,1,0>x.png", 3, 2, 0, 1 },
    };
    for(auto &c : cases)
    {
        SDL_Surface *s = filled(3, 2, 3, { 0, 0, 0 });
        ((unsigned char *)s->pixels)[0] = 99;
        s = modify(c.name, s);
        // The sizes are asserted before the pixel is read, since at does no bounds check and would
        // point outside a picture of the wrong shape.
        ASSERT_EQ(s->w, c.w) << c.name;
        ASSERT_EQ(s->h, c.h) << c.name;
        EXPECT_EQ(at(s, c.x, c.y)[0], 99) << c.name;
        SDL_FreeSurface(s);
    }
    // a quarter turn moves (x, y) of a w x h picture to (h - 1 - y, x)
    SDL_Surface *s = modify("<rotate:1>x.png", pattern(3, 2, 3));
    // The single marked pixel above cannot show where the others go, so here every pixel is traced
    // by the coordinates it carries.
    for(int y = 0; y < 2; y++) for(int x = 0; x < 3; x++)
    {
        EXPECT_EQ(at(s, 1 - y, x)[0], x);
        EXPECT_EQ(at(s, 1 - y, x)[1], y);
    }
    SDL_FreeSurface(s);
}

// SDL's surfaces bound the sides (the bytes of a row are counted in 16 bits);
// a picture beyond the bounds, or one a modifier would turn beyond them, is
// null rather than the end of the program
TEST_F(pictures, picturesbeyondtheboundsarenull)
{
    // The width stops at 16383 even with one byte a pixel, the height at 65535, and a side below 1
    // is refused. The whole picture is bounded too: 8192 x 8192 x 4 is 2^28 bytes and allowed,
    // while one more row is refused although both sides are within their own limits.
    struct
    {
        int w, h, bpp;
        bool made;
    } sizes[] = {
        { 16383, 1, 4, true }, { 16384, 1, 1, false }, { 1, 65535, 3, true }, { 1, 65536, 1, false },
        { 0, 4, 3, false },    { 4, -1, 3, false },    { 8192, 8192, 4, true }, { 8192, 8193, 4, false },
    };
    for(auto &c : sizes)
    {
        SDL_Surface *s = createpicture(c.w, c.h, c.bpp);
        EXPECT_EQ(s != nullptr, c.made) << c.w << " x " << c.h << " x " << c.bpp;
        if(s) SDL_FreeSurface(s);
    }
    // A 1 x 20000 picture is within the bounds, but with its sides swapped it would be 20000 wide.
    // In the chain the turn fails in the middle, and the <mad:2> after it must cope with having no
    // picture. A half turn and an offset keep the sides and go through.
    struct
    {
        const char *name;
        bool made;
    } turns[] = {
        { "<rotate:1>x.png", false },  { "<rotate:3>x.png", false }, { "<reorient:0,0,1>x.png", false },
        { "<mad:0.5><rotate:1><mad:2>x.png", false }, { "<rotate:2>x.png", true }, { "<offset:0,7>x.png", true },
    };
    for(auto &c : turns)
    {
        SDL_Surface *s = modify(c.name, filled(1, 20000, 3, { 1, 2, 3 }));
        EXPECT_EQ(s != nullptr, c.made) << c.name;
        if(s) SDL_FreeSurface(s);
    }
}

TEST_F(pictures, normalmapvectorsturn)
{
    // A normal map's bytes are directions, so they must turn with the picture: 10, 200 becomes 10,
    // 55 by the flip (255 − 200) and then 55, 10 by the swap. The third byte points out of the
    // surface and stays.
    SDL_Surface *s = modify("<rotate:1>x.png", filled(2, 2, 3, { 10, 200, 128 }), imagenormal);
    // flip y inverts byte 1, then the transpose swaps bytes 0 and 1
    EXPECT_EQ(at(s, 0, 0)[0], 55);
    EXPECT_EQ(at(s, 0, 0)[1], 10);
    EXPECT_EQ(at(s, 0, 0)[2], 128);
    SDL_FreeSurface(s);
    // The same turn on a diffuse picture moves the pixels only, since its bytes are colours.
    s = modify("<rotate:1>x.png", filled(2, 2, 3, { 10, 200, 128 }), imagediffuse);
    EXPECT_EQ(at(s, 0, 0)[0], 10);
    SDL_FreeSurface(s);
}

TEST_F(pictures, ffmask)
{
    // On the fixed path a colour picture is reduced to two bytes a pixel, here 2 and 3 out of 1,
    // 2, 3.
    SDL_Surface *s = modify("<ffmask:0.25>x.png", filled(2, 2, 3, { 1, 2, 3 }));
    ASSERT_EQ(s->format->BytesPerPixel, 2);
    EXPECT_EQ(at(s, 1, 1)[0], 2);
    EXPECT_EQ(at(s, 1, 1)[1], 3);
    SDL_FreeSurface(s);

    // skippedimage is a marker compared by address, not a picture, so it is neither read nor
    // freed. A picture of two bytes a pixel has no mask to offer and is skipped.
    EXPECT_EQ(modify("<ffmask:0.25>x.png", filled(2, 2, 2, { 1, 2 })), skippedimage);
    // With nomasks set, even a picture with enough channels is skipped.
    nomasks = 1;
    EXPECT_EQ(modify("<ffmask:0.25>x.png", filled(2, 2, 4, { 1, 2, 3, 4 })), skippedimage);
    nomasks = 0;

    // Off the fixed path the modifier leaves the picture alone, with all its three bytes.
    renderpath = 1;
    s = modify("<ffmask:0.25>x.png", filled(2, 2, 3, { 1, 2, 3 }));
    EXPECT_EQ(s->format->BytesPerPixel, 3);
    SDL_FreeSurface(s);
}

TEST_F(pictures, decalonlywithoutcombiners)
{
    SDL_Surface *s = modify("<decal>x.png", filled(1, 1, 3, { 60, 2, 3 }));
    EXPECT_EQ(s->format->BytesPerPixel, 3);
    // Without combiners the picture is cut to two bytes a pixel: the first byte is kept and its
    // inverse becomes the alpha, 255 − 60 = 195.
    capenvcombine = false;
    s = modify("<decal>x.png", s);
    ASSERT_EQ(s->format->BytesPerPixel, 2);
    EXPECT_EQ(at(s, 0, 0)[0], 60);
    EXPECT_EQ(at(s, 0, 0)[1], 195);
    SDL_FreeSurface(s);
}

TEST_F(pictures, chainsinorder)
{
    // the offset sees the turned picture
    SDL_Surface *s = modify("<rotate:1><offset:1,0>x.png", pattern(3, 2, 3));
    ASSERT_EQ(s->w, 2);
    EXPECT_EQ(at(s, 0, 0)[0], 0); // pixel (0, 0) went to (1, 0) by the turn and wrapped back to 0
    EXPECT_EQ(at(s, 0, 0)[1], 0);
    SDL_FreeSurface(s);
    // unknown and empty keywords do nothing, the rest still applies
    s = modify("<bogus:1><><mad:0>x.png", filled(1, 1, 3, { 9, 9, 9 }));
    EXPECT_EQ(at(s, 0, 0)[0], 0);
    SDL_FreeSurface(s);
}

TEST_F(pictures, compressrequest)
{
    caps3tc = true;
    // The flag starts false and is set by the modifier. A chain without <compress> leaves it as it
    // was.
    bool compress = false;
    SDL_Surface *s = applymodifiers("<compress:4>x.png", filled(8, 8, 3, { 1, 1, 1 }), imagediffuse, compress);
    EXPECT_TRUE(compress);
    EXPECT_EQ(s->w, 8); // with S3TC the picture keeps its size
    SDL_FreeSurface(s);
}

TEST_F(pictures, picturepath)
{
    EXPECT_STREQ(picturepath("data/x.png"), "data/x.png");
    EXPECT_STREQ(picturepath("<mad:1><rotate:2>data/x.png"), "data/x.png");
    // The keyword is not closed, so there is no telling where the path begins, and the answer is
    // null.
    EXPECT_EQ(picturepath("<mad:1 data/x.png"), nullptr);
}

TEST_F(pictures, colourarguments)
{
    // One number serves all three colours, but with two the third is 0, not a repeat. A comma or a
    // > ends the argument, and hexadecimal is read too.
    struct
    {
        const char *text;
        float r, g, b;
    } cases[] = {
        { "0.5", 0.5f, 0.5f, 0.5f }, { "1/0.5", 1, 0.5f, 0 }, { "1/2/3,9", 1, 2, 3 },
        { "", 0, 0, 0 }, { "0.25>x.png", 0.25f, 0.25f, 0.25f }, { "0x10", 16, 16, 16 },
    };
    for(auto &c : cases)
    {
        float out[3];
        parsecolourarg(c.text, out);
        EXPECT_FLOAT_EQ(out[0], c.r) << c.text;
        EXPECT_FLOAT_EQ(out[1], c.g) << c.text;
        EXPECT_FLOAT_EQ(out[2], c.b) << c.text;
    }
}

TEST_F(pictures, normalisesbyteorderandpalettes)
{
    // a BGR picture, as BMP and TGA files decode
    SDL_Surface *bgr = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    // Only the first of the two pixels is filled. On a little-endian machine a red mask of
    // 0xFF0000 puts red in the third byte, so the result must have bytes 0 and 2 swapped.
    unsigned char *p = (unsigned char *)bgr->pixels;
    p[0] = 30; p[1] = 20; p[2] = 10; // blue, green, red in memory
    SDL_Surface *s = normalisepicture(bgr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(at(s, 0, 0)[0], 10);
    EXPECT_EQ(at(s, 0, 0)[2], 30);
    SDL_FreeSurface(s);

    // 32 bits without alpha come out opaque
    SDL_Surface *xrgb = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    *(Uint32 *)xrgb->pixels = 0x00102030;
    s = normalisepicture(xrgb);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    EXPECT_EQ(at(s, 0, 0)[0], 0x10);
    EXPECT_EQ(at(s, 0, 0)[2], 0x30);
    // The unused top byte of the source is 0. Copied as it is, it would make the picture fully
    // transparent.
    EXPECT_EQ(at(s, 0, 0)[3], 255);
    SDL_FreeSurface(s);

    SDL_Surface *grey = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 1, 8, 0, 0, 0, 0);
    SDL_Color ramp[256];
    // Entry i is the grey of value i, so an index is already its own brightness and nothing has to
    // be converted.
    for(int i = 0; i < 256; i++) ramp[i] = SDL_Color{ (Uint8)i, (Uint8)i, (Uint8)i, 0 };
    SDL_SetColors(grey, ramp, 0, 256);
    ((unsigned char *)grey->pixels)[0] = 77;
    s = normalisepicture(grey);
    EXPECT_EQ(s, grey); // a grey ramp is already a luminance picture
    EXPECT_EQ(s->format->BitsPerPixel, 8);

    // One coloured entry is enough to break the ramp. It is entry 77, the value of the first
    // pixel, so that pixel must come out red. grey is still alive here because the call before
    // returned it unchanged.
    SDL_Color red = { 255, 0, 0, 0 };
    SDL_SetColors(grey, &red, 77, 1);
    s = normalisepicture(grey);
    ASSERT_EQ(s->format->BytesPerPixel, 3);
    EXPECT_EQ(at(s, 0, 0)[0], 255);
    EXPECT_EQ(at(s, 0, 0)[1], 0);
    SDL_FreeSurface(s);
}

// 16-bit TGA and BMP pictures are packed colour, not luminance and alpha
TEST_F(pictures, widenspackedcolour)
{
    // Each field is widened as value·255/maximum, cut down: 16 of 31 gives 131, 1 of 31 gives 8
    // and 1 of 63 gives 4. Repeating the high bits instead would give 132 for the first. An alpha
    // mask decides between three and four bytes a pixel.
    const struct { Uint32 r, g, b, a; Uint16 pixel; int bytes; unsigned char want[4]; } cases[] = {
        { 0x7C00, 0x03E0, 0x001F, 0, 0x7C00, 3, { 255, 0, 0 } },             // RGB555 red
        { 0x7C00, 0x03E0, 0x001F, 0, 0x0210, 3, { 0, 131, 131 } },           // 16 of 31 in green and blue
        { 0xF800, 0x07E0, 0x001F, 0, 0x07E0, 3, { 0, 255, 0 } },             // RGB565 green
        { 0xF800, 0x07E0, 0x001F, 0, 0x0820, 3, { 8, 4, 0 } },               // the low bits of red and green
        { 0x7C00, 0x03E0, 0x001F, 0x8000, 0x801F, 4, { 0, 0, 255, 255 } },   // one alpha bit: opaque
        { 0x7C00, 0x03E0, 0x001F, 0x8000, 0x001F, 4, { 0, 0, 255, 0 } },
    };
    for(const auto &c : cases)
    {
        SDL_Surface *packed = SDL_CreateRGBSurface(SDL_SWSURFACE, 3, 2, 16, c.r, c.g, c.b, c.a);
        ASSERT_NE(packed, nullptr);
        // Three 16-bit pixels take 6 bytes, and SDL pads the row to 8, so the rows are stepped by
        // pitch. Pixel (2, 1) is checked below because it goes wrong if the reader ignores the
        // padding.
        for(int y = 0; y < 2; y++) for(int x = 0; x < 3; x++)
            ((Uint16 *)((unsigned char *)packed->pixels + y * packed->pitch))[x] = c.pixel;
        SDL_Surface *s = normalisepicture(packed);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->format->BytesPerPixel, c.bytes) << std::hex << c.pixel;
        for(int i = 0; i < c.bytes; i++) EXPECT_EQ(at(s, 2, 1)[i], c.want[i]) << std::hex << c.pixel << " byte " << i;
        SDL_FreeSurface(s);
    }
}

TEST_F(pictures, expandtorgba)
{
    // The luminance is repeated in red, green and blue, and the second byte moves to the alpha.
    SDL_Surface *s = expandtorgba(filled(1, 1, 2, { 50, 60 }));
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    EXPECT_EQ(at(s, 0, 0)[0], 50);
    EXPECT_EQ(at(s, 0, 0)[2], 50);
    EXPECT_EQ(at(s, 0, 0)[3], 60);
    SDL_FreeSurface(s);
}

// ---------------------------------------------------------------------------

TEST(texturesizes, fittexturesize)
{
    // These limits are set by hand because there is no context to ask.
    hwtexsize = 2048;
    hwcubetexsize = 512;
    // Without npot the sides become powers of two: 300 goes down to 256 and 511 up to 512. With
    // npot, or when mipmap is set, 300 x 200 stays. Over the limit both sides shrink together, so
    // 4096 x 1024 becomes 2048 x 512. A cube face is held to hwcubetexsize, here 512.
    struct
    {
        int w, h;
        bool npot, mipmap;
        GLenum target;
        int outw, outh;
    } cases[] = {
        { 300, 200, false, false, GL_TEXTURE_2D, 256, 128 },
        { 511, 200, false, false, GL_TEXTURE_2D, 512, 128 },
        { 300, 200, true, false, GL_TEXTURE_2D, 300, 200 },
        { 300, 200, false, true, GL_TEXTURE_2D, 300, 200 },
        { 4096, 1024, false, false, GL_TEXTURE_2D, 2048, 512 },
        { 4096, 1, true, false, GL_TEXTURE_2D, 2048, 1 }, // never below 1
        { 1024, 1024, false, false, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, 512, 512 },
        { 3, 1, false, false, GL_TEXTURE_2D, 4, 1 },
    };
    for(auto &c : cases)
    {
        capnpot = c.npot;
        int w = c.w, h = c.h;
        fittexturesize(w, h, c.mipmap, GL_RGB, c.target);
        EXPECT_EQ(w, c.outw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.outh) << c.w << "x" << c.h;
    }
    // These are globals shared with the other tests in the program, so they are put back.
    capnpot = false;
    hwtexsize = hwcubetexsize = 0;
}

TEST(texturesizes, s3tcformat)
{
    caps3tc = true;
    texcompress = 1024;
    // A picture is compressed when either side reaches texcompress or when the last argument asks
    // for it, which is why 16 x 1024 is compressed and 512 x 512 is not. The casts keep gtest from
    // comparing a signed constant with an unsigned GLenum.
    EXPECT_EQ(s3tcformat(GL_RGB, 512, 512, false), GLenum(GL_RGB));
    EXPECT_EQ(s3tcformat(GL_RGB, 512, 512, true), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(s3tcformat(GL_RGB8, 1024, 16, false), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(s3tcformat(GL_RGBA, 16, 1024, false), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
    // Luminance has no compressed counterpart here and keeps its format, even when large and asked
    // for.
    EXPECT_EQ(s3tcformat(GL_LUMINANCE, 2048, 2048, true), GLenum(GL_LUMINANCE));
    // A texcompress of 0 turns compression off altogether, also for pictures that ask for it.
    texcompress = 0;
    EXPECT_EQ(s3tcformat(GL_RGB, 2048, 2048, true), GLenum(GL_RGB));
    texcompress = 1024;
    caps3tc = false;
    EXPECT_EQ(s3tcformat(GL_RGB, 2048, 2048, true), GLenum(GL_RGB));
}

TEST(texturesizes, formats)
{
    EXPECT_EQ(formatbytes(GL_ALPHA), 1);
    EXPECT_EQ(formatbytes(GL_LUMINANCE), 1);
    EXPECT_EQ(formatbytes(GL_LUMINANCE_ALPHA), 2);
    EXPECT_EQ(formatbytes(GL_RGB), 3);
    EXPECT_EQ(formatbytes(GL_RGBA), 4);
    // formatofbpp takes bits, formatbytes gives bytes. Alpha and luminance both take one byte, and
    // the way back from 8 bits chooses luminance.
    EXPECT_EQ(formatofbpp(8), GLenum(GL_LUMINANCE));
    EXPECT_EQ(formatofbpp(16), GLenum(GL_LUMINANCE_ALPHA));
    EXPECT_EQ(formatofbpp(24), GLenum(GL_RGB));
    EXPECT_EQ(formatofbpp(32), GLenum(GL_RGBA));
}

// ---------------------------------------------------------------------------
// Loading by name, as far as it goes without GL: decoding and modifiers,
// pictures that cannot be had, and pictures the fixed-function path skips.

#include <string>
#include <vector>
#include "engine/core/core.h"

namespace
{
    std::vector<std::string> errors;
    // Stands in for the console, so a test can check the exact messages and how many there were.
    void capture(int category, const char *text) { errors.push_back(text); }
    std::string datafile(const char *name) { return std::string(TM_SOURCE_DIR) + "/data/" + name; }
}

class loading : public ::testing::Test
{
protected:
    // Only its address matters: a test compares it with the result to see that the placeholder was
    // given.
    gltexture standin;
    void SetUp() override
    {
        renderpath = pathfixed;
        errors.clear();
        consolecapture = capture;
        standin.texname = (char *)"standin";
        placeholdertex = &standin;
    }
    void TearDown() override
    {
        // Both pointers must be cleared, since standin goes away with the fixture and capture
        // would go on collecting messages from later tests.
        consolecapture = nullptr;
        placeholdertex = nullptr;
    }
};

TEST_F(loading, decodesandmodifies)
{
    bool compress = false;
    std::string plain = datafile("notexture.png");
    SDL_Surface *s = loadtextureimage(plain.c_str(), nullptr, imagediffuse, false, compress);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BytesPerPixel, 3);
    // Columns 0 and 8 lie in neighbouring cells, so they differ if the picture was really decoded.
    unsigned char corner = at(s, 0, 0)[0], shifted = at(s, 8, 0)[0];
    EXPECT_NE(corner, shifted); // a checkerboard of 8-pixel cells
    SDL_FreeSurface(s);

    std::string moved = "<offset:8,0><mad:0>" + plain;
    s = loadtextureimage(moved.c_str(), nullptr, imagediffuse, false, compress);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(at(s, 8, 0)[0], 0);
    SDL_FreeSurface(s);
    EXPECT_FALSE(compress);
    EXPECT_TRUE(errors.empty());
}

TEST_F(loading, missingpicturegivesplaceholder)
{
    // The message gives the bare path when the modifiers can be read past, and the whole name when
    // a keyword is left open and no path can be found.
    struct
    {
        const char *name, *message;
    } cases[] = {
        { "data/nosuchpicture.png", "could not load texture data/nosuchpicture.png" },
        { "<mad:1 data/nosuchpicture.png", "could not load texture <mad:1 data/nosuchpicture.png" },
        { "<rotate:1>data/nosuchpicture.png", "could not load texture data/nosuchpicture.png" },
    };
    for(auto &c : cases)
    {
        errors.clear();
        EXPECT_EQ(texturebyname(c.name, 0, true, true), &standin) << c.name;
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0], c.message);
        // A failed load leaves no record under the name, so the placeholder is not stored as if it
        // were that texture.
        EXPECT_EQ(texturetable.lookup(c.name), nullptr) << c.name;
    }
    // without the warning flag nothing is printed
    errors.clear();
    EXPECT_EQ(texturebyname("data/nosuchpicture.png", 0, true, false), &standin);
    EXPECT_TRUE(errors.empty());
    // a slot's picture is looked for under packages/
    bool compress = false;
    EXPECT_EQ(loadtextureimage(nullptr, "base/nosuch.png", imagediffuse, true, compress), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "could not load texture packages/base/nosuch.png");
}

// a picture whose modifiers cannot make their result is refused like a missing one
TEST_F(loading, picturesthatcannotbemadearerefused)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tmtallXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string tall = std::string(dir) + "/tall.bmp";
    // The file itself is within the bounds and decodes. It is the quarter turn or the axis swap
    // that would make it 20000 wide.
    SDL_Surface *s = filled(1, 20000, 3, { 9, 9, 9 });
    ASSERT_EQ(SDL_SaveBMP(s, tall.c_str()), 0);
    SDL_FreeSurface(s);
    const std::string names[] = { "<rotate:1>" + tall, "<mad:1><reorient:0,0,1>" + tall };
    for(const std::string &name : names)
    {
        errors.clear();
        EXPECT_EQ(texturebyname(name.c_str(), 0, true, true), &standin) << name;
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_EQ(errors[0], "could not load texture " + tall);
        EXPECT_EQ(texturetable.lookup(name.c_str()), nullptr) << name;
    }
    // turned the long way it still loads
    bool compress = false;
    s = loadtextureimage(("<rotate:2>" + tall).c_str(), nullptr, imagediffuse, true, compress);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->h, 20000);
    SDL_FreeSurface(s);
    // The file goes first, because rmdir removes only an empty directory.
    remove(tall.c_str());
    rmdir(dir);
}

TEST_F(loading, nofixedfunction)
{
    // skipped on the fixed-function path: a record without a GL object
    gltexture *t = texturebyname("<noff>data/nosuchpicture.png", 3, true, true);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, &standin);
    // The file does not exist, yet there is no message and no placeholder: the picture is skipped
    // before anything is read.
    EXPECT_EQ(t->texkind, texnoimage);
    EXPECT_EQ(t->texid, 0u);
    EXPECT_EQ(t->texclamp, 3);
    EXPECT_TRUE(errors.empty());
    // a second lookup, with other flags and another spelling, finds the same record
    EXPECT_EQ(texturebyname("<noff>data\\nosuchpicture.png", 0, false, true), t);
    // The clamp of the first call stays, and the 0 passed with the second lookup is ignored. The
    // backslash does not make a new record either, since names are normalised before the lookup.
    EXPECT_EQ(t->texclamp, 3);
    // the shader paths load it like any other picture
    renderpath = 2;
    bool compress = false;
    // This needs a picture that exists, because off the fixed path <noff> no longer prevents the
    // load.
    std::string plain = "<noff>" + datafile("notexture.png");
    SDL_Surface *s = loadtextureimage(plain.c_str(), nullptr, imagediffuse, false, compress);
    ASSERT_NE(s, nullptr);
    // skippedimage is not null, so the check above would not catch a skipped picture.
    EXPECT_NE(s, skippedimage);
    SDL_FreeSurface(s);
}

TEST_F(loading, ffmaskskipsonsmallpictures)
{
    // The fixture does not set nomasks, so the test puts it back itself at the end.
    nomasks = 1;
    bool compress = false;
    std::string name = "<ffmask:0.5>" + datafile("notexture.png");
    // The marker, not null, comes back, which lets a caller tell a picture left out on purpose
    // from one that failed to load.
    EXPECT_EQ(loadtextureimage(name.c_str(), nullptr, imagediffuse, false, compress), skippedimage);
    nomasks = 0;
}
