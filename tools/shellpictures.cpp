// Writes the logo of the background screen, which the start-up needs before
// anything else is drawn (the placeholder texture is tool_notexture's).
//   tool_shellpictures [data directory]     (default "data")
#include <stdio.h>
#include <string.h>
#include "pngwrite.h"

// takes the pixels and frees them
static bool writepng(const char *dir, const char *name, int w, int h, unsigned char *rgba)
{
    bool ok = writepngin(dir, name, w, h, 4, rgba);
    // The buffer goes whether or not the write succeeded, and delete[] matches the new[] in
    // makelogo.
    delete[] rgba;
    return ok;
}

// 5 x 7 letters of the name, one string per row, '#' set
struct glyph
{
    char c;
    // makelogo reads columns 0 to 4 of each row without checking its length, so each string needs
    // at least five characters.
    const char *rows[7];
};
static const glyph letters[] = {
    { 'T', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.." } },
    { 'O', { ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'R', { "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#" } },
    { 'M', { "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#" } },
    { 'A', { ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#" } },
    { 'Q', { ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#" } },
    { 'U', { "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###." } },
    { 'E', { "#####", "#....", "#....", "####.", "#....", "#....", "#####" } },
    { 'L', { "#....", "#....", "#....", "#....", "#....", "#....", "#####" } },
    { 'I', { "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####" } },
    { 'N', { "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#" } },
};

static const glyph *findglyph(char c)
{
    for(const glyph &g : letters) if(g.c == c) return &g;
    // A character without a glyph gives null, and makelogo then leaves its place blank while the
    // later letters keep their positions.
    return nullptr;
}

// The name in block letters with a warm vertical gradient and a dark rim on
// a transparent ground.
static unsigned char *makelogo(int w, int h)
{
    const char *name = "TORMAQUELIN";
    const int cell = 7, gap = 1; // pixels per letter dot, dots between letters
    int n = int(strlen(name));
    // The last letter has no gap after it. Eleven letters give (11 * 6 - 1) * 7 = 455 pixels
    // across and 49 down, so at 512 x 256 the text starts at x0 = 28, y0 = 103. The ink loop tests
    // no bounds, so the picture must be at least 455 x 49.
    int textw = (n * (5 + gap) - gap) * cell, texth = 7 * cell;
    int x0 = (w - textw) / 2, y0 = (h - texth) / 2;
    bool *ink = new bool[size_t(w) * h]();
    for(int i = 0; i < n; i++)
    {
        const glyph *g = findglyph(name[i]);
        if(!g) continue;
        for(int r = 0; r < 7; r++)
            for(int c = 0; c < 5; c++)
            {
                if(g->rows[r][c] != '#') continue;
                // The second letter's first column, for example, starts at 28 + 6 * 7 = 70.
                int px = x0 + (i * (5 + gap) + c) * cell, py = y0 + r * cell;
                for(int y = py; y < py + cell; y++)
                    for(int x = px; x < px + cell; x++) ink[size_t(y) * w + x] = true;
            }
    }
    // Zeroed, so pixels that are neither ink nor rim stay fully transparent.
    unsigned char *rgba = new unsigned char[size_t(w) * h * 4]();
    const int rim = 3;
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
        {
            unsigned char *p = &rgba[(size_t(y) * w + x) * 4];
            if(ink[size_t(y) * w + x])
            {
                // t runs from 0 on the top row of the letters to 48/49 on the bottom one, fading
                // 255, 200, 64 to 215, 82, 24.
                float t = float(y - y0) / texth;
                p[0] = (unsigned char)(255 - 40 * t);
                p[1] = (unsigned char)(200 - 120 * t);
                p[2] = (unsigned char)(64 - 40 * t);
                p[3] = 255;
                continue;
            }
            bool nearink = false;
            // A pixel belongs to the rim if the 7 x 7 square around it holds ink. Neighbouring
            // letters are 7 pixels apart, so their two rims of 3 leave a clear column between
            // them.
            for(int dy = -rim; dy <= rim && !nearink; dy++)
                for(int dx = -rim; dx <= rim && !nearink; dx++)
                {
                    int sx = x + dx, sy = y + dy;
                    // The bounds tests must precede the lookup, since the square can reach over
                    // the picture's edge.
                    if(sx >= 0 && sy >= 0 && sx < w && sy < h && ink[size_t(sy) * w + sx]) nearink = true;
                }
            if(nearink)
            {
                p[0] = 24; p[1] = 16; p[2] = 8; p[3] = 220;
            }
        }
    delete[] ink;
    return rgba;
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : "data";
    // Both sizes must agree, as the writer reads w * h * 4 bytes from the buffer.
    bool ok = writepng(dir, "torma_logo_512_256a.png", 512, 256, makelogo(512, 256));
    if(!ok)
    {
        printf("could not write the logo into %s\n", dir);
        return 1;
    }
    return 0;
}
