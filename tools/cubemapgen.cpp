// Writes packages/skybox/cubetest_{lf,rt,ft,bk,dn,up}.png: six 16 x 16 sides
// of a test cube map, each one flat colour with a white marker pixel at
// column 1 of the top row, so that a test can see where the side's turning
// put it.  Run from the repository root: build/tool_cubemapgen [directory]
#include <png.h>
#include <stdio.h>
#include <string>

enum { side = 16 };

static const char *const suffixes[6] = { "lf", "rt", "ft", "bk", "dn", "up" };
// dark enough that the marker stands out on every side
static const unsigned char colours[6][3] = { { 160, 40, 40 }, { 40, 160, 40 }, { 40, 40, 160 },
                                             { 160, 160, 40 }, { 40, 160, 160 }, { 160, 40, 160 } };

static bool writepng(const std::string &name, unsigned char pixels[side][side * 3])
{
    FILE *f = fopen(name.c_str(), "wb");
    if(!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if(setjmp(png_jmpbuf(png)))
    {
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for(int y = 0; y < side; y++) png_write_row(png, pixels[y]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return true;
}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "packages/skybox";
    for(int s = 0; s < 6; s++)
    {
        static unsigned char pixels[side][side * 3];
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            bool marker = x == 1 && y == 0;
            for(int c = 0; c < 3; c++) pixels[y][x * 3 + c] = marker ? 255 : colours[s][c];
        }
        std::string name = dir + "/cubetest_" + suffixes[s] + ".png";
        if(!writepng(name, pixels))
        {
            fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
