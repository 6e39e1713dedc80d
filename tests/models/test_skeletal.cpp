// Skeletal rigs without a window: weight ranking and the blend table, shared
// and private rigs, bone part maps, the pose slots finalize hands out, the
// inverse bind pose, the pose cache, the two pose forms agreeing, pitch
// correction, vertex program capacity, rescaling and copies.
#include <gtest/gtest.h>
#include <vector>
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "skelfiles.h"

using namespace skelfiles;

// Shared by the tests that capture console messages. Each of them clears it first, so a list left
// by an earlier test cannot leak into its comparison.
static std::vector<std::string> heard;
static void hear(int, const char *text) { heard.push_back(text); }

TEST(skelblend, rankingandnormalising)
{
    // Five weights go in and four stay: 0.1 for bone 1 is dropped, and the rest are divided by
    // their sum, 0.4 + 0.4 + 0.3 + 0.2 = 1.3, which makes 0.4 into 4/13. Bones 2 and 4 tie and
    // keep the order in which they were added.
    boneblend b = makeblend({ { 1, 0.1f }, { 2, 0.4f }, { 3, 0.2f }, { 4, 0.4f }, { 5, 0.3f } });
    const int bones[4] = { 2, 4, 5, 3 };
    const float weights[4] = { 4 / 13.f, 4 / 13.f, 3 / 13.f, 2 / 13.f };
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(b.bones[i], bones[i]) << i;
        EXPECT_NEAR(b.weights[i], weights[i], 1e-6f) << i;
    }
    EXPECT_EQ(makeblend({}).weightcount(), 0);

    skelmeshgroup g;
    skelmesh m;
    // The nudged weight is the next float above 0.25, so blends are shared only when their weights
    // match exactly. A tolerance in the lookup would merge a and c.
    float w = 0.25f, nudged = nextafterf(w, 1);
    int a = g.addblend(m, makeblend({ { 0, w }, { 1, 1 - w } }));
    int c = g.addblend(m, makeblend({ { 0, nudged }, { 1, 1 - w } }));
    int again = g.addblend(m, makeblend({ { 0, w }, { 1, 1 - w } }));
    EXPECT_NE(a, c);
    EXPECT_EQ(again, a);
    EXPECT_EQ(g.blends[a].uses, 2);
    // Index 1 counts the distinct blends with two weights. The repeated request raises uses on its
    // entry but does not count here, so three calls leave 2.
    EXPECT_EQ(g.blendcounts[1], 2);
    EXPECT_EQ(m.mostweights, 2);
}

TEST(skelblend, sortingremapsvertices)
{
    skelmeshgroup g;
    skelmesh *m = new skelmesh;
    m->ownergroup = &g;
    g.meshlist.append(m);
    // The weight counts arrive as 1, 4, 2, 4 and must come out as 4, 4, 2, 1. The two blends of
    // four use different bones, so a vertex sent to the wrong one of them is noticed.
    boneblend made[4] = {
        makeblend({ { 1, 1 } }),
        makeblend({ { 1, 0.4f }, { 2, 0.3f }, { 3, 0.2f }, { 4, 0.1f } }),
        makeblend({ { 5, 0.5f }, { 6, 0.5f } }),
        makeblend({ { 7, 0.4f }, { 8, 0.3f }, { 9, 0.2f }, { 10, 0.1f } }),
    };
    m->vertcount = 4;
    m->verts = new skelvert[4];
    for(int i = 0; i < 4; i++) m->verts[i].blend = g.addblend(*m, made[i]);
    g.sortblends();
    const int counts[4] = { 4, 4, 2, 1 };
    for(int i = 0; i < 4; i++) EXPECT_EQ(g.blends[i].weightcount(), counts[i]) << i;
    // Sorting moves the table entries, so the index stored in each vertex has to be rewritten with
    // them. Looking up through the new index must still give the blend the vertex started with.
    for(int i = 0; i < 4; i++) EXPECT_TRUE(g.blends[m->verts[i].blend].sameweights(made[i])) << i;
}

