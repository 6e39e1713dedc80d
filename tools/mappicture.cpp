// Turns a screenshot of a map (the 24-bit BMP the game writes) into the map's
// loading picture: the middle square of the shot, scaled down to 256 x 256
// by averaging, as a JPEG beside the map.
//   tool_mappicture SHOT.bmp PICTURE.jpg
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>
#include "jpegwrite.h"

namespace
{
    const int side = 256;

    struct shot
    {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb; // top row first
    };

    int le32(const unsigned char *p) { return int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

    // the game's own BMP: uncompressed, 24 bits, rows bottom up unless the height is negative
    bool readshot(const char *path, shot &s)
    {
        FILE *f = fopen(path, "rb");
        if(!f) return false;
        std::vector<unsigned char> bytes;
        unsigned char buf[65536];
        size_t n;
        while((n = fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
        if(bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 24 || le32(&bytes[30]) != 0) return false;
        int offset = le32(&bytes[10]), w = le32(&bytes[18]), h = le32(&bytes[22]);
        bool topdown = h < 0;
        if(topdown) h = -h;
        if(w < side || h < side || w > 8192 || h > 8192) return false;
        size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        if(offset < 54 || size_t(offset) + stride * h > bytes.size()) return false;
        s.w = w;
        s.h = h;
        s.rgb.resize(size_t(w) * h * 3);
        for(int y = 0; y < h; y++)
        {
            const unsigned char *row = &bytes[offset + stride * size_t(topdown ? y : h - 1 - y)];
            for(int x = 0; x < w; x++)
                for(int c = 0; c < 3; c++) s.rgb[(size_t(y) * w + x) * 3 + c] = row[x * 3 + 2 - c];
        }
        return true;
    }

    // the middle square, each picture pixel the mean of the shot's pixels under it
    std::vector<unsigned char> squared(const shot &s)
    {
        int square = s.w < s.h ? s.w : s.h, x0 = (s.w - square) / 2, y0 = (s.h - square) / 2;
        std::vector<unsigned char> out(size_t(side) * side * 3);
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++)
            {
                int sx0 = x0 + x * square / side, sx1 = x0 + (x + 1) * square / side;
                int sy0 = y0 + y * square / side, sy1 = y0 + (y + 1) * square / side;
                for(int c = 0; c < 3; c++)
                {
                    int sum = 0;
                    for(int sy = sy0; sy < sy1; sy++)
                        for(int sx = sx0; sx < sx1; sx++) sum += s.rgb[(size_t(sy) * s.w + sx) * 3 + c];
                    out[(size_t(y) * side + x) * 3 + c] = (unsigned char)(sum / ((sx1 - sx0) * (sy1 - sy0)));
                }
            }
        return out;
    }
}

int main(int argc, char **argv)
{
    if(argc != 3)
    {
        fprintf(stderr, "usage: tool_mappicture SHOT.bmp PICTURE.jpg\n");
        return 2;
    }
    shot s;
    if(!readshot(argv[1], s))
    {
        fprintf(stderr, "tool_mappicture: %s is no 24-bit BMP of at least %d x %d\n", argv[1], side, side);
        return 1;
    }
    std::vector<unsigned char> picture = squared(s);
    if(!writejpeg(argv[2], side, side, picture.data(), 90))
    {
        fprintf(stderr, "tool_mappicture: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
