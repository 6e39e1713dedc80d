// Cube-face mapping and the terrain quadtree: faces of directions, face
// points and back, root samples, splits that make their coarser neighbours
// first, merges refused beside finer nodes, the node limit, stitched leaf
// borders, the normal tile's bytes, the atlas running out, and whole passes
// of the level of detail keeping the tree sound while the camera moves.
#include <math.h>
#include <algorithm>
#include "bodyfixture.h"

namespace
{
    std::string assertion(const char *component, int line)
    {
        return std::string("Assertion failure at ..\\engine\\planet\\EngineCore/") + component + ":" + std::to_string(line);
    }

    const char *flatplanet = "position=0, 0, 0\nradius=100\nfrustum.radius=100\nmax.height=2\n";
}

TEST(planetfaces, cubeface)
{
    const struct { vec3 d; int face; } cases[] = {
        {vec3(1, 1, 0), 5},  {vec3(1, 0.5f, 0), 0}, {vec3(0, 0, -2), 5}, {vec3(-3, 1, 2), 1},
        {vec3(0, 2, 1), 2},  {vec3(0.1f, -2, 1), 3}, {vec3(0, 0, 1), 4},  {vec3(0, 0, 0), 5},
    };
    for(const auto &c : cases) EXPECT_EQ(cubeface(c.d), c.face) << c.d.x << " " << c.d.y << " " << c.d.z;
}

TEST(planetfaces, dirtoface)
{
    const struct { int face; vec3 d; float u, v; } cases[] = {
        {0, vec3(2, 0, 0), 0.5f, 0.5f},
        // behind the face: the larger coordinate goes to its border
        {0, vec3(-2, 0.5f, 0.2f), 0.45f, 0},
        // over another face: clamped onto the border
        {0, vec3(0.2f, 5, 0), 0.5f, 0},
        {0, vec3(1, 0, 3), 0, 0.5f},
        {3, vec3(0.5f, -1, 0.5f), 0.75f, 0.25f},
        {5, vec3(0.5f, 0.5f, -1), 0.25f, 0.25f},
        {7, vec3(1, 0, 0), 1, 1},
    };
    for(const auto &c : cases)
    {
        float u = -1, v = -1;
        dirtoface(c.face, c.d, u, v);
        EXPECT_NEAR(u, c.u, 1e-6f) << c.face << ": " << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_NEAR(v, c.v, 1e-6f) << c.face << ": " << c.d.x << " " << c.d.y << " " << c.d.z;
    }
}

TEST(planetfaces, facetodirandback)
{
    vec3 a = facetodir(4, 1, 1, sqrtf(3));
    EXPECT_FLOAT_EQ(a.x, 1);
    EXPECT_FLOAT_EQ(a.y, -1);
    EXPECT_FLOAT_EQ(a.z, 1);
    vec3 b = facetodir(2, 0.5f, 0.5f, 10);
    EXPECT_FLOAT_EQ(b.x, 0);
    EXPECT_FLOAT_EQ(b.y, 10);
    EXPECT_FLOAT_EQ(b.z, 0);
    EXPECT_TRUE(std::isnan(facetodir(6, 0.5f, 0.5f, 1).x));
    // every point inside a face points through that face and lands where it came from
    for(int f = 0; f < 6; f++)
        for(float u = 0.05f; u < 1; u += 0.15f)
            for(float v = 0.05f; v < 1; v += 0.15f)
            {
                vec3 d = facetodir(f, u, v, 7);
                EXPECT_NEAR(d.length(), 7, 1e-4f);
                EXPECT_EQ(cubeface(d), f);
                float bu, bv;
                dirtoface(f, d, bu, bv);
                EXPECT_NEAR(bu, u, 1e-5f) << f;
                EXPECT_NEAR(bv, v, 1e-5f) << f;
            }
    // the adjacency table is symmetric: a face is across some edge of each of its neighbours
    for(int f = 0; f < 6; f++)
        for(int e = 0; e < 4; e++)
        {
            int g = faceadjacency[f][e], back = 0;
            for(int k = 0; k < 4; k++) back += faceadjacency[g][k] == f;
            EXPECT_EQ(back, 1) << f << " " << e;
        }
}

