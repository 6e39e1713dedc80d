// Geometry of one cube and one face: corners from the edge bytes, face tests,
// fixed-point corner positions, triangulation, face planes, the visibility of
// a face against its neighbours, collision planes and the old-edge conversion.
#include "engine/world/octreeinternal.h"
#include "engine/core/core.h"

const ivec3 cubecorners[8] = {
    ivec3(8, 8, 0), ivec3(0, 8, 0), ivec3(0, 8, 8), ivec3(8, 8, 8),
    ivec3(8, 0, 8), ivec3(0, 0, 8), ivec3(0, 0, 0), ivec3(8, 0, 0)};

const int facecorners[6][4] = {
    {2, 1, 6, 5}, {3, 4, 7, 0}, {4, 5, 6, 7}, {1, 2, 3, 0}, {6, 1, 0, 7}, {5, 4, 3, 2}};

const int faceedges[6][4] = {
    {4, 5, 8, 10}, {6, 7, 9, 11}, {0, 2, 8, 9}, {1, 3, 10, 11}, {0, 1, 4, 6}, {2, 3, 5, 7}};

const int faceedgesbyaxis[6][4] = {
    {4, 5, 8, 10}, {6, 7, 9, 11}, {8, 9, 0, 2}, {10, 11, 1, 3}, {0, 1, 4, 6}, {2, 3, 5, 7}};

// By corner of the face tables' numbering and axis: the edge byte that holds
// the corner's position on the axis, and the shift of its nibble there.  The
// face outlines and corner positions of every face a build tests read them
// rather than working each corner's three coordinates out of its bits.
struct cornernibbletable
{
    uint8_t byte[8][3], shift[8][3];
    cornernibbletable()
    {
        for(int i = 0; i < 8; i++)
        {
            int b[3] = {cubecorners[i].x >> 3, cubecorners[i].y >> 3, cubecorners[i].z >> 3};
            for(int a = 0; a < 3; a++)
            {
                byte[i][a] = uint8_t(4 * a + b[(a + 1) % 3] + 2 * b[(a + 2) % 3]);
                shift[i][a] = uint8_t(4 * b[a]);
            }
        }
    }
};
static const cornernibbletable cornernibbleat;
// a solid cube's edge bytes: its corners are the full cube's
static const uint8_t solidedgebytes[12] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

static inline int cornernibble(const uint8_t *edges, int corner, int axis)
{
    return (edges[cornernibbleat.byte[corner][axis]] >> cornernibbleat.shift[corner][axis]) & 0x0F;
}

// the corner whose bit on d is bd, on (d+1) mod 3 is b1 and on (d+2) mod 3 is b2
static void cornerbits(int d, int b1, int b2, int bd, int bits[3])
{
    bits[d] = bd;
    bits[(d + 1) % 3] = b1;
    bits[(d + 2) % 3] = b2;
}

void getcubecorner(const cube &c, int d, int b1, int b2, int bd, ivec3 &out)
{
    int b[3];
    cornerbits(d, b1, b2, bd, b);
    out = cornerat(c, b[0], b[1], b[2]);
}

static void setnibble(uint8_t &edge, int high, int value)
{
    edge = high ? uint8_t((edge & 0x0F) | (value << 4)) : uint8_t((edge & 0xF0) | (value & 0x0F));
}

void setcubecorner(cube &c, int d, int b1, int b2, int bd, const ivec3 &p)
{
    int b[3];
    cornerbits(d, b1, b2, bd, b);
    setnibble(c.edgebytes[0 + b[1] + 2 * b[2]], b[0], p.x);
    setnibble(c.edgebytes[4 + b[2] + 2 * b[0]], b[1], p.y);
    setnibble(c.edgebytes[8 + b[0] + 2 * b[1]], b[2], p.z);
}

void cornerpoint(const ivec3 &corner, const cube &c, ivec3 &out)
{
    out = cornerat(c, corner.x >> 3, corner.y >> 3, corner.z >> 3);
}

static bool wordcollapsed(uint32_t w) { return ((w >> 4) & 0x0F0F0F0Fu) == (w & 0x0F0F0F0Fu); }

void faceedgeend(uint32_t dimword, cube &c)
{
    if(wordcollapsed(dimword)) c.setshape(cubeemptyword);
}

