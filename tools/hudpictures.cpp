// Writes the HUD's two pictures: the crosshair (four arms around a gap with a
// dot in the middle) and the GUI cursor (an arrow whose tip is the top-left
// corner).  Both 64 x 64 RGBA, white with soft edges, the arrow outlined in
// black so it shows on light windows too.  For the role-playing game the
// panel behind its bars (packages/hud/hud_rpg.png, 256 x 64: a dark plate
// with two sunken slots) and the bar itself (hbar.png, 64 x 16, white with a
// lighter middle line, tinted when drawn).  For the shooter the team-mate
// and hit crosshairs, the item icon atlas (384 x 128, 64 x 64 icons), the
// radar and its red, grey and blue blips, and the flags' red and blue blips.
//   tool_hudpictures [data directory] [hud directory]   (default "data", "packages/hud")
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "pngwrite.h"

namespace
{
    const int side = 64;

    struct picture
    {
        unsigned char rgba[side * side * 4];
        picture() { memset(rgba, 0, sizeof(rgba)); }
        void set(int x, int y, int v, float alpha)
        {
            unsigned char *p = &rgba[(y * side + x) * 4];
            p[0] = p[1] = p[2] = (unsigned char)v;
            p[3] = (unsigned char)(alpha < 0 ? 0 : (alpha > 1 ? 255 : alpha * 255 + 0.5f));
        }
    };

    // coverage of a pixel by a shape given as a signed distance (negative inside)
    float coverage(float distance) { return distance < -0.5f ? 1 : (distance > 0.5f ? 0 : 0.5f - distance); }

    float boxdistance(float x, float y, float x0, float y0, float x1, float y1)
    {
        float dx = fmaxf(x0 - x, x - x1), dy = fmaxf(y0 - y, y - y1);
        return fmaxf(dx, dy);
    }

    void crosshair(picture &p)
    {
        const float c = side / 2.0f, halfwidth = 4, gap = 9, reach = 30, dot = 4.5f;
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            float px = x + 0.5f, py = y + 0.5f;
            float d = hypotf(px - c, py - c) - dot;
            d = fminf(d, boxdistance(px, py, c - halfwidth, c - reach, c + halfwidth, c - gap)); // up
            d = fminf(d, boxdistance(px, py, c - halfwidth, c + gap, c + halfwidth, c + reach)); // down
            d = fminf(d, boxdistance(px, py, c - reach, c - halfwidth, c - gap, c + halfwidth)); // left
            d = fminf(d, boxdistance(px, py, c + gap, c - halfwidth, c + reach, c + halfwidth)); // right
            p.set(x, y, 255, coverage(d));
        }
    }

    // signed distance to the triangle a, b, c (either winding)
    float triangledistance(float px, float py, const float *a, const float *b, const float *c)
    {
        const float *v[3] = { a, b, c };
        float winding = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0 ? 1 : -1;
        float d = -1e9f;
        for(int i = 0; i < 3; i++)
        {
            const float *p0 = v[i], *p1 = v[(i + 1) % 3];
            float ex = p1[0] - p0[0], ey = p1[1] - p0[1], len = hypotf(ex, ey);
            // outward normal of the edge
            float nx = winding * ey / len, ny = -winding * ex / len;
            d = fmaxf(d, (px - p0[0]) * nx + (py - p0[1]) * ny);
        }
        return d;
    }

    void cursor(picture &p)
    {
        // the head of the arrow and its tail
        const float tip[2] = { 1, 1 }, left[2] = { 1, 44 }, right[2] = { 31, 31 };
        const float tail0[2] = { 14, 30 }, tail1[2] = { 26, 56 }, tail2[2] = { 33, 53 }, tail3[2] = { 21, 27 };
        for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        {
            float px = x + 0.5f, py = y + 0.5f;
            float head = triangledistance(px, py, tip, right, left);
            float tail = fmaxf(triangledistance(px, py, tail0, tail1, tail2), triangledistance(px, py, tail0, tail2, tail3));
            float d = fminf(head, tail);
            // white inside, a black rim of 2 pixels
            float outer = coverage(d - 2), inner = coverage(d);
            if(outer <= 0) continue;
            p.set(x, y, int(255 * inner + 0.5f), outer);
        }
    }
}

