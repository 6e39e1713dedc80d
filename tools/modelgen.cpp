// Writes the models under packages/models/: "torma", a blocky character whose
// frames follow the md2 standard animation table (idle, run, attack, pain,
// jump, taunts and three deaths, each visibly moving), "fan", a map model
// turning on its stand, "crate", a static one, and "door", a door leaf that
// swings open for a trigger.  Each is built from boxes
// in model space (units of the world, feet at 0, facing +x), written as an md2
// file (four file units to one world unit, y mirrored as the format wants),
// with a skin and, for the character, a masks picture whose green channel
// glows.  Run from the repository root: build/tool_modelgen [directory]
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "pngwrite.h"
#include "engine/models/models.h"

namespace
{
    const float pi = 3.14159265f;

    struct region
    {
        float s0, t0, s1, t1; // texture rectangle of every face of a box
    };

    struct vertex
    {
        vec3 pos, normal;
        float s, t;
    };

    // one frame's geometry: quads of four corners, counter-clockwise from outside
    struct frameshape
    {
        std::vector<vertex> verts;
    };

    // a turn about an axis through a pivot, then a shift
    struct placement
    {
        vec3 pivot, axis = vec3(0, 1, 0), shift;
        float angle = 0;
        const placement *parent = nullptr;

        vec3 apply(const vec3 &p) const
        {
            vec3 v = p - pivot;
            if(angle) v.rotateabout(angle, axis);
            v += pivot + shift;
            return parent ? parent->apply(v) : v;
        }
        vec3 turn(const vec3 &n) const
        {
            vec3 v = n;
            if(angle) v.rotateabout(angle, axis);
            return parent ? parent->turn(v) : v;
        }
    };

