// Our own map generator: builds octrees in code (rooms, floors, stairs,
// slopes, water), adds entities and writes them with the engine's writer.
//   tool_mapgen default  [dir]        the bundled start map with its PVS (packages/base/metl4.ogz)
//   tool_mapgen monsters [dir]        the invasion's map (packages/base/spmonsters.ogz)
//   tool_mapgen arena|outposts|flagrun|splevel [dir]  the maps for deathmatch, capture,
//                                     capture the flag and the single-player level
//   tool_mapgen fixtures [dir]        test fixtures: generated, old versions, broken files
//   tool_mapgen bench FILE [columns]  a large terrain map for the benchmark
//   tool_mapgen rooms FILE [side] [floors]  floors of side x side rooms for the frame benchmark
//   tool_mapgen pvs FILE [side]       side x side rooms with pillars and a pool for the PVS benchmark
//   tool_mapgen modes [dir]          the capture and ctf test maps (tests/fixtures/maps/capture.ogz, ctf.ogz)
//   tool_mapgen rpg [dir]            the role-playing start map (packages/base/rpg_01.ogz)
//   tool_mapgen movables [dir]       the single-player map of movables (packages/base/spmovables.ogz)
// Run from the repository root; dir defaults to the repository's own folders.  The
// bundled maps come out unlit: tools/bakemap.sh bakes them and takes their pictures.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/core/console.h"
#include "engine/core/script.h"
#include "engine/shell/gamemodule.h"
#include "tools/oldmaps.h"
#include "tools/mapkit.h"
#include "tools/playmaps.h"

using namespace mapkit;

namespace
{
    // the start map's own script: its map-model slots
    enum { mmcrate = 0, mmfan = 1, mmdoor = 2, mmplayer = 3, mmsegmented = 4, mmwoodcrate = 5, mmpillar = 6, mmplant = 7, mmlamp = 8 };
    const char *const startmapcfg = "// The map models of metl4, one slot each (written by tool_mapgen)\n"
                                    "mapmodelreset\n"
                                    "mmodel crate\n"
                                    "mmodel fan\n"
                                    "mmodel door\n"
                                    "mmodel torma\n"
                                    "mmodel segmented\n"
                                    "mmodel woodcrate\n"
                                    "mmodel pillar\n"
                                    "mmodel plant\n"
                                    "mmodel lamp\n";

