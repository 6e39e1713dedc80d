// A small md2 file built in memory: a header, frames of packed vertices and
// a command list, each field reachable so a test can spoil exactly one.
#pragma once
#include <stdint.h>
#include <string.h>
#include <vector>

struct md2bytes
{
    int framesize = 0, numverts = 0, numglcmds = 0, numframes = 0, ofsframes = 68, ofsglcmds = 0;
    int version = 8;
    const char *magic = "IDP2";
    std::vector<uint8_t> frames;  // numframes x framesize
    std::vector<int32_t> commands; // words as written

    // frames of n packed vertices, every vertex at (v, 2v, 3v) of frame f scaled by f + 1
    void setframes(int frames_, int verts, int normalbyte = 0)
    {
        numframes = frames_;
        numverts = verts;
        framesize = 40 + 4 * verts;
        frames.assign(size_t(framesize) * frames_, 0);
        for(int f = 0; f < frames_; f++)
        {
            uint8_t *p = &frames[size_t(f) * framesize];
            float scale[3] = { float(f + 1), float(f + 1), float(f + 1) }, translate[3] = { 0, 0, 0 };
            memcpy(p, scale, 12);
            memcpy(p + 12, translate, 12);
            for(int v = 0; v < verts; v++)
            {
                uint8_t *c = p + 40 + 4 * v;
                c[0] = uint8_t(v);
                c[1] = uint8_t(2 * v);
                c[2] = uint8_t(3 * v);
                c[3] = uint8_t(normalbyte);
            }
        }
    }
    // a command: count, then (s, t, index) per vertex
    void command(int count, const std::vector<float> &st, const std::vector<int> &index)
    {
        commands.push_back(count);
        for(size_t i = 0; i < index.size(); i++)
        {
            int32_t s, t;
            memcpy(&s, &st[2 * i], 4);
            memcpy(&t, &st[2 * i + 1], 4);
            commands.push_back(s);
            commands.push_back(t);
            commands.push_back(index[i]);
        }
    }
    std::vector<uint8_t> build(bool autosize = true)
    {
        if(autosize)
        {
            numglcmds = int(commands.size());
            ofsglcmds = ofsframes + int(frames.size());
        }
        std::vector<uint8_t> out;
        auto word = [&out](int32_t w) { for(int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(w) >> (8 * i))); };
        for(int i = 0; i < 4; i++) out.push_back(uint8_t(magic[i]));
        int32_t header[16] = { version, 0, 0, framesize, 0, numverts, 0, 0, numglcmds, numframes, 0, 0, 0, ofsframes, ofsglcmds, 0 };
        for(int32_t w : header) word(w);
        for(uint8_t b : frames) out.push_back(b);
        for(int32_t w : commands) word(w);
        return out;
    }
};
