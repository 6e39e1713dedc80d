/*
 * Checks the order in which the world pass lists texture batches, when equal batches join into one
 * group, and the numbers that map and tint a slot's texture. The list tests build vertex arrays
 * with makeva, hand them to queuebatches and read the linked batchentries back as text through
 * listed. The list, the slot table and the render path are globals, so the fixture sets them
 * before each test and restores them afterwards. The mapping and glow tests leave the list alone
 * and call the maths on local slots.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "engine/geometry/geometryinternal.h"
#include "engine/render/glprobe.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"

// Arrays of hand-made batches queued into the world pass's list; the slots are
// marked loaded so that queuing touches no GL.
struct texbatchtest : ::testing::Test
{
    enum { slotcount = 8 };
    texslot slots[slotcount];
    int savedslots = 0, savedpath = 0;
    // Owns the arrays until TearDown. An array's position here is also the number that listed
    // prints after "a".
    std::vector<vertexarray *> made;

    void SetUp() override
    {
        // The old length is also the base index of the test's slots: makeva adds it and listed
        // subtracts it.
        savedslots = texslots.length;
        savedpath = renderpath;
        renderpath = pathfixed;
        for(texslot &s : slots)
        {
            s.loaded = true;
            texslots.append(&s);
        }
        resetbatchlist();
    }
    void TearDown() override
    {
        // The entries point at the arrays and batches freed below, so the list is emptied first.
        resetbatchlist();
        texslots.shrink(savedslots);
        renderpath = savedpath;
        for(vertexarray *va : made)
        {
            delete[] va->batches;
            va->batches = nullptr;
            delete va;
        }
    }

    // slots are indices past the test's first slot; every batch holds 6 indices in list 0
    vertexarray *makeva(uint32_t vbuf, std::vector<int> batchslots, uint32_t lights = 0)
    {
        vertexarray *va = new vertexarray;
        made.push_back(va);
        va->vertexbuffer = vbuf;
        va->dynlightmask = lights;
        // The array is already in made, so the first one gets 1000 and the second 2000, which
        // gives each array its own index range.
        va->indexdata = 1000 * intptr_t(made.size());
        va->batchcount = int(batchslots.size());
        // The empty parentheses value-initialise the batches, so a field that a test doesn't set
        // is the same in each of them and can't decide their order.
        va->batches = new texbatch[batchslots.size()]();
        for(size_t i = 0; i < batchslots.size(); i++)
        {
            texbatch &b = va->batches[i];
            b.slotindex = uint16_t(savedslots + batchslots[i]);
            // The ends are cumulative: with 6 in every entry the first list holds six indices and
            // the later lists are empty.
            for(uint16_t &e : b.listends) e = 6;
        }
        return va;
    }

    // the list as "a<array>s<slot>", group members joined by "+"
    std::string listed() const
    {
        std::string out;
        for(int i = firstbatch; i >= 0; i = batchentries[i].entrynext)
        {
            if(!out.empty()) out += " ";
            // Only the head of a group is linked through entrynext. The other members hang from it
            // by entrygroupnext and would be missed by the outer loop alone.
            for(int g = i; g >= 0; g = batchentries[g].entrygroupnext)
            {
                if(g != i) out += "+";
                const batchentry &e = batchentries[g];
                // The search below has no end test and relies on the entry's array still being in
                // made.
                int array = 0;
                while(made[array] != e.entryarray) array++;
                out += "a" + std::to_string(array) + "s" + std::to_string(e.entrybatch->slotindex - savedslots);
            }
        }
        return out;
    }
};

TEST_F(texbatchtest, firstarraykeepsitsstoredorder)
{
    // nothing to compare against: not even an unsorted array is reordered
    queuebatches(makeva(1, { 5, 2, 7 }), nullptr, 0, 0);
    EXPECT_EQ(listed(), "a0s5 a0s2 a0s7");
}

TEST_F(texbatchtest, laterarraysinsertinorderandmergeequalbatches)
{
    queuebatches(makeva(1, { 1, 3, 5 }), nullptr, 0, 0);
    // Slot 0 goes before 1, slot 3 meets its equal and joins it, and slot 6 runs past the end of
    // the list.
    queuebatches(makeva(1, { 0, 3, 6 }), nullptr, 0, 0);
    // the newcomer heads a group whose head stood alone
    EXPECT_EQ(listed(), "a1s0 a0s1 a1s3+a0s3 a0s5 a1s6");
    // a group that already has a chain takes newcomers at its end
    queuebatches(makeva(1, { 3 }), nullptr, 0, 0);
    EXPECT_EQ(listed(), "a1s0 a0s1 a1s3+a0s3+a2s3 a0s5 a1s6");
}

TEST_F(texbatchtest, keyscompareintheirorder)
{
    struct keycase
    {
        const char *what;
        // The masks used, 1, 4 and 8, have one bit each, so the expected order follows the mask's
        // value and not its number of set bits.
        uint32_t vbuf, lights;
        int slot;
        const char *expected;
    } cases[] = {
        // the array of the list: buffer 2, lights 4, slots 2 and 4
        { "lower buffer first, whatever its slot", 1, 9, 7, "a1s7 a0s2 a0s4" },
        { "higher buffer last", 3, 0, 0, "a0s2 a0s4 a1s0" },
        { "fewer lights first", 2, 1, 6, "a1s6 a0s2 a0s4" },
        { "more lights last", 2, 8, 0, "a0s2 a0s4 a1s0" },
        { "then by slot", 2, 4, 3, "a0s2 a1s3 a0s4" },
        { "equal keys merge", 2, 4, 4, "a0s2 a1s4+a0s4" },
    };
    for(const keycase &c : cases)
    {
        resetbatchlist();
        queuebatches(makeva(2, { 2, 4 }, 4), nullptr, 0, 0);
        queuebatches(makeva(c.vbuf, { c.slot }, c.lights), nullptr, 0, 0);
        EXPECT_EQ(listed(), c.expected) << c.what;
        // Both arrays leave made, so that the next case's arrays are again a0 and a1 in the
        // expected text.
        for(int i = 0; i < 2; i++)
        {
            vertexarray *va = made.back();
            made.pop_back();
            delete[] va->batches;
            delete va;
        }
        // The entries still point at the two arrays just freed, so they go before anything walks
        // the list.
        resetbatchlist();
    }
}

TEST_F(texbatchtest, lightmapandenvmapbreaktiesaftertheslot)
{
    vertexarray *a = makeva(1, { 2, 2 });
    a->batches[0].lightmapid = 6;
    a->batches[1].lightmapid = 7;
    queuebatches(a, nullptr, 0, 0);
    vertexarray *b = makeva(1, { 2, 2 });
    b->batches[0].lightmapid = 7;
    b->batches[1].lightmapid = 7;
    // Lightmap 7 with envmap 0 matches the second batch of the first array and merges with it.
    // Envmap 3 keeps this batch apart and puts it last.
    b->batches[1].envmapid = 3;
    queuebatches(b, nullptr, 0, 0);
    EXPECT_EQ(listed(), "a0s2 a1s2+a0s2 a1s2");
    int last = batchentries[batchentries[batchentries[firstbatch].entrynext].entrynext].entrynext;
    EXPECT_EQ(last, -1);
    // The text from listed shows only array and slot, so the ids of the outer groups are read from
    // the entries themselves.
    EXPECT_EQ(batchentries[firstbatch].entrybatch->lightmapid, 6);
    EXPECT_EQ(batchentries[batchentries[batchentries[firstbatch].entrynext].entrynext].entrybatch->envmapid, 3);
}

TEST_F(texbatchtest, shaderordersbeforetheslotonlyonshaderpaths)
{
    shaderentry shaders[2]{};
    // The two shaders differ only in their place in the array. Slot 1 gets the later one, so
    // ordering by shader reverses the order by slot.
    slots[1].shader = &shaders[1];
    slots[2].shader = &shaders[0];
    for(int path : { int(pathfixed), int(pathglsl) })
    {
        renderpath = path;
        resetbatchlist();
        queuebatches(makeva(1, { 1 }), nullptr, 0, 0);
        queuebatches(makeva(1, { 2 }), nullptr, 0, 0);
        std::string first = path == pathfixed ? "s1" : "s2";
        // Skips the two characters of the array number, which differs from round to round: the
        // second round lists a3 before a2. This works while the numbers have one digit.
        EXPECT_EQ(listed().substr(2, 2), first) << "render path " << path;
    }
    // equal shaders: fewer slot parameters first
    slots[3].shader = slots[4].shader = &shaders[0];
    // The loop's last round left renderpath at pathglsl, which the comparison of shaders and
    // parameters here depends on.
    slots[3].params.appendnew();
    resetbatchlist();
    queuebatches(makeva(1, { 3 }), nullptr, 0, 0);
    queuebatches(makeva(1, { 4 }), nullptr, 0, 0);
    EXPECT_EQ(listed(), "a5s4 a4s3");
    // The shaders are local to this test while the slots belong to the fixture, so no slot may
    // keep a pointer to them.
    for(texslot &s : slots) s.shader = nullptr;
}

TEST_F(texbatchtest, indexpositionsadvancebyeachbatchsindices)
{
    vertexarray *va = makeva(1, { 1, 2, 3 });
    // Entry 5 gives the batch's total and an index takes two bytes: 12 indices move the next batch
    // on by 24, and 30 more move the third by 60, to 84.
    va->batches[0].listends[5] = 12;
    va->batches[1].listends[5] = 30;
    queuebatches(va, nullptr, 0, 0);
    std::vector<intptr_t> got;
    for(int i = firstbatch; i >= 0; i = batchentries[i].entrynext) got.push_back(batchentries[i].entryindices);
    EXPECT_EQ(got, (std::vector<intptr_t>{ va->indexdata, va->indexdata + 24, va->indexdata + 84 }));

    // a run of batches starts at the position it is given
    resetbatchlist();
    queuebatches(va, &va->batches[1], 2, va->indexdata + 24);
    EXPECT_EQ(listed(), "a0s2 a0s3");
    EXPECT_EQ(batchentries[firstbatch].entryindices, va->indexdata + 24);
}

TEST_F(texbatchtest, slotwithoutpicturesmapsbytheplaceholder)
{
    gltexture fake;
    fake.imagew = 64;
    fake.imageh = 32;
    gltexture *saved = placeholdertex;
    placeholdertex = &fake;
    texslot slot;
    slot.scale = 2;
    slot.xoffset = 8;
    float p[4];
    computetexgenparams(slot, 0, p);
    placeholdertex = saved;
    // Scale 2 halves the step to 1 / (2 * 64), while the offset of 8 is divided by the picture's
    // width alone and is not scaled.
    EXPECT_FLOAT_EQ(p[0], 0.5f / 64);
    EXPECT_FLOAT_EQ(p[1], -8.0f / 64);
    EXPECT_FLOAT_EQ(p[2], 0.5f / 32);
    EXPECT_FLOAT_EQ(p[3], 0);
}

TEST_F(texbatchtest, rotationsflipandswapthemapping)
{
    gltexture tex;
    // The sides differ so that a mix-up of width and height shows in the results.
    tex.imagew = 100;
    tex.imageh = 50;
    texslot slot;
    slotimage &img = slot.images.appendnew();
    img.texture = &tex;
    slot.xoffset = 10;
    slot.yoffset = 20;
    slot.scrollx = 0.001f;
    struct rotcase
    {
        int rotation;
        // Rotations 1 and 3 swap the offsets: S takes the y offset, and T takes the x offset with
        // its scroll, now measured in picture heights, hence 50 - 10. A flipped axis has a
        // negative scale and its offset is divided by the negative size too.
        float sscale, soffset, tscale, toffset;
    } cases[] = {
        // clock 1000: the x scroll moves 1 picture width
        { 0, 1 / 100.0f, (100 - 10) / 100.0f, 1 / 50.0f, -20 / 50.0f },
        { 1, 1 / 100.0f, -20 / 100.0f, -1 / 50.0f, (50 - 10) / -50.0f },
        { 2, -1 / 100.0f, (100 - 10) / -100.0f, -1 / 50.0f, -20 / -50.0f },
        { 3, -1 / 100.0f, -20 / -100.0f, 1 / 50.0f, (50 - 10) / 50.0f },
        { 4, -1 / 100.0f, (100 - 10) / -100.0f, 1 / 50.0f, -20 / 50.0f },
        { 5, 1 / 100.0f, (100 - 10) / 100.0f, -1 / 50.0f, -20 / -50.0f },
    };
    for(const rotcase &c : cases)
    {
        slot.rotation = c.rotation;
        float p[4];
        computetexgenparams(slot, 1000, p);
        EXPECT_FLOAT_EQ(p[0], c.sscale) << "rotation " << c.rotation;
        EXPECT_FLOAT_EQ(p[1], c.soffset) << "rotation " << c.rotation;
        EXPECT_FLOAT_EQ(p[2], c.tscale) << "rotation " << c.rotation;
        EXPECT_FLOAT_EQ(p[3], c.toffset) << "rotation " << c.rotation;
    }
}

TEST_F(texbatchtest, planesfollowtheorientationandtherenderoffset)
{
    const float params[4] = { 0.5f, 0.25f, 2, 1 };
    struct planecase
    {
        int rotation, orient;
        // The last two rows swap the axes but not the parameters. With rotation 3 and orientation
        // 2, S runs along y with its own 0.5, giving 0.25 + 0.5 * 16 = 8.25, and T along x with 2,
        // giving 1 + 2 * 8 = 17.
        float s[4], t[4];
    } cases[] = {
        // offset (1, 2, 3): the fourth component grows by component x 8 x offset
        { 0, 0, { 0, 0.5f, 0, 0.25f + 0.5f * 16 }, { 0, 0, -2, 1 - 2 * 24 } },
        { 0, 2, { 0.5f, 0, 0, 0.25f + 0.5f * 8 }, { 0, 2, 0, 1 + 2 * 16 } },
        { 1, 1, { 0, 0, -0.5f, 0.25f - 0.5f * 24 }, { 2, 0, 0, 1 + 2 * 8 } },
        { 3, 2, { 0, 0.5f, 0, 0.25f + 0.5f * 16 }, { 2, 0, 0, 1 + 2 * 8 } },
    };
    for(const planecase &c : cases)
    {
        float s[4], t[4];
        texgenplanes(params, c.rotation, c.orient, ivec3(1, 2, 3), s, t);
        for(int i = 0; i < 4; i++)
        {
            EXPECT_FLOAT_EQ(s[i], c.s[i]) << "rotation " << c.rotation << " orientation " << c.orient << " S " << i;
            EXPECT_FLOAT_EQ(t[i], c.t[i]) << "rotation " << c.rotation << " orientation " << c.orient << " T " << i;
        }
    }
}

TEST_F(texbatchtest, glowpulsesbetweenitscolours)
{
    texslot slot;
    slot.glowcolor = vec3(1, 0, 0);
    slot.pulseglowcolor = vec3(0, 0, 1);
    EXPECT_EQ(slotglowcolour(slot, 250), vec3(1, 0, 0)) << "no pulse speed: the glow colour";
    // For these clocks f is the distance of clock times speed from the nearest whole number: 250
    // gives 0.25, 2000 gives 0 and 1500 gives 0.5. So full is the whole pulse colour and none is
    // the plain glow colour.
    slot.pulseglowspeed = 0.001f;
    // f = 0.5 gives the glow colour, f = 0 the pulse colour, f = 0.25 half way
    vec3 half = slotglowcolour(slot, 250), full = slotglowcolour(slot, 2000), none = slotglowcolour(slot, 1500);
    EXPECT_NEAR(half.x, 0.5f, 1e-4f);
    EXPECT_NEAR(half.z, 0.5f, 1e-4f);
    EXPECT_NEAR(full.z, 1, 1e-4f);
    EXPECT_NEAR(none.x, 1, 1e-4f);
    EXPECT_NEAR(none.z, 0, 1e-4f);
}
