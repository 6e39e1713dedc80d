// The terrain factories on built planets and on hand-filled samples: the two
// height factories (seed 0, flat planets, face images of size 2), craters the
// same on both sides of a node edge and stamped per cell, colours by height
// with their truncation, grass only on the finest grass level within its
// band, the band of heights the factories can give, and the out-of-range
// values clamped with a warning naming the key.
#include <math.h>
#include <fstream>
#include "bodyfixture.h"

namespace
{
    const char *planetkeys = "position=0, 0, 0\nradius=100\nfrustum.radius=100\nmax.height=4\n";

    // the heights of a node's 9 x 9 grid
    std::vector<float> gridheights(const terrainnode *n)
    {
        const float *h = (const float *)n->heights.data;
        return std::vector<float>(h, h + 81);
    }

    // every sample of the scratch grid at the height, over the node's face
    void flatsamples(const terrainnode *n, float height)
    {
        for(nodesample &s : nodesamples)
        {
            s.height = height;
            s.face = uint8_t(n->face());
            s.u = s.v = 0.5f;
        }
    }

    void setlevel(terrainnode *n, int level)
    {
        n->bits = (n->bits & ~(uint32_t(nodelevelmask) << nodelevelshift)) | uint32_t(level) << nodelevelshift;
    }

    template<class T> T *factoryof(planetbody &b, int index)
    {
        int i = 0;
        for(auto &f : b.factories)
            if(i++ == index) return dynamic_cast<T *>(f.get());
        return nullptr;
    }
}

TEST_F(planetbuilt, heightfactories)
{
    // no seed: the simple factory leaves the sphere alone
    planetbody &a = make(std::string(planetkeys) + "factory.1.type=CSimpleHeightMapFactory\nfactory.1.roughness=0.5\n");
    ASSERT_EQ(a.factories.size(), 1u);
    for(terrainnode *r : a.roots)
        for(float h : gridheights(r)) EXPECT_FLOAT_EQ(h, 100);

    // with a seed the ground moves within the maximum height, the same on every build
    std::string seeded = std::string(planetkeys) + "factory.1.type=CSimpleHeightMapFactory\nfactory.1.seed=17\n"
                                                   "factory.1.roughness=0.4\n";
    std::vector<float> first = gridheights(make(seeded).roots[2]);
    std::vector<float> again = gridheights(make(seeded).roots[2]);
    EXPECT_EQ(first, again);
    float lo = 1e9f, hi = -1e9f;
    for(terrainnode *r : body->roots)
        for(float h : gridheights(r)) lo = fminf(lo, h), hi = fmaxf(hi, h);
    EXPECT_GE(lo, 96);
    EXPECT_LE(hi, 104);
    EXPECT_GT(hi - lo, 0.5f);

    // the mixed factory replaces whatever ran before it, and a flat planet stays a sphere
    std::vector<float> alone = gridheights(make(std::string(planetkeys) + "factory.2.type=CMixedHeightMapFactory\n"
                                                "factory.2.seed=3\nfactory.2.buffer.size=16\n"
                                                "factory.1.type=CPlanetaryFactory\n")
                                               .roots[4]);
    std::vector<float> after = gridheights(
        make(seeded + "factory.2.type=CMixedHeightMapFactory\nfactory.2.seed=3\nfactory.2.buffer.size=16\n").roots[4]);
    EXPECT_EQ(alone, after);
    planetbody &flat = make("position=0, 0, 0\nradius=50\nmax.height=0\nfactory.1.type=CMixedHeightMapFactory\n"
                            "factory.1.seed=3\nfactory.1.buffer.size=4\n");
    for(terrainnode *r : flat.roots)
        for(float h : gridheights(r)) EXPECT_FLOAT_EQ(h, 50);
}

