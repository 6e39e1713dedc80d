// The md2 reader on files built in memory: strips and fans, shared triples,
// the frames with their mirrored y, the normal table, the standard frame
// ranges, and every way a file can fail to fit itself.
#include <gtest/gtest.h>
#include <climits>
#include "engine/models/modelsinternal.h"
#include "md2bytes.h"

// Feeds parsemd2 byte buffers assembled by md2bytes and compares the md2data it fills, or the code
// it returns when a file is refused. A test sets frames first, then adds commands and a closing 0
// word, and calls build last, so changes made before build end up in the bytes. The helpers for
// command triangles, normals and default frame ranges are also called directly, without a file.
typedef vertmodel::meshtri meshtri;

// Keeps the corner order of each triangle, so a comparison also catches flipped winding.
static std::vector<int> flatten(const dynarray<meshtri> &tris)
{
    std::vector<int> out;
    for(const meshtri &t : tris) for(int k = 0; k < 3; k++) out.push_back(t.vert[k]);
    return out;
}

TEST(md2, stripsandfans)
{
    const uint16_t verts[5] = { 10, 11, 12, 13, 14 }; // a, b, c, d, e
    dynarray<meshtri> strip, fan, tiny;
    md2commandtriangles(verts, 5, strip);
    md2commandtriangles(verts, -4, fan);
    md2commandtriangles(verts, 2, tiny);
    // Every second strip triangle swaps its last two corners to keep the winding: b, c, d comes
    // out as 11, 13, 12. A negative count means a fan around the first vertex, and two vertices
    // make no triangle.
    EXPECT_EQ(flatten(strip), (std::vector<int>{ 10, 11, 12, 11, 13, 12, 12, 13, 14 }));
    EXPECT_EQ(flatten(fan), (std::vector<int>{ 10, 11, 12, 10, 12, 13 }));
    EXPECT_EQ(tiny.length, 0);
}

TEST(md2, triplesareshared)
{
    md2bytes b;
    b.setframes(2, 3);
    // the same (s, t, index) in two commands is one vertex; index 0 with other s, t is another
    b.command(3, { 0, 0, 0.5f, 0, 0.5f, 0.5f }, { 0, 1, 2 });
    // The first two triples repeat vertices 0 and 2 of the strip. The third has index 0 but s, t
    // of 1, 1, so it becomes vertex 3, and the fan reads 0, 2, 3.
    b.command(-3, { 0, 0, 0.5f, 0.5f, 1, 1 }, { 0, 2, 0 });
    b.commands.push_back(0);
    std::vector<uint8_t> file = b.build();
    md2data d;
    ASSERT_EQ(parsemd2(file.data(), int(file.size()), d), md2ok);
    EXPECT_EQ(d.frames, 2);
    ASSERT_EQ(d.texcoords.length, 4);
    EXPECT_EQ(flatten(d.tris), (std::vector<int>{ 0, 1, 2, 0, 2, 3 }));
    EXPECT_EQ(d.md2index[3], 0);
    EXPECT_EQ(d.texcoords[3].u, 1.0f);
    // Two frames of four vertices lie one after the other, so vertex v of frame f is at f * 4 + v.
    ASSERT_EQ(d.frameverts.length, 8);
    // vertex 2 is packed (2, 4, 6); frame 1 scales by 2; y is mirrored
    EXPECT_EQ(d.frameverts[2].pos, vec3(2, -4, 6));
    EXPECT_EQ(d.frameverts[4 + 2].pos, vec3(4, -8, 12));
    // a new vertex at the same md2 vertex sits where its twin does, in every frame
    EXPECT_EQ(d.frameverts[4 + 3].pos, d.frameverts[4 + 0].pos);
    vec3 n0 = md2normal(0);
    EXPECT_EQ(d.frameverts[0].normal, vec3(n0.x, -n0.y, n0.z));
}

TEST(md2, emptycommandlistloads)
{
    md2bytes b;
    b.setframes(1, 2);
    // The closing 0 alone is a valid list: the file loads with no vertices and no triangles
    // instead of being refused.
    b.commands.push_back(0);
    std::vector<uint8_t> file = b.build();
    md2data d;
    ASSERT_EQ(parsemd2(file.data(), int(file.size()), d), md2ok);
    EXPECT_EQ(d.texcoords.length, 0);
    EXPECT_EQ(d.tris.length, 0);
}

TEST(md2, normalbytebeyondthetableuseszero)
{
    md2bytes b;
    b.setframes(1, 1, 200);
    // One vertex is too few for a triangle but still produces the frame vertex whose normal is
    // checked.
    b.command(1, { 0, 0 }, { 0 });
    std::vector<uint8_t> file = b.build();
    md2data d;
    ASSERT_EQ(parsemd2(file.data(), int(file.size()), d), md2ok);
    vec3 n0 = md2normal(0);
    EXPECT_EQ(d.frameverts[0].normal, vec3(n0.x, -n0.y, n0.z));
}

