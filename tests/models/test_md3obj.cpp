// The md3 and obj readers on files built in memory: md3 tags with their
// mirrored axes, surfaces and packed normals, and every count, offset and
// vertex number that does not fit the file; obj faces as fans, shared and
// negative references, groups, texture coordinates, numbers out of range and
// meshes past what 16-bit indices reach.
#include <stdio.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "engine/models/modelsinternal.h"
#include "tools/md3write.h"

typedef vertmodel::vertmesh vertmesh;

namespace
{
    // one surface of 3 vertices and a triangle over `frames` frames
    md3filerecord smallmd3(int frames = 1, int tags = 0)
    {
        md3filerecord f;
        f.frames = frames;
        f.tagcount = tags;
        for(int fr = 0; fr < frames; fr++)
            for(int t = 0; t < tags; t++)
            {
                md3tagrecord r;
                r.name = "tag" + std::to_string(t) + "_" + std::to_string(fr);
                r.origin = vec3(fr, t, 1);
                f.tags.push_back(r);
            }
        md3surfacerecord s;
        s.name = "body";
        s.st = { 0, 0, 1, 0, 0, 1 };
        s.tris = { 0, 1, 2 };
        for(int fr = 0; fr < frames; fr++)
            for(int v = 0; v < 3; v++)
            {
                s.positions.push_back(vec3(v, fr, 0));
                s.normals.push_back(vec3(0, 0, 1));
            }
        f.surfaces.push_back(s);
        return f;
    }

    bool readmd3(const std::vector<uint8_t> &bytes, md3::md3meshgroup &g)
    {
        return parsemd3(bytes.data(), int(bytes.size()), g);
    }

    vertmesh &meshat(const modelmeshgroup &g, int i) { return *static_cast<vertmesh *>(g.meshlist[i]); }

    void put32at(std::vector<uint8_t> &b, size_t at, int32_t v) { md3write::set32(b, at, v); }
}

TEST(md3, tagsofeveryframe)
{
    md3filerecord f = smallmd3(2, 3);
    // a turned tag: the mirror negates origin y, axis 0 y, axis 1 x and z, axis 2 y
    f.tags[4].origin = vec3(1, 2, 3);
    f.tags[4].axes[0] = vec3(0.1f, 0.2f, 0.3f);
    f.tags[4].axes[1] = vec3(0.4f, 0.5f, 0.6f);
    f.tags[4].axes[2] = vec3(0.7f, 0.8f, 0.9f);
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(md3write::build(f), g));
    EXPECT_EQ(g.frames, 2);
    EXPECT_EQ(g.tagsperframe, 3);
    // names come from frame 0 only, and tag 1 of frame 1 is record 4
    EXPECT_STREQ(g.frametags[1].name, "tag1_0");
    EXPECT_EQ(g.frametags[4].name, nullptr);
    EXPECT_EQ(g.tagindex("tag2_0"), 2);
    EXPECT_EQ(g.tagindex("tag1_1"), -1);
    const affinematrix &m = g.frametags[4].transform;
    EXPECT_EQ(m.a, vec4(0.1f, -0.4f, 0.7f, 1));
    EXPECT_EQ(m.b, vec4(-0.2f, 0.5f, -0.8f, -2));
    EXPECT_EQ(m.c, vec4(0.3f, -0.6f, 0.9f, 3));
}

TEST(md3, surfacesasmeshes)
{
    md3filerecord f = smallmd3(1);
    md3surfacerecord &s = f.surfaces[0];
    s.positions[1] = vec3(1, 0.5f, -1); // (64, 32, -64) in the file
    s.normals[1] = vec3(0, 0, 0);       // the normal bytes 0, 0
    s.frames = 7;                       // the surface's own count is not the file's
    md3surfacerecord second = s;
    second.name = std::string(70, 'n'); // no zero in 64 bytes
    f.surfaces.push_back(second);
    std::vector<uint8_t> bytes = md3write::build(f);
    // the normal of vertex 2: low byte 64, high byte 0
    size_t vert2 = 108 + 108 + 12 + 24 + 2 * 8;
    bytes[vert2 + 6] = 64;
    bytes[vert2 + 7] = 0;
    md3::md3meshgroup g;
    ASSERT_TRUE(readmd3(bytes, g));
    ASSERT_EQ(g.meshlist.length, 2);
    vertmesh &m = meshat(g, 0);
    EXPECT_STREQ(m.meshname, "body");
    EXPECT_EQ(m.vertcount, 3);
    EXPECT_EQ(m.tricount, 1);
    EXPECT_EQ(m.frameverts[1].pos, vec3(1, -0.5f, -1));
    EXPECT_EQ(m.frameverts[1].normal, vec3(0, 0, 1));
    float a = 64 * 2 * float(M_PI) / 255;
    EXPECT_NEAR(m.frameverts[2].normal.x, sinf(a), 1e-6f);
    EXPECT_NEAR(m.frameverts[2].normal.y, 0, 1e-6f);
    EXPECT_NEAR(m.frameverts[2].normal.z, cosf(a), 1e-6f);
    EXPECT_EQ(m.texcoords[2].v, 1);
    EXPECT_EQ(strlen(meshat(g, 1).meshname), 63u);
}