bool faceisflat(const cube &c, int orient)
{
    uint32_t w = c.edgeword(facedim(orient));
    if(facecoord(orient)) w >>= 4;
    w &= 0x0F0F0F0Fu;
    return w == (w & 0xFF) * 0x01010101u;
}

int visibletexface(const cube &c, int orient)
{
    if(!faceonboundary(c, orient)) return orient;
    const int *e = faceedges[orient];
    for(int pair = 0; pair < 4; pair += 2)
    {
        uint8_t a = c.edgebytes[e[pair]], b = c.edgebytes[e[pair + 1]];
        int dim = e[pair] >> 2;
        if(a == 0x88 && b == 0x88) return 2 * dim;
        if(a == 0 && b == 0) return 2 * dim + 1;
    }
    return orient;
}

static ivec3 cornernibbles(const cube &c, int corner, bool full)
{
    return full || c.issolid() ? cubecorners[corner] : tablecorner(c, corner);
}

vec3 &cornerposf(const cube &c, int x, int y, int z, int size, vec3 &out, int corner, bool full)
{
    ivec3 n = cornernibbles(c, corner, full);
    out = vec3(x + size * n.x / 8.0f, y + size * n.y / 8.0f, z + size * n.z / 8.0f);
    return out;
}

void cornerposfixed(const cube &c, int x, int y, int z, int size, uint16_t out[3], int corner, bool full)
{
    // a solid cube's edge bytes give the full cube's corners, so it needs no test of its own
    const uint8_t *edges = full ? solidedgebytes : c.edgebytes;
    const int o[3] = {x & (maxleafsize - 1), y & (maxleafsize - 1), z & (maxleafsize - 1)};
    for(int k = 0; k < 3; k++)
    {
        int n = cornernibble(edges, corner, k);
        out[k] = uint16_t(o[k] * 8 + (size >= 8 ? n * 8 * (size / 8) : n * 8 / (8 / size)));
    }
}

int facebend(const cube &c, int orient)
{
    if(faceisflat(c, orient)) return 0;
    ivec3 p[4];
    for(int k = 0; k < 4; k++)
    {
        const uint8_t *e = c.edgebytes;
        int corner = facecorners[orient][k];
        p[k] = ivec3(cornernibble(e, corner, 0), cornernibble(e, corner, 1), cornernibble(e, corner, 2));
    }
    ivec3 n = crossproduct(p[1] - p[0], p[2] - p[0]);
    int a = n.dot(p[3]), b = n.dot(p[0]);
    return a > b ? -1 : (a < b ? 1 : 0);
}

int triangulationcorner(const cube &c, int orient, int i)
{
    int k = facebend(c, orient) < 0 ? 1 : 0;
    return facecorners[orient][(i + k) & 3];
}

// the four corners of a face in triangulation order; the bend is found once
// for the face rather than once for each corner
void trianglecornersfixed(const cube &c, int x, int y, int z, int size, int orient, uint16_t out[4][3])
{
    int k = facebend(c, orient) < 0 ? 1 : 0;
    for(int i = 0; i < 4; i++) cornerposfixed(c, x, y, z, size, out[i], facecorners[orient][(i + k) & 3], false);
}

void facevertices(const cube &c, int orient, const ivec3 &origin, int size, const mergerec &bounds,
                  uint16_t verts[4][3], plane *facepl)
{
    int d = facedim(orient), u = faceuaxis(d), v = facevaxis(d);
    int bend = facebend(c, orient) < 0 ? 1 : 0;
    ivec3 q[3];
    for(int k = 0; k < 3; k++) q[k] = tablecorner(c, facecorners[orient][(k + bend) & 3]);
    ivec3 n = crossproduct(q[1] - q[0], q[2] - q[0]);
    ivec3 block(origin.x & (maxleafsize - 1), origin.y & (maxleafsize - 1), origin.z & (maxleafsize - 1));
    ivec3 p0 = q[0] * size + block * 8;
    int offset = -n.dot(p0);
    for(int k = 0; k < 4; k++)
    {
        int corner = facecorners[orient][k];
        const ivec3 &cc = cubecorners[corner];
        int U = cc[u] ? bounds.umax : bounds.umin, V = cc[v] ? bounds.vmax : bounds.vmin, D;
        // a face with no extent along its own axis has no depth to solve for:
        // its corner's own depth stands in
        if(n[d]) D = (-n[u] * U - offset - n[v] * V) / n[d];
        else D = tablecorner(c, corner)[d] * size + block[d] * 8;
        ivec3 vert;
        vert[d] = D;
        vert[u] = U;
        vert[v] = V;
        for(int a = 0; a < 3; a++) verts[k][a] = uint16_t(vert[a]);
    }
    if(facepl)
    {
        vec3 nf(n);
        float len = nf.length();
        ivec3 blockorigin(origin.x & ~(maxleafsize - 1), origin.y & ~(maxleafsize - 1), origin.z & ~(maxleafsize - 1));
        float nb = float(n.x) * blockorigin.x + float(n.y) * blockorigin.y + float(n.z) * blockorigin.z;
        if(len > 0) *facepl = plane(nf / len, (offset - 8 * nb) / (8 * len));
        else *facepl = plane();
    }
}