TEST_F(planetbuilt, rootsamplesandtiles)
{
    planetbody &b = make(flatplanet);
    terrainnode *r = b.roots[3];
    EXPECT_EQ(r->face(), 3);
    EXPECT_EQ(r->level(), 0);
    EXPECT_EQ(r->parent, nullptr);
    EXPECT_FLOAT_EQ(r->bounds[0], 0);
    EXPECT_FLOAT_EQ(r->bounds[1], 0);
    EXPECT_FLOAT_EQ(r->bounds[2], 1);
    EXPECT_FLOAT_EQ(r->bounds[3], 1);
    // the scratch holds the last root built, face 5: one ring outside the face
    EXPECT_EQ(nodesamples[0].face, 5);
    EXPECT_FLOAT_EQ(nodesamples[0].u, -1.0f / 16);
    EXPECT_FLOAT_EQ(nodesamples[0].v, -1.0f / 16);
    EXPECT_FLOAT_EQ(nodesamples[samplecount - 1].u, 17.0f / 16);
    EXPECT_FLOAT_EQ(nodesamples[samplecount - 1].v, 17.0f / 16);
    EXPECT_FLOAT_EQ(nodesamples[20].u, 0);
    EXPECT_FLOAT_EQ(nodesamples[20].height, 100);
    // the centre vertex lies under the face's axis, the heights are the radius
    EXPECT_NEAR(r->vertices[40].pos[1], -100, 1e-4f);
    EXPECT_FLOAT_EQ(r->heightat(0.3f, 0.7f), 100);
    // the vertices lie in their slot of the planet's one terrain buffer,
    // without GL a client copy
    ASSERT_GE(r->slot, 0);
    EXPECT_EQ(b.terrain.buffer.id, -1);
    ASSERT_NE(b.terrain.buffer.clientcopy, nullptr);
    EXPECT_EQ(memcmp(b.terrain.buffer.clientcopy + r->slot * sizeof(r->vertices), r->vertices, sizeof(r->vertices)), 0);
    EXPECT_EQ(count("GLBufferObject Init passed"), 1);

    // a node built before any colour tile was made: no colour tile, and the
    // normal tile gives the scratch tile its shape
    int used = b.atlas.used;
    nodetile.release();
    terrainnode *plain = terrainnode::rootnode(&b, 0);
    EXPECT_EQ(plain->colourtile, notile);
    EXPECT_NE(plain->normaltile, notile);
    ASSERT_NE(nodetile.data, nullptr);
    EXPECT_EQ(nodetile.width, 17);
    EXPECT_EQ(nodetile.height, 17);
    EXPECT_EQ(nodetile.channels, 3);
    // the normal at the middle of face 0 points along +x
    const unsigned char *mid = nodetile.data + (8 * 17 + 8) * 3;
    EXPECT_EQ(mid[0], 255);
    EXPECT_EQ(mid[1], 128);
    EXPECT_EQ(mid[2], 128);
    // the next node finds storage there and takes a colour tile too
    terrainnode *tiled = terrainnode::rootnode(&b, 1);
    EXPECT_NE(tiled->colourtile, notile);
    delete tiled;
    delete plain;
    EXPECT_EQ(b.atlas.used, used);
}

TEST_F(planetbuilt, splitsmakecoarserneighboursfirst)
{
    planetbody &b = make(flatplanet);
    b.nodescreated = 0;
    // the root's neighbours are roots: the child comes at once
    b.roots[0]->split(0);
    terrainnode *a = b.roots[0]->children[0];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b.nodescreated, 1);
    EXPECT_EQ(a->level(), 1);
    EXPECT_FLOAT_EQ(a->bounds[2], 0.5f);
    EXPECT_EQ(a->neighbours[0], nullptr); // nothing of its level across the face edges yet
    EXPECT_EQ(a->neighbours[1], nullptr);

    // a level-2 node at the corner of face 0 needs the level-1 nodes across two face edges
    a->split(0);
    terrainnode *across2 = b.roots[2]->children[3], *across4 = b.roots[4]->children[1];
    ASSERT_NE(across2, nullptr);
    ASSERT_NE(across4, nullptr);
    ASSERT_NE(a->children[0], nullptr);
    EXPECT_EQ(b.nodescreated, 4);
    EXPECT_EQ(a->neighbours[0], across2);
    EXPECT_EQ(a->neighbours[3], across4);
    EXPECT_EQ(a->children[0]->level(), 2);

    // the node across the face edge cannot go while a finer node leans on it
    EXPECT_FALSE(b.roots[2]->mergechild(3));
    EXPECT_EQ(b.roots[2]->children[3], across2);
    EXPECT_TRUE(a->mergechild(0));
    EXPECT_EQ(a->children[0], nullptr);
    EXPECT_TRUE(b.roots[2]->mergechild(3));
    EXPECT_EQ(b.roots[2]->children[3], nullptr);
    EXPECT_EQ(a->neighbours[0], nullptr);
    EXPECT_TRUE(b.roots[0]->mergechild(2)); // nothing there

    // the node limit of an update
    b.nodescreated = 50;
    b.roots[1]->split(0);
    EXPECT_EQ(b.roots[1]->children[0], nullptr);
    b.nodescreated = 49;
    b.roots[1]->split(0);
    EXPECT_NE(b.roots[1]->children[0], nullptr);
    EXPECT_EQ(b.nodescreated, 50);
}

