// Cutting a decal out of the world: the walk of the octree cubes inside the
// decal's box, led by the face masks the geometry builder keeps in parent
// cubes (whole covered faces become one quad, subtrees without faces are
// skipped), each face's planes, the decal square clipped onto each plane and
// written into the group's vertex ring as a fan of triangles.
#include <math.h>
#include "engine/fx/decalsinternal.h"
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"

// Turns the decal set up in a decalgroup into textured triangles in its vertex ring. gathercubes
// descends the octree and hands visible faces to addfacetriangles, which splits each into one or
// two flat polygons; addpolygon clips those to the decal's square and appends them. The group's
// box, centre, radius, axes and colour must be set before the walk starts. Progress is kept in
// endvertex and freevertices, and older decals may be dropped on the way to make room.
enum { maxclipverts = 16 };

// Keeps the part of a convex polygon where n.dot(p) + d >= 0 and returns its vertex count, 0 if
// nothing is left. in and out must be different arrays, and out needs maxclipverts slots: a step
// begins with at most 14 written and adds at most two.
int clippolygon(const vec3 *in, int count, const vec3 &n, float d, vec3 *out)
{
    int m = 0;
    for(int i = 0; i < count && m < maxclipverts - 1; i++)
    {
        const vec3 &a = in[i], &b = in[i + 1 < count ? i + 1 : 0];
        float da = n.dot(a) + d, db = n.dot(b) + d;
        if(da >= 0) out[m++] = a;
        // Only a strict change of sign adds a crossing, so a vertex lying on the plane is not
        // written twice. With da 3 and db -1 the cut is 3/4 of the way from a to b.
        if((da < 0 && db > 0) || (da > 0 && db < 0)) out[m++] = a + (b - a) * (da / (da - db));
    }
    return m;
}

// the corners the faces use, from their edges or as the full box
static void facecornerpositions(const cube &c, const ivec3 &o, int size, int faces, bool full, vec3 pos[8])
{
    // Corners shared by several faces are computed once; entries of pos that no requested face
    // uses stay unset.
    int needed = 0;
    for(int f = 0; f < 6; f++)
        if(faces & (1 << f))
            for(int k = 0; k < 4; k++) needed |= 1 << facecorners[f][k];
    for(int k = 0; k < 8; k++)
        if(needed & (1 << k)) cornerposf(c, o.x, o.y, o.z, size, pos[k], k, full);
}

void decalgroup::gathercubes(cube *cubes, const ivec3 &origin, int size, const uint8_t *childmasks, int excluded)
{
    ivec3 mid = origin + ivec3(size, size, size);
    // Bit i stands for child i, with x in bit 0 of the index, y in bit 1 and z in bit 2. A box
    // from x 70 to 80 against a middle of 64 keeps only 0xAA, the odd children on the high side.
    int visit = 0;
    if(boxorigin.z < mid.z) visit |= 0x0F;
    if(mid.z < boxorigin.z + boxsize.z) visit |= 0xF0;
    if(mid.y <= boxorigin.y) visit &= 0xCC;
    if(boxorigin.y + boxsize.y <= mid.y) visit &= 0x33;
    if(mid.x <= boxorigin.x) visit &= 0xAA;
    if(boxorigin.x + boxsize.x <= mid.x) visit &= 0x55;
    for(int i = 0; i < 8; i++)
    {
        if(!(visit & (1 << i))) continue;
        cube &c = cubes[i];
        ivec3 o = childorigin(origin, i, size);
        vec3 pos[8];
        if(c.subcubes)
        {
            const uint8_t *masks = cubefacemasks(c);
            int whole = masks[0] & masks[1] & ~excluded & facebits;
            if(whole)
            {
                facecornerpositions(c, o, size, whole, true, pos);
                for(int f = 0; f < 6; f++)
                    if(whole & (1 << f)) addfacetriangles(c, f, pos, true);
            }
            // Faces already emitted as whole quads join excluded, so descendants do not cut the
            // same surface a second time.
            if(masks[1] & ~excluded & facebits) gathercubes(c.subcubes, o, size / 2, masks + 2, excluded | whole);
            continue;
        }
        bool glass = (cubematerial(c) & matvolume) == materialglass;
        if(!glass && c.isempty()) continue;
        int faces = 0;
        // Masks from the parent replace the visibility tests: mask 000101 with 000001 excluded
        // leaves 000100, face 2 alone. The root call has no masks and tests each face.
        if(childmasks) faces = childmasks[i] & ~excluded & facebits;
        else
            for(int f = 0; f < 6; f++)
            {
                if(excluded & (1 << f)) continue;
                bool shown = glass ? matfacevisible(c, f, o.x, o.y, o.z, size, matvolume) == 1
                                   : c.facetex[f] != 0 && isfacevisible(c, f, o.x, o.y, o.z, size, 0, 0, matvolume);
                if(shown) faces |= 1 << f;
            }
        if(!faces) continue;
        facecornerpositions(c, o, size, faces, glass, pos);
        for(int f = 0; f < 6; f++)
        {
            if(!(faces & (1 << f))) continue;
            bool solid = glass || (faceisflat(c, f) && faceedgeword(c, f) == cubesolidword);
            addfacetriangles(c, f, pos, solid);
        }
    }
}

