// The shooter's bundled maps for play: a deathmatch arena under a planet, a
// capture map of four outposts, a capture-the-flag run, the invasion hall and
// a single-player level.  Each comes with the script that sits beside it.
// Heights are feet on the floor: items stand 4 above it, starts 20.
#pragma once
#include <math.h>
#include "tools/mapkit.h"

namespace playmaps
{
    using namespace mapkit;

    // the yaw that looks from (x, y) toward (tx, ty), whole degrees 0..359
    inline int yawtoward(float x, float y, float tx, float ty)
    {
        int yaw = int(lroundf(180 - atan2f(tx - x, ty - y) * 180 / float(M_PI)));
        return ((yaw % 360) + 360) % 360;
    }

    // a solid box on the 16 grid
    inline void block(ivec3 lo, ivec3 hi, int tex) { fillbox(lo, hi, 16, true, tex); }

    // a new world of 1024 whose ground at 512 is walled 192 high round the
    // open yard [x0, x1) x [y0, y1) under the sky
    inline void walledyard(int x0, int y0, int x1, int y1, int groundtex, int walltex)
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g - 64), ivec3(1024, 1024, g), 64, true, groundtex);
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, g + 192), 64, true, walltex);
        fillbox(ivec3(x0, y0, g), ivec3(x1, y1, g + 192), 64, false, walltex);
    }

    // ---------------------------------------------------------------------
    // arena: a paved terrace high above a plain, walled on its far sides and
    // open over a parapet on the near ones, where the planet of
    // packages/planet/1.conf (at 512, 512, 2048) hangs over the edge; every
    // start stands in the far half and looks toward it

    const char *const arenacfg = "// The arena's own settings (written by tool_mapgen)\n"
                                 "mapmodelreset\n"
                                 "mmodel plant\n";
    enum { arenafloor = 1472, arenalo = 1152, arenahi = 1920 };

    inline void arenawalls()
    {
        const int f = arenafloor, lo = arenalo, hi = arenahi;
        fillbox(ivec3(0, 0, 960), ivec3(2048, 2048, 1024), 64, true, texgrass);
        fillbox(ivec3(lo - 64, lo - 64, 1024), ivec3(hi + 64, hi + 64, f - 64), 64, true, texstone);
        fillbox(ivec3(lo - 64, lo - 64, f - 64), ivec3(hi + 64, hi + 64, f), 64, true, texfloor);
        fillbox(ivec3(hi, lo - 64, f), ivec3(hi + 64, hi + 64, f + 192), 64, true, texbrick);
        fillbox(ivec3(lo - 64, hi, f), ivec3(hi, hi + 64, f + 192), 64, true, texbrick);
        // the parapets keep the view open; clip above them keeps the players in
        block(ivec3(lo - 64, lo - 64, f), ivec3(lo, hi, f + 32), texstone);
        block(ivec3(lo, lo - 64, f), ivec3(hi, lo, f + 32), texstone);
        pool(ivec3(lo - 64, lo - 64, f + 32), ivec3(lo, hi, f + 320), 32, materialclip);
        pool(ivec3(lo, lo - 64, f + 32), ivec3(hi, lo, f + 320), 32, materialclip);
    }

    inline void arenafeatures()
    {
        const int f = arenafloor, lo = arenalo, hi = arenahi, c = (arenalo + arenahi) / 2;
        // the dais in the middle: steps on the east, a jump pad on the west
        block(ivec3(c - 64, c - 64, f), ivec3(c + 64, c + 64, f + 48), texmetal);
        for(int s = 0; s < 2; s++) block(ivec3(c + 64 + 16 * s, c - 32, f), ivec3(c + 80 + 16 * s, c + 32, f + 32 - 16 * s), texmetal);
        addent(entjumppad, vec3(c - 88, c, f + 4), 30, 0, 12);
        // low walls for cover: nothing between a start and the planet stands
        // higher than the dais, so the sky over the near side stays open
        for(int i = 0; i < 4; i++)
        {
            int px = i & 1 ? c + 192 : c - 192, py = i & 2 ? c + 192 : c - 192, sx = i & 1 ? 1 : -1, sy = i & 2 ? 1 : -1;
            block(ivec3(px - 32, py - 8, f), ivec3(px + 32, py + 8, f + 40), texwall);
            block(ivec3(px + sx * 24 - 8, py + sy * 8 - (sy < 0 ? 48 : 0), f), ivec3(px + sx * 24 + 8, py + sy * 8 + (sy > 0 ? 48 : 0), f + 40), texwall);
            addent(entlight, vec3(px, py, f + 112), 224, 255, 230, 190);
        }
        // a ledge along the north wall, stairs at its west end
        stairs(lo, hi - 64, f, 4, 16, 64, texwood);
        block(ivec3(lo + 64, hi - 64, f), ivec3(hi - 64, hi, f + 64), texwood);
        addent(entlight, vec3(c, c, f + 100), 200, 220, 230, 255);
        // the near corner to the ledge, the east corner to the west side
        addent(entteleport, vec3(lo + 48, lo + 48, f + 4), 1);
        addent(entteledest, vec3(lo + 160, hi - 32, f + 84), 0, 1);
        addent(entteleport, vec3(hi - 48, lo + 48, f + 4), 2);
        addent(entteledest, vec3(lo + 48, hi - 112, f + 20), 90, 2);
        addent(entmapmodel, vec3(lo + 16, c + 96, f), 0, 0);
        addent(entmapmodel, vec3(c + 96, lo + 16, f), 90, 0);
    }

    inline void arenaitems()
    {
        const int f = arenafloor, lo = arenalo, hi = arenahi, c = (arenalo + arenahi) / 2;
        struct { int kind, x, y, z; } items[] = {
            { entshells, c - 256, c + 64, f }, { entshells, c + 256, c - 64, f },
            { entbullets, c, c - 256, f }, { entbullets, c, c + 256, f },
            { entrockets, c - 192, c - 128, f }, { entrockets, c + 192, c + 128, f },
            { entriflerounds, c - 100, hi - 32, f + 64 },
            { entgrenades, c - 128, c + 192, f }, { entgrenades, c + 128, c - 192, f },
            { entcartridges, lo + 40, c, f }, { entcartridges, hi - 40, c, f },
            { enthealth, lo + 112, lo + 48, f }, { enthealth, hi - 48, lo + 112, f },
            { enthealth, lo + 48, c + 160, f }, { enthealth, c + 160, hi - 112, f },
            { enthealthboost, c, lo + 48, f },
            { entgreenarmour, lo + 112, c - 160, f },
            { entyellowarmour, hi - 112, hi - 32, f + 64 },
            { entquaddamage, c, c, f + 48 },
        };
        for(auto &i : items) addent(i.kind, vec3(i.x, i.y, i.z + 4));
        const int starts[8][2] = { { 1880, 1880 }, { 1720, 1816 }, { 1420, 1816 }, { 1816, 1720 },
                                   { 1816, 1420 }, { 1680, 1680 }, { 1864, 1580 }, { 1580, 1816 } };
        for(auto &s : starts) addent(entplayerstart, vec3(s[0], s[1], f + 20), yawtoward(s[0], s[1], 512, 512));
    }

    inline void buildarena()
    {
        newworld(11);
        arenawalls();
        arenafeatures();
        arenaitems();
        // on the plain below, out of every player's way
        addent(entplanet, vec3(640, 640, 1044), 1, -1);
        settitle("Arena by the tormaquelin generator");
    }

    // ---------------------------------------------------------------------
    // outposts: a walled yard under the sky with a roofed hut in each corner;
    // a base stands inside each hut, two starts outside its doors

    const char *const outpostscfg = "// The outposts' own settings (written by tool_mapgen)\n"
                                    "mapmodelreset\n"
                                    "mmodel crate\n"
                                    "// the bases' names, by their tags\n"
                                    "alias base_1 \"the south-west outpost\"\n"
                                    "alias base_2 \"the south-east outpost\"\n"
                                    "alias base_3 \"the north-west outpost\"\n"
                                    "alias base_4 \"the north-east outpost\"\n";

    inline void outposthut(int cx, int cy, int g)
    {
        int sx = cx < 512 ? 1 : -1, sy = cy < 512 ? 1 : -1;
        block(ivec3(cx - 96, cy - 96, g), ivec3(cx + 96, cy + 96, g + 112), texwall);
        fillbox(ivec3(cx - 80, cy - 80, g), ivec3(cx + 80, cy + 80, g + 96), 16, false, texwall);
        // doorways toward the middle of the yard
        int dx = sx > 0 ? cx + 80 : cx - 96, dy = sy > 0 ? cy + 80 : cy - 96;
        fillbox(ivec3(dx, cy - 32, g), ivec3(dx + 16, cy + 32, g + 64), 16, false, texwall);
        fillbox(ivec3(cx - 32, dy, g), ivec3(cx + 32, dy + 16, g + 64), 16, false, texwall);
        addent(entlight, vec3(cx, cy, g + 80), 160, 255, 220, 180);
        addent(entplayerstart, vec3(cx + sx * 136, cy, g + 20), yawtoward(cx + sx * 136, cy, 512, 512));
        addent(entplayerstart, vec3(cx, cy + sy * 136, g + 20), yawtoward(cx, cy + sy * 136, 512, 512));
    }

    inline void buildoutposts()
    {
        walledyard(64, 64, 960, 960, texgrass, texbrick);
        int g = 512;
        // the huts with their bases' ammunition; the tags name them in outposts.cfg
        const int huts[4][3] = { { 224, 224, 1 }, { 800, 224, 2 }, { 224, 800, 5 }, { 800, 800, 3 } };
        for(int i = 0; i < 4; i++)
        {
            outposthut(huts[i][0], huts[i][1], g);
            addent(entbase, vec3(huts[i][0], huts[i][1], g), huts[i][2], i + 1);
        }
        // the middle: a mound with the quad, four low walls around it
        block(ivec3(480, 480, g), ivec3(544, 544, g + 16), texstone);
        for(int i = 0; i < 4; i++)
        {
            int x = i & 1 ? 608 : 384, y = i & 2 ? 608 : 384;
            block(ivec3(x, y, g), ivec3(x + 32, y + 32, g + 40), texstone);
        }
        addent(entlight, vec3(512, 512, g + 160), 360, 255, 250, 240);
        addent(entmapmodel, vec3(512, 160, g), 0, 0);
        addent(entmapmodel, vec3(160, 512, g), 30, 0);
        struct { int kind, x, y; } items[] = {
            { enthealth, 512, 176 }, { enthealth, 512, 848 }, { enthealth, 176, 560 }, { enthealth, 848, 464 },
            { entshells, 420, 420 }, { entbullets, 604, 604 }, { entrockets, 420, 604 }, { entriflerounds, 604, 420 },
            { entgrenades, 512, 320 }, { entcartridges, 512, 704 }, { entgreenarmour, 320, 512 },
            { entyellowarmour, 704, 512 }, { enthealthboost, 360, 660 }, { entquaddamage, 512, 512 },
        };
        for(auto &i : items) addent(i.kind, vec3(i.x, i.y, g + (i.kind == entquaddamage ? 20 : 4)));
        settitle("Outposts by the tormaquelin generator");
    }

    // ---------------------------------------------------------------------
    // flagrun: a canyon along x open to the sky, the good flag in a fort at
    // the west end and the evil one at the east, each team's starts behind
    // its flag and four untagged starts in the middle

    const char *const flagruncfg = "// The flag run's own settings (written by tool_mapgen)\n"
                                   "mapmodelreset\n"
                                   "mmodel woodcrate\n";
    // the flags' places, good (team 1) first
    const int flagx[2] = { 160, 864 }, flagy = 512;

    inline void flagfort(int team, int g)
    {
        int x = flagx[team], s = team ? -1 : 1, front = x + s * 80;
        int wx = s > 0 ? front : front - 16;
        block(ivec3(wx, 384, g), ivec3(wx + 16, 464, g + 48), texstone);
        block(ivec3(wx, 560, g), ivec3(wx + 16, 640, g + 48), texstone);
        addent(entflag, vec3(x, flagy, g), team ? 270 : 90, team + 1);
        for(int k = -1; k <= 1; k++) addent(entplayerstart, vec3(x - s * 64, flagy + k * 72, g + 20), team ? 270 : 90, team + 1);
        addent(entlight, vec3(x, flagy, g + 100), 200, team ? 255 : 160, 180, team ? 160 : 255);
    }

    inline void buildflagrun()
    {
        walledyard(64, 256, 960, 768, texfloor, texstone);
        int g = 512;
        flagfort(0, g);
        flagfort(1, g);
        // the middle splits the run into a north and a south lane
        block(ivec3(464, 448, g), ivec3(560, 576, g + 96), texbrick);
        block(ivec3(320, 496, g), ivec3(352, 528, g + 32), texwood);
        block(ivec3(672, 496, g), ivec3(704, 528, g + 32), texwood);
        pool(ivec3(448, 288, g - 16), ivec3(576, 352, g), 16);
        addent(entlight, vec3(512, 512, g + 150), 320, 255, 250, 240);
        addent(entmapmodel, vec3(400, 300, g), 0, 0);
        addent(entmapmodel, vec3(624, 724, g), 45, 0);
        const int middle[4][2] = { { 420, 400 }, { 604, 624 }, { 420, 624 }, { 604, 400 } };
        for(auto &m : middle) addent(entplayerstart, vec3(m[0], m[1], g + 20), m[0] < 512 ? 90 : 270, 0);
        struct { int kind, x, y; } items[] = {
            { enthealth, 240, 320 }, { enthealth, 784, 704 }, { entgreenarmour, 240, 704 }, { entgreenarmour, 784, 320 },
            { entyellowarmour, 512, 704 }, { entquaddamage, 512, 400 }, { enthealthboost, 512, 620 },
            { entshells, 380, 420 }, { entshells, 644, 604 }, { entbullets, 380, 604 }, { entbullets, 644, 420 },
            { entrockets, 300, 700 }, { entrockets, 724, 324 }, { entriflerounds, 620, 512 },
            { entgrenades, 300, 324 }, { entgrenades, 724, 700 }, { entcartridges, 120, 300 }, { entcartridges, 904, 724 },
        };
        for(auto &i : items) addent(i.kind, vec3(i.x, i.y, g + 4));
        settitle("Flag run by the tormaquelin generator");
    }

    // ---------------------------------------------------------------------
    // spmonsters: the invasion's hall.  Every start is an alcove in the wall
    // with chaingun bullets and green armour on its floor, so the invaders
    // step out into the hall where the player sees them coming; pillars,
    // crates and a dais give cover, and health and armour lie all round.

    const char *const monstermapcfg = "// The invasion hall's own settings (written by tool_mapgen)\n"
                                      "mapmodelreset\n"
                                      "mmodel crate\n";

    inline void buildmonstermap()
    {
        newworld(10);
        int g = 512;
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, 768), 64, true, texstone);
        room(ivec3(128, 128, g), ivec3(896, 896, g + 160), 16, texbrick, texfloor);
        for(int i = 0; i < 8; i++)
        {
            // two alcoves on each wall, 256 apart
            int side = i / 2, along = 384 + 256 * (i & 1);
            ivec3 lo, hi;
            vec3 at;
            switch(side)
            {
                case 0: lo = ivec3(along - 32, 80, g); hi = ivec3(along + 32, 128, g + 80); at = vec3(along, 104, 0); break;
                case 1: lo = ivec3(896, along - 32, g); hi = ivec3(944, along + 32, g + 80); at = vec3(920, along, 0); break;
                case 2: lo = ivec3(along - 32, 896, g); hi = ivec3(along + 32, 944, g + 80); at = vec3(along, 920, 0); break;
                default: lo = ivec3(80, along - 32, g); hi = ivec3(128, along + 32, g + 80); at = vec3(104, along, 0); break;
            }
            fillbox(lo, hi, 16, false, texbrick);
            addent(entplayerstart, vec3(at.x, at.y, g + 20), yawtoward(at.x, at.y, 512, 512));
            for(int k = 0; k < 3; k++) addent(entbullets, vec3(at.x, at.y, g + 4));
            addent(entgreenarmour, vec3(at.x, at.y, g + 4));
            addent(entlight, vec3(at.x, at.y, g + 70), 96, 255, 200, 150);
        }
        for(int i = 0; i < 4; i++)
        {
            int px = i & 1 ? 704 : 320, py = i & 2 ? 704 : 320;
            block(ivec3(px - 24, py - 24, g), ivec3(px + 24, py + 24, g + 160), texwall);
            addent(entmapmodel, vec3(px + (i & 1 ? -48 : 48), py, g), 15 * i, 0);
        }
        block(ivec3(448, 448, g), ivec3(576, 576, g + 16), texmetal);
        block(ivec3(464, 464, g + 16), ivec3(560, 560, g + 32), texmetal);
        addent(entlight, vec3(512, 512, g + 150), 480, 255, 245, 230);
        struct { int kind, x, y, z; } items[] = {
            { entquaddamage, 512, 512, 32 }, { enthealthboost, 512, 232, 0 },
            { entyellowarmour, 200, 200, 0 }, { entyellowarmour, 824, 824, 0 }, { entshells, 824, 200, 0 }, { entgrenades, 200, 824, 0 },
            { enthealth, 200, 512, 0 }, { enthealth, 824, 512, 0 }, { enthealth, 512, 792, 0 },
            { entriflerounds, 232, 512, 0 }, { enthealth, 400, 620, 0 }, { enthealth, 620, 400, 0 },
            { entbullets, 400, 400, 0 }, { entrockets, 620, 620, 0 }, { entcartridges, 512, 380, 0 },
        };
        for(auto &i : items) addent(i.kind, vec3(i.x, i.y, g + i.z + 4));
        settitle("Monster invasion by the tormaquelin generator");
    }

    // ---------------------------------------------------------------------
    // splevel: a single-player level along x.  Three rooms joined by narrow
    // halls on one line, monsters asleep with their backs to the way in, and
    // the exit door (a map model of trigger type 29) at the end of a passage
    // on the same line as the start: who walks and fires straight ahead
    // clears the way to it.

    const char *const splevelcfg = "// The single-player level's own settings (written by tool_mapgen)\n"
                                   "mapmodelreset\n"
                                   "mmodel door\n"
                                   "mmodel woodcrate\n";

    inline void buildsplevel()
    {
        newworld(10);
        int g = 512, y = 512;
        fillbox(ivec3(0, 0, g), ivec3(1024, 1024, 768), 64, true, texstone);
        // three rooms, then the exit's passage, which leads the player onto the door
        const int rooms[3][3] = { { 32, 224, 96 }, { 352, 544, 64 }, { 672, 864, 64 } };
        const int walls[3] = { texwall, texbrick, texwall };
        for(int i = 0; i < 3; i++)
            room(ivec3(rooms[i][0], y - rooms[i][2], g), ivec3(rooms[i][1], y + rooms[i][2], g + 112), 16, walls[i], texfloor);
        for(int i = 0; i < 2; i++) fillbox(ivec3(rooms[i][1], y - 32, g), ivec3(rooms[i + 1][0], y + 32, g + 64), 16, false, texwood);
        fillbox(ivec3(864, y - 16, g), ivec3(992, y + 16, g + 64), 16, false, texbrick);
        // the last room's east end narrows into the passage along two slanted walls
        for(int i = 0; i < 3; i++)
            for(int j = 0; j <= i; j++)
                for(int z = g; z < g + 112; z += 16)
                {
                    int x = 816 + 16 * i;
                    if(j < i)
                    {
                        setcube(x, 448 + 16 * j, z, 16, true, texwall);
                        setcube(x, 560 - 16 * j, z, 16, true, texwall);
                    }
                    else
                    {
                        wedgecube(x, 448 + 16 * j, z, 16, 0, 1, texwall);
                        wedgecube(x, 560 - 16 * j, z, 16, 0, 0, texwall);
                    }
                }
        addent(entplayerstart, vec3(64, y, g + 20), 90);
        for(int i = 0; i < 3; i++) addent(entlight, vec3((rooms[i][0] + rooms[i][1]) / 2, y, g + 100), 192, 255, 235, 210);
        addent(entlight, vec3(928, y, g + 56), 96, 180, 255, 180);
        // sleepers facing away from the way in, by monster type
        struct { int x, y, yaw, type; } sleepers[] = {
            { 450, 512, 90, 5 }, { 510, 520, 70, 0 }, { 740, 512, 90, 7 }, { 790, 504, 110, 8 }, { 840, 512, 90, 1 },
        };
        for(auto &m : sleepers) addent(entmonster, vec3(m.x, m.y, g + 20), m.yaw, m.type);
        // the way's supplies lie on the way
        struct { int kind, x, y; } items[] = {
            { entbullets, 140, 512 }, { entbullets, 190, 512 }, { enthealth, 100, 450 }, { entgreenarmour, 260, 512 },
            { entshells, 400, 560 }, { enthealth, 380, 512 }, { entbullets, 600, 512 }, { enthealth, 640, 512 },
            { entyellowarmour, 700, 512 }, { enthealth, 700, 460 }, { entbullets, 880, 512 }, { enthealth, 910, 512 },
        };
        for(auto &i : items) addent(i.kind, vec3(i.x, i.y, g + 4));
        addent(entmapmodel, vec3(120, 590, g), 10, 1);
        addent(entmapmodel, vec3(830, 560, g), 80, 1);
        addent(entmapmodel, vec3(984, y, g), 270, 0, exittrigger);
        settitle("Single-player level by the tormaquelin generator");
    }
}
