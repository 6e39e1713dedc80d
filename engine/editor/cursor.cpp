// The editor's cursor: each frame in edit mode the view ray finds the grid
// cell and the face under the crosshair; without a selection the cell is the
// selection, dragging spans a box from where the drag began, moving slides the
// box along the plane of its face, and the leaves under the box are counted.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/core/core.h"

int selcubecount = 0;

static bool boxesoverlap(const ivec3 &ao, int asize, const ivec3 &bo, const ivec3 &bsize)
{
    for(int k = 0; k < 3; k++)
        if(ao[k] >= bo[k] + bsize[k] || ao[k] + asize <= bo[k]) return false;
    return true;
}

void countselcubes(const cube *c, const ivec3 &origin, int size)
{
    const ivec3 boxsize = cursel.boxextent * cursel.boxgrid;
    for(int i = 0; i < 8; i++)
    {
        ivec3 o = childorigin(origin, i, size);
        if(!boxesoverlap(o, size, cursel.boxorigin, boxsize)) continue;
        if(c[i].subcubes) countselcubes(c[i].subcubes, o, size / 2);
        else selcubecount++;
    }
}

void fitfoundtogrid(int x, int y, int z)
{
    const int p[3] = {x, y, z};
    for(int k = 0; k < 3; k++)
    {
        int &o = lastfoundpos[k];
        if(lastfoundsize > editgrid) o += editgrid * ((p[k] - o) / editgrid);
        else o = p[k] & -editgrid;
    }
    lastfoundsize = editgrid;
}

void spanselection()
{
    for(int k = 0; k < 3; k++)
    {
        int a = dragcube[k], b = curcube[k];
        cursel.boxorigin[k] = a < b ? a : b;
        cursel.boxextent[k] = (a < b ? b - a : a - b) / cursel.boxgrid + 1;
    }
}

void rayplanehit(const vec3 &entpos, const vec3 &ray, int d, float offset, vec3 &handle, vec3 &dest, bool first)
{
    if(ray[d] == 0 || !playerent) return;
    const vec3 &eye = playerent->pos;
    vec3 hit = eye + ray * ((offset - eye[d]) / ray[d]);
    if(first) handle = hit - entpos;
    dest = hit - handle;
}

// ---------------------------------------------------------------------------
// The frame's update

static int clampedcoord(float v, int hi)
{
    int i = v > 0 ? int(v) : 0;
    return i < hi ? i : hi;
}

// the box slides on the plane of its face under the ray, by whole cells
static void movebox(const vec3 &eye, const vec3 &ray)
{
    int d = curface >> 1, r = rowaxis[d], c = colaxis[d], g = cursel.boxgrid;
    bool grabbing = !selactive;
    float plane = float(cursel.boxorigin[d] + (curface & 1) * g * cursel.boxextent[d]);
    if(ray[d] != 0)
    {
        movedest = eye + ray * ((plane - eye[d]) / ray[d]);
        if(grabbing) movehandle = movedest - vec3(cursel.boxorigin);
        movedest -= movehandle;
    }
    if(grabbing)
    {
        // the handle keeps whole cells only, so the box stays where it was
        // grabbed and moves cell by cell with the cursor
        vec3 hit = movedest + movehandle;
        for(int k = 0; k < 3; k++) movehandle[k] = float(int(movehandle[k]) & -g);
        movedest = hit - movehandle;
        selactive = true;
    }
    cursel.boxorigin[r] = int(movedest[r]) & -g;
    cursel.boxorigin[c] = int(movedest[c]) & -g;
}

static int pickmode()
{
    int mode = rayskipfirst;
    if(showmat) mode |= raymaterials;
    if(entediting && !dragging) mode |= rayents | raypickboxes;
    if(passthroughcube == 1) mode |= rayshapesized;
    return mode;
}

// the drag's box and the part of its face between the two corners, in half cells
static void spandrag()
{
    spanselection();
    int d = cursel.boxfacing >> 1, axes[2] = {rowaxis[d], colaxis[d]}, lo[2], size[2];
    for(int a = 0; a < 2; a++)
    {
        int k = axes[a], from = dragcorner[k], to = curcorner[k];
        int l = from < to ? from : to, h = from < to ? to : from;
        if(selectcorners) size[a] = h + 1 - l;
        else
        {
            l &= ~1;
            size[a] = (h & ~1) + 2 - l;
        }
        lo[a] = l;
    }
    cursel.subx = lo[0] & 1;
    cursel.subxsize = size[0];
    cursel.suby = lo[1] & 1;
    cursel.subysize = size[1];
    selactive = true;
}