TEST(skelrig, sharedbynameandprivatecopies)
{
    skelmeshgroup *a = group(chainmesh, "testshared");
    // The second file calls its joint "torso", but the rig already registered under this name
    // wins: both groups point at one rig, and its bone stays "spine".
    skelmeshgroup *b = group(edit(chainmesh, "\"spine\"", "\"torso\""), "testshared");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rig, b->rig);
    EXPECT_STREQ(a->rig->bones[1].name, "spine");
    EXPECT_EQ(a->rig->registrations, 2);
    EXPECT_EQ(a->rig->users.length, 2);

    skelmeshgroup *copy = static_cast<skelmeshgroup *>(a->duplicate());
    EXPECT_EQ(copy->rig, a->rig);
    EXPECT_EQ(a->rig->registrations, 3);
    delete copy;
    EXPECT_EQ(a->rig->users.length, 2);
    // Deleting a group takes it off the rig's users but does not lower registrations, so the two
    // counts differ from here on: 2 users, 3 registrations.
    EXPECT_EQ(a->rig->registrations, 3);
    delete b;
    delete a;

    // Without a rig name the rig is private, and duplicating the group copies the rig too, with
    // its clips and with bone names in memory of their own. The two groups can then be changed and
    // deleted independently.
    skelmeshgroup *p = group(chainmesh);
    ASSERT_TRUE(readanim(*p, chainanim));
    skelmeshgroup *deep = static_cast<skelmeshgroup *>(p->duplicate());
    ASSERT_NE(deep->rig, p->rig);
    EXPECT_EQ(deep->rig->registrations, 0);
    EXPECT_STREQ(deep->rig->bones[2].name, "head");
    EXPECT_NE(deep->rig->bones[2].name, p->rig->bones[2].name);
    EXPECT_EQ(deep->rig->clips.length, 1);
    EXPECT_EQ(deep->blends.length, p->blends.length);
    deep->rescaletags(vec3(1, 2, 3), 2);
    EXPECT_EQ(p->rig->bones[0].bindpose.dual, quaternion(0, 0, 0, 0)); // the original keeps its root
    delete deep;
    delete p;
}

TEST(skelrig, rescalestaticandanimated)
{
    for(bool animated : { false, true })
    {
        skelmeshgroup *g = group(chainmesh);
        ASSERT_TRUE(g);
        if(animated) { ASSERT_TRUE(readanim(*g, chainanim)); }
        skelpart part;
        g->rig->finalize(&part);
        skelmesh &m = *static_cast<skelmesh *>(g->meshlist[0]);
        m.verts[0].pos = vec3();
        m.rescale(vec3(1, 2, 3), 2);
        g->rescaletags(vec3(1, 2, 3), 2);
        // An animated mesh keeps its vertices because the move reaches them through the root's
        // pose; moving them as well would apply it twice. A static mesh moves them directly: (0 +
        // 1) * 2 = 2 along x, and likewise 4 and 6.
        EXPECT_EQ(m.verts[0].pos, animated ? vec3() : vec3(2, 4, 6));
        // roots carry the move: (0 + t) × s
        const dualquaternion &root = g->rig->bones[0].bindpose;
        // The translation of a unit dual quaternion is twice the dual part times the conjugate of
        // the real part.
        quaternion t = quatmul(root.dual, quatconj(root.real)) * 2;
        EXPECT_NEAR(t.x, 2, 1e-5f);
        EXPECT_NEAR(t.z, 6, 1e-5f);
        if(animated)
        {
            // With three bones a frame, entry 3 is the root in frame 1. The stored frames must
            // move along with the bind pose, here (0 + 2) * 2 = 4 along y.
            const dualquaternion &f = g->rig->framedata[3];
            quaternion ft = quatmul(f.dual, quatconj(f.real)) * 2;
            EXPECT_NEAR(ft.y, 4, 1e-5f);
        }
        delete g;
    }
}

