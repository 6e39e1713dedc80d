// Writes the GUI's pictures: the window skin (frame, tab row band and the two
// tab looks at the rectangles the window code cuts from it), the slider and
// bar track, the overlay frame of pictures, and the icons of text lines and
// buttons.  Shapes are drawn by signed distance with soft edges, in the
// window's blues; nothing is red, so a red item always means "under the
// cursor" (only the red team's player faces are red, and they are no buttons).
//   tool_guipictures [data directory] [icons directory]   (default "data", "packages/icons")
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "jpegwrite.h"
#include "pngwrite.h"

namespace
{
    struct rgba
    {
        float r, g, b, a;
    };

    struct canvas
    {
        int w, h;
        std::vector<float> px; // r, g, b, a in 0..1, straight alpha

        canvas(int w, int h, rgba fill = { 0, 0, 0, 0 }) : w(w), h(h), px(size_t(w) * h * 4)
        {
            for(int i = 0; i < w * h; i++) set(i % w, i / w, fill);
        }
        float *at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
        void set(int x, int y, rgba c)
        {
            float *p = at(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
        // c over the pixel, c's alpha scaled by coverage
        void blend(int x, int y, rgba c, float cover)
        {
            if(cover <= 0 || x < 0 || y < 0 || x >= w || y >= h) return;
            float *p = at(x, y);
            float a = c.a * (cover > 1 ? 1 : cover), out = a + p[3] * (1 - a);
            if(out <= 0) return;
            p[0] = (c.r * a + p[0] * p[3] * (1 - a)) / out;
            p[1] = (c.g * a + p[1] * p[3] * (1 - a)) / out;
            p[2] = (c.b * a + p[2] * p[3] * (1 - a)) / out;
            p[3] = out;
        }
        // fills where the distance function is negative, over the box x0..x1, y0..y1
        template<class F> void fill(int x0, int y0, int x1, int y1, rgba c, F distance)
        {
            for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
            {
                float d = distance(x + 0.5f, y + 0.5f);
                blend(x, y, c, d < -0.5f ? 1 : (d > 0.5f ? 0 : 0.5f - d));
            }
        }
        std::vector<unsigned char> bytes(int channels) const
        {
            std::vector<unsigned char> out(size_t(w) * h * channels);
            for(int i = 0; i < w * h; i++) for(int k = 0; k < channels; k++)
            {
                float v = px[i * 4 + k];
                out[i * channels + k] = (unsigned char)(v < 0 ? 0 : (v > 1 ? 255 : v * 255 + 0.5f));
            }
            return out;
        }
    };

    rgba rgb(int r, int g, int b, float a = 1) { return { r / 255.0f, g / 255.0f, b / 255.0f, a }; }

    // signed distance to a box with rounded corners (radius r)
    float roundbox(float x, float y, float x0, float y0, float x1, float y1, float r)
    {
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
        float dx = fabsf(x - cx) - hx, dy = fabsf(y - cy) - hy;
        float ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
        return hypotf(ox, oy) + fminf(fmaxf(dx, dy), 0.0f) - r;
    }
    // a box rounded only at its top corners
    float toproundbox(float x, float y, float x0, float y0, float x1, float y1, float r)
    {
        return roundbox(x, y, x0, y0, x1, y1 + r + 1, r);
    }
    float box(float x, float y, float x0, float y0, float x1, float y1)
    {
        return fmaxf(fmaxf(x0 - x, x - x1), fmaxf(y0 - y, y - y1));
    }
    float circle(float x, float y, float cx, float cy, float r) { return hypotf(x - cx, y - cy) - r; }
    float segment(float x, float y, float ax, float ay, float bx, float by, float halfwidth)
    {
        float ex = bx - ax, ey = by - ay, t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey);
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return hypotf(x - (ax + t * ex), y - (ay + t * ey)) - halfwidth;
    }

    const rgba border = rgb(120, 150, 210), body = rgb(18, 28, 52, 0.82f), band = rgb(44, 68, 120, 0.92f);
    const rgba othertab = rgb(26, 36, 64, 0.9f), highlight = rgb(170, 195, 240);