// the plane through a, b, c; a degenerate triangle leaves a zero plane, which
// never puts a point outside
static plane triangleplane(const vec3 &a, const vec3 &b, const vec3 &c)
{
    vec3 n = (b - a).cross(c - a);
    float len = n.length();
    if(len <= 0) return plane();
    n /= len;
    return plane(n, -n.dot(a));
}

int faceplanes(const cube &c, int orient, const vec3 corners[8], plane out[2])
{
    vec3 p[4];
    for(int k = 0; k < 4; k++) p[k] = corners[triangulationcorner(c, orient, k)];
    if(p[0] == p[2]) return 0;
    int count = 0;
    if(p[0] != p[1] && p[1] != p[2]) out[count++] = triangleplane(p[0], p[1], p[2]);
    if(p[0] == p[3] || p[2] == p[3]) return count;
    if(count && !facebend(c, orient)) return 1;
    out[count++] = triangleplane(p[0], p[2], p[3]);
    return count;
}

static inline int low12(int x) { return x & (maxleafsize - 1); }

void faceoutline(const cube &c, int orient, const ivec3 &origin, int size, bool full, facepoint out[4])
{
    int d = facedim(orient), u = faceuaxis(d), v = facevaxis(d);
    int ou = low12(origin[u]) * 8, ov = low12(origin[v]) * 8;
    const uint8_t *edges = full ? solidedgebytes : c.edgebytes;
    for(int k = 0; k < 4; k++)
    {
        int corner = facecorners[orient][k];
        // low faces are reversed so both sides of a shared plane wind alike
        out[facecoord(orient) ? k : 3 - k] =
            facepoint{cornernibble(edges, corner, u) * size + ou, cornernibble(edges, corner, v) * size + ov};
    }
}

// which side of the edge a-b the point x lies on; 64 bits since positions use all 16
static inline long long edgeside(const facepoint &a, const facepoint &b, const facepoint &x)
{
    return (long long)(b.u - a.u) * (x.v - a.v) - (long long)(b.v - a.v) * (x.u - a.u);
}

bool polygoninside(const facepoint *points, int count, const facepoint outline[4])
{
    int edges = 0;
    for(int j = 0; j < 4; j++)
    {
        const facepoint &a = outline[j], &b = outline[(j + 1) & 3];
        if(a == b) continue;
        edges++;
        for(int k = 0; k < count; k++) if(edgeside(a, b, points[k]) > 0) return false;
    }
    return edges >= 3;
}

int clippolytosquare(const facepoint p[4], int u, int v, int size, facepoint out[maxclippoints])
{
    int x0 = u * 8, x1 = x0 + size * 8, y0 = v * 8, y1 = y0 + size * 8;
    int n = 0, edges = 0;
    for(int j = 0; j < 4; j++)
    {
        const facepoint &a = p[j], &b = p[(j + 1) & 3];
        if(a == b) continue;
        edges++;
        bool inside = a.u >= x0 && a.u <= x1 && a.v >= y0 && a.v <= y1;
        bool corner = (a.u == x0 || a.u == x1) && (a.v == y0 || a.v == y1);
        if(inside && !corner) out[n++] = a;
        const int ys[2] = {y0, y1}, xs[2] = {x0, x1};
        for(int k = 0; k < 2; k++)
        {
            int y = ys[k];
            if((a.v < y && b.v > y) || (a.v > y && b.v < y))
            {
                int x = a.u + int((long long)(y - a.v) * (b.u - a.u) / (b.v - a.v));
                if(x > x0 && x < x1) out[n++] = facepoint{x, y};
            }
        }
        for(int k = 0; k < 2; k++)
        {
            int x = xs[k];
            if((a.u < x && b.u > x) || (a.u > x && b.u < x))
            {
                int y = a.v + int((long long)(x - a.u) * (b.v - a.v) / (b.u - a.u));
                if(y > y0 && y < y1) out[n++] = facepoint{x, y};
            }
        }
    }
    if(edges >= 3)
    {
        const facepoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for(int k = 0; k < 4; k++) if(polygoninside(&corners[k], 1, p)) out[n++] = corners[k];
    }
    return n;
}

