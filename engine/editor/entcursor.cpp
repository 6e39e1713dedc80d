// The entity cursor: the hovered entity and its face, selecting and dragging with the mouse on a plane, and the boxes and
// radius markers drawn around selected and hovered entities (plain GL).
#include <math.h>
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/models/models.h"

namespace
{
    // Turns an index into a pointer, null for -1 and for an index beyond the list, so callers can
    // pass enthover unchecked. An entnone slot still comes back as a pointer.
    mapentity *entityat(int i)
    {
        dynarray<mapentity *> &ents = mapentities();
        return i >= 0 && i < ents.length ? ents[i] : nullptr;
    }

    // Carries an offset instead of a target position, so entities given the same change keep their
    // distances to each other. The coordinate across the plane is left alone.
    struct movebyplane : entchange
    {
        int r, c;
        float dr, dc;
        void apply(mapentity &e) override
        {
            e.entpos[r] += dr;
            e.entpos[c] += dc;
        }
    };
}

int pickentity(const vec3 &origin, const vec3 &ray, float &dist, int &orient)
{
    dynarray<mapentity *> &ents = mapentities();
    // While best is negative the incoming dist is ignored. If nothing is hit, dist and orient keep
    // the caller's values, which is how a face of -1 reaches setentfocus.
    int best = -1;
    for(int i = 0; i < ents.length; i++)
    {
        if(ents[i]->entkind == entnone) continue;
        vec3 bmin, bsize;
        entpickbox(*ents[i], bmin, bsize);
        float t = 0;
        int face = 5;
        if(!rayboxhit(bmin, bsize, origin, ray, t, face) || t < 0) continue;
        // The nearest box wins; at equal distance the lower index stays, since the comparison is
        // strict.
        if(best < 0 || t < dist)
        {
            best = i;
            dist = t;
            orient = face;
        }
    }
    return best;
}

bool setentfocus(int index, int orient)
{
    if(noentedit()) return false;
    entorient = orient;
    enthover = efocus = index;
    if(index < 0)
    {
        // With nothing under the cursor the focus falls back to the entity selected last, while
        // the hover itself is cleared.
        efocus = selectedents.empty() ? -1 : selectedents.last();
        enthover = -1;
    }
    return index >= 0;
}

void var_entmoving()
{
    if(enthover < 0 || noentedit())
    {
        // Back to 0, or draweditselection would go on dragging instead of picking.
        entmoving = 0;
        return;
    }
    // Value 1 toggles the hovered entity and goes on to a drag only if entselecttoggle returns
    // true. Value 2 adds it unless it is selected already and drags in both cases.
    if(entmoving == 1) entmoving = entselecttoggle(enthover) ? 1 : 0;
    else if(entmoving == 2)
    {
        if(selectedents.find(enthover) >= 0)
        {
            entdragstart = true;
            return;
        }
        entadd(enthover);
    }
    if(entmoving > 0) entdragstart = true;
}

static float snaptogrid(float v, int grid)
{
    if(grid <= 0) return v;
    // Rounds to the nearest multiple of a power-of-two grid, halves upward: with grid 16, 40
    // becomes 48 & -16 = 48, while 39 becomes 47 & -16 = 32. The mask works for no other grid
    // sizes.
    return float((int(v) + grid / 2) & -grid);
}

void dragentities(const vec3 &ray)
{
    if(noentedit() || selectedents.empty()) return;
    // before the cursor has reported a face there is no plane to drag on
    if(entorient < 0 || entorient > 5) return;
    // Kept between calls: rayplanehit fills it on the first call of a drag and reads it on the
    // later ones.
    static vec3 grab;
    int d = entorient >> 1;
    movebyplane move;
    move.r = rowaxis[d];
    move.c = colaxis[d];
    move.dr = move.dc = 0;
    // The entity selected last leads: its movement under the cursor is worked out and the others
    // get the same offset.
    efocus = selectedents.last();
    if(mapentity *e = entityat(efocus))
    {
        vec3 bmin, bsize;
        entpickbox(*e, bmin, bsize);
        // The drag plane holds the hovered face. With orient 5, a box from 64 and 8 high gives the
        // plane at 72, and the entity moves along axes 0 and 1.
        float plane = bmin[d] + (entorient & 1 ? bsize[d] : 0);
        // Preset because rayplanehit may leave it untouched; the offset then comes out as zero
        // unless snapping moves it.
        vec3 target = e->entpos;
        rayplanehit(e->entpos, ray, d, plane, grab, target, entdragstart);
        if(entselsnap)
        {
            // Only the leader lands on the grid; the others keep their place relative to it.
            target[move.r] = snaptogrid(target[move.r], cursel.boxgrid);
            target[move.c] = snaptogrid(target[move.c], cursel.boxgrid);
        }
        move.dr = target[move.r] - e->entpos[move.r];
        move.dc = target[move.c] - e->entpos[move.c];
    }
    // Taken once a drag and before the entities move, so that one undo brings back the positions
    // from before the whole drag.
    if(entdragstart && undonext) makeundoent();
    editselection(move);
    // From the next call on, the stored grab point is used and no further snapshot is taken.
    entdragstart = false;
}

