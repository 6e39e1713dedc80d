// Import of predecessor-format maps: entity conversion, the cubes of open,
// corner and sloped squares, refusals of bad files and the remip budget.
#include "tests/driver/drivermapfixture.h"
#include "tests/fixtures/kvad/kgzwriter.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    // counts the remips the import reports through the edit event
    struct remipclient : maptest::testclient
    {
        int remips = 0;
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override
        {
            if(code == 9) remips++;
        }
    };

    struct importkvadtest : maptest::drivermapfixture
    {
        remipclient counting;
        int oldremip = 0;

        void SetUp() override
        {
            drivermapfixture::SetUp();
            gameclient = &counting;
            gameentities = &counting.entities;
            oldremip = importkvadremip;
            fixedstring cmd;
            formatfixed(cmd, "mkdir -p %spackages/kvad", home);
            ASSERT_EQ(system(cmd), 0);
        }
        void TearDown() override
        {
            importkvadremip = oldremip;
            drivermapfixture::TearDown();
        }

        void save(const kgz::writer &w, const char *name, int n = -1)
        {
            fixedstring path;
            formatfixed(path, "%spackages/kvad/%s.kgz", home, name);
            ASSERT_TRUE(w.write(path, n));
        }

        // a 4 x 4 grid: solid border, the inner 2 x 2 as given, floors 0 and ceilings 4
        static void smallgrid(kgz::writer &w, int inner[4])
        {
            for(int y = 0; y < 4; y++)
                for(int x = 0; x < 4; x++)
                {
                    bool border = x == 0 || y == 0 || x == 3 || y == 3;
                    int t = border ? 0 : inner[(y - 1) * 2 + (x - 1)];
                    if(t == 0) w.solid();
                    else if(t == 1) w.column(1, 2, 3); // a corner closed between heights 0..1 and 3
                    else w.column(t, 0, 4);
                }
        }

        // A made-up grid of every square type, with runs of alike squares,
        // several textures (slot 0 too) and corner heights; boxes: solid and
        // open squares only.
        static void generatedgrid(kgz::writer &w, int sizebits, int seed, bool boxes)
        {
            uint32_t rng = uint32_t(seed) * 2654435761u;
            auto next = [&](int n) {
                rng = rng * 1664525u + 1013904223u;
                return int((rng >> 8) % uint32_t(n));
            };
            int side = 1 << sizebits;
            w.header("KVAD", 5, sizebits, 0);
            for(int i = 0; i < side * side;)
            {
                int x = i % side, y = i / side;
                int kind = boxes ? (next(16) < 3 ? 0 : 6) : next(16);
                if(x == 0 || y == 0 || x == side - 1 || kind < 2) w.solid(next(3), next(8));
                else if(kind < 4) w.column(1, next(3), 4 + next(4), 0, next(4), next(4), next(4), next(4));
                else if(kind < 6) w.column(2 + next(2), next(4), 5 + next(4), next(12), next(4), next(4), next(4), next(4));
                else w.column(4 + next(2), next(4), 5 + next(6), 0, 1 + next(3), 1 + next(3), 1 + next(3), next(3));
                i++;
                // rooms: runs of copies of the square just made
                int run = next(3) ? next(12) : 0;
                if(run && i < side * side)
                {
                    w.run(run);
                    i += run;
                }
            }
        }

        // the map the world saves, as the writer lays it out before compression
        static uint64_t worlddigest()
        {
            mapwriter out;
            writemapstream(out, false);
            uint64_t digest = 14695981039346656037ull;
            for(int i = 0; i < out.bytes.length; i++) digest = (digest ^ out.bytes[i]) * 1099511628211ull;
            return digest;
        }

        // the 4-unit cube of square (x, y) at height z; a leaf the remip
        // merged is subdivided back into the cubes it was made of
        static cube &cubeat(int x, int y, int z)
        {
            return findcubeat(1024 + 4 * x, 1024 + 4 * y, 2048 + 4 * z, 4);
        }
    };
}