    // the start map: rooms joined by a corridor, stairs to a ledge, a ramp, a pool
    void buildstartmap()
    {
        newworld(10);
        int g = 512; // ground level of a new map
        // bury the open half so rooms are carved out of rock
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, 768), 64, true, texstone);
        room(ivec3(128, 128, g), ivec3(512, 512, g + 128), 16, texwall, texfloor);
        room(ivec3(640, 192, g), ivec3(896, 448, g + 96), 16, texbrick, texwood);
        fillbox(ivec3(512, 288, g), ivec3(640, 352, g + 64), 16, false, texwall); // corridor
        stairs(160, 160, g, 4, 16, 64, texwood);
        fillbox(ivec3(224, 160, g), ivec3(352, 224, g + 64), 16, true, texwood); // ledge
        for(int i = 0; i < 4; i++) slopecube(352 + 16 * i, 400, g, 16, 2 * i, 2 * i + 2, false, texmetal);
        pool(ivec3(704, 256, g - 32), ivec3(832, 384, g), 16);
        for(int i = 0; i < 4; i++) fillbox(ivec3(256 + 96 * (i & 1), 320 + 96 * (i >> 1), g), ivec3(272 + 96 * (i & 1), 336 + 96 * (i >> 1), g + 128), 16, true, texmetal);
        addent(entplayerstart, vec3(400, 300, g + 20), 90);
        addent(entplayerstart, vec3(200, 450, g + 20), 0);
        addent(entplayerstart, vec3(760, 220, g + 20), 180);
        addent(entlight, vec3(320, 320, g + 110), 256, 255, 240, 220);
        addent(entlight, vec3(768, 320, g + 80), 200, 180, 200, 255);
        addent(entlight, vec3(576, 320, g + 48), 96, 255, 255, 255);
        addent(entspotlight, vec3(320, 330, g + 100), 40);
        // map models by the slots of metl4.cfg, each in view of a player start and
        // clear of the way from the first start through the corridor
        addent(entmapmodel, vec3(470, 370, g), 30, mmcrate);
        addent(entmapmodel, vec3(470, 370, g + 8), 75, mmcrate);
        addent(entmapmodel, vec3(484, 384, g), 0, mmcrate);
        addent(entmapmodel, vec3(300, 190, g + 64), 90, mmfan);
        addent(entmapmodel, vec3(130, 292, g), 0, mmdoor, 10);
        addent(entmapmodel, vec3(820, 420, g), 90, mmplayer);
        addent(entmapmodel, vec3(660, 220, g), 45, mmcrate);
        // the md3 character and the obj models, along the walls
        addent(entmapmodel, vec3(870, 300, g), 180, mmsegmented);
        addent(entmapmodel, vec3(440, 490, g), 20, mmwoodcrate);
        addent(entmapmodel, vec3(150, 490, g), 0, mmpillar);
        addent(entmapmodel, vec3(490, 150, g), 0, mmplant);
        // the skeletal lamp in the second room, its shade swinging
        addent(entmapmodel, vec3(700, 420, g), 270, mmlamp);
        settitle("Metl 4 by the tormaquelin generator");
    }

    // The role-playing start map, outdoors: grass under the open sky, a few
    // hills and rocks, the wolf's den of stone open toward the start, a player
    // start and the spawn entities of the objects that data/game_rpg.cfg
    // describes (the potion last). Written with the role-playing module
    // running, so that every entity carries its 64 bytes of template name.
    const char *const rpgmapcfg = "// The map models of rpg_01 (written by tool_mapgen)\n"
                                  "mapmodelreset\n"
                                  "mmodel plant\n";

    void buildrpgmap()
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g - 64), ivec3(1024, 1024, g), 64, true, texgrass);
        for(int i = 0; i < 4; i++) slopecube(704 + 16 * i, 448, g, 16, 2 * i, 2 * i + 2, false, texgrass);
        fillbox(ivec3(768, 448, g), ivec3(832, 512, g + 16), 16, true, texgrass); // a hill top
        fillbox(ivec3(352, 640, g), ivec3(384, 672, g + 32), 16, true, texstone); // rocks
        fillbox(ivec3(640, 320, g), ivec3(656, 336, g + 16), 16, true, texstone);
        fillbox(ivec3(608, 656, g), ivec3(624, 736, g + 48), 16, true, texstone); // the den
        fillbox(ivec3(656, 656, g), ivec3(672, 736, g + 48), 16, true, texstone);
        fillbox(ivec3(608, 720, g), ivec3(672, 736, g + 48), 16, true, texstone);
        // pens of clip keep the people at their posts and the wolf in its den
        clipfence(ivec3(414, 534, g), ivec3(426, 546, g + 64), 4);
        clipfence(ivec3(506, 594, g), ivec3(518, 606, g + 64), 4);
        clipfence(ivec3(624, 656, g), ivec3(656, 720, g + 48), 4);
        addent(entmapmodel, vec3(470, 640, g), 0, 0);
        addent(entmapmodel, vec3(700, 560, g), 60, 0);
        addent(entplayerstart, vec3(512, 512, g + 20), 180); // facing the trader
        addent(entlight, vec3(512, 512, g + 200), 400, 255, 250, 230);
        struct
        {
            const char *name;
            vec3 pos;
            int yaw;
        } spawns[] = {
            { "trader", vec3(512, 600, g + 4), 180 },
            { "elder", vec3(420, 540, g + 4), 90 },
            { "wolf", vec3(640, 700, g + 4), 0 },
            { "potion", vec3(580, 470, g + 4), 0 },
        };
        for(auto &sp : spawns)
        {
            mapentity *e = newentity(false, sp.pos, 8, sp.yaw, 0, 0, 0);
            char name[64] = {};
            snprintf(name, sizeof(name), "%s", sp.name);
            gameentities->loadextradata(*e, name);
            mapentities().append(e);
        }
        settitle("Rpg 01 by the tormaquelin generator");
    }

    // The single-player map of movables: one hall with crates of two weights,
    // a row of barrels close enough for a chain, an untagged platform (green)
    // crossing the view along x, a platform of tag 1 (blue) waiting for its
    // command and an untagged elevator, each on a map-model slot of
    // spmovables.cfg.
    enum { mmmovablecrate = 0, mmbarrel = 1, mmplatform = 2, mmtaggedplatform = 3, mmelevator = 4 };
    const char *const movablesmapcfg = "// The map models of spmovables, one slot each (written by tool_mapgen)\n"
                                       "mapmodelreset\n"
                                       "mmodel crate\n"
                                       "mmodel barrel\n"
                                       "mmodel platform\n"
                                       "mmodel platform/tagged\n"
                                       "mmodel elevator\n";

    void buildmovablesmap()
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, 768), 64, true, texstone);
        room(ivec3(128, 128, g), ivec3(896, 768, g + 192), 16, texbrick, texwood);
        addent(entplayerstart, vec3(508, 200, g + 20), 180); // looking along +y at the platforms
        addent(entlight, vec3(512, 450, g + 170), 400, 255, 250, 240);
        // the hall lit all round, so that the movables' colours read as they are
        for(int i = 0; i < 4; i++) addent(entlight, vec3(i & 1 ? 720 : 300, i & 2 ? 620 : 260, g + 150), 480, 255, 255, 255);
        addent(entlight, vec3(512, 240, g + 40), 160, 255, 255, 255); // before the barrels' ledge
        // crates of weight 25 and 26 (a third attribute naming their own type)
        addent(entbox, vec3(380, 300, g), 50, mmmovablecrate);
        addent(entbox, vec3(400, 300, g), 53, mmmovablecrate, entbox);
        // barrels of 50 health a blast's reach apart, on a ledge that lifts the
        // first one into the start's line of sight
        fillbox(ivec3(496, 288, g), ivec3(544, 336, g + 8), 8, true, texmetal);
        addent(entbarrel, vec3(508, 304, g + 9), 0, mmbarrel);
        addent(entbarrel, vec3(524, 304, g + 9), 0, mmbarrel);
        addent(entbarrel, vec3(516, 320, g + 9), 0, mmbarrel);
        // along +x at 48 units a second, turning at the walls
        addent(entplatform, vec3(512, 450, g + 40), 90, mmplatform, 0, 48);
        // tag 1, low over the floor: stands until "platform 1 1" sends it along -y
        addent(entplatform, vec3(300, 600, g + 16), 0, mmtaggedplatform, 1, 32);
        addent(entelevator, vec3(760, 600, g), 0, mmelevator, 0, 24);
        settitle("Movables by the tormaquelin generator");
    }

    // a terrain of columns with sloped tops; about 4 leaves per column
    void buildterrain(int columns)
    {
        int grid = 16, bits = 10;
        while((1 << bits) < columns * grid && bits < 16) bits++;
        int span = 1 << bits;
        newworld(bits);
        int g = span / 2, n = lesserof(columns, span / grid);
        for(int y = 0; y < n; y++)
            for(int x = 0; x < n; x++)
            {
                float h = 4 + 3 * sinf(x * 0.11f) + 3 * cosf(y * 0.07f) + 2 * sinf((x + y) * 0.23f);
                int top = int(h);
                for(int z = 0; z < top; z++) setcube(x * grid, y * grid, g + z * grid, grid, true, texgrass + (z & 1));
                int h0 = (x + y) & 7, h1 = lesserof(h0 + 2, 8);
                slopecube(x * grid, y * grid, g + top * grid, grid, h0, h1, (x & 1) != 0, texgrass);
            }
        for(int i = 0; i < 64; i++) addent(i & 1 ? entlight : entplayerstart, vec3(16 + i * 32 % span, 32 + i * 8, g + 200), 128);
        settitle("Benchmark terrain");
    }

    // Floors of rooms carved into rock, each opening into the next along x by a
    // doorway: a world of many cubes of which a room sees a few thousand
    // triangles.  The player starts in the first room looking along x.
    void buildroomgrid(int side, int floors)
    {
        int grid = 16, pitch = 96, bits = 10;
        while((1 << bits) < side * pitch + 2 * pitch && bits < 16) bits++;
        newworld(bits);
        int g = (1 << bits) / 2;
        ivec3 rock(pitch / 2 - grid, pitch / 2 - grid, g - grid);
        fillbox(rock, ivec3(side * pitch + pitch / 2, side * pitch + pitch / 2, g + floors * pitch), grid, true, texstone);
        for(int f = 0; f < floors; f++)
            for(int y = 0; y < side; y++)
                for(int x = 0; x < side; x++)
                {
                    ivec3 lo(pitch / 2 + x * pitch, pitch / 2 + y * pitch, g + f * pitch);
                    fillbox(lo, ivec3(lo.x + 64, lo.y + 64, lo.z + 48), grid, false, (x + y + f) & 1 ? texwall : texbrick);
                    fillbox(ivec3(lo.x, lo.y, lo.z - grid), ivec3(lo.x + 64, lo.y + 64, lo.z), grid, true, texfloor);
                    if(x + 1 < side) fillbox(ivec3(lo.x + 64, lo.y + 16, lo.z), ivec3(lo.x + pitch, lo.y + 32, lo.z + 32), grid, false, texwood);
                }
        addent(entplayerstart, vec3(pitch / 2 + 8, pitch / 2 + 24, g + 8), 90);
        addent(entlight, vec3(pitch / 2 + 32, pitch / 2 + 32, g + 40), 128);
        settitle("Benchmark rooms");
    }

    // The PVS benchmark: a level of side x side rooms carved into rock, joined
    // by doorways along x and y, with pillars in every room and a water pool in
    // one; a viewer in a room sees its neighbours through the doorways and the
    // rest of the level is hidden.
    void buildpvsbench(int side)
    {
        int grid = 16, pitch = 128, bits = 10;
        while((1 << bits) < side * pitch + 2 * pitch && bits < 15) bits++;
        newworld(bits);
        int g = (1 << bits) / 2, height = 64;
        fillbox(ivec3(0, 0, g), ivec3(1 << bits, 1 << bits, g + 2 * height), 64, true, texstone);
        for(int y = 0; y < side; y++)
            for(int x = 0; x < side; x++)
            {
                ivec3 lo(pitch / 2 + x * pitch, pitch / 2 + y * pitch, g);
                fillbox(lo, ivec3(lo.x + 96, lo.y + 96, g + height), grid, false, (x + y) & 1 ? texwall : texbrick);
                if(x + 1 < side) fillbox(ivec3(lo.x + 96, lo.y + 32, g), ivec3(lo.x + pitch, lo.y + 64, g + 48), grid, false, texwood);
                if(y + 1 < side && (x + y) % 3 == 0)
                    fillbox(ivec3(lo.x + 48, lo.y + 96, g), ivec3(lo.x + 64, lo.y + pitch, g + 48), grid, false, texwood);
                // two pillars, placed apart from room to room
                int px = 16 + 16 * ((x * 7 + y * 3) % 3), py = 16 + 16 * ((x * 5 + y) % 3);
                fillbox(ivec3(lo.x + px, lo.y + py, g), ivec3(lo.x + px + 16, lo.y + py + 16, g + height), grid, true, texmetal);
                fillbox(ivec3(lo.x + 80 - px, lo.y + 64, g), ivec3(lo.x + 96 - px, lo.y + 80, g + 32), grid, true, texmetal);
            }
        int c = side / 2;
        pool(ivec3(pitch / 2 + c * pitch + 16, pitch / 2 + c * pitch + 16, g - 32), ivec3(pitch / 2 + c * pitch + 80, pitch / 2 + c * pitch + 48, g), 16);
        addent(entplayerstart, vec3(pitch / 2 + 8, pitch / 2 + 88, g + 8), 0);
        addent(entlight, vec3(pitch / 2 + 48, pitch / 2 + 48, g + 56), 128);
        settitle("Benchmark PVS rooms");
    }

    // every generated map also goes into the fixtures
    void buildroomsfixture()
    {
        newworld(10);
        room(ivec3(64, 64, 512), ivec3(256, 256, 576), 16, texwall, texfloor);
        slopecube(96, 96, 512, 16, 0, 8, true, texmetal);
        pool(ivec3(160, 160, 496), ivec3(208, 208, 512), 8);
        addent(entplayerstart, vec3(128, 128, 530), 45);
        addent(entlight, vec3(160, 160, 560), 128, 255, 0, 0);
        addent(entspotlight, vec3(160, 170, 560), 30);
        addent(entmapmodel, vec3(100, 200, 520), 0, 3);
        addent(entsound, vec3(2000, 100, 100), 1, 64); // outside the world
        settitle("Rooms fixture");
    }

    // a brick room with a pool of water and a pool of lava side by side along
    // y, seen from the south end: the far wall mirrors in the water
    void buildliquidsfixture()
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, 768), 64, true, texstone);
        room(ivec3(128, 128, g), ivec3(384, 384, g + 128), 16, texbrick, texwood);
        pool(ivec3(160, 192, g - 32), ivec3(240, 352, g), 16);
        pool(ivec3(272, 192, g - 32), ivec3(352, 352, g), 16, materiallava | materialdeath);
        addent(entplayerstart, vec3(256, 150, g + 20), 0);
        addent(entlight, vec3(256, 272, g + 100), 256, 255, 255, 255);
        settitle("Liquids fixture");
    }

    // the rooms with a planet entity of the shooter (kind 31) naming
    // packages/planet/1.conf; the same title keeps the two maps' screens alike
    void buildplanetfixture()
    {
        buildroomsfixture();
        addent(31, vec3(160, 100, 540), 1);
    }

    // Water at 33 heights, one pit each sunk into the ground (the table keeps
    // 32 of them), and two pits of open air beside: one all "clip" (no view
    // cell), one "noclip"; saved with its PVS.
    void buildpvsplanesfixture()
    {
        newworld(10);
        for(int i = 0; i < 33; i++)
        {
            ivec3 lo(16 + 24 * (i % 11), 64 + 24 * (i / 11), 312);
            fillbox(lo, ivec3(lo.x + 8, lo.y + 8, 512), 4, false, texstone);
            pool(lo, ivec3(lo.x + 8, lo.y + 8, 320 + 4 * i), 4);
        }
        const int pits[2] = {materialclip, materialnoclip};
        for(int k = 0; k < 2; k++)
        {
            ivec3 lo(640 + 64 * k, 640, 448);
            fillbox(lo, ivec3(lo.x + 32, lo.y + 32, 512), 32, false, texstone);
            for(int z = lo.z; z < 512; z += 32) getcubeextension(cubeat(lo.x, lo.y, z, 32))->matid = uint8_t(pits[k]);
        }
        settitle("PVS water planes fixture");
        generatepvs();
    }

    // lightmap pages, lit surfaces, normals, merge records and a PVS section
    void buildlitfixture()
    {
        buildroomsfixture();
        generatepvs();
        striplighting(octroot);
        cube &c = cubeat(0, 0, 0, 512);
        c.setshape(cubesolidword);
        newcubesurfaces(c);
        alloccubenormals(c);
        cubeextension &e = *c.extinfo;
        e.lightsurfs[5].lmid = lmidreserved + 1;
        e.lightsurfs[5].lmwidth = 16;
        e.lightsurfs[5].lmheight = 8;
        e.lightsurfs[5].lmx = 100;
        e.lightsurfs[5].lmy = 200;
        for(int k = 0; k < 8; k++) e.lightsurfs[5].lmtexcoords[k] = uint8_t(k * 3);
        e.facenormals[5 * 12] = 128;
        e.facenormals[5 * 12 + 1] = 140;
        e.facenormals[5 * 12 + 2] = 250;
        e.mergedfaces = 0x21;
        mergerec m = {8, 64, 16, 128};
        addmergerec(c, 5, m);
        for(int p = 0; p < 2; p++)
        {
            lmpage *lm = new lmpage;
            lm->lmkind = p;
            lm->ambientx = p ? 7 : -1;
            lm->ambienty = p ? 9 : -1;
            for(int i = 0; i < lmpagebytes; i++) lm->lmdata[i] = uint8_t((i * 7 + p) & 0xFF);
            lmpages.append(lm);
        }
        settitle("Lit fixture");
    }

    bool writebytes(const char *path, const dynarray<uint8_t> &bytes, int cut = -1)
    {
        gzFile f = gzopen(path, "wb9");
        if(!f) return false;
        int n = cut >= 0 ? lesserof(cut, bytes.length) : bytes.length;
        bool ok = gzwrite(f, bytes.data, n) == n;
        return gzclose(f) == Z_OK && ok;
    }

    // writes the stream of the current world, uncompressed, into w
    void currentstream(mapwriter &w) { writemapstream(w, false); }

    bool writebroken(const char *dir)
    {
        fixedstring path;
        bool ok = true;
        newworld(10);
        mapwriter base;
        currentstream(base);
        // an empty map without entities or texture order: the octree starts here
        const int octreeat = mapheadersize + 1 + 4 + 2 + 2 + 2;
        struct brokenfile
        {
            const char *name;
            int offset, value; // a byte to set, or -1
            int cut;           // bytes kept, or -1
        } broken[] = {
            {"bad_magic", 3, 'B', -1},
            {"version28", 4, 28, -1},
            {"garbage_type5", octreeat, 5, -1},
            {"garbage_type7", octreeat + 1 + 13, 7, -1},
            {"truncated_octree", -1, 0, octreeat + 20},
            {"truncated_header", -1, 0, 100},
            {"bad_worldspan", 13, 0x05, -1},
            {"huge_entcount", 19, 0x7F, -1},
        };
        for(const brokenfile &b : broken)
        {
            dynarray<uint8_t> bytes;
            bytes = base.bytes;
            if(b.offset >= 0) bytes[b.offset] = uint8_t(b.value);
            formatfixed(path, "%s/%s.ogz", dir, b.name);
            ok &= writebytes(path, bytes, b.cut);
        }
        // a chain of inner nodes nested below the unit cube
        {
            dynarray<uint8_t> bytes;
            bytes.appendn(base.bytes.data, octreeat);
            for(int i = 0; i < 40; i++) bytes.append(0);
            formatfixed(path, "%s/deep_nesting.ogz", dir);
            ok &= writebytes(path, bytes);
        }
        // entity records: one with a position that is not a number, and a count the stream cannot hold
        for(int kind = 0; kind < 2; kind++)
        {
            newworld(10);
            addent(entlight, vec3(10, 10, 10), 1);
            addent(entlight, vec3(20, 20, 20), 2);
            if(kind == 0) mapentities()[1]->entpos.y = NAN;
            mapwriter w;
            currentstream(w);
            if(kind == 1) w.bytes[16] = 9;
            formatfixed(path, "%s/%s.ogz", dir, kind ? "short_entities" : "nan_entity");
            ok &= writebytes(path, w.bytes, kind ? mapheadersize + 11 + 2 * 24 + 10 : -1);
        }
        // a lit face that names a page the file does not have
        {
            newworld(10);
            cube &c = cubeat(0, 0, 0, 512);
            newcubesurfaces(c);
            c.extinfo->lightsurfs[2].lmid = lmidreserved + 4;
            mapwriter w;
            currentstream(w);
            formatfixed(path, "%s/lmid_beyond_pages.ogz", dir);
            ok &= writebytes(path, w.bytes);
        }
        return ok;
    }

    bool writeoldversions(const char *dir)
    {
        fixedstring path;
        bool ok = true;
        for(int v = 7; v <= 26; v++)
        {
            mapwriter w;
            oldmaps::writeold(w, v);
            formatfixed(path, "%s/old_v%d.ogz", dir, v);
            ok &= writebytes(path, w.bytes);
        }
        // a current file from another game module, with 4 game bytes per entity
        mapwriter w;
        oldmaps::putheader(w, 27, 3, 0, 0);
        w.put(3);
        w.put("rpg", 4);
        w.putu16(4);
        w.putu16(2);
        w.put(7);
        w.put(8);
        w.putu16(0);
        for(int i = 0; i < 3; i++)
        {
            mapentity e;
            e.entpos = vec3(50 + i, 60, 520);
            e.entkind = uint8_t(i == 1 ? 9 : 1 + i);
            uint8_t raw[storedentitysize];
            e.storebytes(raw);
            w.put(raw, storedentitysize);
            w.put("GAME", 4);
        }
        oldmaps::putoctree(w, 27);
        formatfixed(path, "%s/foreign_rpg.ogz", dir);
        ok &= writebytes(path, w.bytes);
        return ok;
    }

    // The objective modes' test maps: a floor under the open sky with two
    // bases (kind 24: ammunition, name number) or two flags (kind 30: yaw,
    // team 1 good and 2 evil). One player start faces the first base or the
    // good flag from 72 away, so that every mode starts there with the same
    // view (on the flag map a start tagged "good" stands in the same place);
    // evil's tagged start faces its own flag.
    void buildmodesmap(bool flags)
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g - 64), ivec3(1024, 1024, g), 64, true, texfloor);
        for(int side = 0; side < 2; side++)
        {
            float x = side ? 724 : 300;
            if(flags) addent(entflag, vec3(x, 512, g), side ? 180 : 0, 1 + side);
            else addent(entbase, vec3(x, 512, g), side ? -2 : 1, 1 + side);
        }
        addent(entplayerstart, vec3(300, 440, g + 20), 180, 0);
        if(flags)
        {
            addent(entplayerstart, vec3(300, 440, g + 20), 180, 1);
            addent(entplayerstart, vec3(724, 584, g + 20), 0, 2);
        }
        addent(entlight, vec3(512, 512, g + 200), 600, 255, 255, 255);
        settitle(flags ? "Flags by the tormaquelin generator" : "Bases by the tormaquelin generator");
    }

    int usage()
    {
        fprintf(stderr, "usage: tool_mapgen default [dir] | monsters | arena | outposts | flagrun | splevel [dir] | fixtures [dir] | modes [dir] | rpg [dir] | movables [dir] | bench FILE [columns] | rooms FILE [side] [floors] | pvs FILE [side]\n");
        return 2;
    }
}

