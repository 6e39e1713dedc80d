// Writes data/notexture.png, the picture drawn wherever a texture cannot be
// loaded: a 64 x 64 checkerboard of two greys that no real texture mistakes
// for its own.  Run from the repository root: build/tool_notexture [file]
#include <png.h>
#include <stdio.h>

enum { side = 64, cell = 8 };

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "data/notexture.png";
    static unsigned char pixels[side][side * 3];
    for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
    {
        bool light = ((x / cell) + (y / cell)) % 2 == 0;
        unsigned char *p = &pixels[y][x * 3];
        p[0] = light ? 192 : 96;
        p[1] = light ? 192 : 96;
        p[2] = light ? 200 : 104;
    }
    FILE *f = fopen(name, "wb");
    if(!f)
    {
        fprintf(stderr, "cannot write %s\n", name);
        return 1;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if(setjmp(png_jmpbuf(png)))
    {
        fprintf(stderr, "cannot write %s\n", name);
        return 1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for(int y = 0; y < side; y++) png_write_row(png, pixels[y]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    printf("wrote %s\n", name);
    return 0;
}