TEST(skelrig, animpartmasks)
{
    skelmeshgroup *g = group(chainmesh);
    ASSERT_TRUE(g);
    const skelrig &r = *g->rig;
    struct row
    {
        // A name selects a bone and its descendants, and "!" takes them out again. A mask that
        // opens with "!" starts from every bone, so "!spine" leaves only the origin. An empty mask
        // selects nothing but still counts as a part.
        const char *names;
        uint8_t map[3];
    } rows[] = {
        { "!spine", { 1, 0, 0 } },
        { "spine", { 0, 1, 1 } },
        { "origin !head", { 1, 1, 0 } },
        { "", { 0, 0, 0 } },
    };
    for(const row &c : rows)
    {
        skelpart p;
        startbonepartmap(&p, r.bonecount);
        addanimpart(&p, r, c.names);
        EXPECT_EQ(p.animpartcount, 2) << c.names;
        for(int i = 0; i < 3; i++) EXPECT_EQ(pendingbonepartmap->bytes[i], c.map[i]) << c.names << " bone " << i;
    }
    heard.clear();
    consolecapture = hear;
    skelpart p;
    startbonepartmap(&p, r.bonecount);
    // The unknown bone does not use up a part: "spine" still fits after it, and only "head" meets
    // the limit of two.
    addanimpart(&p, r, "nosuch");
    addanimpart(&p, r, "spine");
    addanimpart(&p, r, "head");
    consolecapture = nullptr;
    EXPECT_EQ(heard, (std::vector<std::string>{ "could not find bone nosuch for anim part mask [nosuch]",
                                                "too many animation parts" }));
    EXPECT_EQ(p.animpartcount, 2);
    // equal maps are interned once
    g->rig->finalize(&p);
    // The refused masks left p's map as "spine" alone, so q builds equal bytes and finalize must
    // give both the same pointer. It also clears the pending map.
    skelpart q;
    startbonepartmap(&q, r.bonecount);
    addanimpart(&q, r, "spine");
    g->rig->finalize(&q);
    EXPECT_TRUE(p.bonepartmap);
    EXPECT_EQ(p.bonepartmap, q.bonepartmap);
    EXPECT_FALSE(pendingbonepartmap);
    delete g;
}

TEST(skelrig, tagsandpitchbonesgetposeslots)
{
    // only bone 0 carries weights; bone 3 is pitched (parent 1), bone 2 is tagged
    std::string text = edit(chainmesh, "numJoints 3", "numJoints 4");
    text = edit(text, "\t\"head\" 1 ( 0 0 2 ) ( 0 0 0 )\n", "\t\"head\" 1 ( 0 0 2 ) ( 0 0 0 )\n\t\"arm\" 1 ( 0 1 1 ) ( 0 0 0 )\n");
    // Character 9 of each line is the joint index. Overwriting it with 0 turns "weight 2 1 0.5"
    // into "weight 2 0 0.5", which hangs the whole mesh on bone 0.
    for(const char *w : { "weight 1 1 1", "weight 2 1 0.5", "weight 3 2 0.5", "weight 4 2 1" })
        text = edit(text, w, std::string(w, 9) + "0" + std::string(w + 10));
    skelmeshgroup *g = group(text);
    ASSERT_TRUE(g);
    skelrig &r = *g->rig;
    heard.clear();
    consolecapture = hear;
    EXPECT_TRUE(r.addtag("head", "tag_weapon"));
    EXPECT_TRUE(r.addtag("spine", "tag_weapon")); // a second tag of one name is ignored
    EXPECT_FALSE(r.addtag("nosuchbone", "tag_x"));
    EXPECT_TRUE(r.setpitch("arm", 1, 0, 0, 0));
    EXPECT_FALSE(r.setpitch("nosuchbone", 1, 0, 0, 0));
    consolecapture = nullptr;
    EXPECT_EQ(heard, (std::vector<std::string>{ "could not find bone nosuchbone for tag tag_x",
                                                "could not find bone nosuchbone to pitch" }));
    EXPECT_EQ(r.tags.length, 1);
    // Limits of 0 and 0 passed to setpitch mean no limit and are stored as -360 to 360.
    EXPECT_EQ(r.bones[3].pitchlow, -360);
    EXPECT_EQ(r.bones[3].pitchhigh, 360);
    skelpart part;
    r.finalize(&part);
    EXPECT_EQ(r.gpuslotcount, 1);
    EXPECT_EQ(r.poseslotcount, 4);
    // Weighted bones come first, since only those slots count for the vertex program. The spine
    // has no weight, pitch or tag of its own, yet gets a slot because arm and head hang from it.
    // The arm's slot 1 precedes its parent's slot 2, so a parent's slot is not always the lower
    // one.
    const int slots[4] = { 0, 2, 3, 1 };
    for(int i = 0; i < 4; i++) EXPECT_EQ(r.bones[i].poseslot, slots[i]) << i;
    // poseparent holds a slot, not a bone number: the parent is bone 1, whose slot is 2.
    EXPECT_EQ(r.bones[3].poseparent, 2);
    EXPECT_EQ(r.bones[2].poseparent, 2);
    EXPECT_EQ(r.bones[1].poseparent, 0);
    delete g;
}

