// Planet image buffers and files: aligned storage kept for the same shape,
// the bilinear lookup, the procedural tables, PNG written and read back,
// and the refusals of the DDS and PNG readers with their messages.
#include <GL/gl.h>
#include <math.h>
#include "planetfixture.h"
#include "tests/fixtures/planet/imagewriter.h"

using namespace planetimages;

TEST(planetimages, alignedandreused)
{
    // The last column is w * h * d * ch times the size of one component, with no padding of rows:
    // 17 * 17 * 3 = 867, and 5 * 4 * 3 * 2 * 2 = 240. The unknown type 0x1234 counts as 0 bytes.
    const struct { int w, h, d, ch; unsigned int type; size_t bytes; } shapes[] = {
        {3, 1, 1, 1, GL_UNSIGNED_BYTE, 3}, {17, 17, 1, 3, GL_UNSIGNED_BYTE, 867}, {5, 4, 3, 2, GL_SHORT, 240},
        {2, 2, 1, 4, GL_FLOAT, 64},        {1, 1, 1, 1, GL_DOUBLE, 8},           {4, 4, 1, 4, 0x1234, 0},
    };
    for(const auto &s : shapes)
    {
        imagebuffer img;
        img.init(s.w, s.h, s.d, s.ch, GL_RGBA, s.type);
        EXPECT_EQ(uintptr_t(img.data) % 64, 0u) << s.w;
        EXPECT_EQ(img.bytes(), s.bytes) << s.w;
        EXPECT_GE(img.data, img.storage);
        // Rounding the start of storage up to a multiple of 64 skips 0 to 63 bytes, so data stays
        // less than 64 past it.
        EXPECT_LT(img.data, img.storage + 64);
    }
    imagebuffer img;
    img.init(8, 8, 1, 3, GL_RGB, GL_UNSIGNED_BYTE);
    unsigned char *first = img.data;
    img.init(8, 8, 1, 3, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(img.data, first);
    EXPECT_EQ(img.format, GL_RGBA);
    // A second slice makes 8 * 8 * 2 * 3 = 384 bytes. The address is not compared, since a new
    // block may land where the old one was.
    img.init(8, 8, 2, 3, GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(img.depth, 2);
    EXPECT_EQ(img.bytes(), 384u);
    // pixels that belong to someone else are not owned
    unsigned char outside[12];
    img.init(2, 2, 1, 3, GL_RGB, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(img.data, outside);
    EXPECT_EQ(img.storage, nullptr);
}

TEST(planetimages, bilinearsample)
{
    imagebuffer img;
    img.init(3, 2, 1, 2, GL_LUMINANCE_ALPHA, GL_FLOAT);
    float *p = (float *)img.data;
    // Channel c of pixel (x, y) is float (y * 3 + x) * 2 + c, so a value tells which pixel it came
    // from: (2, 1) holds 10 and 11.
    for(int i = 0; i < 12; i++) p[i] = float(i);
    float out[2];
    img.sample(out, 1, 1); // the last pixel exactly
    EXPECT_FLOAT_EQ(out[0], 10);
    EXPECT_FLOAT_EQ(out[1], 11);
    img.sample(out, 0, 0);
    EXPECT_FLOAT_EQ(out[0], 0);
    // Coordinates 0 to 1 span width - 1 and height - 1 steps, so this point is at x = 0.5, y =
    // 0.5. Row 0 blends 0 and 2 into 1, row 1 blends 6 and 8 into 7, and halfway between them lies
    // 4.
    img.sample(out, 0.25f, 0.5f); // between columns 0 and 1, rows 0 and 1
    EXPECT_FLOAT_EQ(out[0], 0.5f * 2 + 0.5f * 6);
}

TEST(planetimages, tables)
{
    imagebuffer ramp;
    ramp.init(4, 1, 1, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    ramptable(ramp);
    const unsigned char expected[] = {255, 0, 255, 90, 255, 152, 255, 206};
    EXPECT_EQ(memcmp(ramp.data, expected, 8), 0);

    imagebuffer glow;
    glow.init(5, 5, 1, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    // The expected values follow 2 - 2^(r * 8), with r measured from the middle of the table to
    // the pixel's centre. At r = 0 that is 1, stored as 255; at the corner it is about 2 - 23,
    // which has to end as 0 and not wrap in the byte.
    glowtable(glow, 8, 0);
    EXPECT_EQ(glow.data[(2 * 5 + 2) * 2], 255); // the centre
    EXPECT_EQ(glow.data[(2 * 5 + 2) * 2 + 1], 255);
    EXPECT_EQ(glow.data[0], 0); // a corner: 2^(0.57 * 8) is past 2
    glowtable(glow, 1, 0);
    // r = 0.4 at the middle of an edge: (2 - 2^0.4) * 255 + 0.5
    EXPECT_EQ(glow.data[(2 * 5 + 0) * 2], int((2 - powf(2, 0.4f)) * 255 + 0.5f) & 0xFF);

    imagebuffer volume;
    volume.init(4, 4, 4, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    noisevolume(volume, 3);
    EXPECT_EQ(volume.data[0], 255);
    EXPECT_EQ(volume.data[1], int(0.5f * 255 + 0.5f)); // fbm is 0 on the lattice point (0, 0, 0)
    imagebuffer again;
    again.init(4, 4, 4, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    noisevolume(again, 3);
    EXPECT_EQ(memcmp(volume.data, again.data, volume.bytes()), 0);
}

TEST_F(planetlogged, pngwrittenandreadback)
{
    for(int ch : {3, 4})
    {
        imagebuffer img;
        img.init(5, 3, 1, ch, ch == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE);
        // Neighbouring bytes differ, so swapped channels would show in the comparison. With 3
        // channels a row is 15 bytes, not a multiple of 4, so padded rows would show too.
        for(size_t i = 0; i < img.bytes(); i++) img.data[i] = (unsigned char)(i * 13 + ch);
        ASSERT_TRUE(img.savepng("pic.png"));
        imagebuffer back;
        ASSERT_TRUE(back.loadpng("pic.png")) << logtext();
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        EXPECT_EQ(back.channels, ch);
        EXPECT_EQ(back.format, ch == 4 ? GL_RGBA : GL_RGB);
        EXPECT_EQ(memcmp(back.data, img.data, img.bytes()), 0) << ch;
    }
    imagebuffer grey;
    grey.init(2, 2, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE);
    // One channel is refused even with byte components, and floats are refused even with three
    // channels.
    EXPECT_FALSE(grey.savepng("grey.png"));
    imagebuffer floats;
    floats.init(2, 2, 1, 3, GL_RGB, GL_FLOAT);
    EXPECT_FALSE(floats.savepng("floats.png"));
    EXPECT_EQ(count("Attempting to write an unsupported format to grey.png."), 1);
    EXPECT_EQ(count("Attempting to write an unsupported format to floats.png."), 1);
}

TEST_F(planetlogged, pngrefusals)
{
    const struct { const char *name; int colour, depth; } refused[] = {
        {"rgb16.png", PNG_COLOR_TYPE_RGB, 16},
        {"palette.png", PNG_COLOR_TYPE_PALETTE, 8},
        {"grey.png", PNG_COLOR_TYPE_GRAY, 8},
        {"greyalpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    };
    for(const auto &r : refused)
    {
        ASSERT_TRUE(writepng(path(r.name), 4, 4, r.colour, r.depth));
        imagebuffer img;
        EXPECT_FALSE(img.loadpng(r.name)) << r.name;
        EXPECT_EQ(severityof(std::string("Attempting to read an unsupported format from ") + r.name + "."), "ERROR");
    }
    // a header claiming 65536 x 65536 pixels is refused before anything is made
    ASSERT_TRUE(writepng(path("huge.png"), 1, 1, PNG_COLOR_TYPE_RGB, 8));
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so a size limit has to be
    // checked in a wider type or on each side.
    std::string bytes = resizedpng(readbytes(path("huge.png")), 65536, 65536);
    ASSERT_TRUE(writebytes(path("huge.png"), bytes));
    imagebuffer img;
    EXPECT_FALSE(img.loadpng("huge.png"));
    EXPECT_TRUE(logged("Attempting to read an unsupported format from huge.png."));
    EXPECT_EQ(img.data, nullptr);

    ASSERT_TRUE(writebytes(path("short.png"), bytes.substr(0, 40)));
    EXPECT_FALSE(img.loadpng("short.png"));
    ASSERT_TRUE(writebytes(path("text.png"), "not a picture at all"));
    EXPECT_FALSE(img.loadpng("text.png"));
    EXPECT_TRUE(logged("text.png is not a valid PNG file."));
    EXPECT_FALSE(img.loadpng("missing.png"));
    EXPECT_TRUE(logged("Unable to open missing.png."));
}

TEST_F(planetlogged, ddsformats)
{
    // Flag 0x40 marks uncompressed RGB, 0x01 alpha and 0x04 a four-character code. 32 bits give
    // four channels with or without the alpha flag; 24 bits are read only without it.
    const struct { const char *name; uint32_t flags, bits; bool ok; int channels; } cases[] = {
        {"rgba.dds", 0x41, 32, true, 4}, {"rgbx.dds", 0x40, 32, true, 4}, {"rgb.dds", 0x40, 24, true, 3},
        {"alpha24.dds", 0x41, 24, false, 0}, {"rgb16.dds", 0x40, 16, false, 0}, {"fourcc.dds", 0x04, 32, false, 0},
    };
    for(const auto &c : cases)
    {
        ASSERT_TRUE(writebytes(path(c.name), dds(3, 2, c.flags, c.bits, 24)));
        imagebuffer img;
        EXPECT_EQ(img.loaddds(c.name), c.ok) << c.name;
        if(c.ok)
        {
            EXPECT_EQ(img.channels, c.channels);
            EXPECT_EQ(img.width, 3);
            EXPECT_EQ(img.height, 2);
            // In the 24-bit file byte 5 is the third byte of the second pixel, so swapping red and
            // blue on reading would show here.
            EXPECT_EQ(img.data[5], char(5 * 7)); // the file's bytes as they are
        }
        else EXPECT_TRUE(logged(std::string("Attempting to read an unsupported format from ") + c.name + "."));
    }
    // sizes that no allocation should follow, and files that end early
    ASSERT_TRUE(writebytes(path("huge.dds"), dds(65536, 65536, 0x41, 32, 16)));
    // A height of 0 makes the product of the sizes 0, and the width is -1 as a signed int, so a
    // limit on the total alone would not stop it.
    ASSERT_TRUE(writebytes(path("wide.dds"), dds(0xFFFFFFFFu, 0, 0x41, 32, 16)));
    // 16 * 16 * 4 is 1024 bytes, but only 100 follow the header.
    ASSERT_TRUE(writebytes(path("cut.dds"), dds(16, 16, 0x41, 32, 100)));
    ASSERT_TRUE(writebytes(path("header.dds"), dds(16, 16, 0x41, 32, 0).substr(0, 60)));
    // 204 bytes are more than the 128 of magic and header, so length is not what refuses this
    // file.
    ASSERT_TRUE(writebytes(path("magic.dds"), "DDX " + std::string(200, '\0')));
    imagebuffer img;
    EXPECT_FALSE(img.loaddds("huge.dds"));
    EXPECT_TRUE(logged("Attempting to read an unsupported format from huge.dds."));
    EXPECT_FALSE(img.loaddds("wide.dds"));
    EXPECT_EQ(img.data, nullptr);
    EXPECT_FALSE(img.loaddds("cut.dds"));
    EXPECT_TRUE(logged("cut.dds is not a valid DDS file."));
    EXPECT_FALSE(img.loaddds("header.dds"));
    EXPECT_TRUE(logged("header.dds is not a valid DDS file."));
    EXPECT_FALSE(img.loaddds("magic.dds"));
    EXPECT_TRUE(logged("magic.dds is not a valid DDS file."));
    EXPECT_FALSE(img.loaddds("none.dds"));
    EXPECT_TRUE(logged("Unable to open none.dds."));
}
