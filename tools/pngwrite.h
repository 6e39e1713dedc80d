// The PNG writer the picture tools share: 8-bit RGB or RGBA, rows top first,
// libpng's default filtering and compression, so that a picture regenerated
// from the same pixels comes out byte for byte the same.
#pragma once
#include <png.h>
#include <stdio.h>

// channels is 3 (RGB) or 4 (RGBA); false when the file cannot be written
inline bool writepng(const char *path, int w, int h, int channels, const unsigned char *pixels)
{
    FILE *f = fopen(path, "wb");
    if(!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if(!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for(int y = 0; y < h; y++) png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * w * channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// the same for the file name in a directory
inline bool writepngin(const char *dir, const char *name, int w, int h, int channels, const unsigned char *pixels)
{
    char path[1024];
    snprintf(path, sizeof(path), "%s/%s", dir, name);
    return writepng(path, w, h, channels, pixels);
}