// The band of heights the factories report holds every height they give the
// nodes, for the shipped planet (whose frustum radius lies above it) and for
// planets whose relief is upside down or reaches far up; for a relief of
// ordinary roughness it is not much wider.
TEST_F(planetbuilt, reliefwithinitsband)
{
    std::string shipped;
    {
        std::ifstream in(TM_SOURCE_DIR "/packages/planet/1.conf");
        std::string line;
        while(std::getline(in, line))
            if(line.compare(0, 9, "planet.1.") == 0) shipped += line.substr(9) + "\n";
    }
    const struct { const char *name; std::string keys; bool tight; } cases[] = {
        {"shipped", shipped, true},
        {"upside down", std::string("position=0, 0, 0\nradius=100\nfrustum.radius=100\nmax.height=-6\n") +
                            "factory.1.type=CMixedHeightMapFactory\nfactory.1.seed=5\nfactory.1.buffer.size=32\n",
         true},
        // a rough carving lifts the ground past the maximum height
        {"rough", std::string(planetkeys) + "factory.1.type=CSimpleHeightMapFactory\nfactory.1.seed=17\n"
                                            "factory.1.roughness=1.8\nfactory.2.type=CSimpleCraterFactory\n"
                                            "factory.2.seed=3\nfactory.2.level.top=0\nfactory.2.level.bottom=3\n"
                                            "factory.2.craters.per.level=6\n",
         false},
    };
    for(const auto &c : cases)
    {
        planetbody &b = make(c.keys);
        ASSERT_LT(b.lowestground, b.highestground) << c.name;
        float lo = 1e9f, hi = -1e9f;
        for(int spot = 0; spot < 6; spot++)
        {
            vec3 dir(cosf(spot * 1.1f), sinf(spot * 1.1f), spot * 0.3f - 0.8f);
            dir.makeunit();
            placecamera(dir * (b.radius + 2 * fabsf(b.maxheight)));
            for(int pass = 0; pass < 8; pass++) lodpass();
        }
        for(terrainnode *n : nodes())
            for(float h : gridheights(n)) lo = fminf(lo, h), hi = fmaxf(hi, h);
        EXPECT_GE(lo, b.lowestground) << c.name;
        EXPECT_LE(hi, b.highestground) << c.name;
        if(c.tight)
        {
            EXPECT_LT(b.highestground - hi, 0.6f * (hi - lo)) << c.name << ": the band is far too wide above";
            EXPECT_LT(lo - b.lowestground, 0.6f * (hi - lo)) << c.name << ": the band is far too wide below";
        }
        EXPECT_GE(b.cullradius, b.highestground) << c.name;
    }
    planetbody &b = make(shipped);
    EXPECT_GE(b.frustumradius, b.highestground) << "the shipped relief lies inside its frustum radius";
    EXPECT_EQ(b.cullradius, b.frustumradius);
}

TEST_F(planetbuilt, mixedfaceimages)
{
    // 2 x 2 images hold the values at the face corners, which the faces share
    planetbody &b = make(std::string(planetkeys) + "factory.1.type=CMixedHeightMapFactory\nfactory.1.seed=8\n"
                                                   "factory.1.buffer.size=2\n");
    CMixedHeightMapFactory *m = factoryof<CMixedHeightMapFactory>(b, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->faces[0].width, 2);
    EXPECT_EQ(m->faces[0].height, 2);
    auto corner = [m](int face, int col, int row) { return ((const float *)m->faces[face].data)[row * 2 + col]; };
    // (1, 1, 1) is the corner (0, 0) of face 0, (1, 1) of face 2 and (1, 0) of face 4
    EXPECT_FLOAT_EQ(corner(0, 0, 0), corner(2, 1, 1));
    EXPECT_FLOAT_EQ(corner(0, 0, 0), corner(4, 1, 0));
    EXPECT_NE(corner(0, 0, 0), corner(0, 1, 1));
    for(int f = 0; f < 6; f++)
        for(int i = 0; i < 4; i++) EXPECT_LE(fabsf(((const float *)m->faces[f].data)[i]), 1);
}