    void addbox(frameshape &f, const vec3 &lo, const vec3 &hi, const region &r, const placement &p)
    {
        // each face: normal, then its corners counter-clockwise seen from outside
        static const int faces[6][4][3] = {
            { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } }, // +x
            { { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 } }, // -x
            { { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 } }, // +y
            { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } }, // -y
            { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } }, // +z
            { { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 } }, // -z
        };
        static const vec3 normals[6] = { vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1) };
        const float st[4][2] = { { r.s0, r.t1 }, { r.s1, r.t1 }, { r.s1, r.t0 }, { r.s0, r.t0 } };
        for(int i = 0; i < 6; i++) for(int k = 0; k < 4; k++)
        {
            const int *c = faces[i][k];
            vec3 corner(c[0] ? hi.x : lo.x, c[1] ? hi.y : lo.y, c[2] ? hi.z : lo.z);
            f.verts.push_back({ p.apply(corner), p.turn(normals[i]), st[k][0], st[k][1] });
        }
    }

    int nearestnormal(const vec3 &n)
    {
        int best = 0;
        float bestdot = -2;
        for(int i = 0; i < md2normalcount; i++)
        {
            float d = md2normal(i).dot(n);
            if(d > bestdot)
            {
                bestdot = d;
                best = i;
            }
        }
        return best;
    }

    void put32(std::vector<unsigned char> &out, int v)
    {
        for(int i = 0; i < 4; i++) out.push_back((unsigned char)((unsigned int)v >> (8 * i)));
    }
    void putfloat(std::vector<unsigned char> &out, float f)
    {
        int v;
        memcpy(&v, &f, 4);
        put32(out, v);
    }

    // Every frame has the same quads.  Quads go out as strips of four, every
    // third one as a fan, so a reader meets both kinds.
    bool writemd2(const std::string &path, const std::vector<frameshape> &frames)
    {
        const float fileunits = 4;
        int nverts = int(frames[0].verts.size()), nquads = nverts / 4;
        std::vector<unsigned char> cmds;
        int cmdwords = 0;
        for(int q = 0; q < nquads; q++)
        {
            bool fan = q % 3 == 2;
            static const int strip[4] = { 0, 1, 3, 2 }, fanorder[4] = { 0, 1, 2, 3 };
            const int *order = fan ? fanorder : strip;
            put32(cmds, fan ? -4 : 4);
            cmdwords++;
            for(int k = 0; k < 4; k++)
            {
                const vertex &v = frames[0].verts[q * 4 + order[k]];
                putfloat(cmds, v.s);
                putfloat(cmds, v.t);
                put32(cmds, q * 4 + order[k]);
                cmdwords += 3;
            }
        }
        put32(cmds, 0);
        cmdwords++;

        int framesize = 40 + 4 * nverts, headersize = 68;
        std::vector<unsigned char> out;
        out.insert(out.end(), { 'I', 'D', 'P', '2' });
        int header[16] = { 8, 128, 128, framesize, 0, nverts, 0, 0, cmdwords, int(frames.size()),
                           headersize, headersize, headersize, headersize, headersize + framesize * int(frames.size()), 0 };
        header[15] = header[14] + cmdwords * 4;
        for(int v : header) put32(out, v);
        for(size_t f = 0; f < frames.size(); f++)
        {
            vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
            std::vector<vec3> filepos;
            for(const vertex &v : frames[f].verts)
            {
                vec3 p(v.pos.x * fileunits, -v.pos.y * fileunits, v.pos.z * fileunits);
                filepos.push_back(p);
                lo.min(p);
                hi.max(p);
            }
            vec3 scale = (hi - lo) / 255.0f;
            for(int k = 0; k < 3; k++) if(scale[k] <= 0) scale[k] = 1.0f / 255;
            for(int k = 0; k < 3; k++) putfloat(out, scale[k]);
            for(int k = 0; k < 3; k++) putfloat(out, lo[k]);
            char name[16] = {};
            snprintf(name, sizeof(name), "frame%03d", int(f));
            out.insert(out.end(), name, name + 16);
            for(size_t i = 0; i < filepos.size(); i++)
            {
                for(int k = 0; k < 3; k++)
                {
                    float c = roundf((filepos[i][k] - lo[k]) / scale[k]);
                    out.push_back((unsigned char)(c < 0 ? 0 : (c > 255 ? 255 : c)));
                }
                const vec3 &n = frames[f].verts[i].normal;
                out.push_back((unsigned char)nearestnormal(vec3(n.x, -n.y, n.z)));
            }
        }
        out.insert(out.end(), cmds.begin(), cmds.end());
        FILE *file = fopen(path.c_str(), "wb");
        if(!file) return false;
        bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
        return fclose(file) == 0 && ok;
    }

    // ------------------------------------------------------------------------
    // Pictures: rectangles of colour

    struct picture
    {
        int w, h, channels;
        std::vector<unsigned char> px;
        picture(int w, int h, int channels) : w(w), h(h), channels(channels), px(size_t(w) * h * channels, 0) {}
        void fill(const region &r, int cr, int cg, int cb, float inset = 0)
        {
            int x0 = int((r.s0 + inset) * w), x1 = int((r.s1 - inset) * w), y0 = int((r.t0 + inset) * h), y1 = int((r.t1 - inset) * h);
            for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
            {
                unsigned char *p = &px[(size_t(y) * w + x) * channels];
                p[0] = (unsigned char)cr;
                p[1] = (unsigned char)cg;
                p[2] = (unsigned char)cb;
                if(channels == 4) p[3] = 255;
            }
        }
        bool write(const std::string &dir, const char *name) const { return writepngin(dir.c_str(), name, w, h, channels, px.data()); }
    };

    // ------------------------------------------------------------------------
    // The character

    const region headregion = { 0, 0, 0.5f, 0.5f }, torsoregion = { 0.5f, 0, 1, 0.5f };
    const region armregion = { 0, 0.5f, 0.5f, 1 }, legregion = { 0.5f, 0.5f, 1, 1 };

    // the joints of one frame, radians; a positive swing moves a limb forward (+x)
    struct pose
    {
        float lean = 0, roll = 0, drop = 0; // the whole body about the feet
        float armswing[2] = { 0, 0 }, armraise[2] = { 0, 0 }, legswing[2] = { 0, 0 }, nod = 0;
    };

    float wave(float t) { return sinf(2 * pi * t); }

    pose deathpose(float t, int kind)
    {
        pose p;
        float s = t < 1 ? t : 1;
        if(kind == 0) { p.roll = s * pi / 2; p.drop = -s * 1.5f; p.armraise[0] = p.armraise[1] = s * 1.2f; }
        else if(kind == 1) { p.lean = s * pi / 2; p.armswing[0] = p.armswing[1] = s * 2.5f; }
        else { p.lean = -s * pi / 2; p.armswing[0] = p.armswing[1] = -s * 1.5f; p.nod = -s * 0.6f; }
        return p;
    }

    pose characterpose(int f)
    {
        pose p;
        auto in = [f](int first, int count) { return f >= first && f < first + count; };
        if(in(40, 6))
        {
            float w = wave((f - 40) / 6.0f);
            p.legswing[0] = 0.7f * w;
            p.legswing[1] = -0.7f * w;
            p.armswing[0] = -0.6f * w;
            p.armswing[1] = 0.6f * w;
            p.lean = 0.15f;
        }
        else if(in(46, 8)) p.armswing[1] = 1.6f * sinf(pi * (f - 46) / 8.0f);
        else if(in(54, 4)) { p.lean = -0.35f * sinf(pi * (f - 54) / 4.0f); p.nod = -0.4f; }
        else if(in(66, 6)) { p.legswing[0] = p.legswing[1] = 0.8f; p.armraise[0] = p.armraise[1] = 1.2f; p.drop = 1; }
        else if(in(72, 12)) p.armraise[1] = 0.8f + 0.4f * wave((f - 72) / 12.0f);
        else if(in(84, 11)) { p.nod = -0.7f; p.lean = 0.2f * (f - 84) / 11.0f; }
        else if(in(95, 17)) { p.armraise[1] = 2.6f; p.armswing[1] = 0.5f * wave((f - 95) / 17.0f); }
        else if(in(112, 11)) p.armraise[0] = p.armraise[1] = 2.2f + 0.5f * wave((f - 112) / 11.0f);
        else if(f == 162) p.armraise[0] = p.armraise[1] = pi / 2;
        else if(in(178, 6)) p = deathpose((f - 178) / 5.0f, 2);
        else if(in(184, 6)) p = deathpose((f - 184) / 5.0f, 1);
        else if(in(190, 8)) p = deathpose((f - 190) / 7.0f, 0);
        else
        {
            // idle and the frames no animation names: breathing
            float w = wave((f % 40) / 40.0f);
            p.drop = 0.25f * w;
            p.armraise[0] = p.armraise[1] = 0.08f + 0.05f * w;
        }
        return p;
    }

    frameshape characterframe(const pose &p)
    {
        frameshape f;
        placement body;
        body.pivot = vec3(0, 0, 0);
        body.axis = p.roll ? vec3(1, 0, 0) : vec3(0, 1, 0);
        body.angle = p.roll ? p.roll : p.lean;
        body.shift = vec3(0, 0, p.drop);
        addbox(f, vec3(-1.2f, -2, 7), vec3(1.2f, 2, 12), torsoregion, body);
        placement head;
        head.parent = &body;
        head.pivot = vec3(0, 0, 12);
        head.angle = -p.nod;
        addbox(f, vec3(-1.5f, -1.5f, 12), vec3(1.5f, 1.5f, 15), headregion, head);
        for(int side = 0; side < 2; side++)
        {
            float y = side ? -2.8f : 2.8f;
            placement raise;
            raise.parent = &body;
            raise.pivot = vec3(0, y, 11.5f);
            raise.axis = vec3(side ? 1 : -1, 0, 0);
            raise.angle = p.armraise[side];
            placement arm;
            arm.parent = &raise;
            arm.pivot = vec3(0, y, 11.5f);
            arm.angle = -p.armswing[side];
            addbox(f, vec3(-0.75f, y - 0.75f, 6.5f), vec3(0.75f, y + 0.75f, 12), armregion, arm);
            placement leg;
            leg.parent = &body;
            float ly = side ? -1 : 1;
            leg.pivot = vec3(0, ly, 7);
            leg.angle = -p.legswing[side];
            addbox(f, vec3(-1, ly - 0.95f, 0), vec3(1, ly + 0.95f, 7), legregion, leg);
        }
        return f;
    }

    bool writecharacter(const std::string &dir)
    {
        std::vector<frameshape> frames;
        for(int f = 0; f < 198; f++) frames.push_back(characterframe(characterpose(f)));
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(128, 128, 3), masks(128, 128, 3);
        skin.fill(headregion, 220, 180, 140);
        skin.fill({ 0.1f, 0.15f, 0.2f, 0.22f }, 20, 20, 20);
        skin.fill({ 0.3f, 0.15f, 0.4f, 0.22f }, 20, 20, 20);
        skin.fill(torsoregion, 40, 80, 200);
        skin.fill(torsoregion, 250, 220, 40, 0.15f); // the emblem, which glows
        skin.fill(armregion, 200, 50, 40);
        skin.fill(legregion, 40, 120, 50);
        masks.fill({ 0, 0, 1, 1 }, 60, 0, 0);
        masks.fill(torsoregion, 60, 255, 0, 0.15f);
        return skin.write(dir, "skin.png") && masks.write(dir, "masks.png");
    }

    // ------------------------------------------------------------------------
    // Map models

    const region poleregion = { 0, 0, 0.5f, 0.5f }, bladeregion = { 0.5f, 0, 1, 0.5f }, hubregion = { 0, 0.5f, 0.5f, 1 };

    bool writefan(const std::string &dir)
    {
        enum { fanframes = 16 };
        std::vector<frameshape> frames;
        for(int f = 0; f < fanframes; f++)
        {
            frameshape s;
            placement still;
            addbox(s, vec3(-0.5f, -0.5f, 0), vec3(0.5f, 0.5f, 10), poleregion, still);
            // four blades: a quarter turn over the frames loops
            for(int b = 0; b < 4; b++)
            {
                placement blade;
                blade.pivot = vec3(1, 0, 11);
                blade.axis = vec3(1, 0, 0);
                blade.angle = b * pi / 2 + f * (pi / 2) / fanframes;
                addbox(s, vec3(1, -0.6f, 11), vec3(1.4f, 0.6f, 17), bladeregion, blade);
            }
            addbox(s, vec3(0.5f, -1, 10), vec3(1.6f, 1, 12), hubregion, still);
            frames.push_back(s);
        }
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill(poleregion, 130, 130, 130);
        skin.fill(bladeregion, 235, 235, 235);
        skin.fill({ 0.5f, 0, 1, 0.12f }, 210, 30, 30);
        skin.fill(hubregion, 30, 30, 30);
        skin.fill({ 0.5f, 0.5f, 1, 1 }, 90, 90, 90);
        return skin.write(dir, "skin.png");
    }

    // a door leaf on its hinge at the origin, closed along +y, swung open to +x
    // in its second frame, so a trigger animation can play between the two
    bool writedoor(const std::string &dir)
    {
        const region leaf = { 0, 0, 1, 0.75f }, frame = { 0, 0.75f, 1, 1 };
        std::vector<frameshape> frames(2);
        for(int f = 0; f < 2; f++)
        {
            placement hinge;
            hinge.axis = vec3(0, 0, 1);
            hinge.angle = f ? -pi / 2 : 0;
            addbox(frames[f], vec3(-0.75f, 0, 0), vec3(0.75f, 16, 24), leaf, hinge);
            placement still;
            addbox(frames[f], vec3(-1, -1, 0), vec3(1, 0, 26), frame, still);
            addbox(frames[f], vec3(-1, 16, 0), vec3(1, 17, 26), frame, still);
            addbox(frames[f], vec3(-1, 0, 24), vec3(1, 16, 26), frame, still);
        }
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill(leaf, 60, 110, 170);
        skin.fill({ 0.1f, 0.1f, 0.9f, 0.65f }, 90, 150, 210);
        skin.fill(frame, 70, 70, 80);
        return skin.write(dir, "skin.png");
    }

    bool writecrate(const std::string &dir)
    {
        std::vector<frameshape> frames(1);
        placement still;
        addbox(frames[0], vec3(-4, -4, 0), vec3(4, 4, 8), { 0, 0, 1, 1 }, still);
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill({ 0, 0, 1, 1 }, 90, 60, 30);
        skin.fill({ 0, 0, 1, 1 }, 160, 110, 60, 0.08f);
        skin.fill({ 0.45f, 0, 0.55f, 1 }, 90, 60, 30);
        return skin.write(dir, "skin.png");
    }
}

int main(int argc, char **argv)
{
    std::string root = argc > 1 ? argv[1] : "packages/models";
    struct { const char *name; bool (*write)(const std::string &); } models[] = {
        { "torma", writecharacter }, { "fan", writefan }, { "crate", writecrate }, { "door", writedoor },
    };
    for(auto &m : models)
    {
        std::string dir = root + "/" + m.name;
        if(!m.write(dir))
        {
            fprintf(stderr, "cannot write %s (does the folder exist?)\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
