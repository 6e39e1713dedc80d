// The class tree without GL: mesh groups at scales (shared, copied, rescaled
// in place, never derived from scale 0), the format's scale-and-translate
// step, bounds turned by the base yaw, the pose cache and frame blending.
#include <gtest/gtest.h>
#include "engine/models/modelsinternal.h"

typedef vertmodel::vertmesh vertmesh;
typedef vertmodel::vertmeshgroup vertmeshgroup;

// a group of one mesh with one vertex a frame at (x, 0, 0) of frame x
static vertmeshgroup *linegroup(int frames, const char *name = "line")
{
    vertmeshgroup *g = new vertmeshgroup;
    g->groupname = dupstring(name);
    g->frames = frames;
    vertmesh *m = new vertmesh;
    m->ownergroup = g;
    m->vertcount = 1;
    m->frameverts = new vertmodel::framevert[frames];
    for(int f = 0; f < frames; f++)
    {
        m->frameverts[f].pos = vec3(float(f), 0, 0);
        m->frameverts[f].normal = vec3(0, 0, 1);
    }
    m->texcoords = new vertmodel::meshtexcoord[1]();
    g->meshlist.append(m);
    return g;
}

static vec3 firstpos(modelmeshgroup *g, int frame = 1)
{
    return static_cast<vertmesh *>(g->meshlist[0])->frameverts[frame].pos;
}

TEST(modeltree, groupsatscales)
{
    vertmeshgroup *g = linegroup(2);
    // unused: rescaled in place, (r + t) * s
    modelmeshgroup *a = g->atscale(0.25f, vec3(1, 0, 0));
    EXPECT_EQ(a, g);
    EXPECT_EQ(firstpos(a), vec3(0.5f, 0, 0));
    // the same scale again shares it
    EXPECT_EQ(g->atscale(0.25f, vec3(1, 0, 0)), g);
    EXPECT_EQ(g->users, 2);
    // another scale gets a copy and leaves the first alone
    modelmeshgroup *b = g->atscale(0.5f, vec3());
    ASSERT_NE(b, g);
    EXPECT_EQ(g->nextcopy, b);
    EXPECT_EQ(b->users, 1);
    EXPECT_EQ(firstpos(b), vec3(0.5f, 0, 0));
    EXPECT_EQ(firstpos(g), vec3(0.5f, 0, 0));
    EXPECT_STREQ(b->groupname, "line");
    EXPECT_EQ(static_cast<vertmeshgroup *>(b)->frames, 2);
    // a third request at either scale finds its copy
    EXPECT_EQ(g->atscale(0.5f, vec3()), b);
    EXPECT_EQ(b->users, 2);
    delete g;
}

TEST(modeltree, neverderivedfromscalezero)
{
    vertmeshgroup *g = linegroup(2);
    EXPECT_EQ(g->atscale(0, vec3()), g);
    EXPECT_EQ(g->atscale(0.25f, vec3()), nullptr);
    EXPECT_EQ(g->nextcopy, nullptr);
    delete g;
}

struct bareform : vertmodel
{
    bareform() : vertmodel("bare") {}
    bool loadfiles() override { return true; }
    int formatid() const override { return 0; }
};

TEST(modeltree, rootgroupscaledandtranslated)
{
    bareform m;
    m.translation = vec3(1, 2, 3);
    modelpart *root = new modelpart, *other = new modelpart;
    root->geometry = linegroup(2);
    other->geometry = linegroup(2);
    m.partlist.append(root);
    m.partlist.append(other);
    m.scaleparts(true);
    EXPECT_EQ(root->geometry->groupscale, 0.25f);
    EXPECT_EQ(root->geometry->grouptranslation, vec3(1, -2, 3));
    EXPECT_EQ(firstpos(root->geometry), vec3(0.5f, -0.5f, 0.75f));
    EXPECT_EQ(other->geometry->grouptranslation, vec3());
    delete root->geometry;
    delete other->geometry;
}

// a box 10 long along x, 2 wide and 4 high
static vertmeshgroup *boxgroup()
{
    vertmeshgroup *g = new vertmeshgroup;
    g->groupname = dupstring("box");
    g->frames = 1;
    vertmesh *m = new vertmesh;
    m->ownergroup = g;
    m->vertcount = 2;
    m->frameverts = new vertmodel::framevert[2];
    m->frameverts[0].pos = vec3(-5, -1, 0);
    m->frameverts[1].pos = vec3(5, 1, 4);
    m->texcoords = new vertmodel::meshtexcoord[2]();
    g->meshlist.append(m);
    return g;
}

TEST(modeltree, baseyawturnsthebox)
{
    bareform m;
    modelpart *p = new modelpart;
    p->geometry = boxgroup();
    m.partlist.append(p);
    vec3 centre, half;
    m.baseyaw = 90;
    m.computebounds(0, centre, half);
    EXPECT_NEAR(half.x, 1, 1e-4f);
    EXPECT_NEAR(half.y, 5, 1e-4f);
    EXPECT_NEAR(half.z, 2, 1e-4f);
    EXPECT_NEAR(centre.z, 2, 1e-4f);
    // frame 0 is cached by the bounding sphere
    m.baseyaw = 0;
    float r = m.boundingsphere(0, centre);
    EXPECT_NEAR(r, vec3(5, 1, 2).length(), 1e-4f);
    m.baseyaw = 90;
    vec3 again;
    m.boundingbox(0, centre, again);
    EXPECT_EQ(again, m.boundhalfsize);
    EXPECT_NEAR(again.x, 5, 1e-4f);
    delete p->geometry;
}