TEST(md3, refusesfilesthatdonotfit)
{
    md3filerecord base = smallmd3(2, 1);
    std::vector<uint8_t> good = md3write::build(base);
    size_t surf = 108 + 2 * 112;
    struct { const char *what; size_t at; int32_t value; } spoils[] = {
        { "version 14", 4, 14 },
        { "no frames", 76, 0 },
        { "negative tags", 80, -1 },
        { "negative surfaces", 84, -2 },
        { "tags past the end", 96, int32_t(good.size()) - 100 },
        { "frames x tags wraps", 80, 0x40000000 },
        { "surface past the end", 100, int32_t(good.size()) - 50 },
        { "negative surface offset", 100, -108 },
        { "more surfaces than bytes", 84, 2 },
        { "vertex number past the vertices", surf + 108 + 8, 3 },
        { "negative vertex number", surf + 108, -1 },
        { "negative vertex count", surf + 80, -3 },
        { "triangles past the surface", surf + 84, 1000 },
        { "vertices past the surface", surf + 80, 200 },
        { "surface end before its header", surf + 104, 12 },
        { "texture coordinates outside", surf + 96, -8 },
    };
    for(auto &s : spoils)
    {
        std::vector<uint8_t> bad = good;
        put32at(bad, s.at, s.value);
        md3::md3meshgroup g;
        EXPECT_FALSE(readmd3(bad, g)) << s.what;
    }
    // both counts at their largest: their product times a record passes 64 bits
    std::vector<uint8_t> huge = good;
    put32at(huge, 76, 0x7FFFFFFF);
    put32at(huge, 80, 0x7FFFFFFF);
    md3::md3meshgroup h;
    EXPECT_FALSE(readmd3(huge, h));
    std::vector<uint8_t> magic = good;
    magic[3] = '2';
    md3::md3meshgroup g;
    EXPECT_FALSE(readmd3(magic, g));
    for(size_t cut : { size_t(0), size_t(50), surf + 10, good.size() - 1 })
    {
        md3::md3meshgroup h;
        EXPECT_FALSE(parsemd3(good.data(), int(cut), h)) << cut;
    }
    md3::md3meshgroup ok;
    EXPECT_TRUE(readmd3(good, ok));
}

// ---------------------------------------------------------------------------
// obj

namespace
{
    struct objread
    {
        obj::objmeshgroup g;
        bool ok;
        explicit objread(const std::string &text) { ok = parseobj(text.data(), int(text.size()), g, "test.obj"); }
        vertmesh &mesh(int i) { return meshat(g, i); }
        std::vector<int> tris(int i)
        {
            std::vector<int> out;
            vertmesh &m = mesh(i);
            for(int t = 0; t < m.tricount; t++) for(int k = 0; k < 3; k++) out.push_back(m.triangles[t].vert[k]);
            return out;
        }
    };

    const char *square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
}

TEST(obj, facesandreferences)
{
    struct
    {
        const char *faces;
        std::vector<int> tris;
        int verts;
    } cases[] = {
        { "f 1 2 3 4\n", { 0, 1, 2, 0, 2, 3 }, 4 },
        { "f 1/1/1 2/1/1 3/1/1\nf 1/1/1 3/1/1 4/1/1\n", { 0, 1, 2, 0, 2, 3 }, 4 },
        { "f 1/1/1 2 3\nf 1/2/1 2 3\n", { 0, 1, 2, 3, 1, 2 }, 4 },
        { "f -4 -3 -2 -1\n", { 0, 1, 2, 0, 2, 3 }, 4 },
        { "f 1 2\n", {}, 2 },
        { "f 1// 2/ 3//1/\n", { 0, 1, 2 }, 3 },
        { "f 1 2 3 # a comment 4\n", { 0, 1, 2 }, 3 },
        { "f 1 2 3 x 4\n", { 0, 1, 2 }, 3 },
    };
    for(auto &c : cases)
    {
        objread r(std::string(square) + "vt 0 0\nvt 1 1\nvn 0 0 1\n" + c.faces);
        ASSERT_TRUE(r.ok) << c.faces;
        ASSERT_EQ(r.g.meshlist.length, 1) << c.faces;
        EXPECT_EQ(r.tris(0), c.tris) << c.faces;
        EXPECT_EQ(r.mesh(0).vertcount, c.verts) << c.faces;
    }
    // the same position under two texture coordinates is two vertices in one place
    objread twins(std::string(square) + "vt 0 0\nvt 1 1\nf 1/1 2/1 3/1\nf 1/2 2/1 3/1\n");
    EXPECT_EQ(twins.mesh(0).frameverts[3].pos, twins.mesh(0).frameverts[0].pos);
    EXPECT_EQ(twins.mesh(0).texcoords[3].u, 1);
}