TEST(skelrig, inversebindpose)
{
    // A zero real part has no length to divide by; the result must be zero, not NaN.
    EXPECT_EQ(dqinverse(dualquaternion(quaternion(0, 0, 0, 0), quaternion(1, 2, 3, 4))).dual, quaternion(0, 0, 0, 0));
    // not unit on purpose: the inverse divides by the squared length
    dualquaternion q(quaternion(0.2f, -0.4f, 0.8f, 0.6f), vec3(1, -2, 5));
    q *= 1.5f;
    dualquaternion id = dqmul(q, dqinverse(q));
    EXPECT_NEAR(id.real.w, 1, 1e-5f);
    for(float v : { id.real.x, id.real.y, id.real.z, id.dual.x, id.dual.y, id.dual.z, id.dual.w }) EXPECT_NEAR(v, 0, 1e-5f);
}

TEST(skelrig, gpubonecapacity)
{
    int savedmax = maxvpenvparams, savedreserve = reservevpparams;
    struct row
    {
        // The rows fit min(maxparams - reserve, 256) - 10, divided by 2 for dual quaternions or 3
        // for matrices and rounded down. For 96 and 16 that is 70, giving 35 and 23. A card with
        // 1000 parameters gains nothing over one with 272.
        int maxparams, reserve, dq, mat;
    } rows[] = { { 96, 16, 35, 23 }, { 272, 16, 123, 82 }, { 1000, 16, 123, 82 }, { 271, 16, 122, 81 } };
    for(const row &c : rows)
    {
        maxvpenvparams = c.maxparams;
        reservevpparams = c.reserve;
        EXPECT_EQ(skelrig::gpubonecapacity(false), c.dq) << c.maxparams;
        EXPECT_EQ(skelrig::gpubonecapacity(true), c.mat) << c.maxparams;
    }
    maxvpenvparams = savedmax;
    reservevpparams = savedreserve;
}

static animframes still(int frame, float frac = 0, int next = -1)
{
    animframes a;
    a.frame1 = frame;
    // Without a next frame both ends are the same frame, which makes the fraction irrelevant.
    a.frame2 = next < 0 ? frame : next;
    a.frac = frac;
    return a;
}

TEST(skelpose, cachekeysandreuse)
{
    skelmeshgroup *g = group(chainmesh);
    ASSERT_TRUE(readanim(*g, chainanim));
    skelrig &r = *g->rig;
    skelpart part;
    r.finalize(&part);
    gameclock = 100;
    animframes a[2] = { still(0, 0, 1), still(0) };
    a[0].frac = 0.5f;
    rigpose *first = &r.findpose(a, 0, vec3(1, 0, 0), &part);
    EXPECT_EQ(&r.findpose(a, 0, vec3(1, 0, 0), &part), first); // once per key and frame
    // Pitch is part of the key, so the same frames at pitch 10 need a second entry.
    rigpose &pitched = r.findpose(a, 10, vec3(1, 0, 0), &part);
    EXPECT_EQ(r.posecache.length, 2);
    EXPECT_NE(&pitched, first);
    // equal frames ignore the fraction
    animframes s[2] = { still(1, 0.2f), still(0) };
    rigpose &held = r.findpose(s, 0, vec3(1, 0, 0), &part);
    s[0].frac = 0.7f;
    EXPECT_EQ(&r.findpose(s, 0, vec3(1, 0, 0), &part), &held);
    EXPECT_EQ(r.posecache.length, 3);
    // next frame: a stale earlier entry is taken before a later exact match
    gameclock = 101;
    // The exact match sits in entry 2, but entry 0 was last used at clock 100 and comes first in
    // the search. It is refilled, and the cache does not grow.
    EXPECT_EQ(&r.findpose(s, 0, vec3(1, 0, 0), &part), &r.posecache[0]);
    EXPECT_EQ(r.posecache.length, 3);
    delete g;
    gameclock = 0;
}