TEST_F(importkvadtest, entitykindsandpositions)
{
    struct
    {
        int kind, converted;
    } kinds[] = {{0, 0}, {1, 1}, {2, 3}, {3, 8}, {6, 11}, {7, 14}, {13, 20}, {14, 2}, {15, 21}, {250, 0}};
    int n = int(sizeof(kinds) / sizeof(kinds[0]));
    kgz::writer w;
    w.header("KVAD", 5, 2, n + 1);
    for(int i = 0; i < n; i++) w.entity(i, 0, 0, 300 + i, kinds[i].kind, 20, 30, 40);
    w.entity(10, 10, 2, 64, 1, 255, 1, 9); // a light keeps its place: no drop
    int inner[4] = {4, 4, 4, 4};
    smallgrid(w, inner);
    save(w, "ents");
    ASSERT_TRUE(importkvad("ents"));
    dynarray<mapentity *> &ents = mapentities();
    ASSERT_EQ(ents.length, n + 1);
    for(int i = 0; i < n; i++)
    {
        EXPECT_EQ(ents[i]->entkind, kinds[i].converted) << kinds[i].kind;
        EXPECT_EQ(ents[i]->entattrs[0], 300 + i);
        EXPECT_EQ(ents[i]->entattrs[1], 20);
        // a map model has no trigger or tag from the old format
        EXPECT_EQ(ents[i]->entattrs[2], kinds[i].converted == entmapmodel ? 0 : 30) << kinds[i].kind;
        EXPECT_EQ(ents[i]->entattrs[3], kinds[i].converted == entmapmodel ? 0 : 40) << kinds[i].kind;
        EXPECT_EQ(ents[i]->entattrs[4], 0);
    }
    mapentity &light = *ents[n];
    EXPECT_EQ(light.entpos, vec3(1064, 1064, 2060));
    EXPECT_EQ(light.entlinked, 1);
    EXPECT_EQ(worldspan, 4096);
    EXPECT_TRUE(maptest::printed("read kvad map packages/kvad/ents.kgz ("));
    EXPECT_STREQ(counting.started, "kvad/ents");
}

TEST_F(importkvadtest, newerlayoutsskipentities)
{
    struct
    {
        const char *magic;
        int version;
    } layouts[] = {{"ACMP", 5}, {"KVAD", 6}};
    for(auto &l : layouts)
    {
        kgz::writer w;
        w.header(l.magic, l.version, 2, 2);
        w.entity(1, 1, 0, 0, 1, 0, 0, 0);
        w.entity(2, 2, 0, 0, 1, 0, 0, 0);
        int inner[4] = {4, 4, 4, 4};
        smallgrid(w, inner);
        save(w, "newer");
        ASSERT_TRUE(importkvad("newer")) << l.magic;
        EXPECT_EQ(mapentities().length, 0) << l.magic;
        EXPECT_TRUE(cubeat(1, 1, 0).isempty()) << l.magic;
    }
}

TEST_F(importkvadtest, opencolumnsandtextures)
{
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    int inner[4] = {4, 4, 4, 4};
    smallgrid(w, inner);
    save(w, "room");
    ASSERT_TRUE(importkvad("room"));
    for(int z = 0; z < 4; z++) EXPECT_TRUE(cubeat(2, 2, z).isempty()) << z;
    EXPECT_TRUE(cubeat(2, 2, 4).issolid());
    EXPECT_TRUE(cubeat(2, 2, -1).issolid());
    EXPECT_TRUE(cubeat(0, 2, 1).issolid());
    // the ceiling's underside and the floor's top take the column's textures
    EXPECT_EQ(cubeat(2, 2, 4).facetex[4], 6);
    EXPECT_EQ(cubeat(2, 2, -1).facetex[5], 5);
}

TEST_F(importkvadtest, cornersquarecutsdiagonally)
{
    // (1, 1) is the corner: solid above and left, open below and right
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    int inner[4] = {1, 4, 4, 4};
    smallgrid(w, inner);
    save(w, "corner");
    ASSERT_TRUE(importkvad("corner"));
    const uint8_t diagonal[4] = {128, 128, 0, 0};
    for(int z : {0, 1, 3})
    {
        cube &c = cubeat(1, 1, z);
        EXPECT_EQ(memcmp(&c.edgebytes[4], diagonal, 4), 0) << z;
    }
    EXPECT_TRUE(cubeat(1, 1, 2).isempty()); // the corner's own open height
    // below every floor all four neighbours are closed: a plain solid cube
    EXPECT_TRUE(cubeat(1, 1, -1).issolid());
}