TEST(modeltree, partlessmodelleavesboundsalone)
{
    bareform m;
    vec3 centre(7, 7, 7), half(1, 2, 3);
    m.computebounds(0, centre, half);
    EXPECT_EQ(centre, vec3(7, 7, 7));
    EXPECT_EQ(half, vec3(1, 2, 3));
}

static animframes frames(int f1, int f2, float frac, float blend = 1, int p1 = -1, int p2 = -1, float pfrac = 0)
{
    animframes a;
    a.frame1 = f1;
    a.frame2 = f2;
    a.frac = frac;
    a.blend = blend;
    a.prevframe1 = p1;
    a.prevframe2 = p2;
    a.prevfrac = pfrac;
    return a;
}

TEST(modeltree, posecache)
{
    vertmeshgroup *g = linegroup(20);
    int now = 1000;
    // a static group always draws from entry 0
    vertmeshgroup *still = linegroup(1);
    EXPECT_EQ(still->pickposeentry(frames(0, 0, 0), now), 0);
    // fill every entry with a distinct pose in this frame
    for(int i = 0; i < vertmodel::posecachesize; i++)
    {
        animframes a = frames(i, i + 1, 0.5f);
        int e = g->pickposeentry(a, now);
        EXPECT_EQ(e, i);
        g->posecache[e].clientverts = new uint8_t[1];
        g->posecache[e].held = a;
        g->posecache[e].lastusetime = now;
    }
    // the same pose is shared; the fraction does not count between equal frames
    EXPECT_EQ(g->pickposeentry(frames(3, 4, 0.5f), now), 3);
    EXPECT_EQ(g->pickposeentry(frames(3, 4, 0.25f), now), vertmodel::posecachesize - 1);
    // a seventeenth pose in the same frame reuses the last entry
    EXPECT_EQ(g->pickposeentry(frames(17, 18, 0), now), vertmodel::posecachesize - 1);
    // one frame later the first entry not used since is taken
    EXPECT_EQ(g->pickposeentry(frames(17, 18, 0), now + 1), 0);
    // a blend is matched with its previous frames
    g->posecache[5].held = frames(5, 6, 0, 0.5f, 1, 2, 0.25f);
    EXPECT_EQ(g->pickposeentry(frames(5, 6, 0, 0.5f, 1, 2, 0.25f), now), 5);
    EXPECT_NE(g->pickposeentry(frames(5, 6, 0, 0.5f, 1, 3, 0.25f), now), 5);
    EXPECT_NE(g->pickposeentry(frames(5, 6, 0, 1), now), 5);
    delete g;
    delete still;
}

TEST(modeltree, blendframes)
{
    vertmeshgroup *g = linegroup(8);
    vertmesh &m = *static_cast<vertmesh *>(g->meshlist[0]);
    float out[8];
    struct { animframes a; float x; } cases[] = {
        { frames(2, 3, 0), 2 },              // frac 0 gives exactly frame1
        { frames(2, 3, 0.25f), 2.25f },
        { frames(2, 3, 0.5f, 1, 6, 7, 0.5f), 2.5f }, // blend 1 ignores the previous
        { frames(2, 3, 0.5f, 2, 6, 7, 0.5f), 2.5f },
        { frames(2, 3, 0.5f, 0.25f, 6, 7, 0.5f), 6.5f + (2.5f - 6.5f) * 0.25f },
    };
    for(auto &c : cases)
    {
        m.blendframes(c.a, true, false, (uint8_t *)out, 32);
        EXPECT_FLOAT_EQ(out[0], c.x);
        EXPECT_FLOAT_EQ(out[7], 1); // the normal's z
    }
    delete g;
}

TEST(modeltree, tagsandtheirtransforms)
{
    vertmeshgroup *g = linegroup(2);
    g->tagsperframe = 2;
    g->frametags = new vertmodel::frametag[4];
    const char *names[2] = { "tag_head", "tag_weapon" };
    for(int i = 0; i < 4; i++)
    {
        g->frametags[i].name = dupstring(names[i % 2]);
        g->frametags[i].transform.a.w = float(i);
    }
    EXPECT_EQ(g->tagindex("tag_weapon"), 1);
    EXPECT_EQ(g->tagindex("tag_missing"), -1);
    affinematrix in, out;
    in.a.w = 10;
    g->tagtransform(1, 1, in, out);
    EXPECT_EQ(out.a.w, 13);
    g->rescaletags(vec3(1, 0, 0), 2);
    EXPECT_EQ(g->frametags[3].transform.a.w, 8);
    modelmeshgroup *copy = g->duplicate();
    EXPECT_EQ(copy->tagindex("tag_head"), 0);
    delete copy;
    delete g;
}
