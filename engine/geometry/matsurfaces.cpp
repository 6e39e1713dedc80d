// Material surfaces: collecting the material faces of leaf cubes, merging
// them into fewer rectangles per plane, and annotating the merged faces of
// new vertex arrays (water bodies and their depth, fall edges, glass maps).
#include <stdlib.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"

// the merged water tops follow the wave squares: the geometry is built anew
INTVARF(vertwater, 0, 1, 1, bitpersistent);
void var_vertwater() { rebuildworldgeometry(false); }

// merged material faces; a change rebuilds the world's arrays
INTVARF(optmats, 0, 1, 1, 0);
void var_optmats() { rebuildworldgeometry(false); }

// ---------------------------------------------------------------------------
// Collecting

void collectmatfaces(const cube &c, int x, int y, int z, int size, dynarray<matface> &faces, uint8_t &vismask,
                     uint8_t &facemask)
{
    static const int groups[3] = {matvolume, matclip, matdeath};
    for(int o = 0; o < 6; o++)
        for(int g : groups)
        {
            int vis = matfacevisible(c, o, x, y, z, size, g);
            if(!vis) continue;
            ivec3 origin(x, y, z);
            if(o & 1) origin[o >> 1] += size;
            int mat = (cubematerial(c) & g) | (vis == 2 ? matfaceeditonly : 0);
            faces.append(matface(mat, o, origin, size, size));
            if(mat == materialglass)
            {
                vismask |= 1 << o;
                facemask |= 1 << o;
            }
            break; // the first group that shows a face owns the orientation
        }
}

// ---------------------------------------------------------------------------
// Merging

static int comparematplane(const void *x, const void *y)
{
    const matface &a = *(const matface *)x, &b = *(const matface *)y;
    if(a.material != b.material) return a.material < b.material ? -1 : 1;
    if(a.orient != b.orient) return a.orient > b.orient ? -1 : 1;
    int d = a.orient >> 1;
    if(a.origin[d] != b.origin[d]) return a.origin[d] < b.origin[d] ? -1 : 1;
    return 0;
}

static int comparematrows(const void *x, const void *y)
{
    const matface &a = *(const matface *)x, &b = *(const matface *)y;
    int d = a.orient >> 1, u = faceuaxis(d), v = facevaxis(d);
    int atop = a.origin[v] + a.ext2, btop = b.origin[v] + b.ext2;
    if(atop != btop) return atop < btop ? -1 : 1;
    if(a.origin[u] != b.origin[u]) return a.origin[u] < b.origin[u] ? -1 : 1;
    return 0;
}

// Rebuilds a plane's faces into rectangles: each face first takes the run
// of equal width that ends where it starts along v, then its left neighbour of
// equal height along u; m holds the group on entry and the result on return.
static int mergematrects(matface *m, int n)
{
    qsort(m, n, sizeof(matface), comparematrows);
    int d = m[0].orient >> 1, u = faceuaxis(d), v = facevaxis(d);
    int out = 0;
    for(int i = 0; i < n; i++)
    {
        matface f = m[i];
        if(!out) { m[out++] = f; continue; }
        bool merged = false;
        for(;;)
        {
            int found = -1;
            for(int j = out - 1; j >= 0; j--)
            {
                const matface &p = m[j];
                int ptop = p.origin[v] + p.ext2;
                if(ptop < f.origin[v]) break;
                if(ptop == f.origin[v] && p.origin[u] == f.origin[u] && p.ext1 == f.ext1) { found = j; break; }
            }
            if(found >= 0)
            {
                f.origin[v] = m[found].origin[v];
                f.ext2 += m[found].ext2;
                for(int j = found + 1; j < out; j++) m[j - 1] = m[j];
                out--;
                if(!out) break;
            }
            else if(merged) break;
            const matface &l = m[out - 1];
            if(l.origin[v] == f.origin[v] && l.ext2 == f.ext2 && l.origin[u] + l.ext1 == f.origin[u])
            {
                f.origin[u] = l.origin[u];
                f.ext1 += l.ext1;
                out--;
                merged = true;
                if(!out) break;
                continue;
            }
            break;
        }
        m[out++] = f;
    }
    return out;
}

// node of the square merge tree of upward liquid faces
struct matquadnode
{
    int origin1, origin2, size, filled;
    matquadnode *children[4];

    matquadnode(int o1, int o2, int s) : origin1(o1), origin2(o2), size(s), filled(0), children{} {}
    ~matquadnode()
    {
        for(matquadnode *c : children) delete c;
    }

