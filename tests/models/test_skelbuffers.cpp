// The vertex data of skinned groups without a window (client arrays, as on
// cards without buffer objects): the layout each case gets, which vertices a
// static group shares, one vertex a corner for the vertex program with its
// weight bytes and bone parameter numbers, and u, v ready in the CPU target.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "skelfiles.h"

using namespace skelfiles;

TEST(skelbuffers, weightbytes)
{
    struct
    {
        boneblend blend;
        int slot, stride;
        uint8_t weights[4], bones[4];
    } cases[] = {
        { makeblend({ { 0, 0.5f }, { 1, 0.3f }, { 2, 0.2f } }), -1, 3, { 127, 76, 51, 0 }, { 0, 3, 6, 0 } },
        { makeblend({ { 0, 0.5f }, { 1, 0.3f }, { 2, 0.2f } }), -1, 2, { 127, 76, 51, 0 }, { 0, 2, 4, 0 } },
        { makeblend({ { 3, 1 } }), -1, 3, { 255, 0, 0, 0 }, { 9, 0, 0, 0 } },
        // a blend with a slot of its own is one pre-blended pose
        { makeblend({ { 0, 0.5f }, { 1, 0.5f } }), 7, 3, { 255, 0, 0, 0 }, { 21, 0, 0, 0 } },
        { makeblend({ { 0, 0.5f }, { 1, 0.5f } }), 7, 2, { 255, 0, 0, 0 }, { 14, 0, 0, 0 } },
        // a file's biases may be anything: past the ends (and NaN) a weight is none or whole
        { makeblend({ { 0, NAN } }), -1, 3, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { makeblend({ { 0, -1 }, { 1, 0.5f } }), -1, 3, { 0, 255, 0, 0 }, { 3, 0, 0, 0 } },
    };
    for(auto &c : cases)
    {
        boneblend b = c.blend;
        for(int i = 0; i < 4; i++) b.boneslots[i] = b.bones[i];
        b.slot = c.slot;
        skelgpuweights w = gpuvertexweights(b, c.stride);
        EXPECT_EQ(memcmp(w.weights, c.weights, 4), 0) << int(w.weights[0]) << " " << int(w.weights[1]) << " " << int(w.weights[2]);
        EXPECT_EQ(memcmp(w.bones, c.bones, 4), 0) << int(w.bones[0]) << " " << int(w.bones[1]);
    }
}

// the chain mesh twice over in one file: the second mesh's vertices equal the first's
static std::string twomeshes()
{
    std::string text = edit(chainmesh, "numMeshes 1", "numMeshes 2");
    size_t at = text.find("mesh {");
    return text + text.substr(at);
}

static float floatat(const uint8_t *v, int offset)
{
    float f;
    memcpy(&f, v + offset, sizeof(f));
    return f;
}

TEST(skelbuffers, layoutsbycase)
{
    struct
    {
        bool animated, gpu, normals, tangents;
        int stride, vertices;
    } cases[] = {
        { false, false, false, false, 20, 4 }, { false, false, true, false, 32, 4 }, { false, false, true, true, 48, 4 },
        { true, false, false, false, 20, 8 },  { true, false, true, false, 32, 8 },  { true, false, true, true, 48, 8 },
        { true, true, true, false, 40, 12 },   { true, true, true, true, 56, 12 },
    };
    bool savedvbo = capvbo;
    capvbo = false;
    for(auto &c : cases)
    {
        SCOPED_TRACE(c.stride);
        skelmeshgroup *g = group(twomeshes());
        ASSERT_NE(g, nullptr);
        skelpart part;
        if(c.animated)
        {
            ASSERT_NE(readanim(*g, chainanim), nullptr);
        }
        g->rig->finalize(&part);
        g->rig->gpuskinning = c.gpu;
        g->rig->matrixskinning = true;
        skelskinentry &e = g->skincache[0];
        g->genbuffers(c.normals, c.tangents, e);
        EXPECT_EQ(g->vertexstride, c.stride);
        EXPECT_EQ(g->vertexcount, c.vertices);
        ASSERT_NE(e.clientverts, nullptr);
        ASSERT_NE(g->indexcopy, nullptr);
        const skelmesh &second = *static_cast<skelmesh *>(g->meshlist[1]);
        EXPECT_EQ(second.indexcount, 6);
        if(!c.animated)
        {
            // shared across meshes: the second mesh draws the first one's vertices
            EXPECT_EQ(second.lowvertex, 0);
            for(int i = 0; i < 6; i++) EXPECT_LT(g->indexcopy[second.firstindex + i], 4);
        }
        else if(c.gpu)
        {
            // one vertex a corner; the third corner of the first triangle is vertex 2, on spine and head
            for(int i = 0; i < 12; i++) EXPECT_EQ(g->indexcopy[i], i);
            const uint8_t *v = e.clientverts + 2 * c.stride;
            EXPECT_FLOAT_EQ(floatat(v, 16), 1); // its v
            const uint8_t weights[4] = { 127, 127, 0, 0 };
            EXPECT_EQ(memcmp(v + 32, weights, 4), 0);
            const skelbone *b = g->rig->bones;
            EXPECT_EQ(v[36] + v[37], 3 * (b[1].poseslot + b[2].poseslot));
        }
        else
        {
            // the CPU target holds u and v; positions come with each pose
            EXPECT_EQ(second.firstvertex, 4);
            EXPECT_FLOAT_EQ(floatat(e.clientverts + 5 * c.stride, 12), 1);
            EXPECT_FLOAT_EQ(floatat(e.clientverts + 5 * c.stride, 0), 0);
        }
        g->releasegl();
        EXPECT_EQ(g->indexcopy, nullptr);
        EXPECT_FALSE(g->skincache[0].hasdata());
        delete g;
    }
    capvbo = savedvbo;
}

// two meshes of 40000 distinct vertices each: more than 16-bit indexes reach, shared or not
TEST(skelbuffers, toomanyverticesrefused)
{
    static std::vector<std::string> heard;
    consolecapture = [](int, const char *text) { heard.push_back(text); };
    bool savedvbo = capvbo;
    capvbo = false;
    for(bool animated : { false, true })
    {
        heard.clear();
        skelmeshgroup *g = new skelmeshgroup;
        g->groupname = dupstring("big");
        attachrig(g, nullptr);
        g->rig->setbonecount(1);
        g->rig->framecount = animated ? 1 : 0;
        boneblend b;
        b.addweight(0, 1);
        b.finish();
        for(int k = 0; k < 2; k++)
        {
            skelmesh *m = new skelmesh;
            m->ownergroup = g;
            g->meshlist.append(m);
            m->vertcount = 40002;
            m->verts = new skelvert[m->vertcount];
            for(int i = 0; i < m->vertcount; i++)
            {
                m->verts[i].pos = vec3(float(i), float(k), 0);
                m->verts[i].blend = g->addblend(*m, b);
            }
            m->tricount = m->vertcount / 3;
            m->tris = new skeltri[m->tricount];
            for(int t = 0; t < m->tricount; t++) for(int c = 0; c < 3; c++) m->tris[t].vert[c] = uint16_t(3 * t + c);
        }
        g->genbuffers(true, false, g->skincache[0]);
        EXPECT_TRUE(g->refused) << animated;
        EXPECT_FALSE(g->skincache[0].hasdata()) << animated;
        ASSERT_EQ(heard.size(), 1u) << animated;
        EXPECT_EQ(heard[0], "model big needs more than 65536 vertices in one group: not drawn");
        delete g;
    }
    capvbo = savedvbo;
    consolecapture = nullptr;
}