// the panel is drawn 768 x 128: the slots lie where the bars go (x 130..323,
// y 57..74 and 87..104 of the 128)
static void rpgpanel(unsigned char *rgba, int w, int h)
{
    for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
    {
        unsigned char *p = &rgba[(y * w + x) * 4];
        float sx = x * 3.0f, sy = y * 2.0f;
        bool slot = sx >= 126 && sx < 327 && ((sy >= 53 && sy < 78) || (sy >= 83 && sy < 108));
        bool plate = sy >= 40 && sx < 360;
        int v = slot ? 10 : 60;
        p[0] = (unsigned char)v;
        p[1] = (unsigned char)v;
        p[2] = (unsigned char)(v + 10);
        p[3] = (unsigned char)(plate ? 220 : 0);
    }
}

static void rpgbar(unsigned char *rgba, int w, int h)
{
    for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
    {
        unsigned char *p = &rgba[(y * w + x) * 4];
        p[0] = p[1] = p[2] = (unsigned char)(y == h / 2 ? 255 : 220);
        p[3] = 255;
    }
}

// the crosshair for a team mate: a ring; for a hit: a cross of diagonal arms
static void teammate(picture &p)
{
    const float c = side / 2.0f;
    for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
        p.set(x, y, 255, coverage(fabsf(hypotf(x + 0.5f - c, y + 0.5f - c) - 20) - 3));
}

static void hitmark(picture &p)
{
    const float c = side / 2.0f;
    for(int y = 0; y < side; y++) for(int x = 0; x < side; x++)
    {
        float u = x + 0.5f - c, v = y + 0.5f - c, r = hypotf(u, v);
        float d = fminf(fabsf(u - v), fabsf(u + v)) / 1.41421f - 3.5f;
        if(r < 8 || r > 28) d = 1;
        p.set(x, y, 255, coverage(d));
    }
}

// the item icons, 64 x 64 each in a 384 x 128 atlas: armour of kinds 0..2,
// health and the pistol along the top, the other guns along the bottom
static void itemicons(unsigned char *rgba)
{
    const int w = 384, h = 128;
    static const unsigned char colours[12][3] = {
        { 60, 90, 230 }, { 60, 200, 60 }, { 230, 210, 40 }, { 230, 230, 230 }, { 170, 170, 180 }, { 0, 0, 0 },
        { 220, 180, 140 }, { 150, 90, 40 }, { 90, 90, 100 }, { 60, 110, 60 }, { 40, 40, 60 }, { 120, 120, 40 },
    };
    for(int y = 0; y < h; y++) for(int x = 0; x < w; x++)
    {
        int icon = (y / 64) * 6 + x / 64, u = x % 64, v = y % 64;
        unsigned char *p = &rgba[(y * w + x) * 4];
        const unsigned char *c = colours[icon];
        bool inside = u >= 6 && u < 58 && v >= 6 && v < 58;
        // health is a cross, every other icon a plate with a darker bar
        if(icon == 3) inside = (u >= 24 && u < 40 && v >= 8 && v < 56) || (v >= 24 && v < 40 && u >= 8 && u < 56);
        bool bar = v >= 26 && v < 38 && u >= 14 && u < 50;
        for(int k = 0; k < 3; k++) p[k] = (unsigned char)(inside ? (bar && icon != 3 ? c[k] / 2 : c[k]) : 0);
        p[3] = (unsigned char)(inside ? 255 : 0);
    }
}