// the mesh skinned by the pose of frame 1 (position,
// normal per vertex), then the spine joint's animated place
static std::vector<vec3> skinned(bool matrices, float pitch, int pitchbone)
{
    int saved = matskel;
    matskel = matrices;
    skelmeshgroup *g = group(chainmesh);
    readanim(*g, chainanim);
    skelrig &r = *g->rig;
    // Pitch has to be set before finalize, which hands out the pose slots that pitched bones need.
    if(pitchbone >= 0) r.setpitch(r.bones[pitchbone].name, 1, 0, -360, 360);
    skelpart part;
    r.finalize(&part);
    animframes a[2] = { still(1), still(0) };
    gameclock++;
    rigpose &p = r.findpose(a, pitch, vec3(1, 0, 0), &part);
    g->assignblendslots();
    const skelmesh &m = *static_cast<skelmesh *>(g->meshlist[0]);
    // Vertex i has its position at 2 * i and its normal at 2 * i + 1, so vertex 3 is read at index
    // 6. The extra last element is the spine's place.
    std::vector<vec3> out(2 * m.vertcount + 1);
    // One element more than needed, so that data() points at real storage even when no blend has a
    // slot.
    std::vector<dualquaternion> dqblends(g->blendslotcount + 1);
    std::vector<affinematrix> mblends(g->blendslotcount + 1);
    int spine = r.bones[1].poseslot;
    if(matrices)
    {
        g->blendposes(p, nullptr, mblends.data());
        skinverts(m, *g, p.posematrices, mblends.data(), out.data());
        // Poses map bind space to animated space, so the joint's bind position (0, 0, 1) goes in
        // and its animated place comes out.
        out.back() = p.posematrices[spine].transform(vec3(0, 0, 1));
    }
    else
    {
        g->blendposes(p, dqblends.data(), nullptr);
        skinverts(m, *g, p.poses, dqblends.data(), out.data());
        out.back() = dqtransform(p.poses[spine], vec3(0, 0, 1));
    }
    delete g;
    matskel = saved;
    return out;
}

TEST(skelpose, dualquaternionsandmatricesagree)
{
    std::vector<vec3> dq = skinned(false, 0, -1), mat = skinned(true, 0, -1);
    ASSERT_EQ(dq.size(), mat.size());
    // vertex 2 blends two bones: linear and dual-quaternion blending differ there by design
    for(size_t i = 0; i < dq.size(); i++)
    {
        if(i / 2 == 2) continue;
        EXPECT_NEAR(dq[i].x, mat[i].x, 1e-4f) << i;
        EXPECT_NEAR(dq[i].y, mat[i].y, 1e-4f) << i;
        EXPECT_NEAR(dq[i].z, mat[i].z, 1e-4f) << i;
    }
    // the animation moves the head's vertex
    EXPECT_GT((dq[6] - vec3(0, -1, 2)).length(), 0.05f);
}

TEST(skelpose, pitchturnsaboutworldaxis)
{
    // the head follows the pitch: its vertex turns 30° about the world x axis
    // through its parent's joint, the spine
    for(bool matrices : { false, true })
    {
        std::vector<vec3> flat = skinned(matrices, 0, 2), turned = skinned(matrices, 30, 2);
        // Both runs pitch the head, one by 0 degrees and one by 30, so they differ only in the
        // angle. The pivot is the animated spine, and v is the vertex relative to it.
        vec3 pivot = flat.back(), v = flat[6] - pivot;
        float c = cosf(30 * 0.017453292f), s = sinf(30 * 0.017453292f);
        // A turn about x keeps x. For v = (0, -1, 1), 30 degrees would give y = -0.866 - 0.5 =
        // -1.366 and z = -0.5 + 0.866 = 0.366.
        vec3 expect = pivot + vec3(v.x, v.y * c - v.z * s, v.y * s + v.z * c);
        EXPECT_NEAR((turned[6] - expect).length(), 0, 1e-4f) << matrices;
        EXPECT_NEAR((flat[0] - turned[0]).length(), 0, 1e-5f) << matrices; // other bones stay
    }
}
