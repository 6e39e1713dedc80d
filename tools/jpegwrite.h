// The JPEG writer the picture tools share: 8-bit RGB rows top first, the
// library's defaults at the given quality, so that a picture regenerated from
// the same pixels comes out byte for byte the same.
#pragma once
#include <stdio.h>
#include <jpeglib.h>

// false when the file cannot be written whole
inline bool writejpeg(const char *path, int w, int h, const unsigned char *rgb, int quality)
{
    FILE *f = fopen(path, "wb");
    if(!f) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while(info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * w * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(f) == 0;
}