TEST(obj, whatareferencecarries)
{
    objread r("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.5 0.25 0\nvn 1 0 0\nvn 0 1 0\nf -3/1 -2//2 -1/1/9\n"
              "f 1//2 99999999999 2/-5\n");
    ASSERT_TRUE(r.ok);
    vertmesh &m = r.mesh(0);
    EXPECT_EQ(m.frameverts[0].pos, vec3(1, 2, 3));
    EXPECT_EQ(m.texcoords[0].u, 0.5f);
    EXPECT_EQ(m.texcoords[0].v, 0.25f);
    // -2//2: no texture coordinate, the second normal
    EXPECT_EQ(m.frameverts[1].pos, vec3(4, 5, 6));
    EXPECT_EQ(m.frameverts[1].normal, vec3(0, 1, 0));
    EXPECT_EQ(m.texcoords[1].u, 0);
    // a normal past the list is absent
    EXPECT_EQ(m.frameverts[2].normal, vec3(0, 0, 0));
    // 1//2 is a reference of its own; an index that overflows and one before
    // the start of its list are absent
    ASSERT_EQ(m.vertcount, 6);
    EXPECT_EQ(m.frameverts[3].pos, vec3(1, 2, 3));
    EXPECT_EQ(m.frameverts[4].pos, vec3(0, 0, 0));
    EXPECT_EQ(m.frameverts[5].pos, vec3(4, 5, 6));
    EXPECT_EQ(m.texcoords[5].u, 0);
}

TEST(obj, groupsmakemeshes)
{
    objread r(std::string(square) + "f 1 2 3\ng head\nf 1 2 3\ngroup  first  \ng   arm left \t\nf 2 3 4\nf 1 2 3\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.g.meshlist.length, 3);
    EXPECT_EQ(r.mesh(0).meshname, nullptr);
    EXPECT_STREQ(r.mesh(1).meshname, "head");
    EXPECT_STREQ(r.mesh(2).meshname, "arm left");
    // each mesh numbers its own vertices
    EXPECT_EQ(r.tris(2), (std::vector<int>{ 0, 1, 2, 3, 0, 1 }));
    EXPECT_EQ(r.g.frames, 1);
    EXPECT_EQ(r.g.tagsperframe, 0);
}

TEST(obj, refusesameshpastsixteenbits)
{
    // 65537 distinct references: the positions are absent, the texture coordinates tell them apart
    std::string text = "v 0 0 0\n";
    for(int i = 0; i < 65537; i++) text += "vt " + std::to_string(i) + " 0\n";
    objread fits(text + "f 1/1 1/2 1/3\n");
    EXPECT_TRUE(fits.ok);
    for(int i = 1; i <= 65537; i += 3)
        text += "f 1/" + std::to_string(i) + " 1/" + std::to_string(i + 1) + " 1/" + std::to_string(i + 2) + "\n";
    objread big(text);
    EXPECT_FALSE(big.ok);
}

// Every reference form shares a vertex between faces by its whole reference,
// the first use numbering it, whatever indices it repeats.
TEST(obj, sharingineveryform)
{
    // a strip of 3 x 2 quads over a grid of 4 x 3 corners
    const int cols = 4, rows = 3;
    std::string lists;
    for(int i = 0; i < cols * rows; i++)
        lists += "v " + std::to_string(i) + " 0 0\nvt " + std::to_string(i) + " 0\nvn 0 0 " + std::to_string(i) + "\n";
    struct
    {
        const char *form;  // one corner, taking its index three times
        bool texcoords, normals;
    } forms[] = {{"%d", false, false}, {"%d/%d", true, false}, {"%d//%d", false, true}, {"%d/%d/%d", true, true}};
    for(auto &f : forms)
    {
        std::string text = lists;
        std::vector<int> order; // corners by first use
        for(int y = 0; y + 1 < rows; y++)
            for(int x = 0; x + 1 < cols; x++)
            {
                text += "f";
                const int quad[4] = {y * cols + x, y * cols + x + 1, (y + 1) * cols + x + 1, (y + 1) * cols + x};
                for(int c : quad)
                {
                    char corner[40];
                    snprintf(corner, sizeof(corner), f.form, c + 1, c + 1, c + 1);
                    text += std::string(" ") + corner;
                    if(std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
                }
                text += "\n";
            }
        objread r(text);
        ASSERT_TRUE(r.ok) << f.form;
        vertmesh &m = r.mesh(0);
        ASSERT_EQ(m.vertcount, cols * rows) << f.form;
        EXPECT_EQ(m.tricount, 2 * (cols - 1) * (rows - 1)) << f.form;
        for(int i = 0; i < m.vertcount; i++)
        {
            EXPECT_EQ(m.frameverts[i].pos.x, order[i]) << f.form;
            EXPECT_EQ(m.texcoords[i].u, f.texcoords ? order[i] : 0) << f.form;
            EXPECT_EQ(m.frameverts[i].normal.z, f.normals ? order[i] : 0) << f.form;
        }
    }
    // references made of the same indices in other places are other vertices
    objread r(lists + "f 1/2/3 3/2/1 2/3/1 1/2/3 2/1/3 3/1/2 3/2/1\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mesh(0).vertcount, 5);
    EXPECT_EQ(r.tris(0), (std::vector<int>{0, 1, 2, 0, 2, 0, 0, 0, 3, 0, 3, 4, 0, 4, 1}));
}