    void insert(int p1, int p2, int s)
    {
        if(s == size) { filled = 15; return; }
        int half = size / 2;
        int q = (p1 >= origin1 + half ? 1 : 0) + (p2 >= origin2 + half ? 2 : 0);
        if(s == half) { filled |= 1 << q; return; }
        if(!children[q])
            children[q] = new matquadnode(origin1 + (q & 1 ? half : 0), origin2 + (q & 2 ? half : 0), half);
        children[q]->insert(p1, p2, s);
        // full quadrants fold into this node
        for(int i = 0; i < 4; i++)
            if(children[i] && children[i]->filled == 15)
            {
                delete children[i];
                children[i] = nullptr;
                filled |= 1 << i;
            }
    }

    void emit(const matface &proto, matface *out, int &n) const
    {
        int d = proto.orient >> 1, u = faceuaxis(d), v = facevaxis(d);
        auto put = [&](int o1, int o2, int s) {
            matface &f = out[n++];
            f = proto;
            f.origin[u] = o1;
            f.origin[v] = o2;
            f.ext1 = f.ext2 = uint16_t(s);
        };
        if(filled == 15) put(origin1, origin2, size);
        else
        {
            int half = size / 2;
            for(int q = 0; q < 4; q++)
                if(filled & (1 << q)) put(origin1 + (q & 1 ? half : 0), origin2 + (q & 2 ? half : 0), half);
        }
        for(matquadnode *c : children) if(c) c->emit(proto, out, n);
    }
};

// Merges a plane of upward liquid faces into aligned squares; the group is
// read whole into the tree before anything is written at out.
static int mergematsquares(matface *group, int n, matface *out)
{
    int d = group[0].orient >> 1, u = faceuaxis(d), v = facevaxis(d);
    matquadnode root(0, 0, worldspan);
    for(int i = 0; i < n; i++) root.insert(group[i].origin[u], group[i].origin[v], group[i].ext1);
    matface proto = group[0];
    int count = 0;
    root.emit(proto, out, count);
    return count;
}