    // The skin.  The frame spans 44..980 x 136..464: the band rows 136..192
    // above the content, the content from row 224 on, straight edges between
    // the rounded corners so that every tiled rectangle repeats seamlessly.
    void skin(canvas &c)
    {
        const float x0 = 44, y0 = 136, x1 = 980, y1 = 464, r = 22, edge = 5;
        c.fill(44, 136, 980, 464, body, [&](float x, float y) { return roundbox(x, y, x0, y0, x1, y1, r); });
        c.fill(44, 136, 980, 196, band, [&](float x, float y) { return fmaxf(roundbox(x, y, x0, y0, x1, y1, r), y - 192); });
        // the line between the band and the content
        c.fill(44, 190, 980, 200, border, [&](float x, float y) { return fmaxf(roundbox(x, y, x0, y0, x1, y1, r), fabsf(y - 194) - 2); });
        c.fill(44, 136, 980, 464, border, [&](float x, float y) {
            float d = roundbox(x, y, x0, y0, x1, y1, r);
            return fmaxf(d, -d - edge);
        });

        // tab looks: open at the bottom where they meet the content; their
        // rectangles hold nothing of the frame
        for(int y = 28; y < 192; y++)
        {
            for(int x = 92; x < 476; x++) c.set(x, y, { 0, 0, 0, 0 });
            for(int x = 548; x < 916; x++) c.set(x, y, { 0, 0, 0, 0 });
        }
        struct look
        {
            float left, right;
            rgba fill;
            bool closed;
        } looks[2] = { { 92, 476, band, false }, { 548, 916, othertab, true } };
        for(const look &t : looks)
        {
            const float ty0 = 28, ty1 = 192, tr = 20;
            c.fill(int(t.left), 28, int(t.right), 192, t.fill, [&](float x, float y) { return toproundbox(x, y, t.left, ty0, t.right, ty1, tr); });
            c.fill(int(t.left), 28, int(t.right), 192, border, [&](float x, float y) {
                float d = toproundbox(x, y, t.left, ty0, t.right, ty1, tr);
                return fmaxf(d, -d - edge);
            });
            // a lighter line under the top edge of the chosen tab
            if(!t.closed)
                c.fill(int(t.left), 28, int(t.right), 60, highlight, [&](float x, float y) {
                    return fmaxf(toproundbox(x, y, t.left + edge, ty0 + edge, t.right - edge, ty1, tr - edge), fabsf(y - (ty0 + edge + 2)) - 1);
                });
            else c.fill(int(t.left), 186, int(t.right), 192, border, [&](float x, float y) { return box(x, y, t.left, 187, t.right, 192); });
        }
    }

    // The track of sliders, meters and separators: across the picture the
    // profile of a rounded bar, the same on every row (rows run along the bar).
    void slider(canvas &c)
    {
        for(int y = 0; y < c.h; y++) for(int x = 0; x < c.w; x++)
        {
            float u = (x + 0.5f) / c.w * 2 - 1; // -1..1 across the bar
            float shade = 0.55f + 0.45f * sqrtf(fmaxf(0.0f, 1 - u * u));
            float a = fabsf(u) > 0.85f ? (1 - fabsf(u)) / 0.15f : 1;
            c.set(x, y, { 0.62f * shade, 0.72f * shade, 0.95f * shade, a });
        }
    }

    // The frame laid over overlaid pictures: a bevelled rim, clear inside.
    void overlay(canvas &c)
    {
        const float s = float(c.w);
        c.fill(0, 0, c.w, c.h, highlight, [&](float x, float y) {
            float d = roundbox(x, y, 0, 0, s, s, 6);
            return fmaxf(d, -d - 3);
        });
        c.fill(0, 0, c.w, c.h, rgb(40, 60, 110, 0.9f), [&](float x, float y) {
            float d = roundbox(x, y, 3, 3, s - 3, s - 3, 4);
            return fmaxf(d, -d - 2);
        });
    }