void decalgroup::addfacetriangles(const cube &c, int face, const vec3 pos[8], bool solid)
{
    if(solid)
    {
        const int *fc = facecorners[face];
        vec3 quad[4] = {pos[fc[0]], pos[fc[1]], pos[fc[2]], pos[fc[3]]};
        vec3 n(0, 0, 0);
        // The face number encodes its axis and direction: 5 is axis 2 with a positive normal, 4
        // the same axis with a negative one.
        n[face >> 1] = face & 1 ? 1 : -1;
        addpolygon(n, quad, 4);
        return;
    }
    vec3 p[4];
    for(int k = 0; k < 4; k++) p[k] = pos[triangulationcorner(c, face, k)];
    vec3 n1 = (p[1] - p[0]).cross(p[2] - p[0]), n2 = (p[2] - p[0]).cross(p[3] - p[0]);
    // Collapsed corners give a triangle without area and a zero normal, which must not be
    // normalised; that half is dropped.
    bool has1 = !n1.iszero(), has2 = !n2.iszero();
    if(has1) n1.makeunit();
    if(has2) n2.makeunit();
    if(has1 && has2 && !facebend(c, face))
    {
        addpolygon(n1, p, 4);
        return;
    }
    if(has1)
    {
        vec3 tri[3] = {p[0], p[1], p[2]};
        addpolygon(n1, tri, 3);
    }
    if(has2)
    {
        vec3 tri[3] = {p[0], p[2], p[3]};
        addpolygon(n2, tri, 3);
    }
}

// one plane of a face with its polygon (first vertex on the plane)
void decalgroup::addpolygon(const vec3 &n, const vec3 *poly, int count)
{
    // Faces turned away from or at right angles to the decal's surface take no mark.
    if(normal.dot(n) <= 0) return;
    float dist = n.dot(poly[0] - centre);
    if(fabsf(dist) > radius) return;
    vec3 p = centre + n * dist;

    // the decal's axes laid into the plane
    vec3 ft;
    ft.perpendicular(n).makeunit();
    vec3 fb = ft.cross(n);
    // Projecting the two axes onto a tilted plane can leave them no longer perpendicular, so pb
    // then loses its share of pt to keep the mark square.
    vec3 pt = ft * ft.dot(tangent) + fb * fb.dot(tangent);
    pt.makeunit();
    vec3 pb = ft * ft.dot(bitangent) + fb * fb.dot(bitangent);
    pb.makeunit();
    pb -= pt * pt.dot(pb);
    pb.makeunit();

    float ptc = pt.dot(p), pbc = pb.dot(p);
    vec3 a[maxclipverts], b[maxclipverts];
    for(int k = 0; k < count; k++) a[k] = poly[k];
    // Four cuts leave the square within radius of p along pt and pb. The arrays swap roles each
    // time, so the result ends in a.
    int m = clippolygon(a, count, pt, radius - ptc, b);
    if(m < 3) return;
    m = clippolygon(b, m, -pt, ptc + radius, a);
    if(m < 3) return;
    m = clippolygon(a, m, pb, radius - pbc, b);
    if(m < 3) return;
    m = clippolygon(b, m, -pb, pbc + radius, a);
    if(m < 3) return;

    // Maps the square onto the whole picture or one quarter of it. With radius 8 and h 0.5, scale
    // is 0.0625, so a point 8 units from the centre along pt lands on u = 1.
    float h = flags & decalrandomquarter ? 0.25f : 0.5f, scale = h / radius;
    float tu = offsetu + h - ptc * scale, tv = offsetv + h - pbc * scale;

    int total = 3 * (m - 2);
    // A polygon larger than the empty ring can hold is refused, since freeing old decals could
    // never make enough room.
    if(total >= vertexcap - 2) return;
    while(freevertices < total)
        if(freeoldest() <= 0) return;
    freevertices -= total;
    for(int k = 2; k < m; k++)
    {
        const vec3 *corner[3] = {&a[0], &a[k - 1], &a[k]};
        for(int j = 0; j < 3; j++)
        {
            decalvertex &v = vertices[endvertex + j];
            v.pos = *corner[j];
            v.u = scale * pt.dot(v.pos) + tu;
            v.v = scale * pb.dot(v.pos) + tv;
            v.colour[0] = colour[0];
            v.colour[1] = colour[1];
            v.colour[2] = colour[2];
            v.colour[3] = 255;
        }
        endvertex += 3;
        // endvertex moves in threes and vertexcap is a multiple of three, so no triangle is split
        // across the end of the ring.
        if(endvertex >= vertexcap) endvertex = 0;
    }
}
