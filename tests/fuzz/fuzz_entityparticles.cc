// libFuzzer target of the particle map entities: the input is a run of
// entities of type "particles", ten bytes each (attributes 1..4 as signed
// 16-bit numbers, a byte of frame state, a byte placing the entity near the
// camera).  Whatever the attributes, an entity emits bounded particles or
// nothing: every renderer keeps within its capacity and every particle the
// vertex-array renderers build has finite ends, size and vertices.
#include <math.h>
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"

static dynent camera;

static void setup()
{
    worldbits = 10;
    worldspan = 1024;
    freecubearray(octroot);
    octroot = alloccubes(cubeemptyword);
    for(int i = 0; i < 4; i++) octroot[i].setshape(cubesolidword); // a floor at 512
    camera.pos = vec3(512, 512, 600);
    camera.yaw = 90;
    cameraent = &camera;
    maxparticles = 500;
    setupparticles();
    randomseed(1);
}

static bool finite(const vec3 &v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

template<int K> static void check(partrenderer *r)
{
    varenderer<K> &va = *(varenderer<K> *)r;
    if(va.livecount < 0 || va.livecount > va.slotcount) abort();
    for(int i = 0; i < va.livecount; i++)
    {
        const particlerec &p = va.slots[i];
        if(!finite(p.origin) || !finite(p.dest) || !isfinite(p.size)) abort();
        for(int k = 0; k < 4; k++)
            for(float c : va.quads[4 * i + k].pos)
                if(!isfinite(c)) abort();
    }
}

static void checkall()
{
    for(partrenderer *r : partrenderers)
    {
        if(!r->usesarrays())
        {
            if(r->partcount() > 100000) abort();
            continue;
        }
        switch(r->kindindex())
        {
            case typepart: check<vaquads>(r); break;
            case typetape: check<vatapes>(r); break;
            case typetrail: check<vatrails>(r); break;
            default: abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if(!ready)
    {
        setup();
        ready = true;
    }
    wipeparticles();
    gameclock = 1000;
    for(size_t at = 0; at + 10 <= size && at < 10 * 4096; at += 10)
    {
        mapentity e;
        e.entkind = entparticles;
        for(int k = 0; k < 4; k++) e.entattrs[k] = int16_t(data[at + 2 * k] | data[at + 2 * k + 1] << 8);
        int state = data[at + 8], place = data[at + 9];
        e.entpos = vec3(512 + (place & 15) * 8 - 64, 512 + (place >> 4) * 8 - 64, 600 - (state >> 5) * 16);
        emitnow = (state & 1) != 0;
        inreflectpass = (state & 2) != 0;
        emitentityparticles(e);
        if(state & 4)
        {
            // a frame later: the vertex arrays are built from what was emitted
            gameclock += 1 + (state >> 3 & 3) * 50;
            for(partrenderer *r : partrenderers)
                if(r->usesarrays()) r->step();
        }
    }
    for(partrenderer *r : partrenderers)
        if(r->usesarrays()) r->step();
    checkall();
    inreflectpass = false;
    return 0;
}