    // Icons: light shapes on the window's dark blue, 64 x 64.
    const int iconside = 64;
    const rgba iconback = rgb(22, 32, 60), iconink = rgb(200, 215, 245), iconwarm = rgb(255, 221, 136), icongreen = rgb(200, 245, 200);

    void iconmenu(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, iconwarm, [](float x, float y) {
            // a right-pointing arrow head
            float d = fmaxf(fmaxf(-(x - 20), (y - 32) * 0.8f + (x - 48) * 0.6f), -(y - 32) * 0.8f + (x - 48) * 0.6f);
            return d;
        });
    }
    void iconaction(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, iconink, [](float x, float y) { return circle(x, y, 32, 32, 14); });
    }
    void iconinfo(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, icongreen, [](float x, float y) {
            float ring = fabsf(circle(x, y, 32, 32, 24)) - 3;
            float dot = circle(x, y, 32, 20, 4);
            float stem = box(x, y, 28.5f, 28, 35.5f, 46);
            return fminf(ring, fminf(dot, stem));
        });
    }
    void iconcheckbox(canvas &c, bool on)
    {
        c.fill(0, 0, iconside, iconside, iconink, [](float x, float y) {
            float d = roundbox(x, y, 12, 12, 52, 52, 5);
            return fmaxf(d, -d - 4);
        });
        if(on)
            c.fill(0, 0, iconside, iconside, iconwarm, [](float x, float y) {
                return fminf(segment(x, y, 20, 33, 29, 43, 3.5f), segment(x, y, 29, 43, 45, 21, 3.5f));
            });
    }
    void iconradio(canvas &c, bool on)
    {
        c.fill(0, 0, iconside, iconside, iconink, [](float x, float y) { return fabsf(circle(x, y, 32, 32, 19)) - 2.5f; });
        if(on) c.fill(0, 0, iconside, iconside, iconwarm, [](float x, float y) { return circle(x, y, 32, 32, 10); });
    }

    // the role-playing windows: coins for trading, a speech bubble for talk,
    // a hand for taking and using
    void iconcoins(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, iconwarm, [](float x, float y) {
            float d = 1e9f;
            for(int i = 0; i < 3; i++) d = fminf(d, fabsf(circle(x, y, 24 + 8 * i, 24 + 8 * i, 13)) - 2.5f);
            return fminf(d, circle(x, y, 40, 40, 9));
        });
    }
    void iconchat(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, iconink, [](float x, float y) {
            float bubble = roundbox(x, y, 10, 12, 54, 42, 9);
            float tail = segment(x, y, 20, 40, 14, 54, 4);
            return fminf(bubble, tail);
        });
        c.fill(0, 0, iconside, iconside, iconback, [](float x, float y) {
            float d = 1e9f;
            for(int i = 0; i < 3; i++) d = fminf(d, circle(x, y, 22 + 10 * i, 27, 3.5f));
            return d;
        });
    }
    void iconhand(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, icongreen, [](float x, float y) {
            float palm = roundbox(x, y, 20, 30, 46, 54, 7);
            float d = palm;
            for(int i = 0; i < 4; i++) d = fminf(d, segment(x, y, 23 + 6.5f * i, 34, 23 + 6.5f * i, 12 + (i == 0 || i == 3 ? 6 : 0), 3));
            return fminf(d, segment(x, y, 22, 44, 12, 32, 3.5f));
        });
    }

    // a rack of three machines with their lights, heading the lines of the game's lists
    void iconserver(canvas &c)
    {
        c.fill(0, 0, iconside, iconside, iconink, [](float x, float y) {
            float d = 1e9f;
            for(int i = 0; i < 3; i++) d = fminf(d, roundbox(x, y, 12, 10 + 16 * i, 52, 22 + 16 * i, 3));
            return d;
        });
        c.fill(0, 0, iconside, iconside, icongreen, [](float x, float y) {
            float d = 1e9f;
            for(int i = 0; i < 3; i++) d = fminf(d, circle(x, y, 44, 16 + 16 * i, 2.5f));
            return d;
        });
    }
    // a player's head and shoulders; the models differ by the shape of the head
    enum { facefixit, facesnout, faceogro };
    void iconplayer(canvas &c, int face, rgba colour)
    {
        c.fill(0, 0, iconside, iconside, colour, [face](float x, float y) {
            float shoulders = roundbox(x, y, 12, 42, 52, 70, 14);
            float head = face == facesnout ? fminf(circle(x, y, 32, 26, 13), roundbox(x, y, 26, 26, 38, 38, 4))
                         : face == faceogro ? roundbox(x, y, 17, 11, 47, 40, 9)
                                            : circle(x, y, 32, 24, 13);
            return fminf(shoulders, head);
        });
        c.fill(0, 0, iconside, iconside, iconback, [face](float x, float y) {
            float eyes = fminf(circle(x, y, 27, 23, 2.5f), circle(x, y, 37, 23, 2.5f));
            return face == faceogro ? fminf(eyes, box(x, y, 24, 31, 40, 33)) : eyes;
        });
    }
    const rgba teamblue = rgb(110, 150, 255), teamred = rgb(235, 90, 80);

    bool writeicon(const char *dir, const char *name, const canvas &c)
    {
        char path[1024];
        snprintf(path, sizeof(path), "%s/%s.jpg", dir, name);
        std::vector<unsigned char> pixels = c.bytes(3);
        return writejpeg(path, c.w, c.h, pixels.data(), 92);
    }

    bool writepicture(const char *dir, const char *name, const canvas &c)
    {
        std::vector<unsigned char> pixels = c.bytes(4);
        return writepngin(dir, name, c.w, c.h, 4, pixels.data());
    }
}