// maps go to packages/base under the chosen home: the writer always adds "packages/"
static bool writeinto(const char *dir, const char *name)
{
    fixedstring home, mapname;
    formatfixed(home, "%s", dir);
    sethomepath(home);
    formatfixed(mapname, "%s", name);
    return finishmap(mapname);
}

// the map's own script beside it: its map-model slots
static bool writemapscript(const char *root, const char *name, const char *text)
{
    fixedstring cfg;
    formatfixed(cfg, "%s/packages/base/%s.cfg", root, name);
    FILE *f = fopen(cfg, "w");
    bool ok = f && fputs(text, f) >= 0;
    if(f) ok &= fclose(f) == 0;
    return ok;
}

// the shooter's maps for play: the generator's word, the file and its script
struct playmap
{
    const char *word, *file;
    void (*build)();
    const char *cfg;
};
static const playmap playmaptable[] = {
    { "monsters", "spmonsters", playmaps::buildmonstermap, playmaps::monstermapcfg },
    { "arena", "arena", playmaps::buildarena, playmaps::arenacfg },
    { "outposts", "outposts", playmaps::buildoutposts, playmaps::outpostscfg },
    { "flagrun", "flagrun", playmaps::buildflagrun, playmaps::flagruncfg },
    { "splevel", "splevel", playmaps::buildsplevel, playmaps::splevelcfg },
};