// the radar: a dim disc with a rim; a blip: a round dot of its colour
static void disc(unsigned char *rgba, int n, int r, int g, int b, bool rim)
{
    const float c = n / 2.0f;
    for(int y = 0; y < n; y++) for(int x = 0; x < n; x++)
    {
        unsigned char *p = &rgba[(y * n + x) * 4];
        float d = hypotf(x + 0.5f - c, y + 0.5f - c) - (c - 1);
        bool edge = rim && d > -3;
        p[0] = (unsigned char)(edge ? 200 : r);
        p[1] = (unsigned char)(edge ? 200 : g);
        p[2] = (unsigned char)(edge ? 200 : b);
        float a = coverage(d) * (rim && !edge ? 0.5f : 1);
        p[3] = (unsigned char)(a * 255 + 0.5f);
    }
}

// a flag blip: a pole on the left and a cloth of its colour flying from its top
static void flagblip(unsigned char *rgba, int n, int r, int g, int b)
{
    for(int y = 0; y < n; y++) for(int x = 0; x < n; x++)
    {
        unsigned char *p = &rgba[(y * n + x) * 4];
        bool pole = x >= 2 && x <= 3 && y >= 1 && y < n - 1;
        bool cloth = x >= 4 && x < n - 2 && y >= 2 && y < n / 2 + 1;
        p[0] = (unsigned char)(pole ? 220 : r);
        p[1] = (unsigned char)(pole ? 220 : g);
        p[2] = (unsigned char)(pole ? 220 : b);
        p[3] = pole || cloth ? 255 : 0;
    }
}

static bool shooterpictures(const char *dir, const char *huddir)
{
    static picture mate, hit;
    teammate(mate);
    hitmark(hit);
    static unsigned char items[384 * 128 * 4], radar[128 * 128 * 4], blips[3][16 * 16 * 4];
    itemicons(items);
    disc(radar, 128, 20, 40, 20, true);
    disc(blips[0], 16, 230, 40, 40, false);
    disc(blips[1], 16, 150, 150, 150, false);
    disc(blips[2], 16, 40, 80, 230, false);
    static unsigned char flags[2][16 * 16 * 4];
    flagblip(flags[0], 16, 230, 40, 40);
    flagblip(flags[1], 16, 40, 80, 230);
    return writepngin(huddir, "blip_red_flag.png", 16, 16, 4, flags[0]) &&
           writepngin(huddir, "blip_blue_flag.png", 16, 16, 4, flags[1]) && writepngin(dir, "teammate.png", side, side, 4, mate.rgba) && writepngin(dir, "hit.png", side, side, 4, hit.rgba) &&
           writepngin(huddir, "items.png", 384, 128, 4, items) && writepngin(huddir, "radar.png", 128, 128, 4, radar) &&
           writepngin(huddir, "blip_red.png", 16, 16, 4, blips[0]) && writepngin(huddir, "blip_grey.png", 16, 16, 4, blips[1]) &&
           writepngin(huddir, "blip_blue.png", 16, 16, 4, blips[2]);
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : "data";
    const char *huddir = argc > 2 ? argv[2] : "packages/hud";
    static unsigned char panel[256 * 64 * 4], bar[64 * 16 * 4];
    rpgpanel(panel, 256, 64);
    rpgbar(bar, 64, 16);
    if(!writepngin(huddir, "hud_rpg.png", 256, 64, 4, panel) || !writepngin(huddir, "hbar.png", 64, 16, 4, bar))
    {
        fprintf(stderr, "could not write the role-playing HUD pictures into %s\n", huddir);
        return 1;
    }
    static picture cross, arrow;
    crosshair(cross);
    cursor(arrow);
    if(!writepngin(dir, "crosshair.png", side, side, 4, cross.rgba) ||
       !writepngin(dir, "guicursor.png", side, side, 4, arrow.rgba))
    {
        fprintf(stderr, "could not write the HUD pictures into %s\n", dir);
        return 1;
    }
    if(!shooterpictures(dir, huddir))
    {
        fprintf(stderr, "could not write the shooter's HUD pictures into %s and %s\n", dir, huddir);
        return 1;
    }
    return 0;
}
