// libFuzzer target of the edit workers as other players' edits reach them:
// the input is a run of records, each an operation byte, the 13 ints of a
// selection in wire order and two arguments (16-bit signed each).  A record
// whose selection fails selectionvalid is dropped, as the receivers drop it;
// the rest run with local clear on a small generated world that is made
// afresh for every input.  No worker may crash or read outside the octree,
// and none may send an event.  There is no GL context: the target runs where
// no data/ or packages/ gives a picture to upload (a material's textures).
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>
#include "engine/editor/editor.h"
#include "engine/world/world.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"

namespace
{
    struct silentclient : leastmodule::leastclient
    {
        void editevent(const selection &sel, int code, int arg1, int arg2, int arg3) override { abort(); }
    };
    silentclient client;
    editclip *clip = nullptr;

    void setup()
    {
        static char home[] = "/tmp/tmfuzzeditXXXXXX";
        if(!mkdtemp(home) || chdir(home)) abort();
        fixedstring dir;
        formatfixed(dir, "%s/", home);
        sethomepath(dir);
    }

    // 64 units: solid below 32, one column subdivided with water and lava, one slanted cell
    void makeworld()
    {
        freecubearray(octroot);
        worldbits = 6;
        worldspan = 64;
        octroot = alloccubes(cubeemptyword);
        for(int i = 0; i < 4; i++) octroot[i].setshape(cubesolidword);
        for(int z = 24; z < 32; z += 4)
        {
            cube &c = findcubeat(8, 8, z, 4);
            getcubeextension(c)->matid = uint8_t(z == 24 ? materialwater : materiallava);
        }
        cube &s = findcubeat(40, 40, 32, 8);
        s.setshape(cubesolidword);
        s.setedgeword(2, 0x40808040u);
        for(int o = 0; o < 6; o++) s.facetex[o] = uint16_t(10 + o);
    }

    int field(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }

    enum { recordbytes = 1 + 2 * 15 };

    void runrecord(const uint8_t *p)
    {
        int op = p[0] % 9, f[15];
        for(int i = 0; i < 15; i++) f[i] = field(p + 1 + 2 * i);
        selection s = selection();
        s.boxorigin = ivec3(f[0], f[1], f[2]);
        s.boxextent = ivec3(f[3], f[4], f[5]);
        s.boxgrid = f[6];
        s.boxfacing = f[7];
        s.subx = f[8];
        s.subxsize = f[9];
        s.suby = f[10];
        s.subysize = f[11];
        s.pickcorner = f[12];
        if(!selectionvalid(s, op)) return;
        int a = f[13], b = f[14];
        switch(op)
        {
            case 0: applyeditface(a < -8 ? -8 : (a > 8 ? 8 : a), b, s, false); break;
            case 1: applyedittex(a & 0xFFFF, b != 0, s, false); break;
            case 2: if(knownmaterial(a)) applyeditmat(a, s, false); break;
            case 3: applyflip(s, false); break;
            case 4: applycopy(clip, s, false); break;
            case 5: applypaste(clip, s, false); break;
            case 6: applyrotate(a, s, false); break;
            case 7: applyreplace(a & 0xFFFF, b & 0xFFFF, s, false); break;
            case 8: applydelcube(s, false); break;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // after libFuzzer has read the first input by its path
    static bool ready = (setup(), true);
    (void)ready;
    gameclient = &client;
    makeworld();
    for(size_t at = 0; at + recordbytes <= size && at < 64 * recordbytes; at += recordbytes) runrecord(data + at);
    freeeditclip(clip);
    trimundos(0);
    return 0;
}
