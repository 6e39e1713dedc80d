// Ray hits on map models: each model keeps a bounding interval hierarchy over
// the triangles of its frame-0 pose, built on the first ray that needs it.
// Nodes are four 16-bit words with splits in whole units, leaves are the
// triangles themselves, and a ray stops at the first triangle it accepts,
// visiting the near side of every node first.
#include <math.h>
#include <stdlib.h>
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/world/world.h"

// ---------------------------------------------------------------------------
// Triangle lists

void modelpart::collecttriangles(int frame, dynarray<bihtriangle> *lists, const affinematrix &m)
{
    if(!geometry) return;
    for(int i = 0; i < geometry->meshlist.length; i++)
    {
        // A mesh without a skin passes a null texture, and triangleintersect then takes its
        // triangles as solid.
        gltexture *tex = i < meshskins.length ? meshskins[i].diffuse : nullptr;
        geometry->meshlist[i]->buildtriangles(frame, tex, lists, m);
    }
    for(partlink &l : partlinks)
    {
        affinematrix linked;
        geometry->tagtransform(frame, l.tag, m, linked);
        l.childpart->collecttriangles(frame, lists, linked);
    }
}

bih *animmodel::collisiontree()
{
    // The tree is kept until the model is deleted, so parts or scales changed after the first call
    // do not reach it.
    if(boundtree) return boundtree;
    // The first list holds the triangles that collide and the second those that do not, in the
    // order the constructor takes them.
    dynarray<bihtriangle> lists[2];
    if(!partlist.empty())
    {
        affinematrix m;
        basematrix(m);
        partlist[0]->collecttriangles(0, lists, m);
    }
    int total = lists[0].length + lists[1].length;
    // 14-bit children cannot reach further; the tree stays empty rather than wrap
    if(total > bihmaxtriangles)
        consoleprint(linewarning, "model %s has %d collision triangles (at most %d): rays pass through it", modelname,
                     total, int(bihmaxtriangles));
    boundtree = new bih(lists[0], lists[1]);
    return boundtree;
}

// ---------------------------------------------------------------------------
// Building

static void triangleextent(const bihtriangle &t, int axis, float &lo, float &hi)
{
    lo = fminf(t.a[axis], fminf(t.b[axis], t.c[axis]));
    hi = fmaxf(t.a[axis], fmaxf(t.b[axis], t.c[axis]));
}

// the sort of the fallback split compares through these
static const bihtriangle *sorttris = nullptr;
static int sortaxis = 0;

// qsort hands over no context, so build sets sorttris and sortaxis just before the call. Both are
// shared by all trees, which means two trees must not be built at the same time.
static int comparetrianglemins(const void *x, const void *y)
{
    float lx, hx, ly, hy;
    triangleextent(sorttris[*(const uint16_t *)x], sortaxis, lx, hx);
    triangleextent(sorttris[*(const uint16_t *)y], sortaxis, ly, hy);
    return lx < ly ? -1 : (lx > ly ? 1 : 0);
}

// The clamp comes before the cast because converting a float outside the 16-bit range is
// undefined; 40000 becomes 32767.
static int16_t splitword(float v) { return int16_t(fmaxf(-32768.0f, fminf(32767.0f, v))); }

bih::bih(const dynarray<bihtriangle> &collide, const dynarray<bihtriangle> &nocollide)
{
    int n = collide.length + nocollide.length;
    if(n == 0 || n > bihmaxtriangles) return;
    tricount = n;
    tris = new bihtriangle[n];
    for(int i = 0; i < collide.length; i++) tris[i] = collide[i];
    for(int i = 0; i < nocollide.length; i++) tris[collide.length + i] = nocollide[i];
    // Collision triangles come first, so an address comparison tells the two kinds apart: with 5
    // and 2 triangles, numbers 5 and 6 are the ones that do not collide. This holds because build
    // reorders the indices and not the triangles.
    nocollidestart = tris + collide.length;

    uint16_t *indices = new uint16_t[n];
    for(int i = 0; i < n; i++) indices[i] = uint16_t(i);
    // a tree of n leaves has n - 1 nodes (one for a lone triangle): never past the limit
    dynarray<bihnode> built;
    build(built, indices, n, 1);
    delete[] indices;
    nodecount = built.length;
    nodes = new bihnode[nodecount];
    for(int i = 0; i < nodecount; i++) nodes[i] = built[i];

    // From here b and c are edges from corner a, as triangleintersect expects. It has to follow
    // build, which reads them as corners.
    for(int i = 0; i < n; i++)
    {
        bihtriangle &t = tris[i];
        t.b = t.b - t.a;
        t.c = t.c - t.a;
    }
}