TEST_F(planetbuilt, cratersmatchacrossnodeedges)
{
    // craters of the face's coarsest cells, which the edges between finer nodes cross
    planetbody &b = make(std::string(planetkeys) + "factory.1.type=CSimpleCraterFactory\nfactory.1.seed=21\n"
                                                   "factory.1.level.top=0\nfactory.1.level.bottom=1\n"
                                                   "factory.1.craters.per.level=6\n");
    b.nodescreated = 0;
    b.roots[0]->split(0);
    terrainnode *a = b.roots[0]->children[0];
    ASSERT_NE(a, nullptr);
    a->split(0);
    a->split(1);
    terrainnode *left = a->children[0], *right = a->children[1];
    ASSERT_TRUE(left && right);
    right->split(0);
    terrainnode *finer = right->children[0];
    ASSERT_NE(finer, nullptr);
    std::vector<float> l = gridheights(left), r = gridheights(right), f = gridheights(finer);
    int moved = 0;
    for(int row = 0; row < 9; row++)
    {
        // the shared edge u = 0.25: the left node's last column, the right node's first
        EXPECT_FLOAT_EQ(l[row * 9 + 8], r[row * 9]) << row;
        moved += l[row * 9 + 8] != 100;
    }
    // the level-3 node beside the level-2 one: every second of its edge samples lies on it
    for(int row = 0; row < 5; row++) EXPECT_FLOAT_EQ(f[row * 2 * 9], l[row * 9 + 8]) << row;
    EXPECT_GT(moved, 0) << "craters reach the edge";
}

// One crater a cell at level 2: the cell's code is the seed and face grown by
// the quadrant codes of its path, and its crater comes from three draws.
TEST_F(planetbuilt, cratersstampedpercell)
{
    planetbody &b = make(std::string(planetkeys) + "factory.1.type=CSimpleCraterFactory\nfactory.1.seed=5\n"
                                                   "factory.1.level.top=2\nfactory.1.level.bottom=2\n"
                                                   "factory.1.craters.per.level=1\n");
    CSimpleCraterFactory *c = factoryof<CSimpleCraterFactory>(b, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->depths[2], 0.5f * powf(100.0f / 8, 0.75f), 1e-4f);
    terrainnode *node = b.roots[1];
    const int add[4] = {11, 101, 1009, 10007};
    int withcrater = 0, without = 0;
    for(int j = 0; j < 4; j++)
        for(int i = 0; i < 4; i++)
        {
            // the path from the face to cell (i, j) of level 2
            int code = 5 + 16 * 1;
            code = code * 100 + add[(i >= 2) | (j >= 2) << 1];
            code = code * 100 + add[(i & 1) | (j & 1) << 1];
            planetsrand(unsigned(code));
            bool one = planetrand() / 32767.0 >= 0.5;
            float cx = float(planetrand() / 32767.0) * 0.5f + 0.25f, cy = float(planetrand() / 32767.0) * 0.5f + 0.25f;
            float rho = float(planetrand() / 32767.0) * 0.125f + 0.125f;
            flatsamples(node, 100);
            // the cell's centre of the crater, and a point of the cell far from it
            nodesamples[0].u = (i + cx) / 4;
            nodesamples[0].v = (j + cy) / 4;
            nodesamples[1].u = (i + (cx < 0.5f ? 0.99f : 0.01f)) / 4;
            nodesamples[1].v = (j + (cy < 0.5f ? 0.99f : 0.01f)) / 4;
            c->buildnode(node);
            if(one)
            {
                EXPECT_NEAR(nodesamples[0].height, 100 - 0.5f * rho * c->depths[2], 1e-4f) << i << " " << j;
                withcrater++;
            }
            else
            {
                EXPECT_FLOAT_EQ(nodesamples[0].height, 100) << i << " " << j;
                without++;
            }
            EXPECT_FLOAT_EQ(nodesamples[1].height, 100);
        }
    EXPECT_GT(withcrater, 0);
    EXPECT_GT(without, 0);
}

