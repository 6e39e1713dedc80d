// Image files of the planet renderer: an uncompressed DDS subset and 8-bit
// RGB or RGBA PNG through libpng.  Files are outside input: their sizes are
// worked out in 64 bits and refused when too large before anything is
// allocated, and a file that ends early is refused rather than half read.
#include <GL/glew.h>
#include <png.h>
#include <setjmp.h>
#include <string.h>
#include "engine/planet/planetinternal.h"

// Reads DDS and PNG files into an imagebuffer and writes one back as PNG. Both loaders check the
// signature, turn the pixel layout into a channel count and GL format, limit the size, and only
// then call init and read into data. A file refused before init leaves the image as it was; a
// failure after it leaves the new shape with incomplete pixels. The PNG methods share one error
// route: libpng calls pngerror, which jumps back to the setjmp of the method that is running.
static uint32_t le32at(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

static bool sizeallowed(uint64_t w, uint64_t h, uint64_t channels)
{
    // Limiting each side to 2^28 first keeps the product within 64 bits: with 4 channels it is at
    // most 2^58. It also lets the callers cast both sides to int. 8192 x 8192 with 4 channels is
    // just allowed.
    return w <= maximagefilebytes && h <= maximagefilebytes && w * h * channels <= maximagefilebytes;
}

bool imagebuffer::loaddds(const char *path)
{
    FILE *f = fopen(planetfilepath(path), "rb");
    if(!f)
    {
        logerror("Unable to open %s.", path);
        return false;
    }
    unsigned char magic[4], header[124];
    if(fread(magic, 1, 4, f) != 4 || memcmp(magic, "DDS ", 4) || fread(header, 1, sizeof(header), f) != sizeof(header))
    {
        logerror("%s is not a valid DDS file.", path);
        fclose(f);
        return false;
    }
    // offsets in the file less the four bytes of the magic
    uint32_t h = le32at(header + 8), w = le32at(header + 12), flags = le32at(header + 76), bits = le32at(header + 84);
    int ch = 0;
    unsigned int fmt = 0;
    if(flags == 0x41 && bits == 32) ch = 4, fmt = GL_RGBA;
    else if(flags == 0x40 && bits == 32) ch = 4, fmt = GL_RGBA;
    else if(flags == 0x40 && bits == 24) ch = 3, fmt = GL_RGB;
    // ch is still 0 when no layout above matched.
    if(!ch || !sizeallowed(w, h, ch))
    {
        logerror("Attempting to read an unsupported format from %s.", path);
        fclose(f);
        return false;
    }
    init(int(w), int(h), 1, ch, fmt, GL_UNSIGNED_BYTE);
    // The pixels are taken from right behind the 128 bytes of magic and header; whatever follows
    // the first want bytes is ignored.
    size_t want = bytes(), got = fread(data, 1, want, f);
    fclose(f);
    if(got != want)
    {
        logerror("%s is not a valid DDS file.", path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// PNG

namespace
{
    // Handed to libpng as its error pointer, so it must outlive the png struct; both users keep it
    // on their own stack.
    struct pngfailure
    {
        jmp_buf jump;
        const char *path;
    };

    // libpng requires that an error handler does not return, hence the longjmp. The 1 makes setjmp
    // return nonzero, which selects the cleanup branch.
    void pngerror(png_structp png, png_const_charp message)
    {
        pngfailure *fail = (pngfailure *)png_get_error_ptr(png);
        logerror("%s: %s", fail->path, message);
        longjmp(fail->jump, 1);
    }

    // libpng carries on after a warning; without this handler it would print the text to stderr.
    void pngwarning(png_structp png, png_const_charp message) {}
}

bool imagebuffer::loadpng(const char *path)
{
    FILE *f = fopen(planetfilepath(path), "rb");
    if(!f)
    {
        logerror("Unable to open %s.", path);
        return false;
    }
    unsigned char signature[8];
    if(fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8))
    {
        logerror("%s is not a valid PNG file.", path);
        fclose(f);
        return false;
    }
    pngfailure fail;
    fail.path = path;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fail, pngerror, pngwarning);
    if(!png)
    {
        logerror("png_create_read_struct failed.");
        fclose(f);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if(!info)
    {
        logerror("png_create_info_struct failed.");
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(f);
        return false;
    }
    // the row table is the one thing a jump back here must free
    png_bytep *volatile rows = nullptr;
    // Returns 0 when first called and 1 after an error. rows is volatile because it changes after
    // this point, and a plain local would then have no defined value after the jump; png, info and
    // f are set before it and keep theirs.
    if(setjmp(fail.jump))
    {
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    // The signature check has already consumed these 8 bytes, so libpng must not look for them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int depthbits = png_get_bit_depth(png, info), colour = png_get_color_type(png, info), ch = 0;
    unsigned int fmt = 0;
    // No conversions are requested from libpng, so palette, grey and 16-bit images leave ch at 0
    // and are refused.
    if(depthbits == 8 && colour == PNG_COLOR_TYPE_RGB) ch = 3, fmt = GL_RGB;
    else if(depthbits == 8 && colour == PNG_COLOR_TYPE_RGB_ALPHA) ch = 4, fmt = GL_RGBA;
    if(!ch || !sizeallowed(w, h, ch))
    {
        logerror("Attempting to read an unsupported format from %s.", path);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return false;
    }
    init(int(w), int(h), 1, ch, fmt, GL_UNSIGNED_BYTE);
    png_read_update_info(png, info);
    // The row pointers below assume tightly packed rows; a longer row would make libpng write past
    // its place. Raising it as a libpng error reuses the cleanup above.
    if(png_get_rowbytes(png, info) != size_t(w) * ch) png_error(png, "unexpected row size");
    rows = new png_bytep[h ? h : 1];
    // libpng decodes straight into the image, with no copy: for an RGB image 100 wide, row 2
    // starts at byte 600.
    for(png_uint_32 i = 0; i < h; i++) rows[i] = data + size_t(i) * w * ch;
    png_read_image(png, rows);
    delete[] rows;
    // Keeps the cleanup branch from deleting the table a second time.
    rows = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

bool imagebuffer::savepng(const char *path) const
{
    // a PNG row holds 3 or 4 bytes a pixel; other images have no form here
    if(type != GL_UNSIGNED_BYTE || (channels != 3 && channels != 4) || !data)
    {
        logerror("Attempting to write an unsupported format to %s.", path);
        return false;
    }
    FILE *f = fopen(planetwritepath(path), "wb");
    if(!f)
    {
        logerror("Unable to create %s.", path);
        return false;
    }
    pngfailure fail;
    fail.path = path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fail, pngerror, pngwarning);
    if(!png)
    {
        logerror("png_create_write_struct failed.");
        fclose(f);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if(!info)
    {
        logerror("png_create_info_struct failed.");
        png_destroy_write_struct(&png, nullptr);
        fclose(f);
        return false;
    }
    // Every libpng call that can fail from here on comes back to this branch.
    if(setjmp(fail.jump))
    {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, and depth is not consulted, so a 3D image has only its
    // first slice written.
    for(int i = 0; i < height; i++) png_write_row(png, data + size_t(i) * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a write that fails only then also makes the
    // save fail.
    return fclose(f) == 0;
}