bih::~bih()
{
    delete[] tris;
    delete[] nodes;
}

// Recurses for the left child and loops for the right one.
void bih::build(dynarray<bihnode> &out, uint16_t *indices, int n, int depth)
{
    for(;;)
    {
        vec3 lo(1e16f, 1e16f, 1e16f), hi(-1e16f, -1e16f, -1e16f);
        for(int i = 0; i < n; i++)
        {
            const bihtriangle &t = tris[indices[i]];
            lo.min(t.a).min(t.b).min(t.c);
            hi.max(t.a).max(t.b).max(t.c);
        }
        // Depth 1 occurs only on the root's pass, as both the recursion and the loop raise it, so
        // the stored bounds cover the whole tree.
        if(depth == 1)
        {
            bbmin = lo;
            bbmax = hi;
        }
        vec3 extent = hi - lo;
        // The longest side is split. On a tie z wins over x, and y is taken only when strictly
        // longer.
        int axis = extent.z >= extent.x ? 2 : 0;
        if(extent.y > extent[axis]) axis = 1;
        float split = (lo[axis] + hi[axis]) / 2;

        // The node is kept by index because the recursion appends to out and may move its storage.
        int node = out.length;
        out.appendnew();
        if(n == 1)
        {
            // a lone triangle at the root: both sides are that leaf
            float tmin, tmax;
            triangleextent(tris[indices[0]], axis, tmin, tmax);
            out[node].split[0] = splitword(ceilf(tmax));
            out[node].split[1] = splitword(floorf(tmin));
            // The top two bits of child[0] hold the axis. In child[1] bit 14 marks the left child
            // as a leaf and bit 15 the right one, so 0xC000 marks both.
            out[node].child[0] = uint16_t(axis << 14 | indices[0]);
            out[node].child[1] = uint16_t(0xC000 | indices[0]);
            return;
        }

        int left = 0, right = n;
        float leftmax = -32768, rightmin = 32767;
        while(left < right)
        {
            float tmin, tmax;
            triangleextent(tris[indices[left]], axis, tmin, tmax);
            // A triangle goes to the side it reaches further into. With the split at 10, one from
            // 6 to 12 goes left (4 against 2) and one from 8 to 12 goes right (2 against 2). The
            // two sides may therefore overlap, which is why a node stores two splits.
            if(fmaxf(split - tmin, 0) > fmaxf(tmax - split, 0))
            {
                leftmax = fmaxf(leftmax, tmax);
                left++;
            }
            else
            {
                // The entry swapped in has not been looked at yet, so left stays where it is.
                uint16_t swap = indices[left];
                indices[left] = indices[right - 1];
                indices[right - 1] = swap;
                rightmin = fminf(rightmin, tmin);
                right--;
            }
        }
        // With all triangles on one side the next pass would face the same set again and never
        // end. Sorting by low edge and cutting in the middle makes both sides smaller: 5 triangles
        // become 2 and 3.
        if(left == 0 || left == n)
        {
            sorttris = tris;
            sortaxis = axis;
            qsort(indices, n, sizeof(uint16_t), comparetrianglemins);
            left = n / 2;
            leftmax = -32768;
            rightmin = 32767;
            for(int i = 0; i < n; i++)
            {
                float tmin, tmax;
                triangleextent(tris[indices[i]], axis, tmin, tmax);
                if(i < left) leftmax = fmaxf(leftmax, tmax);
                else rightmin = fminf(rightmin, tmin);
            }
        }
        // Rounding goes outwards so that whole units cut off no triangle: a left end of 12.3 is
        // stored as 13 and a right start of -4.2 as -5.
        out[node].split[0] = splitword(ceilf(leftmax));
        out[node].split[1] = splitword(floorf(rightmin));

        if(left == 1) out[node].child[0] = uint16_t(axis << 14 | indices[0]);
        else
        {
            // out.length is the index the child's node is about to get, so it must be read before
            // build appends.
            out[node].child[0] = uint16_t(axis << 14 | out.length);
            build(out, indices, left, depth + 1);
        }
        uint16_t leftleaf = left == 1 ? 0x4000 : 0;
        if(n - left == 1)
        {
            out[node].child[1] = uint16_t(0x8000 | leftleaf | indices[left]);
            return;
        }
        // The left subtree is complete by now, so the next pass of the loop appends the right
        // child at exactly this index.
        out[node].child[1] = uint16_t(leftleaf | out.length);
        indices += left;
        n -= left;
        depth++;
    }
}