static bool materialhides(int nbmat, int mat, int matmask)
{
    return (nbmat & matmask) == mat || ((mat == materialwater || mat == materiallava) && (nbmat & matvolume) == materialglass);
}

bool facecovered(const cube &node, int orient, const ivec3 &origin, int size, int openmat, int mat, int matmask,
                 const facepoint outline[4])
{
    int d = facedim(orient);
    if(node.subcubes)
    {
        int half = size >> 1;
        for(int i = 0; i < 8; i++)
        {
            if(((i >> d) & 1) != facecoord(orient)) continue;
            const cube &ch = node.subcubes[i];
            // what the call finds first for most children: a solid leaf, not of the open material, covers its part
            if(!ch.subcubes && ch.issolid() && !(openmat && (cubematerial(ch) & matmask) == openmat)) continue;
            if(!facecovered(ch, orient, childorigin(origin, i, half), half, openmat, mat, matmask, outline)) return false;
        }
        return true;
    }
    int u = faceuaxis(d), v = facevaxis(d), nbmat = cubematerial(node);
    facepoint clipped[maxclippoints];
    if(openmat && (nbmat & matmask) == openmat)
        return clippolytosquare(outline, low12(origin[u]), low12(origin[v]), size, clipped) < 3;
    if(node.issolid()) return true;
    if(mat && node.extinfo && materialhides(nbmat, mat, matmask)) return true;
    bool boundary = faceonboundary(node, orient);
    if(boundary && faceedgeword(node, orient) == cubesolidword) return true;
    int n = clippolytosquare(outline, low12(origin[u]), low12(origin[v]), size, clipped);
    if(n < 3) return true;
    if(node.isempty() || !boundary) return false;
    facepoint own[4];
    faceoutline(node, orient, origin, size, false, own);
    return polygoninside(clipped, n, own);
}

// origin of the cube beside (x, y, z) across face o, for a cube of the given size
static ivec3 acrossface(int x, int y, int z, int size, int orient)
{
    ivec3 p(x, y, z);
    p[facedim(orient)] += facecoord(orient) ? size : -size;
    return p;
}

// the rest of isfacevisible once the neighbour nb (at nbpos, of nbsize) is found;
// covered keeps whether a leaf neighbour's face covers this one (-1 before it is
// known), so the two tests of one face compare the outlines once
static bool visibleagainst(const cube &c, int orient, const ivec3 &o, int size, int mat, int openmat, int matmask,
                           const cube &nb, const ivec3 &nbpos, int nbsize, int &covered)
{
    int opposite = orient ^ 1;
    facepoint outline[4];
    if(nbsize > size || !nb.subcubes)
    {
        int nbmat = cubematerial(nb);
        if(openmat && nb.extinfo && (nbmat & matmask) == openmat) return true;
        if(nb.issolid()) return false;
        if(mat && nb.extinfo && materialhides(nbmat, mat, matmask)) return false;
        if(!nb.isempty() && faceonboundary(nb, opposite))
        {
            if(faceedgeword(nb, opposite) == cubesolidword) return false;
            if(covered < 0)
            {
                facepoint other[4];
                faceoutline(c, orient, o, size, mat != 0, outline);
                faceoutline(nb, opposite, nbpos, nbsize, false, other);
                covered = polygoninside(outline, 4, other) ? 1 : 0;
            }
            if(covered) return false;
        }
        return true;
    }
    faceoutline(c, orient, o, size, mat != 0, outline);
    return !facecovered(nb, opposite, nbpos, nbsize, openmat, mat, matmask, outline);
}

