// Writes md3 files from plain records: frames of tags and surfaces whose
// positions and normals are given in the file's own axes (the reader mirrors
// y; callers that think in model space negate y first).  The model generator
// makes its parts with it, the tests their fixtures and the fuzz script its
// seeds.  Every field is reachable so that a test can spoil one.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>
#include "util/geom.h"

struct md3tagrecord
{
    std::string name;
    vec3 origin, axes[3] = { vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) };
};

struct md3surfacerecord
{
    std::string name;
    int frames = 0; // written into the surface header; the reader uses the file's
    std::vector<float> st;          // two a vertex
    std::vector<int32_t> tris;      // three a triangle
    std::vector<vec3> positions;    // frames x vertices, file units
    std::vector<vec3> normals;      // the same count; (0, 0, 0) packs as 0
    int vertices() const { return int(st.size() / 2); }
};

struct md3filerecord
{
    char magic[5] = "IDP3";
    int version = 15;
    int frames = 1;
    int tagcount = 0;
    std::vector<md3tagrecord> tags; // frames x tagcount, frame 0 first
    std::vector<md3surfacerecord> surfaces;
};

namespace md3write
{
    inline void put32(std::vector<uint8_t> &out, int32_t v)
    {
        for(int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    }
    inline void put16(std::vector<uint8_t> &out, int v)
    {
        out.push_back(uint8_t(unsigned(v) & 0xFF));
        out.push_back(uint8_t((unsigned(v) >> 8) & 0xFF));
    }
    inline void putfloat(std::vector<uint8_t> &out, float f)
    {
        int32_t v;
        memcpy(&v, &f, 4);
        put32(out, v);
    }
    inline void putname(std::vector<uint8_t> &out, const std::string &name)
    {
        char buf[64] = {};
        memcpy(buf, name.data(), name.size() < 64 ? name.size() : 64);
        out.insert(out.end(), buf, buf + 64);
    }
    inline void set32(std::vector<uint8_t> &out, size_t at, int32_t v)
    {
        for(int i = 0; i < 4; i++) out[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    }

    // the two angle bytes of a unit normal (file axes)
    inline int packnormal(const vec3 &n)
    {
        if(n.iszero()) return 0;
        const float turn = 2 * 3.14159265f;
        float a = acosf(n.z < -1 ? -1 : (n.z > 1 ? 1 : n.z)), b = atan2f(n.y, n.x);
        if(b < 0) b += turn;
        int low = int(roundf(a * 255 / turn)) % 255, high = int(roundf(b * 255 / turn)) % 255;
        return low | high << 8;
    }

    inline int fileunits(float v)
    {
        float c = roundf(v * 64);
        return int(c < -32768 ? -32768 : (c > 32767 ? 32767 : c));
    }

    inline std::vector<uint8_t> build(const md3filerecord &f)
    {
        std::vector<uint8_t> out;
        out.insert(out.end(), f.magic, f.magic + 4);
        put32(out, f.version);
        putname(out, "generated");
        put32(out, 0);
        put32(out, f.frames);
        put32(out, f.tagcount);
        put32(out, int32_t(f.surfaces.size()));
        put32(out, 0);
        size_t ofsframes = out.size();
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        set32(out, ofsframes, 108);
        set32(out, ofsframes + 4, 108);
        for(const md3tagrecord &t : f.tags)
        {
            putname(out, t.name);
            for(int k = 0; k < 3; k++) putfloat(out, t.origin[k]);
            for(const vec3 &a : t.axes) for(int k = 0; k < 3; k++) putfloat(out, a[k]);
        }
        set32(out, ofsframes + 8, int32_t(out.size()));
        for(const md3surfacerecord &s : f.surfaces)
        {
            int verts = s.vertices(), tris = int(s.tris.size() / 3);
            out.insert(out.end(), f.magic, f.magic + 4);
            putname(out, s.name);
            put32(out, 0);
            put32(out, s.frames ? s.frames : f.frames);
            put32(out, 0);
            put32(out, verts);
            put32(out, tris);
            int ofstris = 108, ofsst = ofstris + 12 * tris, ofsxyz = ofsst + 8 * verts;
            int ofsend = ofsxyz + 8 * int(s.positions.size());
            put32(out, ofstris);
            put32(out, ofsst);
            put32(out, ofsst);
            put32(out, ofsxyz);
            put32(out, ofsend);
            for(int32_t v : s.tris) put32(out, v);
            for(float v : s.st) putfloat(out, v);
            for(size_t i = 0; i < s.positions.size(); i++)
            {
                for(int k = 0; k < 3; k++) put16(out, fileunits(s.positions[i][k]));
                put16(out, packnormal(i < s.normals.size() ? s.normals[i] : vec3(0, 0, 0)));
            }
        }
        set32(out, ofsframes + 12, int32_t(out.size()));
        return out;
    }
}