TEST_F(planetbuilt, leafbordersstitch)
{
    planetbody &b = make(flatplanet);
    // no finer node anywhere: a fan of 8 and two triangles an edge
    EXPECT_EQ(b.roots[0]->drawquadrant(0), 8 + 8);
    planetshading plain;
    plain.scatteringshaders = false;
    b.draw(plain);
    EXPECT_EQ(b.stats.leaves, 24);
    EXPECT_EQ(b.stats.triangles, 24 * 16);
    EXPECT_EQ(b.stats.deepest, 0);

    // quadrant 3 of a level-1 node with finer nodes across all four edges
    b.nodescreated = 0;
    for(int q = 0; q < 4; q++) b.roots[0]->split(q);
    terrainnode *c = b.roots[0]->children[0];
    c->split(1);
    c->split(2);
    b.roots[0]->children[1]->split(2);
    b.roots[0]->children[2]->split(1);
    ASSERT_EQ(c->children[3], nullptr);
    for(int e = 0; e < 4; e++) EXPECT_NE(c->neighbour(3, e, false), nullptr) << e;
    EXPECT_EQ(c->drawquadrant(3), 8 + 16);
    b.draw(plain);
    EXPECT_EQ(b.stats.deepest, 2);
}

TEST_F(planetlogged, atlasrunsout)
{
    tileatlas a;
    a.reset();
    for(int i = 0; i < 3600; i++) ASSERT_EQ(a.alloc(), i);
    EXPECT_EQ(count(assertion("Texture", 145)), 0);
    EXPECT_EQ(a.alloc(), 3600);
    EXPECT_EQ(a.alloc(), 3600);
    // written once while it keeps failing
    EXPECT_EQ(count(assertion("Texture", 145)), 1);
    // the most recently freed tile comes back first
    a.free(7);
    a.free(3000);
    EXPECT_EQ(a.alloc(), 3000);
    EXPECT_EQ(a.alloc(), 7);
    a.reset();
    a.free(1); // nothing is handed out
    EXPECT_EQ(count(assertion("Texture", 154)), 1);
    EXPECT_EQ(a.used, 0);
    EXPECT_EQ(a.alloc(), 0);
}

// The terrain buffer grows past its first slots with every node's vertices
// kept in their slots, and a freed slot is taken again.  The frame's list is
// made again after a change only: its triangles index the slots of the
// leaves drawn, and the atlas coordinates are the tiles' texel centres.
TEST_F(planetbuilt, terrainbufferandframelist)
{
    planetbody &b = make(std::string(flatplanet) + "factory.1.type=CSimpleColorMapFactory\nfactory.1.color.1=0, 0, 0, 255\n");
    planetshading plain;
    plain.scatteringshaders = false;
    b.draw(plain);
    EXPECT_FALSE(b.terrain.stale);
    std::vector<uint32_t> before = b.terrain.indices;
    b.draw(plain);
    EXPECT_EQ(b.terrain.indices, before);
    EXPECT_EQ(b.stats.triangles, int(before.size() / 3));
    for(int round = 0; round < 4; round++)
    {
        placecamera(vec3(0, 100.5f + round, 30.0f * round));
        for(int pass = 0; pass < 3; pass++) lodpass();
        EXPECT_TRUE(b.terrain.stale);
        std::vector<terrainnode *> all = nodes();
        std::set<int> slots;
        for(terrainnode *n : all)
        {
            ASSERT_GE(n->slot, 0);
            EXPECT_TRUE(slots.insert(n->slot).second) << "a slot held twice";
            EXPECT_EQ(b.terrain.owners[size_t(n->slot)], n);
            EXPECT_EQ(memcmp(b.terrain.buffer.clientcopy + n->slot * sizeof(n->vertices), n->vertices,
                             sizeof(n->vertices)),
                      0);
        }
        EXPECT_EQ(int(b.terrain.freeslots.size()), b.terrain.capacity - int(all.size()));
        b.draw(plain);
        EXPECT_FALSE(b.terrain.stale);
        EXPECT_EQ(b.stats.triangles, int(b.terrain.indices.size() / 3));
        for(uint32_t i : b.terrain.indices)
        {
            terrainnode *n = b.terrain.owners[i / vertexcount];
            ASSERT_NE(n, nullptr);
            EXPECT_TRUE(n->leaf());
        }
    }
    EXPECT_GT(b.terrain.capacity, 64);
    // the middle of a node's face square lands on the middle of its colour tile's texels
    terrainnode *r = b.roots[2];
    int t = r->colourtile;
    ASSERT_LT(t, b.atlas.count);
    EXPECT_FLOAT_EQ(r->vertices[40].colourst[0], (17 * (t % 60) + 0.5f + 8) / 1024);
    EXPECT_FLOAT_EQ(r->vertices[40].colourst[1], (17 * (t / 60) + 0.5f + 8) / 1024);
    t = r->normaltile;
    EXPECT_FLOAT_EQ(r->vertices[0].normalst[0], (17 * (t % 60) + 0.5f) / 1024);
}