TEST_F(importkvadtest, slopedfloorcorners)
{
    // a floor slope at (1, 1); corners of the block 0, 4 (right), 2 (below), 4
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    for(int y = 0; y < 4; y++)
        for(int x = 0; x < 4; x++)
        {
            static const int heights[4][4] = {{0, 0, 0, 0}, {0, 0, 4, 0}, {0, 2, 4, 0}, {0, 0, 0, 0}};
            if(x == 0 || y == 0 || x == 3 || y == 3) w.solid(1, heights[y][x]);
            else w.column(x == 1 && y == 1 ? 2 : 4, 0, 4, heights[y][x]);
        }
    save(w, "slope");
    ASSERT_TRUE(importkvad("slope"));
    cube &c = cubeat(1, 1, -1);
    const int high[4] = {8, 0, 4, 0}; // 2 × (0 − height + 4)
    for(int i = 0; i < 4; i++) EXPECT_EQ(c.edgebytes[8 + i] >> 4, high[i]) << i;
}

TEST_F(importkvadtest, slopeatthegridedgeclampsitscorners)
{
    // a floor slope on the bottom row: it is not smoothed, and the missing
    // lower neighbours are the square itself; the steep right corner clamps to 0
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    for(int y = 0; y < 4; y++)
        for(int x = 0; x < 4; x++)
        {
            if(y < 3 || x == 0 || x == 3) w.solid(1, x == 2 ? 40 : 0);
            else w.column(x == 1 ? 2 : 4, 0, 4, x == 2 ? 40 : 0);
        }
    save(w, "edge");
    ASSERT_TRUE(importkvad("edge"));
    cube &c = cubeat(1, 3, -1);
    const int high[4] = {8, 0, 8, 8};
    for(int i = 0; i < 4; i++) EXPECT_EQ(c.edgebytes[8 + i] >> 4, high[i]) << i;
}

TEST_F(importkvadtest, copycodesfillsquares)
{
    // one open column copied by 254 and a run of 255
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    for(int i = 0; i < 5; i++) w.solid();
    w.column(4, 0, 4);
    w.copy();
    w.solid();
    w.solid();
    w.column(4, 0, 4);
    w.run(200); // runs end at the last square
    save(w, "copies");
    ASSERT_TRUE(importkvad("copies"));
    EXPECT_TRUE(cubeat(2, 1, 0).isempty());
    EXPECT_TRUE(cubeat(1, 2, 0).isempty());
    EXPECT_TRUE(cubeat(3, 3, 0).isempty());
}

TEST_F(importkvadtest, refusalsleavetheworld)
{
    mapentity &kept = addentity(entlight, vec3(8, 8, 8));
    cube *root = octroot;
    kgz::writer magic, big, negative, copyfirst, shortstream;
    magic.header("NOPE", 5, 2, 0);
    big.header("KVAD", 5, 10, 0); // 1024 squares of 4 units do not fit beside the quarter margin
    negative.header("KVAD", 5, 2, -1);
    copyfirst.header("KVAD", 5, 2, 0);
    copyfirst.copy();
    shortstream.header("KVAD", 5, 2, 0);
    for(int i = 0; i < 16; i++) shortstream.solid();
    save(magic, "magic");
    save(big, "big");
    save(negative, "negative");
    save(copyfirst, "copyfirst");
    save(shortstream, "short", shortstream.bytes.length - 3);
    struct
    {
        const char *name, *message;
    } cases[] = {
        {"missing", "could not read kvad map packages/kvad/missing.kgz"},
        {"../../escape", "could not read kvad map packages/../escape.kgz"},
        {"magic", "map packages/kvad/magic.kgz has malformatted header"},
        {"big", "map packages/kvad/big.kgz has malformatted header"},
        {"negative", "map packages/kvad/negative.kgz has malformatted header"},
        {"copyfirst", "kvad map packages/kvad/copyfirst.kgz is corrupt"},
        {"short", "kvad map packages/kvad/short.kgz is corrupt"},
    };
    for(auto &c : cases)
    {
        maptest::alllines().shrink(0);
        EXPECT_FALSE(importkvad(c.name)) << c.name;
        EXPECT_TRUE(maptest::printed(c.message)) << c.name << ": " << maptest::lastline();
        EXPECT_EQ(octroot, root) << c.name;
        ASSERT_EQ(mapentities().length, 1) << c.name;
        EXPECT_EQ(mapentities()[0], &kept);
    }
}

