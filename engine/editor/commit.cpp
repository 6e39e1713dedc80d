// The frame of every edit: the guard that lets it run (edit mode, the
// selection in view), the lookup of the box's cells, and the marking of the
// changed box, whose geometry is thrown away until the commit rebuilds it
// with the entities relinked and the material surfaces refreshed.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

bool editschanged = false, mergesinvalidated = false;

bool editguard(bool skipview)
{
    if(!ineditmode)
    {
        consoleprint(lineerror, "operation only allowed in edit mode");
        return true;
    }
    if(skipview || anyentselected()) return false;
    vec3 half = vec3(cursel.boxextent * cursel.boxgrid) * 0.5f, centre = vec3(cursel.boxorigin) + half;
    float radius = half.x > half.y ? half.x : half.y;
    if(half.z > radius) radius = half.z;
    // a box that is partly on screen may be edited
    if(spherevisibility(radius, centre) == 3)
    {
        consoleprint(lineerror, "selection not in view");
        return true;
    }
    return false;
}

cube &blockcell(int x, int y, int z, const boxheader &b, int size)
{
    int d = b.boxfacing >> 1;
    ivec3 p = b.boxorigin;
    p[rowaxis[d]] += x * b.boxgrid;
    p[colaxis[d]] += y * b.boxgrid;
    p[d] += (b.boxfacing & 1) * b.boxgrid * (b.boxextent[d] - 1);
    return adjacentcube(p.x, p.y, p.z, -z * b.boxgrid, size, b.boxfacing);
}

// ---------------------------------------------------------------------------
// Marking and committing

// frees a subtree's vertex arrays and merged faces; an array that merged no
// faces keeps the subtree below it
void dropsubtreegeom(cube &c)
{
    if(cubeextension *e = c.extinfo)
    {
        if(e->vertarray)
        {
            // an array without merged faces keeps its whole subtree
            if(!(e->vertarray->buildflags & 3)) return;
            freevertexarray(e->vertarray, true);
            e->vertarray = nullptr;
        }
        if(e->mergedfaces)
        {
            setbrightsurfaces(c);
            e->mergedfaces = 0;
            if(e->mergerecs) freemergerecs(c);
        }
        if(e->vaslot >= 0) e->vaslot = -1;
    }
    if(c.subcubes)
        for(int i = 0; i < 8; i++) dropsubtreegeom(c.subcubes[i]);
}

static void dropcubearray(cube &c)
{
    cubeextension *e = c.extinfo;
    if(e->vertarray)
    {
        int flags = e->vertarray->buildflags;
        freevertexarray(e->vertarray, true);
        e->vertarray = nullptr;
        if(flags)
        {
            if(!mergesinvalidated)
            {
                showprogress(0, "invalidating merged surfaces...");
                mergesinvalidated = true;
            }
            dropsubtreegeom(c);
        }
    }
    freeentlists(c);
    e->vaslot = -1;
}

void discardboxgeometry(const ivec3 &boxorigin, const ivec3 &boxsize, cube *c, const ivec3 &origin, int size)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(origin, i, size);
        bool overlaps = true;
        for(int k = 0; k < 3 && overlaps; k++)
            overlaps = o[k] < boxorigin[k] + boxsize[k] && o[k] + size > boxorigin[k];
        if(!overlaps) continue;
        cube &child = c[i];
        if(child.extinfo) dropcubearray(child);
        if(!child.subcubes) setbrightsurfaces(child); // its lightmap no longer fits
        else if(size > 1) discardboxgeometry(boxorigin, boxsize, child.subcubes, o, size / 2);
        else
        {
            // nothing lives below a unit cube
            child.setshape(cubesolidword);
            freecube(child);
            setbrightsurfaces(child);
        }
    }
}

void markchanged(const boxheader &b, bool commit)
{
    if(b.boxextent.iszero()) return;
    ivec3 origin = b.boxorigin, size = b.boxextent * b.boxgrid;
    // grown along one axis at a time: cubes touching a face lose their
    // geometry, those that only touch an edge or a corner keep it
    for(int k = 0; k < 3; k++)
    {
        ivec3 o = origin, s = size;
        o[k] -= 1;
        s[k] += 2;
        discardboxgeometry(o, s, octroot, ivec3(0, 0, 0), worldspan / 2);
    }
    editschanged = true;
    if(commit) commitedits();
}

void commitedits()
{
    if(!editschanged) return;
    editschanged = false;
    mergesinvalidated = false;
    int first = vertexarrays.length;
    linkallents();
    // no progress screens in the middle of an edit
    bool wasoutside = outsideframe;
    outsideframe = false;
    buildvertexarrays();
    outsideframe = wasoutside;
    prepvamaterials(first, 0);
    skiprttpasses();
    refreshallvabounds(false);
}