// ---------------------------------------------------------------------------
// Rays

bool bih::triangleintersect(const bihtriangle &t, const vec3 &o, const vec3 &ray, float maxdist, int mode,
                            float &dist) const
{
    // Triangles that do not collide are hit only by rays with mode bit 0x80.
    if(&t >= nocollidestart && !(mode & 0x80)) return false;
    vec3 p = ray.cross(t.c);
    float det = t.b.dot(p);
    // Zero means the ray runs parallel to the triangle or the triangle has no area. Either sign
    // passes, so both faces can be hit.
    if(det == 0) return false;
    vec3 r = o - t.a;
    float u = r.dot(p) / det;
    if(u < 0 || u > 1) return false;
    vec3 q = r.cross(t.b);
    float v = ray.dot(q) / det;
    if(v < 0 || u + v > 1) return false;
    // f counts in lengths of ray, so it is a distance only for a unit ray. dist is written on
    // acceptance alone.
    float f = t.c.dot(q) / det;
    if(f < 0 || f > maxdist) return false;
    if(t.tex && (mode & 7) == 7)
    {
        gltexture &tex = *t.tex;
        if(!tex.texalphamask) buildalphamask(tex);
        // the mask has the picture's own size
        int w = tex.imagew, h = tex.imageh;
        // If no mask could be built the hit stands, as for a triangle without a texture.
        if(tex.texalphamask && w > 0 && h > 0)
        {
            float tu = t.tc[0] + u * (t.tc[2] - t.tc[0]) + v * (t.tc[4] - t.tc[0]);
            float tv = t.tc[1] + u * (t.tc[3] - t.tc[1]) + v * (t.tc[5] - t.tc[1]);
            int x = int(lroundf(tu * w)), y = int(lroundf(tv * h));
            // Coordinates past the edge are clamped, not wrapped: 1.2 on a picture 64 wide gives
            // 77 and reads column 63.
            x = x < 0 ? 0 : (x >= w ? w - 1 : x);
            y = y < 0 ? 0 : (y >= h ? h - 1 : y);
            // Rows are padded to whole bytes, lowest bit first: at width 10 a row takes 2 bytes,
            // and column 9 is bit 1 of the second.
            if(!(tex.texalphamask[y * ((w + 7) / 8) + x / 8] & (1 << (x % 8)))) return false;
        }
    }
    dist = f;
    return true;
}

namespace
{
    struct bihstackentry
    {
        const bihnode *node;
        float tmin, tmax;
    };
}
static dynarray<bihstackentry> bihstack;