// The stream reader reports a bad square code to its caller; only the command
// makes it fatal, so the stream can be checked without ending the program.
TEST_F(importkvadtest, streamcheckreportsitsrefusals)
{
    kgz::writer good, badcode, copyfirst, runfirst, shortheader, shortents, hugegrid;
    good.header("KVAD", 5, 2, 1);
    good.entity(1, 1, 0, 0, 1, 0, 0, 0);
    int inner[4] = {2, 3, 1, 4};
    smallgrid(good, inner);
    badcode.header("KVAD", 5, 2, 0);
    badcode.solid();
    badcode.byte(253);
    copyfirst.header("ACMP", 5, 2, 0);
    copyfirst.copy();
    runfirst.header("KVAD", 6, 2, 0);
    runfirst.run(16);
    shortheader.header("KVAD", 5, 2, 0);
    shortheader.bytes.shrink(900);
    shortents.header("KVAD", 5, 2, 1000);
    shortents.entity(0, 0, 0, 0, 1, 0, 0, 0);
    hugegrid.header("KVAD", 5, 31, 0);
    struct
    {
        const kgz::writer *w;
        int result;
    } cases[] = {
        {&good, kvadstreamok},           {&badcode, kvadstreambadcode},     {&copyfirst, kvadstreamcorrupt},
        {&runfirst, kvadstreamcorrupt},  {&shortheader, kvadstreambadheader}, {&shortents, kvadstreamcorrupt},
        {&hugegrid, kvadstreambadheader},
    };
    cube *root = octroot;
    for(int i = 0; i < int(sizeof(cases) / sizeof(cases[0])); i++)
    {
        mapreader r;
        r.usememory(cases[i].w->bytes.data, cases[i].w->bytes.length);
        EXPECT_EQ(checkkvadstream(r), cases[i].result) << i;
    }
    EXPECT_EQ(octroot, root);
    EXPECT_EQ(mapentities().length, 0);
}

static void importtostderr(const char *name)
{
    dup2(2, 1); // the fatal error writes to stdout
    importkvad(name);
}

TEST_F(importkvadtest, badsquarecodeisfatal)
{
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    w.solid();
    w.solid();
    w.column(4, 0, 4);
    w.byte(7);
    save(w, "badcode");
    EXPECT_EXIT(importtostderr("badcode"), ::testing::ExitedWithCode(1),
                "while reading map: type out of range: 7 @ 3");
}

TEST_F(importkvadtest, oldversionslayoutsquaresdifferently)
{
    // version 1: no upper wall texture; version 2: two extra bytes per square
    for(int version : {1, 2, 3})
    {
        kgz::writer w;
        w.header("KVAD", version, 2, 0);
        int inner[4] = {4, 4, 4, 4};
        smallgrid(w, inner);
        save(w, "old");
        ASSERT_TRUE(importkvad("old")) << version;
        EXPECT_TRUE(cubeat(2, 2, 3).isempty()) << version;
        EXPECT_TRUE(cubeat(2, 2, 4).issolid()) << version;
    }
}

TEST_F(importkvadtest, remipbudget)
{
    // 32 x 32 open columns of 16 heights: some thousands of cubes
    kgz::writer w;
    w.header("KVAD", 5, 5, 0);
    for(int y = 0; y < 32; y++)
        for(int x = 0; x < 32; x++)
        {
            if(x == 0 || y == 0 || x == 31 || y == 31) w.solid();
            else w.column(4, (x * 7 + y * 3) % 5, 12 + (x + y) % 4);
        }
    save(w, "big");
    importkvadremip = 0;
    ASSERT_TRUE(importkvad("big"));
    EXPECT_EQ(counting.remips, 1); // only at the end
    counting.remips = 0;
    importkvadremip = 1;
    ASSERT_TRUE(importkvad("big"));
    EXPECT_GT(counting.remips, 2);
}