static const playmap *findplaymap(const char *word)
{
    for(const playmap &m : playmaptable)
        if(!strcmp(m.word, word)) return &m;
    return nullptr;
}

int main(int argc, char **argv)
{
    if(argc < 2) return usage();
    const char *what = argv[1];
    bool ok = true;
    if(!strcmp(what, "default"))
    {
        // the home directory is the repository root: packages/base/metl4.ogz
        const char *root = argc > 2 ? argv[2] : ".";
        savebak = 0;
        buildstartmap();
        generatepvs();
        ok = writeinto(root, "metl4") && writemapscript(root, "metl4", startmapcfg);
    }
    else if(const playmap *m = findplaymap(what))
    {
        const char *root = argc > 2 ? argv[2] : ".";
        savebak = 0;
        m->build();
        ok = writeinto(root, m->file) && writemapscript(root, m->file, m->cfg);
    }
    else if(!strcmp(what, "fixtures"))
    {
        const char *dir = argc > 2 ? argv[2] : "tests/fixtures/maps";
        savebak = 0;
        // the writer puts maps under <home>/packages/base; fixtures sit flat in dir
        fixedstring stage;
        formatfixed(stage, "%s/stage", dir);
        buildroomsfixture();
        ok &= writeinto(stage, "rooms");
        buildlitfixture();
        ok &= writemapfile("lit", false);
        newworld(10);
        ok &= writemapfile("empty", false);
        newworld(13);
        ok &= finishmap("newmap13");
        buildplanetfixture();
        ok &= finishmap("planet");
        buildliquidsfixture();
        ok &= finishmap("liquids");
        // solid rock all round: no face and no sky anywhere
        newworld(10);
        fillbox(ivec3(0, 0, 512), ivec3(1024, 1024, 1024), 512, true, texstone);
        settitle("Rock fixture");
        ok &= finishmap("rock");
        buildpvsplanesfixture();
        ok &= finishmap("pvsplanes");
        const char *names[] = {"rooms", "lit", "empty", "newmap13", "planet", "liquids", "rock", "pvsplanes"};
        for(const char *n : names)
        {
            fixedstring from, to;
            formatfixed(from, "%s/packages/base/%s.ogz", stage, n);
            formatfixed(to, "%s/%s.ogz", dir, n);
            ok &= rename(from, to) == 0;
        }
        const char *stagedirs[] = {"packages/base", "packages", ""};
        for(const char *d : stagedirs)
        {
            fixedstring path;
            formatfixed(path, "%s/%s", stage, d);
            rmdir(path);
        }
        ok &= writeoldversions(dir);
        ok &= writebroken(dir);
    }
    else if(!strcmp(what, "modes"))
    {
        const char *dir = argc > 2 ? argv[2] : "tests/fixtures/maps";
        savebak = 0;
        fixedstring stage;
        formatfixed(stage, "%s/stage", dir);
        buildmodesmap(false);
        ok &= writeinto(stage, "capture");
        buildmodesmap(true);
        ok &= finishmap("ctf");
        for(const char *n : { "capture", "ctf" })
        {
            fixedstring from, to;
            formatfixed(from, "%s/packages/base/%s.ogz", stage, n);
            formatfixed(to, "%s/%s.ogz", dir, n);
            ok &= rename(from, to) == 0;
        }
        for(const char *d : { "packages/base", "packages", "" })
        {
            fixedstring path;
            formatfixed(path, "%s/%s", stage, d);
            rmdir(path);
        }
    }
    else if(!strcmp(what, "rpg"))
    {
        const char *root = argc > 2 ? argv[2] : ".";
        savebak = 0;
        startgamemodule("rpg");
        buildrpgmap();
        ok = writeinto(root, "rpg_01") && writemapscript(root, "rpg_01", rpgmapcfg);
    }
    else if(!strcmp(what, "movables"))
    {
        const char *root = argc > 2 ? argv[2] : ".";
        savebak = 0;
        buildmovablesmap();
        ok = writeinto(root, "spmovables") && writemapscript(root, "spmovables", movablesmapcfg);
    }
    else if(!strcmp(what, "bench") || !strcmp(what, "rooms") || !strcmp(what, "pvs"))
    {
        if(argc < 3) return usage();
        int columns = argc > 3 ? atoi(argv[3]) : 512;
        savebak = 0;
        if(what[0] == 'r') buildroomgrid(columns, argc > 4 ? atoi(argv[4]) : 3);
        else if(what[0] == 'p') buildpvsbench(argc > 3 ? columns : 12);
        else buildterrain(columns);
        validatecubes(octroot, worldspan / 2);
        striplighting(octroot);
        int cubes = 0;
        for(int i = 0; i < 8; i++) cubes += countcubes(octroot[i]);
        mapwriter w;
        writemapstream(w, false);
        ok = writebytes(argv[2], w.bytes);
        printf("%s map %s: world %d, %d cubes, %d bytes uncompressed\n", what, argv[2], worldspan, cubes, w.bytes.length);
    }
    else return usage();
    if(!ok) fprintf(stderr, "tool_mapgen: writing failed\n");
    return ok ? 0 : 1;
}