bool bih::traverse(const vec3 &o, const vec3 &ray, float maxdist, int mode, float &dist) const
{
    if(!nodecount) return false;
    // A zero component gets a huge inverse instead of a division by zero. From x = 5 in a box from
    // 0 to 10 the span is -5e16 to 5e16, so that axis sets no limit; from outside, both ends share
    // a sign and the box is missed.
    vec3 invray(ray.x ? 1 / ray.x : 1e16f, ray.y ? 1 / ray.y : 1e16f, ray.z ? 1 / ray.z : 1e16f);
    float tmin = -1e30f, tmax = 1e30f;
    for(int k = 0; k < 3; k++)
    {
        float t1 = (bbmin[k] - o[k]) * invray[k], t2 = (bbmax[k] - o[k]) * invray[k];
        if(invray[k] <= 0)
        {
            float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        tmin = fmaxf(tmin, t1);
        tmax = fminf(tmax, t2);
    }
    // a flat box (triangles in one axis plane) is entered and left at once
    if(!(tmin < maxdist && tmin <= tmax)) return false;
    tmax = fminf(tmax, maxdist);
    // a zero component steps with the positive inverse, so its near side is the low one
    int nearside[3] = { ray.x < 0 ? 1 : 0, ray.y < 0 ? 1 : 0, ray.z < 0 ? 1 : 0 };
    // A ray that hit something returns with entries still waiting, so the shared stack is emptied
    // first. Sharing it also means one traversal at a time.
    bihstack.shrink(0);
    const bihnode *cur = nodes;
    for(;;)
    {
        int axis = cur->axis(), nearidx = nearside[axis], faridx = nearidx ^ 1;
        // The ray leaves the near child at nearsplit and enters the far one at farsplit. The two
        // are tested separately because the children may overlap or leave a gap.
        float nearsplit = (cur->split[nearidx] - o[axis]) * invray[axis];
        float farsplit = (cur->split[faridx] - o[axis]) * invray[axis];
        // inclusive: a child whose triangles lie flush with the entry or exit point is still visited
        if(tmin <= nearsplit)
        {
            if(!cur->isleaf(nearidx))
            {
                if(farsplit <= tmax)
                {
                    if(cur->isleaf(faridx))
                    {
                        // The stack holds inner nodes only, so a far leaf is tested at once, ahead
                        // of the near subtree.
                        if(triangleintersect(tris[cur->childindex(faridx)], o, ray, maxdist, mode, dist)) return true;
                    }
                    else bihstack.append({ &nodes[cur->childindex(faridx)], fmaxf(tmin, farsplit), tmax });
                }
                cur = &nodes[cur->childindex(nearidx)];
                tmax = fminf(tmax, nearsplit);
                continue;
            }
            if(triangleintersect(tris[cur->childindex(nearidx)], o, ray, maxdist, mode, dist)) return true;
        }
        if(farsplit <= tmax)
        {
            if(!cur->isleaf(faridx))
            {
                cur = &nodes[cur->childindex(faridx)];
                tmin = fmaxf(tmin, farsplit);
                continue;
            }
            if(triangleintersect(tris[cur->childindex(faridx)], o, ray, maxdist, mode, dist)) return true;
        }
        if(bihstack.empty()) return false;
        // The entry pushed last belongs to the deepest node, and its own span of the ray replaces
        // the current one.
        bihstackentry next = bihstack.pop();
        cur = next.node;
        tmin = next.tmin;
        tmax = next.tmax;
    }
}

// ---------------------------------------------------------------------------
// Map models

bool modelrayhit(const mapentity &e, const vec3 &o, const vec3 &ray, float maxdist, int mode, float &dist)
{
    model *m = fetchmodel(nullptr, e.entattrs[1]);
    if(!m) return false;
    if(mode & 0x80)
    {
        if(!m->castsshadow || triggertypes[e.entattrs[2] & 15] & (trigwide | trigvanish)) return false;
    }
    else if(!m->collides && (mode & 9) != 9) return false;
    // A model that does not collide is still hit when mode has both bits of 9 set.
    bih *tree = m->collisiontree();
    if(!tree) return false;
    // Zero stands for no limit.
    if(maxdist == 0) maxdist = 1e16f;
    vec3 lo = o - e.entpos, lray = ray;
    // as the model is drawn: turned by its snapped yaw and half a turn
    float turn = float(-180 - snapyaw(e.entattrs[0]));
    if(turn != 0)
    {
        // The ray is turned into the model's space so that one tree serves all placements. Turning
        // keeps lengths, so dist also holds in the world. Without a turn the ray is used as given,
        // so callers should pass a unit vector.
        const float radians = 0.017453292f;
        lo.rotatez(turn * radians);
        lray.rotatez(turn * radians);
        lray.makeunit();
    }
    return tree->traverse(lo, lray, maxdist, mode, dist);
}
