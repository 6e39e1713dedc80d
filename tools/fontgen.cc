// Renders the glyph atlas of the font "default" from a TrueType font (DejaVu
// Sans of Debian's fonts-dejavu-core by default) and writes the picture and its
// definitions: data/font.png and data/font.cfg.  Built and run by
// tools/fontgen.sh (FreeType and libpng), not by the CMake build.
//
// Every glyph gets a cell as tall as the line, with the baseline in the same
// row of each cell, and as wide as its advance less the one pixel the layout
// adds between glyphs; so glyphs drawn one after the other keep the font's own
// spacing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "pngwrite.h"

namespace
{
    const char *const defaultfont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    enum { firstchar = '!', lastchar = '~', atlaswidth = 512, padding = 3 };

    struct cell
    {
        int x, y, w, h;
    };

    int fail(const char *what, const char *name)
    {
        fprintf(stderr, "fontgen: %s %s\n", what, name);
        return 1;
    }
}

int main(int argc, char **argv)
{
    const char *fontfile = argc > 1 ? argv[1] : defaultfont;
    int pixelsize = argc > 2 ? atoi(argv[2]) : 48;
    std::string dir = argc > 3 ? argv[3] : "data";
    if(pixelsize < 8 || pixelsize > 128) return fail("pixel size out of 8..128:", argc > 2 ? argv[2] : "");

    FT_Library lib;
    FT_Face face;
    if(FT_Init_FreeType(&lib)) return fail("cannot start", "FreeType");
    if(FT_New_Face(lib, fontfile, 0, &face)) return fail("cannot read", fontfile);
    if(FT_Set_Pixel_Sizes(face, 0, pixelsize)) return fail("cannot size", fontfile);

    int ascender = int((face->size->metrics.ascender + 63) >> 6);
    int descender = int((-face->size->metrics.descender + 63) >> 6);
    int lineheight = ascender + descender;
    if(FT_Load_Char(face, ' ', FT_LOAD_DEFAULT)) return fail("no space in", fontfile);
    int spacewidth = int((face->glyph->advance.x + 32) >> 6);

    // first the cells, row by row
    std::vector<cell> cells;
    int x = padding, y = padding;
    for(int c = firstchar; c <= lastchar; c++)
    {
        if(FT_Load_Char(face, c, FT_LOAD_DEFAULT)) return fail("missing a glyph in", fontfile);
        int advance = int((face->glyph->advance.x + 32) >> 6);
        int w = advance > 1 ? advance - 1 : 1;
        if(x + w + padding > atlaswidth)
        {
            x = padding;
            y += lineheight + padding;
        }
        cells.push_back({ x, y, w, lineheight });
        x += w + padding;
    }
    int atlasheight = 1;
    while(atlasheight < y + lineheight + padding) atlasheight *= 2;

    // then the glyphs, white with their coverage as alpha, cut to their cells
    std::vector<unsigned char> rgba(size_t(atlaswidth) * atlasheight * 4, 0);
    for(size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for(int c = firstchar; c <= lastchar; c++)
    {
        const cell &k = cells[c - firstchar];
        if(FT_Load_Char(face, c, FT_LOAD_RENDER)) return fail("cannot render a glyph of", fontfile);
        const FT_Bitmap &b = face->glyph->bitmap;
        int left = face->glyph->bitmap_left, top = ascender - face->glyph->bitmap_top;
        for(unsigned int by = 0; by < b.rows; by++) for(unsigned int bx = 0; bx < b.width; bx++)
        {
            int px = left + int(bx), py = top + int(by);
            if(px < 0 || px >= k.w || py < 0 || py >= k.h) continue;
            unsigned char v = b.buffer[by * b.pitch + bx];
            unsigned char &a = rgba[(size_t(k.y + py) * atlaswidth + (k.x + px)) * 4 + 3];
            if(v > a) a = v;
        }
    }

    std::string picture = dir + "/font.png", script = dir + "/font.cfg";
    if(!writepng(picture.c_str(), atlaswidth, atlasheight, 4, rgba.data())) return fail("cannot write", picture.c_str());
    FILE *f = fopen(script.c_str(), "w");
    if(!f) return fail("cannot write", script.c_str());
    const char *base = strrchr(fontfile, '/');
    fprintf(f, "// The font \"default\": %s at %d pixels, written by tools/fontgen.sh.\n", base ? base + 1 : fontfile, pixelsize);
    fprintf(f, "// name, picture, space width, line height, corrections of the glyph rectangles\n");
    fprintf(f, "font default \"data/font.png\" %d %d 0 0 0 0\n", spacewidth, lineheight);
    fprintf(f, "// x, y, width and height of each glyph from '!' to '~'\n");
    for(int c = firstchar; c <= lastchar; c++)
    {
        const cell &k = cells[c - firstchar];
        fprintf(f, "fontchar %d %d %d %d // %c\n", k.x, k.y, k.w, k.h, c);
    }
    fclose(f);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    printf("fontgen: %s (%d x %d), %s: %d glyphs, line height %d, space %d\n", picture.c_str(), atlaswidth, atlasheight,
           script.c_str(), lastchar - firstchar + 1, lineheight, spacewidth);
    return 0;
}