// A quadrant for whose node the atlas has no two tiles left stays as it is:
// no node without tiles, no failed check; with two tiles back it splits.
TEST_F(planetbuilt, nosplitwithouttiles)
{
    planetbody &b = make(flatplanet);
    b.nodescreated = 0;
    b.atlas.used = b.atlas.count - 1;
    size_t before = entries().size();
    b.roots[0]->split(0);
    EXPECT_EQ(b.roots[0]->children[0], nullptr);
    EXPECT_EQ(b.nodescreated, 0);
    EXPECT_EQ(entries().size(), before) << logtext();
    b.atlas.used = b.atlas.count - 2;
    b.roots[0]->split(0);
    ASSERT_NE(b.roots[0]->children[0], nullptr);
    EXPECT_LT(b.roots[0]->children[0]->colourtile, b.atlas.count);
    EXPECT_LT(b.roots[0]->children[0]->normaltile, b.atlas.count);
    EXPECT_FALSE(logged(assertion("Texture", 145)));
}

// Camera paths over a planet with craters, colours and grass: after every pass
// the links between nodes are sound, no two neighbours differ by more than
// a level, and the atlas holds two tiles a node.
TEST_F(planetbuilt, lodpasseskeepthetreesound)
{
    planetbody &b = make(std::string(flatplanet) +
                         "factory.1.type=CSimpleCraterFactory\nfactory.1.seed=9\nfactory.1.level.top=1\n"
                         "factory.1.level.bottom=4\nfactory.1.craters.per.level=3\n"
                         "factory.2.type=CSimpleColorMapFactory\nfactory.2.color.1=0, 0, 0, 255\n"
                         "factory.2.color.2=255, 255, 255, 255\nfactory.3.type=CGrassFactory\n");
    ASSERT_EQ(b.factories.size(), 3u);
    CGrassFactory *grass = dynamic_cast<CGrassFactory *>(b.factories.back().get());
    ASSERT_NE(grass, nullptr);
    int passes = 0, most = 0;
    static const int outer[4][2] = {{0, 3}, {0, 1}, {2, 3}, {2, 1}};
    for(int step = 0; step < 9; step++)
    {
        float t = step * 0.9f, altitude = step % 3 == 0 ? 40 : (step % 3 == 1 ? 100 : 400);
        vec3 dir(cosf(t) * cosf(t * 0.4f), sinf(t) * cosf(t * 0.4f), sinf(t * 0.4f));
        placecamera(dir * (100 + altitude));
        do
        {
            lodpass();
            passes++;
            ASSERT_LE(b.nodescreated, 50);
        } while(b.nodescreated == 50);
        std::vector<terrainnode *> all = nodes();
        most = std::max(most, int(all.size()));
        std::set<terrainnode *> live(all.begin(), all.end());
        int tiles = 0;
        for(terrainnode *n : all)
        {
            tiles += (n->colourtile < 3600) + (n->normaltile < 3600);
            for(int e = 0; e < 4; e++)
            {
                terrainnode *m = n->neighbours[e];
                if(!m) continue;
                ASSERT_TRUE(live.count(m)) << "a neighbour that is gone";
                EXPECT_EQ(m->level(), n->level());
                EXPECT_EQ(std::count(m->neighbours, m->neighbours + 4, n), 1) << "a one-sided link";
            }
            if(n->parent)
            {
                for(int e : outer[n->quadrant()]) EXPECT_NE(n->parent->neighbours[e], nullptr) << "two levels apart";
            }
        }
        EXPECT_EQ(b.atlas.used, tiles);
        for(const auto &g : grass->grass)
        {
            EXPECT_TRUE(live.count(g.first));
            EXPECT_EQ(g.first->level(), grasslevel);
        }
    }
    EXPECT_GT(most, 200) << "the camera near the ground refines";
    EXPECT_GT(passes, 24);
    // far away everything merges back into the roots
    placecamera(vec3(0, 0, 1e6f));
    for(int i = 0; i < 3; i++) lodpass();
    EXPECT_EQ(nodes().size(), 6u);
    EXPECT_EQ(b.atlas.used, 12);
    EXPECT_TRUE(grass->grass.empty());
    b.clear();
    EXPECT_TRUE(nodes().empty());
    EXPECT_EQ(b.atlas.used, 0);
    EXPECT_TRUE(b.factories.empty());
}
