// Drawing what the editor stands on, added to the picture: the face of the
// cell under the cursor and, for a selection, the grid over its face, the
// marker at its origin corner, the selected part of the face and the box.
// The HUD draws it with polygons as outlines and without depth writes.
#include "engine/editor/editorinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"

// the face plane along the facing's dimension, lifted off the world while
// its outline is drawn so the two do not fight
static float faceplane(int orient, float origin, float size)
{
    float p = origin + (orient & 1) * size;
    if(outline) p += orient & 1 ? 0.2f : -0.2f;
    return p;
}

void boxfacecorners(int orient, const vec3 &origin, const vec3 &size, vec3 corners[4])
{
    int d = orient >> 1, r = rowaxis[d], c = colaxis[d];
    vec3 p = origin;
    p[d] = faceplane(orient, origin[d], size[d]);
    for(int k = 0; k < 4; k++)
    {
        corners[k] = p;
        if(k == 1 || k == 2) corners[k][r] += size[r];
        if(k >= 2) corners[k][c] += size[c];
    }
}

void drawboxface(int orient, const vec3 &origin, const vec3 &size)
{
    vec3 v[4];
    boxfacecorners(orient, origin, size, v);
    glBegin(GL_QUADS);
    for(int k = 0; k < 4; k++) glVertex3f(v[k].x, v[k].y, v[k].z);
    glEnd();
    extravertcount += 4;
}

void drawsolidbox(const vec3 &origin, const vec3 &size, int scale)
{
    vec3 s = size * float(scale);
    for(int o = 0; o < 6; o++) drawboxface(o, origin, s);
}

void selgridsegments(int orient, const vec3 &origin, const vec3 &extent, float g, dynarray<vec3> &out)
{
    int d = orient >> 1, axes[2] = {rowaxis[d], colaxis[d]};
    vec3 p = origin;
    p[d] = faceplane(orient, origin[d], extent[d] * g);
    // the lines across the rows first, then those across the columns
    for(int pass = 0; pass < 2; pass++)
    {
        int along = axes[pass], across = axes[1 - pass], n = int(extent[along]);
        for(int i = 1; i <= n; i++)
        {
            vec3 a = p;
            a[along] += i * g;
            vec3 b = a;
            b[across] += extent[across] * g;
            out.append(a);
            out.append(b);
        }
    }
}

void drawselgrid(int orient, const vec3 &origin, const vec3 &extent, float g)
{
    // kept between frames: the grid allocates nothing once it has been drawn
    static dynarray<vec3> points;
    points.shrink(0);
    selgridsegments(orient, origin, extent, g, points);
    glBegin(GL_LINES);
    for(const vec3 &v : points) glVertex3f(v.x, v.y, v.z);
    glEnd();
    extravertcount += points.length;
}

static void drawcursorface(const cursorframe &f)
{
    if(f.moving || f.entfocused || f.overgui) return;
    if(hmapedit != 1) glColor3ub(120, 120, 120);
    else if(hmapselactive) glColor3ub(0, 255, 0);
    else glColor3ub(0, 40, 0);
    float s = float(lastfoundsize);
    drawboxface(curface, vec3(lastfoundpos), vec3(s, s, s));
}

static void drawselectedbox()
{
    const selection &s = cursel;
    vec3 origin(s.boxorigin), extent(s.boxextent);
    glColor3ub(50, 50, 50);
    drawselgrid(s.boxfacing, origin, extent, float(s.boxgrid));

    glColor3ub(200, 0, 0);
    float k = cornermarkeredge(editgrid);
    drawsolidbox(origin - vec3(k, k, k) * 0.5f, vec3(k, k, k));

    glColor3ub(200, 200, 200);
    int d = s.boxfacing >> 1, r = rowaxis[d], c = colaxis[d];
    float half = editgrid * 0.5f;
    vec3 partorigin = origin, partsize;
    partorigin[r] += s.subx * half;
    partorigin[c] += s.suby * half;
    partsize[r] = s.subxsize * half;
    partsize[c] = s.subysize * half;
    partsize[d] = float(s.boxextent[d] * editgrid);
    drawboxface(s.boxfacing, partorigin, partsize);

    if(hmapedit == 1) glColor3ub(0, 120, 0);
    else glColor3ub(0, 0, 120);
    drawsolidbox(origin, vec3(s.boxextent * s.boxgrid));
}

void drawselection(const cursorframe &f)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    drawentselection(entmoving != 0);
    pushdepthoffset(GL_POLYGON_OFFSET_LINE);
    drawcursorface(f);
    if(selactive) drawselectedbox();
    popdepthoffset(GL_POLYGON_OFFSET_LINE);
    glDisable(GL_BLEND);
}