cursorframe updatecursor(bool overgui)
{
    cursorframe f;
    if(!playerent) return f;
    if(!cursel.boxgrid) cursel.boxgrid = editgrid;
    const vec3 eye = playerent->pos;
    vec3 target = aimpoint;
    for(int k = 0; k < 3; k++) target[k] = target[k] < 0 ? 0 : (target[k] > worldspan ? worldspan : target[k]);
    vec3 ray = target - eye;
    // the eye on the clamped target itself: look ahead instead
    if(ray.iszero()) ray = viewforward;
    if(ray.iszero()) return f;
    ray.makeunit();
    f.overgui = overgui;
    hmapselactive = false;

    if(moving)
    {
        f.moving = true;
        movebox(eye, ray);
        return f;
    }
    if(entmoving)
    {
        dragentities(ray);
        return f;
    }

    vec3 hit;
    int entface = -1, entindex = -1;
    float dist = raycastpick(eye, ray, hit, 0, pickmode(), editgrid, entface, entindex);
    float cubedist = dist;
    bool selhit = false;
    if((selactive || dragging) && !passthroughsel && !hmapedit)
    {
        float seldist = 0;
        int face = 0;
        // a box behind the eye is not under the cursor
        if(rayboxhit(vec3(cursel.boxorigin), vec3(cursel.boxextent * cursel.boxgrid), eye, ray, seldist, face) &&
           seldist > 0 && seldist < dist)
        {
            curface = face;
            cubedist = seldist;
            entindex = -1;
            selhit = true;
        }
    }
    if(setentfocus(f.overgui ? -1 : entindex, entface))
    {
        f.entfocused = true;
        if(!selactive)
        {
            selcubecount = 0;
            cursel.boxextent = ivec3(0, 0, 0);
        }
        return f;
    }

    // a point on the world's far side is looked up as the last cell inside
    vec3 w = eye + ray * (cubedist + 0.1f);
    int last = worldspan - 1;
    ivec3 p(clampedcoord(w.x, last), clampedcoord(w.y, last), clampedcoord(w.z, last));
    cube &c = findcubeat(p.x, p.y, p.z, 0);
    if(gridlookup && !dragging && !moving && !selactive && hmapedit != 1) editgrid = lastfoundsize;
    int m = lastfoundsize / editgrid;
    fitfoundtogrid(p.x, p.y, p.z);
    if(!selhit)
    {
        float t = 0;
        rayboxhit(vec3(lastfoundpos), vec3(float(editgrid), float(editgrid), float(editgrid)), eye, ray, t, curface);
    }
    curcube = lastfoundpos;
    curcorner = ivec3(w * (2.0f / editgrid));

    if(hmapedit == 1)
    {
        int hd = hmapfacing >> 1;
        bool outside = hmapfacing & 1 ? ray[hd] < 0 : ray[hd] >= 0;
        if(outside && (selactive || !hmapexcludedface(c, hmapfacing)))
        {
            hmapselactive = true;
            curface = hmapfacing;
        }
    }

    if(!dragging && !selactive)
    {
        cursel.boxorigin = curcube;
        cursel.boxextent = ivec3(1, 1, 1);
        cursel.subx = cursel.suby = 0;
        cursel.subxsize = cursel.subysize = 2;
        cursel.boxgrid = editgrid;
        cursel.boxfacing = curface;
    }
    if(dragging) spandrag();

    int d = (selactive ? cursel.boxfacing : curface) >> 1, r = rowaxis[d], cc = colaxis[d];
    cursel.pickcorner = (curcorner[r] - 2 * lastfoundpos[r] / editgrid) + 2 * (curcorner[cc] - 2 * lastfoundpos[cc] / editgrid);

    selcubecount = 0;
    countselcubes(octroot, ivec3(0, 0, 0), worldspan / 2);
    if(m > 1 && selcubecount == 1) selcubecount = -m;
    return f;
}

void draweditselection(bool overgui)
{
    if(!ineditmode) return;
    drawselection(updatecursor(overgui));
}