// what isfacevisible knows before the neighbour: 1 or 0, or -1 when it must look
static int visiblewithoutneighbour(const cube &c, int orient, int mat)
{
    uint32_t f = faceedgeword(c, orient);
    bool boundary = faceonboundary(c, orient);
    if(!mat)
    {
        if(!boundary) return 1;
        if(wordcollapsed(f & 0xFFFF) || wordcollapsed(f >> 16)) return 0;
    }
    else if(f == cubesolidword && boundary) return 0;
    return -1;
}

bool isfacevisible(const cube &c, int orient, int x, int y, int z, int size, int mat, int openmat, int matmask)
{
    int known = visiblewithoutneighbour(c, orient, mat);
    if(known >= 0) return known != 0;
    ivec3 np = acrossface(x, y, z, size, orient);
    const cube &nb = findcubeat(np.x, np.y, np.z, -size);
    if(&nb == &c) return false; // the face lies on the world's boundary
    int covered = -1;
    return visibleagainst(c, orient, ivec3(x, y, z), size, mat, openmat, matmask, nb, lastfoundpos, lastfoundsize, covered);
}

bool isfacevisiblebeside(const cube &c, int orient, int x, int y, int z, int size, int mat, int openmat, int matmask,
                         const cube &sibling)
{
    int known = visiblewithoutneighbour(c, orient, mat);
    if(known >= 0) return known != 0;
    int covered = -1;
    return visibleagainst(c, orient, ivec3(x, y, z), size, mat, openmat, matmask, sibling, acrossface(x, y, z, size, orient),
                          size, covered);
}

// what facevisibility knows before the neighbour: its bits, or -1 when it must look
static int facebitswithoutneighbour(const cube &c, int orient)
{
    uint32_t f = faceedgeword(c, orient);
    if(!faceonboundary(c, orient)) return facevisiblebit | faceopenbit;
    if(wordcollapsed(f & 0xFFFF) || wordcollapsed(f >> 16)) return 0;
    return -1;
}

static int bothbits(const cube &c, int orient, const ivec3 &o, int size, const cube &nb, const ivec3 &nbpos, int nbsize)
{
    if(&nb == &c) return 0; // the face lies on the world's boundary
    // the common case of a buried face: a solid leaf hides it, and only a
    // noclip material of its own leaves it open
    if(!nb.subcubes && nb.issolid())
        return nb.extinfo && (cubematerial(nb) & matclip) == materialnoclip ? faceopenbit : 0;
    int bits = 0, covered = -1;
    if(visibleagainst(c, orient, o, size, 0, 0, matvolume, nb, nbpos, nbsize, covered)) bits |= facevisiblebit;
    if(visibleagainst(c, orient, o, size, 0, materialnoclip, matclip, nb, nbpos, nbsize, covered)) bits |= faceopenbit;
    return bits;
}

int facevisibilityagainst(const cube &c, int orient, int x, int y, int z, int size, const cube &nb, const ivec3 &nbpos,
                          int nbsize)
{
    int known = facebitswithoutneighbour(c, orient);
    if(known >= 0) return known;
    return bothbits(c, orient, ivec3(x, y, z), size, nb, nbpos, nbsize);
}

int facevisibility(const cube &c, int orient, int x, int y, int z, int size)
{
    int known = facebitswithoutneighbour(c, orient);
    if(known >= 0) return known;
    ivec3 np = acrossface(x, y, z, size, orient);
    const cube &nb = findcubeat(np.x, np.y, np.z, -size);
    return bothbits(c, orient, ivec3(x, y, z), size, nb, ivec3(lastfoundpos), lastfoundsize);
}

int facevisibilitybeside(const cube &c, int orient, int x, int y, int z, int size, const cube &sibling)
{
    return facevisibilityagainst(c, orient, x, y, z, size, sibling, acrossface(x, y, z, size, orient), size);
}

static const int facecornermasks[6] = {0x66, 0x99, 0xF0, 0x0F, 0xC3, 0x3C};

int visiblefacecorners(const cube &c, int x, int y, int z, int size, uint16_t corners[8][3], bool visible[6])
{
    int mask = 0;
    for(int o = 0; o < 6; o++)
    {
        visible[o] = isfacevisible(c, o, x, y, z, size, 0, 0, 7);
        if(visible[o]) mask |= facecornermasks[o];
    }
    for(int i = 0; i < 8; i++) if(mask & (1 << i)) cornerposfixed(c, x, y, z, size, corners[i], i, false);
    return mask;
}