bool pointinselection(const selection &sel, const vec3 &p)
{
    for(int k = 0; k < 3; k++)
    {
        // Both bounds are inclusive: origin 64 with 2 cells of 16 accepts 64 to 96, so a point on
        // a face shared by two boxes lies in both.
        float lo = float(sel.boxorigin[k]), hi = float(sel.boxorigin[k] + sel.boxextent[k] * sel.boxgrid);
        if(p[k] < lo || p[k] > hi) return false;
    }
    return true;
}

bool anyentselected() { return !selectedents.empty(); }

// ---------------------------------------------------------------------------
// Drawing

static void drawcircle(const vec3 &centre, float radius, int axis)
{
    // The circle lies in the plane of the other two axes; axis 2 uses 0 and 1.
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    glBegin(GL_LINE_LOOP);
    for(int i = 0; i < 16; i++)
    {
        float a = i * float(2 * M_PI / 16);
        vec3 p = centre;
        p[u] += radius * cosf(a);
        p[v] += radius * sinf(a);
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

static void drawline(const vec3 &a, const vec3 &b)
{
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glEnd();
}

static void drawarrow(const vec3 &from, const vec3 &dir, float length)
{
    vec3 tip = from + dir * length;
    drawline(from, tip);
    // The head is an eighth of the length but at most 0.5: length 2 gives 0.25, length 4 and more
    // give 0.5.
    float s = length / 8 < 0.5f ? length / 8 : 0.5f;
    vec3 side, up;
    side.perpendicular(dir);
    side.makeunit();
    up = dir.cross(side);
    vec3 base = tip - dir * s;
    vec3 corners[4] = {base + (side + up) * s, base + (side - up) * s, base - (side + up) * s, base - (side - up) * s};
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(tip.x, tip.y, tip.z);
    // Index 4 wraps to corner 0 and closes the pyramid.
    for(int i = 0; i <= 4; i++) glVertex3f(corners[i & 3].x, corners[i & 3].y, corners[i & 3].z);
    glEnd();
}

static void drawcone(const vec3 &apex, const vec3 &dir, float length, float angle)
{
    float a = angle * float(M_PI / 180);
    // length is measured along the slant, so the rim lies that far from the apex. Length 100 at 30
    // degrees puts the centre at 86.6 with radius 50; at 90 degrees the cone is a flat disc. dir
    // must be a unit vector.
    vec3 centre = apex + dir * (length * cosf(a));
    float r = length * sinf(a);
    vec3 u, v;
    u.perpendicular(dir);
    u.makeunit();
    v = dir.cross(u);
    vec3 rim[8];
    for(int i = 0; i < 8; i++)
    {
        float t = i * float(M_PI / 4);
        rim[i] = centre + (u * cosf(t) + v * sinf(t)) * r;
        drawline(apex, rim[i]);
    }
    glBegin(GL_LINE_LOOP);
    for(int i = 0; i < 8; i++) glVertex3f(rim[i].x, rim[i].y, rim[i].z);
    glEnd();
}

// The switch only gathers radius, direction, angle and colour; the shape follows from them below.
// No direction gives three circles, a direction without an angle an arrow, both together a cone.
void drawentradius(mapentity &e)
{
    if(!showentradius) return;
    float radius = 0, angle = 0, trigradius = 0;
    vec3 dir(0, 0, 0), colour(0, 1, 1), apex = e.entpos;
    switch(e.entkind)
    {
    case entlight:
        radius = e.entattrs[0];
        colour = vec3(e.entattrs[1] / 255.0f, e.entattrs[2] / 255.0f, e.entattrs[3] / 255.0f);
        break;
    case entmapmodel:
    case entplayerstart:
        radius = 4;
        yawpitchdir(e.entattrs[0], 0, 1, 0, dir);
        if(e.entkind == entmapmodel && e.entattrs[2])
            trigradius = triggertypes[e.entattrs[2] & 15] & trigwide ? 20 : 12;
        break;
    case entenvmap:
    {
        int r = e.entattrs[0] < 0 ? 0 : (e.entattrs[0] > 10000 ? 10000 : e.entattrs[0]);
        // An attribute of 0 means the general setting, and 0 if that variable does not exist.
        radius = r ? r : (identknown("envmapradius") ? getintvar("envmapradius") : 0);
        break;
    }
    case entsound: radius = e.entattrs[1]; break;
    case entspotlight:
    {
        mapentity *light = e.entattached;
        if(!light) return;
        float span = e.entpos.distanceto(light->entpos);
        // A light without a radius of its own gets twice the distance to the spotlight: 50 units
        // apart gives a cone of length 100.
        radius = light->entattrs[0] ? light->entattrs[0] : 2 * span;
        // When both stand on the same point dir stays zero, and circles are drawn instead of a
        // cone.
        if(span > 0) dir = (e.entpos - light->entpos) / span;
        angle = e.entattrs[0] < 1 ? 1 : (e.entattrs[0] > 90 ? 90 : e.entattrs[0]);
        apex = light->entpos;
        break;
    }
    case entnone:
    case entparticles: return;
    default:
        // The game module may fill in the values; if the radius stays 0, nothing is drawn.
        if(gameentities) gameentities->editorradius(e, radius, angle, dir);
        break;
    }
    if(radius <= 0) return;
    // Filled mode is for the arrowhead. Line mode is set again at the end because
    // draweditselection draws its boxes in it.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for(int pass = 0; pass < 2; pass++)
    {
        // hidden parts in grey first, then what is in front in the colour
        if(pass == 0)
        {
            glDepthFunc(GL_GREATER);
            glColor3f(0.25f, 0.25f, 0.25f);
        }
        else
        {
            glDepthFunc(GL_LESS);
            glColor3f(colour.x, colour.y, colour.z);
        }
        if(e.entattached) drawline(e.entpos, e.entattached->entpos);
        if(trigradius > 0) drawcircle(e.entpos, trigradius, 2);
        if(dir.iszero())
            for(int axis = 0; axis < 3; axis++) drawcircle(e.entpos, radius, axis);
        else if(angle <= 0) drawarrow(e.entpos, dir, radius);
        else drawcone(apex, dir, radius, angle);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void drawentselection(bool moving)
{
    if(noentedit()) return;
    vec3 bmin, bsize;
    glColor3ub(0, 40, 0);
    for(int k = 0; k < selectedents.length; k++)
    {
        mapentity *e = entityat(selectedents[k]);
        if(!e) continue;
        // The focus follows the entity being drawn and ends on the hovered one if there is one.
        efocus = selectedents[k];
        entpickbox(*e, bmin, bsize);
        drawsolidbox(bmin, bsize);
    }
    mapentity *hover = entityat(enthover);
    if(hover)
    {
        efocus = enthover;
        entpickbox(*hover, bmin, bsize);
        drawsolidbox(bmin, bsize);
        if(moving && entmovingshadow == 1)
        {
            // the box stretched through the world along each axis shows where it is
            glColor3ub(20, 20, 20);
            for(int axis = 0; axis < 3; axis++)
            {
                vec3 smin = bmin, ssize = bsize;
                smin[axis] = 0;
                ssize[axis] = float(worldspan);
                drawsolidbox(smin, ssize);
            }
        }
        // The face is -1 while nothing has been hit, and drawboxface would index its axis tables
        // with it.
        if(entorient >= 0 && entorient < 6)
        {
            glColor3ub(150, 0, 0);
            glLineWidth(5);
            drawboxface(entorient, bmin, bsize);
            glLineWidth(1);
        }
    }
    for(int k = 0; k < selectedents.length; k++)
        if(mapentity *e = entityat(selectedents[k]))
        {
            efocus = selectedents[k];
            drawentradius(*e);
        }
    if(hover)
    {
        efocus = enthover;
        drawentradius(*hover);
    }
    // drawentradius can return before it touches the depth test; setting it here gives the same
    // state on leaving, however many markers were drawn.
    glDepthFunc(GL_LESS);
}