TEST_F(planetbuilt, colourbyheight)
{
    planetbody &b = make(std::string(planetkeys) + "factory.1.type=CSimpleColorMapFactory\n"
                                                   "factory.1.color.1=255, 0, 10, 255\nfactory.1.color.2=0, 255, 20\n");
    CSimpleColorMapFactory *c = factoryof<CSimpleColorMapFactory>(b, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->colours.size(), 2u);
    EXPECT_EQ(c->colours[1].a, 255); // the part a value leaves out
    const struct { float height; int r, g, b; } cases[] = {
        {100, 127, 127, 15},   // half of each, each half truncated
        {96, 254, 0, 9},       // at the lowest: 0.999 of the first colour
        {90, 254, 0, 9},       // below it too
        {1000, 0, 254, 19},    // far above: 0.999 of the last
        {102, 63, 191, 17},    // a quarter of the way
    };
    terrainnode *node = b.roots[0];
    for(const auto &k : cases)
    {
        flatsamples(node, k.height);
        c->buildnode(node);
        ASSERT_EQ(nodetile.width, 17);
        ASSERT_EQ(nodetile.channels, 3);
        const unsigned char *p = nodetile.data + (5 * 17 + 9) * 3;
        EXPECT_EQ(p[0], k.r) << k.height;
        EXPECT_EQ(p[1], k.g) << k.height;
        EXPECT_EQ(p[2], k.b) << k.height;
    }
    // with three colours the radius takes the middle one whole
    planetbody &three = make(std::string(planetkeys) + "factory.1.type=CSimpleColorMapFactory\n"
                                                       "factory.1.color.1=0, 0, 0, 255\nfactory.1.color.2=10, 20, 30, 255\n"
                                                       "factory.1.color.3=255, 255, 255, 255\n");
    flatsamples(three.roots[0], 100);
    factoryof<CSimpleColorMapFactory>(three, 0)->buildnode(three.roots[0]);
    EXPECT_EQ(nodetile.data[0], 10);
    EXPECT_EQ(nodetile.data[1], 20);
    EXPECT_EQ(nodetile.data[2], 30);
}

TEST_F(planetbuilt, grassonthefinestlevelinitsband)
{
    planetbody &b = make(std::string(planetkeys) + "factory.1.type=CGrassFactory\n");
    CGrassFactory *g = factoryof<CGrassFactory>(b, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->program.program, 0u); // no shaders without GL
    terrainnode *node = b.roots[3];
    // lo = 100.4, hi = 102.4: both bounds in, just outside them out
    const float heights[] = {100.4f, 102.4f, 101, 100.39f, 102.41f, 90};
    for(int level : {8, 9, 10})
    {
        setlevel(node, level);
        flatsamples(node, 0);
        for(int i = 0; i < 6; i++) nodesamples[(1 + i) * samplerow + 2].height = heights[i];
        nodesamples[2].height = 101;               // the outer ring takes no grass
        nodesamples[samplecount - 1].height = 101;
        g->buildnode(node);
        auto it = g->grass.find(node);
        if(level != grasslevel)
        {
            // nothing new: none at level 8, still the three of level 9 after level 10
            EXPECT_EQ(it == g->grass.end() ? 0 : it->second.size(), level == 8 ? 0u : 3u) << level;
            continue;
        }
        ASSERT_TRUE(it != g->grass.end());
        ASSERT_EQ(it->second.size(), 3u);
        EXPECT_FLOAT_EQ(it->second[0].height, 100.4f);
        EXPECT_FLOAT_EQ(it->second[1].height, 102.4f);
        EXPECT_EQ(it->second[0].face, 3);
    }
    // a node built again without being freed adds its grass once more
    setlevel(node, grasslevel);
    g->buildnode(node);
    EXPECT_EQ(g->grass[node].size(), 6u);
    g->freenode(node);
    EXPECT_TRUE(g->grass.empty());
    g->draw(); // without a program it draws nothing
    setlevel(node, 0);

    // a flat planet's band is the radius alone
    planetbody &flat = make("position=0, 0, 0\nradius=100\nmax.height=0\nfactory.1.type=CGrassFactory\n");
    CGrassFactory *fg = factoryof<CGrassFactory>(flat, 0);
    setlevel(flat.roots[0], grasslevel);
    flatsamples(flat.roots[0], 100);
    nodesamples[samplerow + 1].height = 100.001f;
    fg->buildnode(flat.roots[0]);
    EXPECT_EQ(fg->grass[flat.roots[0]].size(), 17u * 17u - 1);
    setlevel(flat.roots[0], 0);
}