void cubeclipplanes(const cube &c, int x, int y, int z, int size, clipplanes &out)
{
    uint16_t fixed[8][3];
    for(int i = 0; i < 8; i++) cornerposfixed(c, x, y, z, size, fixed[i], i, false);
    vec3 block = vec3(ivec3(x & ~(maxleafsize - 1), y & ~(maxleafsize - 1), z & ~(maxleafsize - 1)));
    vec3 corners[8];
    vec3 lo = vec3(ivec3(x + size, y + size, z + size)), hi = vec3(ivec3(x, y, z));
    for(int i = 0; i < 8; i++)
    {
        corners[i] = vec3(fixed[i][0] / 8.0f, fixed[i][1] / 8.0f, fixed[i][2] / 8.0f) + block;
        lo.min(corners[i]);
        hi.max(corners[i]);
    }
    out.r = (hi - lo) / 2;
    out.o = lo + out.r;
    out.size = 0;
    for(int o = 0; o < 6; o++)
    {
        // faces on the cube's boundary are the box's business; one inside it
        // always shows, so no neighbour need be looked up
        if(faceonboundary(c, o)) continue;
        out.size += faceplanes(c, o, corners, &out.p[out.size]);
    }
}

bool cubeshapeconvex(const cube &c)
{
    clipplanes p;
    cubeclipplanes(c, 0, 0, 0, 256, p);
    for(int i = 0; i < 8; i++)
    {
        uint16_t v[3];
        cornerposfixed(c, 0, 0, 0, 256, v, i, false);
        if(!pointinclipplanes(p, vec3(v[0] / 8.0f, v[1] / 8.0f, v[2] / 8.0f))) return false;
    }
    return true;
}

// Old maps: the edge bytes meant face planes through each corner's neighbours.
// The shared-axis coordinate of each point is taken from the edge there.
static plane oldfaceplane(const cube &c, ivec3 p0, ivec3 p1, ivec3 p2, int shared)
{
    ivec3 *pts[3] = {&p0, &p1, &p2};
    for(ivec3 *p : pts)
    {
        ivec3 actual;
        cornerpoint(*p, c, actual);
        (*p)[shared] = actual[shared];
    }
    vec3 a(p0), n = (vec3(p1) - a).cross(vec3(p2) - a);
    float len = n.length();
    // collinear points make no plane; a zero plane adds nothing to the intersection
    if(len <= 0) return plane();
    n /= len;
    return plane(n, -n.dot(a));
}

static vec3 intersectoldplanes(const plane &a, const plane &b, const plane &c)
{
    vec3 bc = b.normal.cross(c.normal), ca = c.normal.cross(a.normal), ab = a.normal.cross(b.normal);
    vec3 num = -(bc * a.offset + ca * b.offset + ab * c.offset);
    float det = a.normal.dot(bc);
    // planes without one common point leave the numerator, clamped by the caller
    return det != 0 ? num / det : num;
}

void convertoldedges(cube &c)
{
    if(c.subcubes) for(int i = 0; i < 8; i++) convertoldedges(c.subcubes[i]);
    if(c.issolid() || c.isempty()) return;
    cube solid = c;
    solid.setshape(cubesolidword);
    cube copy = c;
    for(int i = 0; i < 8; i++)
    {
        ivec3 p((i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8);
        ivec3 px(8 - p.x, p.y, p.z), py(p.x, 8 - p.y, p.z), pz(p.x, p.y, 8 - p.z);
        plane A = oldfaceplane(c, p, px, py, 2), B = oldfaceplane(c, p, py, pz, 0), C = oldfaceplane(c, p, pz, px, 1);
        if(A == B) A = oldfaceplane(solid, p, px, py, 2);
        if(C == A) A = oldfaceplane(solid, p, px, py, 2);
        if(B == C) B = oldfaceplane(solid, p, py, pz, 0);
        vec3 v = intersectoldplanes(A, B, C);
        ivec3 out;
        for(int k = 0; k < 3; k++)
        {
            float f = v[k] < 0 ? 0 : (v[k] > 8 ? 8 : v[k]);
            out[k] = int(f + 0.49f);
        }
        setcubecorner(copy, 0, (i >> 1) & 1, (i >> 2) & 1, i & 1, out);
    }
    c = copy;
}

void convertoldmap()
{
    consoleprint(linewarning, "WARNING: old map, use savecurrentmap");
    for(int i = 0; i < 8; i++) convertoldedges(octroot[i]);
}