TEST_F(importkvadtest, runsthepackagescripts)
{
    kgz::writer w;
    w.header("KVAD", 5, 2, 0);
    int inner[4] = {4, 4, 4, 4};
    smallgrid(w, inner);
    save(w, "scripted");
    fixedstring cfg;
    formatfixed(cfg, "%spackages/kvad/scripted.cfg", home);
    FILE *f = fopen(cfg, "w");
    ASSERT_TRUE(f);
    fputs("kvadscriptran = yes\n", f);
    fclose(f);
    ASSERT_TRUE(importkvad("scripted"));
    EXPECT_STREQ(aliasvalue("kvadscriptran"), "yes");
}

// Made-up grids of every square type, with runs of alike squares, several
// textures (slot 0 too) and corner heights: the import of each, with several
// remip budgets, makes the world the plain build always made, byte for byte
// (the digests were recorded from a build that split every cube it made and
// left the folding to the remips).
TEST_F(importkvadtest, generatedgridsmakethesameworlds)
{
    struct
    {
        int sizebits, seed, remip;
        uint64_t digest;
        bool boxes = false; // solid and open squares only
    } cases[] = {
        {5, 1, 0, 0x52a8512f5ba053f7ull},  {5, 1, 1, 0xea1d292d31d9ca22ull},    {5, 1, 3, 0x9df7ffb348a135d3ull},
        {6, 2, 0, 0x512cd320c5c52ca6ull},  {6, 2, 1, 0xf056c18ab16fd5d4ull},    {6, 2, 5, 0x1290f405654ee3d8ull},
        {6, 2, 1024, 0x512cd320c5c52ca6ull}, {6, 3, 0, 0xb857dd84412e9750ull}, {6, 3, 2, 0xabe2ba6529a2d02eull},
        {6, 3, 9, 0xa5feb384f55b2032ull},  {7, 4, 0, 0x4b45ad065d18c3ccull},    {7, 4, 4, 0x81b06ffec6123d74ull},
        {7, 4, 16, 0x6b967e3e68233a6bull},
        {6, 5, 0, 0xd3e63f2e9e95d93aull, true},  {6, 5, 2, 0x6bd6a005408c3cecull, true},
        {6, 5, 7, 0xc746e9e3fc23b946ull, true},  {7, 6, 0, 0x183445bc66ae0f96ull, true},
        {7, 6, 3, 0xfe7ef60b92a4c9e7ull, true},  {7, 6, 12, 0x789ccc9c4315bce4ull, true},
    };
    for(const auto &c : cases)
    {
        kgz::writer w;
        generatedgrid(w, c.sizebits, c.seed, c.boxes);
        fixedstring name;
        formatfixed(name, "gen%d", c.seed);
        save(w, name);
        importkvadremip = c.remip;
        ASSERT_TRUE(importkvad(name));
        uint64_t digest = worlddigest();
        EXPECT_EQ(digest, c.digest) << "grid of " << c.sizebits << " bits, seed " << c.seed << ", remip " << c.remip
                                    << (c.boxes ? ", boxes" : "")
                                    << std::hex << ": 0x" << digest;
    }
}

// A grid across the world's middle makes its two halves beside each other, a
// few rows at a time while no remip can fall within them: the worlds are the
// ones one walk made, with budgets that remip every few rows, every few dozen,
// and only at the end.
TEST_F(importkvadtest, widegridsmakethesameworlds)
{
    kgz::writer rooms;
    rooms.rooms();
    save(rooms, "rooms");
    kgz::writer mixed;
    generatedgrid(mixed, 9, 7, false);
    save(mixed, "mixed");
    struct
    {
        const char *name;
        int remip;
        uint64_t digest;
    } cases[] = {
        {"rooms", 0, 0x2490b8842bf5aaf1ull}, {"rooms", 64, 0x10b60e8fa3ba456eull}, {"rooms", 1024, 0x7755f8f1596fc7bcull},
        {"mixed", 64, 0xebb83a9b53315197ull}, {"mixed", 1024, 0x0f29a50dbe955444ull},
    };
    for(const auto &c : cases)
    {
        importkvadremip = c.remip;
        ASSERT_TRUE(importkvad(c.name));
        uint64_t digest = worlddigest();
        EXPECT_EQ(digest, c.digest) << c.name << ", remip " << c.remip << std::hex << ": 0x" << digest;
    }
}