int mergematfaces(matface *m, int n)
{
    if(n <= 0) return 0;
    qsort(m, n, sizeof(matface), comparematplane);
    if(!optmats) return n;
    int out = 0;
    for(int start = 0; start < n;)
    {
        int d = m[start].orient >> 1, end = start + 1;
        while(end < n && m[end].material == m[start].material && m[end].orient == m[start].orient &&
              m[end].origin[d] == m[start].origin[d])
            end++;
        int len = end - start;
        bool liquidtop = (m[start].material == materialwater || m[start].material == materiallava) &&
                         m[start].orient == 5 && vertwater;
        if(liquidtop && len >= 4) out += mergematsquares(&m[start], len, &m[out]);
        else
        {
            if(out != start) memmove((void *)&m[out], (const void *)&m[start], len * sizeof(matface));
            out += liquidtop ? len : mergematrects(&m[out], len);
        }
        start = end;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Annotating

// the water tops of the arrays being annotated, joined into bodies
struct waterbodies
{
    dynarray<matface *> faces;
    dynarray<int> parent, rank;
    dynarray<double> weighteddepth, area;

    int root(int i)
    {
        int r = i;
        while(parent[r] >= 0) r = parent[r];
        while(parent[i] >= 0) { int next = parent[i]; parent[i] = r; i = next; }
        return r;
    }

    // earlier is a face collected before later
    void join(int earlier, int later)
    {
        int a = root(earlier), b = root(later);
        if(a == b) return;
        if(rank[a] < rank[b]) parent[a] = b;
        else if(rank[b] < rank[a]) parent[b] = a;
        else { parent[a] = b; rank[b]++; }
    }
};

static bool rangesmeet(int alo, int alen, int blo, int blen) { return alo + alen == blo || blo + blen == alo; }
static bool rangesoverlap(int alo, int alen, int blo, int blen)
{
    return lesserof(alo + alen, blo + blen) > greaterof(alo, blo);
}

// Two water tops of one height touch along a side, not at a corner; x runs
// along ext2 and y along ext1 on an upward face.
static bool watertopstouch(const matface &a, const matface &b)
{
    if(a.origin.z != b.origin.z) return false;
    if(rangesmeet(a.origin.x, a.ext2, b.origin.x, b.ext2) && rangesoverlap(a.origin.y, a.ext1, b.origin.y, b.ext1))
        return true;
    return rangesmeet(a.origin.y, a.ext1, b.origin.y, b.ext1) && rangesoverlap(a.origin.x, a.ext2, b.origin.x, b.ext2);
}

static void addwatertop(waterbodies &w, matface &m)
{
    int index = w.faces.length;
    m.depth = int16_t(index);
    w.faces.append(&m);
    w.parent.append(-1);
    w.rank.append(0);
    for(int j = 0; j < index; j++) if(watertopstouch(*w.faces[j], m)) w.join(j, index);
    vec3 probe(m.origin.x + m.ext2 / 2, m.origin.y + m.ext1 / 2, m.origin.z - 1.1f);
    m.light = strongestlight(probe, vec3(0, 0, 1));
    float depth = raycast(probe, vec3(0, 0, -1), 10000, 16, 0, nullptr);
    w.weighteddepth.append(double(depth) * m.ext2 * m.ext1);
    w.area.append(double(m.ext1) * m.ext2);
}

// Which edges of a fall meet a liquid: below its bottom edge in front of it,
// and a visible liquid top just under its top edge behind it.
static int fallflagsof(const matface &m)
{
    int d = m.orient >> 1, e = 1 - d, out = m.orient & 1 ? 1 : -1;
    int h = d == 0 ? m.ext2 : m.ext1, vert = d == 0 ? m.ext1 : m.ext2;
    int flags = 0;
    ivec3 p = m.origin;
    p.z -= 1;
    p[d] += out;
    for(; p[e] < m.origin[e] + h; p[e] += lastfoundsize)
    {
        cube &c = findcubeat(p.x, p.y, p.z, 0);
        int v = c.extinfo ? c.extinfo->matid & matvolume : 0;
        if(v == materialwater || v == materiallava)
        {
            flags |= fallintoliquid;
            break;
        }
    }
    p[e] = m.origin[e];
    p.z = m.origin.z - 1 + vert;
    p[d] -= 2 * out;
    while(p[e] < m.origin[e] + h)
    {
        cube &c = findcubeat(p.x, p.y, p.z, 0);
        // isfacevisible looks up neighbours, so keep this leaf's place first
        ivec3 at = lastfoundpos;
        int size = lastfoundsize;
        int v = c.extinfo ? c.extinfo->matid & matvolume : 0;
        if(v && isfacevisible(c, 5, at.x, at.y, at.z, size, v, 0, matvolume))
        {
            flags |= falloutofliquid;
            break;
        }
        p[e] += size;
    }
    return flags;
}

static uint16_t glassenvmap(const matface &m)
{
    if(!capcubemap) return 0;
    int d = m.orient >> 1;
    vec3 centre(m.origin);
    centre[facevaxis(d)] += m.ext2 / 2;
    centre[faceuaxis(d)] += m.ext1 / 2;
    return uint16_t(nearestenvmap(centre));
}

// a light of radius 0 reaches everywhere
mapentity *widerlight(mapentity *body, mapentity *face)
{
    if(face && (face->entattrs[0] == 0 || !body || (body->entattrs[0] != 0 && body->entattrs[0] < face->entattrs[0])))
        return face;
    return body;
}

// A body takes the light of its faces with the widest reach and the depth
// averaged over its area.
static void settlewaterbodies(waterbodies &w)
{
    for(int i = 0; i < w.faces.length; i++)
    {
        int r = w.root(i);
        if(r == i) continue;
        w.faces[r]->light = widerlight(w.faces[r]->light, w.faces[i]->light);
        w.weighteddepth[r] += w.weighteddepth[i];
        w.area[r] += w.area[i];
    }
    for(int i = 0; i < w.faces.length; i++)
    {
        int r = w.root(i);
        w.faces[i]->light = w.faces[r]->light;
        w.faces[i]->depth = int16_t(int(w.weighteddepth[r] / w.area[r]));
    }
}

int annotatevamaterials(int first, int end)
{
    if(end <= 0 || end > vertexarrays.length) end = vertexarrays.length;
    if(first < 0) first = 0;
    waterbodies water;
    int present = 0;
    for(int i = first; i < end; i++)
    {
        vertexarray *va = vertexarrays[i];
        for(int j = 0; j < va->matsurfcount; j++)
        {
            matface &m = va->matsurfaces[j];
            if(m.material == materialwater && m.orient == 5) addwatertop(water, m);
            else if((m.material == materialwater || m.material == materiallava) && m.orient < 4)
                m.fallflags = uint8_t(fallflagsof(m));
            else if(m.material == materialglass) m.envmap = glassenvmap(m);
            if(m.material & matvolume) present |= 1 << (m.material & matvolume);
        }
    }
    if(water.faces.length) settlewaterbodies(water);
    return present;
}

// water brings its caustics and slot -1, lava its slot -2
void loadmaterialtextures(int present)
{
    if(present & (1 << materialwater))
    {
        loadcausticframes();
        texslotbyindex(-1, true);
    }
    if(present & (1 << materiallava)) texslotbyindex(-2, true);
}

void prepvamaterials(int first, int end) { loadmaterialtextures(annotatevamaterials(first, end)); }