int main(int argc, char **argv)
{
    const char *dir = argc > 1 ? argv[1] : "data", *icons = argc > 2 ? argv[2] : "packages/icons";
    canvas skinpic(1024, 512), sliderpic(32, 64), overlaypic(64, 64);
    skin(skinpic);
    slider(sliderpic);
    overlay(overlaypic);
    bool ok = writepicture(dir, "guiskin.png", skinpic) && writepicture(dir, "guislider.png", sliderpic) &&
              writepicture(dir, "guioverlay.png", overlaypic);

    struct icon
    {
        const char *name;
        void (*draw)(canvas &);
    } const list[] = {
        { "menu", iconmenu },
        { "action", iconaction },
        { "info", iconinfo },
        { "checkbox_on", [](canvas &c) { iconcheckbox(c, true); } },
        { "checkbox_off", [](canvas &c) { iconcheckbox(c, false); } },
        { "radio_on", [](canvas &c) { iconradio(c, true); } },
        { "radio_off", [](canvas &c) { iconradio(c, false); } },
        { "coins", iconcoins },
        { "chat", iconchat },
        { "hand", iconhand },
        { "server", iconserver },
        { "mrfixit", [](canvas &c) { iconplayer(c, facefixit, iconwarm); } },
        { "mrfixit_blue", [](canvas &c) { iconplayer(c, facefixit, teamblue); } },
        { "mrfixit_red", [](canvas &c) { iconplayer(c, facefixit, teamred); } },
        { "ironsnout", [](canvas &c) { iconplayer(c, facesnout, iconwarm); } },
        { "ironsnout_blue", [](canvas &c) { iconplayer(c, facesnout, teamblue); } },
        { "ironsnout_red", [](canvas &c) { iconplayer(c, facesnout, teamred); } },
        { "ogro", [](canvas &c) { iconplayer(c, faceogro, icongreen); } },
    };
    for(const icon &i : list)
    {
        canvas c(iconside, iconside, iconback);
        i.draw(c);
        ok = ok && writeicon(icons, i.name, c);
    }
    if(!ok)
    {
        fprintf(stderr, "could not write the GUI pictures into %s and %s\n", dir, icons);
        return 1;
    }
    return 0;
}