// one spoiled field each: wrong magic and version are silent, the rest corrupt
TEST(md2, refusedfiles)
{
    // A command is its count followed by s, t and index per vertex, so commands[0] is the count
    // and commands[3] the first index. A frame takes 40 bytes plus 4 per vertex: with 3 vertices
    // 52, and 51 is refused. INT_MIN matters because its negation doesn't fit an int.
    struct spoil
    {
        const char *what;
        void (*apply)(md2bytes &);
        bool autosize;
        int expected;
    } cases[] = {
        { "magic", [](md2bytes &b) { b.magic = "IDP3"; }, true, md2notours },
        { "version", [](md2bytes &b) { b.version = 7; }, true, md2notours },
        { "negative vertices", [](md2bytes &b) { b.numverts = -1; }, true, md2corrupt },
        { "negative frame size", [](md2bytes &b) { b.framesize = -4; }, true, md2corrupt },
        { "no frame", [](md2bytes &b) { b.numframes = 0; }, true, md2corrupt },
        { "frame below its vertices", [](md2bytes &b) { b.framesize = 40 + 4 * b.numverts - 1; }, true, md2corrupt },
        { "frames past the end", [](md2bytes &b) { b.numframes = 50; }, true, md2corrupt },
        { "frame offset past the end", [](md2bytes &b) { b.ofsframes = 1 << 30; }, true, md2corrupt },
        { "commands beyond the file", [](md2bytes &b) { b.numglcmds = 1000; b.ofsglcmds = 68 + int(b.frames.size()); }, false, md2corrupt },
        { "command past the words", [](md2bytes &b) { b.commands[0] = 7; }, true, md2corrupt },
        { "count of the lowest int", [](md2bytes &b) { b.commands[0] = INT_MIN; }, true, md2corrupt },
        { "index at the vertex count", [](md2bytes &b) { b.commands[3] = b.numverts; }, true, md2corrupt },
        { "negative index", [](md2bytes &b) { b.commands[3] = -1; }, true, md2corrupt },
    };
    for(const spoil &c : cases)
    {
        md2bytes b;
        b.setframes(2, 3);
        b.command(3, { 0, 0, 1, 0, 1, 1 }, { 0, 1, 2 });
        b.commands.push_back(0);
        // The spoiling comes after a valid file is set up, since some rows overwrite existing
        // command words, and before build turns the fields into bytes.
        c.apply(b);
        std::vector<uint8_t> file = b.build(c.autosize);
        md2data d;
        EXPECT_EQ(parsemd2(file.data(), int(file.size()), d), c.expected) << c.what;
    }
    md2data d;
    const uint8_t shortfile[20] = { 'I', 'D', 'P', '2', 8 };
    // Magic and version are right, but 20 bytes can't hold the header, so the answer is corrupt
    // rather than not ours.
    EXPECT_EQ(parsemd2(shortfile, sizeof(shortfile), d), md2corrupt);
}

TEST(md2, morethan65536triplesrefused)
{
    md2bytes b;
    b.setframes(1, 2);
    // one fan of 65537 distinct texture coordinates
    std::vector<float> st;
    std::vector<int> index;
    for(int i = 0; i < 65537; i++)
    {
        st.push_back(float(i) / 65537);
        st.push_back(0.5f);
        // Indices alternate between 0 and 1, both valid for two vertices, so the number of
        // distinct triples is what gets the file refused: triangle corners are 16-bit, which
        // allows 65536 vertices.
        index.push_back(i & 1);
    }
    b.command(-65537, st, index);
    b.commands.push_back(0);
    std::vector<uint8_t> file = b.build();
    md2data d;
    EXPECT_EQ(parsemd2(file.data(), int(file.size()), d), md2corrupt);
}

TEST(md2, normaltable)
{
    EXPECT_NEAR(md2normal(0).x, -0.525731f, 1e-6f);
    EXPECT_NEAR(md2normal(0).y, 0, 1e-6f);
    EXPECT_NEAR(md2normal(0).z, 0.850651f, 1e-6f);
    EXPECT_NEAR(md2normal(161).x, -0.688191f, 1e-6f);
    EXPECT_NEAR(md2normal(161).y, -0.587785f, 1e-6f);
    EXPECT_NEAR(md2normal(161).z, -0.425325f, 1e-6f);
    // Unit vectors are at most 2 apart, so this start can't hide a smaller distance.
    float closest = 2;
    for(int i = 0; i < md2normalcount; i++)
    {
        EXPECT_NEAR(md2normal(i).length(), 1, 1e-5f) << i;
        for(int j = 0; j < i; j++) closest = fminf(closest, md2normal(i).distanceto(md2normal(j)));
    }
    // evenly spread: no two entries closer than the finest edge of the sphere
    EXPECT_GT(closest, 0.15f);
}

TEST(md2, defaultframes)
{
    // For animation 1 the seed picks one of three ranges, modulo 3: seed 5 gives the same as seed
    // 2. Animation 0 is the last frame of the range with the same seed, as 190 + 8 - 1 = 197, so a
    // body stays in the pose it ended in. The 0x100 bit doesn't change the range.
    struct { int anim; unsigned int seed; int first, count; } cases[] = {
        { 1, 0, 190, 8 }, { 1, 1, 184, 6 }, { 1, 2, 178, 6 }, { 1, 5, 178, 6 },
        { 0, 0, 197, 1 }, { 0, 1, 189, 1 }, { 0, 2, 183, 1 },
        { 2, 7, 0, 40 }, { 3, 0, 40, 6 }, { 13, 0, 162, 1 }, { 18, 0, 7, 18 }, { 19, 0, 6, 1 },
        { 20, 0, 0, 1 }, { 24, 0, 0, 1 }, { 0x100 | 2, 0, 0, 40 },
    };
    for(auto &c : cases)
    {
        // Starting at -1 shows up a call that leaves either output unset.
        int first = -1, count = -1;
        md2defaultframes(c.anim, c.seed, first, count);
        EXPECT_EQ(first, c.first) << c.anim << " seed " << c.seed;
        EXPECT_EQ(count, c.count) << c.anim << " seed " << c.seed;
    }
}
