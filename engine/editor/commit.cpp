// The frame of every edit: the guard that lets it run (edit mode, the
// selection in view), the lookup of the box's cells, and the marking of the
// changed box, whose geometry is thrown away until the commit rebuilds it
// with the entities relinked and the material surfaces refreshed; a part of
// the box whose cubes stay as they were may be left out of the marking.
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

ivec3 blockcellorigin(int x, int y, int z, const boxheader &b)
{
    int d = b.boxfacing >> 1, g = b.boxgrid, cell[3];
    cell[rowaxis[d]] = x;
    cell[colaxis[d]] = y;
    // layer z lies z cells inward from the selected face
    cell[d] = (b.boxfacing & 1) ? b.boxextent[d] - 1 - z : z;
    // made whole from its parts: a stored ivec3 read back at once stalls every lookup of a box
    return ivec3(b.boxorigin.x + cell[0] * g, b.boxorigin.y + cell[1] * g, b.boxorigin.z + cell[2] * g);
}

cube &blockcell(int x, int y, int z, const boxheader &b, int size)
{
    ivec3 p = blockcellorigin(x, y, z, b);
    return findcubeat(p.x, p.y, p.z, size);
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
    if(e->entlists) freeentlists(c);
    e->vaslot = -1;
    e->facebitssince = 0; // it or a neighbour changed: its face bits are found again
}

// the box grown by one along one axis at a time: cubes touching a face of
// the box overlap one of the three, those touching only an edge or a corner none
struct grownbox
{
    ivec3 lo, hi;

    bool overlaps(const ivec3 &o, int size) const
    {
        int grown = 0;
        for(int k = 0; k < 3; k++)
        {
            if(o[k] >= hi[k] + 1 || o[k] + size <= lo[k] - 1) return false;
            if(o[k] >= hi[k] || o[k] + size <= lo[k]) grown++;
        }
        return grown <= 1;
    }
    // in the box itself, so are its children
    bool holds(const ivec3 &o, int size) const
    {
        for(int k = 0; k < 3; k++)
            if(o[k] < lo[k] || o[k] + size > hi[k]) return false;
        return true;
    }
};

// what the marking does to one cube of the grown box; whether its children are marked too
static inline bool discardcube(cube &c, int size)
{
    if(c.extinfo) dropcubearray(c);
    if(!c.subcubes)
    {
        // its lightmap no longer fits
        if(!c.extinfo || c.extinfo->lightsurfs != brightsurfaces) setbrightsurfaces(c);
        return false;
    }
    if(size > 1) return true;
    // nothing lives below a unit cube
    c.setshape(cubesolidword);
    freecube(c);
    setbrightsurfaces(c);
    return false;
}

// the children of a cube that lies in the box itself, so all in the grown one
static void discardinside(cube *c, int size)
{
    for(int i = 0; i < 8; i++)
        if(discardcube(c[i], size)) discardinside(c[i].subcubes, size / 2);
}

static void discardgeometry(const grownbox &box, cube *c, const ivec3 &origin, int size)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(origin, i, size);
        if(!box.overlaps(o, size)) continue;
        cube &child = c[i];
        if(!discardcube(child, size)) continue;
        if(box.holds(o, size)) discardinside(child.subcubes, size / 2);
        else discardgeometry(box, child.subcubes, o, size / 2);
    }
}

// ---------------------------------------------------------------------------
// Marking that would change nothing

// dropsubtreegeom leaves the cubes below c as they are, but for the geometry
// the commit builds again: the faces it unmerges are bright already
static bool subtreegeomkept(const cube &c)
{
    if(const cubeextension *e = c.extinfo)
    {
        if(e->vertarray && !(e->vertarray->buildflags & 3)) return true;
        if(e->vaslot >= 0 || (e->mergedfaces && e->lightsurfs != brightsurfaces)) return false;
    }
    if(c.subcubes)
        for(int i = 0; i < 8; i++)
            if(!subtreegeomkept(c.subcubes[i])) return false;
    return true;
}

// the same for what discardgeometry does to one cube of the grown box
static bool discardkept(const cube &c, int size)
{
    const cubeextension *e = c.extinfo;
    if(e && (!extensionasmarked(*e) || (e->vertarray && e->vertarray->buildflags && !subtreegeomkept(c)))) return false;
    if(!c.subcubes) return e && e->lightsurfs == brightsurfaces;
    return size > 1;
}

// inside: the children lie in the box itself, so all in the grown one
static bool discardkeptoutside(const grownbox &box, const grownbox *changed, const cube *c, const ivec3 &origin, int size,
                               bool inside)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(origin, i, size);
        bool within = inside;
        if(!inside)
        {
            if(!box.overlaps(o, size)) continue;
            within = box.holds(o, size);
        }
        const cube &child = c[i];
        // what the smaller marking reaches it treats as the whole one would
        if((!changed || !changed->overlaps(o, size)) && !discardkept(child, size)) return false;
        if(child.subcubes && size > 1 && !discardkeptoutside(box, changed, child.subcubes, o, size / 2, within)) return false;
    }
    return true;
}

bool markingkeptoutside(const boxheader &b, const boxheader &part)
{
    if(part.boxorigin == b.boxorigin && part.boxextent * part.boxgrid == b.boxextent * b.boxgrid) return true;
    ivec3 size = b.boxextent * b.boxgrid, partsize = part.boxextent * part.boxgrid;
    grownbox box = {b.boxorigin, b.boxorigin + size}, changed = {part.boxorigin, part.boxorigin + partsize};
    return discardkeptoutside(box, part.boxextent.iszero() ? nullptr : &changed, octroot, ivec3(0, 0, 0), worldspan / 2, false);
}

void markchanged(const boxheader &b, bool commit)
{
    if(b.boxextent.iszero()) return;
    ivec3 origin = b.boxorigin, size = b.boxextent * b.boxgrid;
    // one walk for the box grown by one along each axis in turn: cubes touching
    // a face lose their geometry, those that only touch an edge or a corner keep it
    grownbox box = {origin, origin + size};
    discardgeometry(box, octroot, ivec3(0, 0, 0), worldspan / 2);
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