TEST_F(planetbuilt, outofrangevaluesclamped)
{
    planetbody &b = make("position=0, 0, 0\nradius=100\nmax.height=1\natmosphere.radius=80\n"
                         "factory.1.type=CMixedHeightMapFactory\nfactory.1.buffer.size=1\n"
                         "factory.2.type=CSimpleCraterFactory\nfactory.2.craters.per.level=30\n"
                         "factory.2.level.bottom=60\nfactory.3.type=CSimpleColorMapFactory\n"
                         "factory.3.color.1=1, 2, 3, 4\n");
    EXPECT_EQ(b.atmosphereradius, 0);
    EXPECT_EQ(b.groundprogram(), int(progbump));
    EXPECT_TRUE(logged("planet.1.atmosphere.radius is not above the radius: the planet has no atmosphere")) << logtext();
    EXPECT_EQ(factoryof<CMixedHeightMapFactory>(b, 0)->buffersize, 2);
    EXPECT_TRUE(logged("planet.1.factory.1.buffer.size of 1 is out of range (2 to 1024): 2 is used")) << logtext();
    CSimpleCraterFactory *c = factoryof<CSimpleCraterFactory>(b, 1);
    EXPECT_EQ(c->craterslevel, 21);
    EXPECT_EQ(c->bottomlevel, 49);
    EXPECT_TRUE(logged("planet.1.factory.2.craters.per.level of 30 is out of range (0 to 21): 21 is used"));
    EXPECT_TRUE(logged("planet.1.factory.2.level.bottom of 60 is out of range (-2147483647 to 49): 49 is used"));
    EXPECT_TRUE(logged("planet.1.factory.3.color.2 is missing: a colour map needs two colours, its tiles stay white"));
    // the one colour cannot be blended: the tile stays white
    flatsamples(b.roots[0], 100);
    factoryof<CSimpleColorMapFactory>(b, 2)->buildnode(b.roots[0]);
    for(size_t i = 0; i < nodetile.bytes(); i++) ASSERT_EQ(nodetile.data[i], 255) << i;
    EXPECT_EQ(severityof("planet.1.factory.1.buffer.size of 1 is out of range (2 to 1024): 2 is used"), "WARNING");

    planetbody &w = make("position=0, 0, 0\nradius=10\natmosphere.radius=11\natmosphere.wavelength=0, 0.5, -1\n");
    EXPECT_FLOAT_EQ(w.wavelength[0], 0.65f);
    EXPECT_FLOAT_EQ(w.wavelength[1], 0.5f);
    EXPECT_FLOAT_EQ(w.wavelength[2], 0.475f);
    EXPECT_TRUE(logged("planet.1.atmosphere.wavelength needs three lengths above 0: using 0.65, 0.5, 0.475")) << logtext();
    make("position=0, 0, 0\nradius=10\natmosphere.radius=11\n");
    EXPECT_FLOAT_EQ(body->wavelength[2], 0.475f); // no wavelength at all

    // numbers that are not finite would keep the trees splitting: they read as 0
    planetbody &nan = make("position=nan, 1, 2\nradius=inf\nfactory.1.type=CSimpleHeightMapFactory\n"
                           "factory.1.seed=3\nfactory.1.roughness=nan\n");
    EXPECT_EQ(nan.position, vec3(0, 1, 2));
    EXPECT_EQ(nan.radius, 0);
    EXPECT_EQ(factoryof<CSimpleHeightMapFactory>(nan, 0)->roughness, 0);
    EXPECT_TRUE(logged("planet.1.position is not a finite number: 0 is used")) << logtext();
    EXPECT_TRUE(logged("planet.1.radius is not a finite number: 0 is used"));
    EXPECT_TRUE(logged("planet.1.factory.1.roughness is not a finite number: 0 is used"));
}
