// The sky surfaces of the vertex arrays in view: the open faces of the world
// border and the faces textured with the sky slot, drawn with the current GL
// state (the sky draws them into the depth buffer, or as its editor outline),
// and what they tell the sky: which box faces show and how low it must reach.
// A water reflection walks the whole tree above the water plane instead.
#include "engine/geometry/geometryinternal.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"

void gatherarraysky(const vertexarray &va, float eyez, int &faces, int &floor)
{
    faces |= va.skyfacemask & 0x3F;
    if(va.skyfacemask & 0x1F)
    {
        if(va.skyfloor > eyez) floor = va.skyfloor < floor ? va.skyfloor : floor;
        else floor = 0;
    }
    else if(va.skyfloor < floor) floor = va.skyfloor;
}

// the counts and the sky-box faces of one array, into the globals of the call
static void gathersky(const vertexarray &va, float eyez)
{
    borderskydrawn += va.borderskycount;
    explicitskydrawn += va.explicitskycount;
    gatherarraysky(va, eyez, skyfacesseen, skyfloorseen);
}

void drawarraysky(vertexarray *va, bool explicitonly)
{
    if(!lastskyarray)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glPushMatrix();
        renderoffset = ivec3(-1, -1, -1);
    }
    if(!lastskyarray || lastskyarray->vertexbuffer != va->vertexbuffer)
    {
        setrenderoffset(va, false);
        if(capvbo)
        {
            pglBindBufferARB(GL_ARRAY_BUFFER_ARB, va->vertexbufferobject);
            pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, va->skyindexbuffer);
        }
        glVertexPointer(3, floatvtx ? GL_FLOAT : GL_SHORT, vertexformatsize(), va->vertexdata);
    }
    // the border sky comes first in the list
    intptr_t first = va->skyindexdata + (explicitonly ? va->borderskycount * 2 : 0);
    int count = explicitonly ? va->explicitskycount : va->borderskycount + va->explicitskycount;
    drawrange(va, count, first);
    if(!explicitonly) extravertcount += va->borderskycount / 3;
    extravertcount += va->explicitskycount / 3;
    lastskyarray = va;
}

static float skyeyez() { return cameraent ? cameraent->pos.z : 0; }

void drawreflectedskyvas(dynarray<vertexarray *> &list, int forced)
{
    float eyez = skyeyez();
    for(vertexarray *va : list)
    {
        if(forced > 2) va->frustumstate = uint8_t(forced);
        if((va->frustumstate == 0 && va->occlusionstate > 1) || va->frustumstate == 4) continue;
        if(reflectz >= va->cellorigin.z + va->cellsize) continue;
        if(cubeoutsideplanes(va->cellorigin, va->cellsize)) continue;
        if(va->borderskycount + va->explicitskycount > 0)
        {
            gathersky(*va, eyez);
            drawarraysky(va, false);
        }
        drawreflectedskyvas(va->children, va->frustumstate);
    }
}

bool drawskyvas(bool explicitonly)
{
    lastskyarray = nullptr;
    skyfacesseen = 0;
    borderskydrawn = explicitskydrawn = 0;
    skyfloorseen = 2147483647;
    if(inreflectpass) drawreflectedskyvas(rootvertexarrays, 1);
    else
    {
        if(!visiblehead) return false;
        float eyez = skyeyez();
        for(vertexarray *va = visiblehead; va; va = va->nextvisible)
        {
            if(va->occlusionstate >= vaoccluded && (va->skyfacemask & 0x80)) continue;
            if(va->borderskycount + va->explicitskycount == 0) continue;
            gathersky(*va, eyez);
            if(!explicitonly) drawarraysky(va, false);
            else if(va->explicitskycount > 0) drawarraysky(va, true);
        }
    }
    if(lastskyarray)
    {
        glPopMatrix();
        glDisableClientState(GL_VERTEX_ARRAY);
        unbindworldbuffers();
    }
    return borderskydrawn + explicitskydrawn > 0;
}
