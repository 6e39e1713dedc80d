// The collision test: does a body, where it stands now, overlap the world?
// Cubes count by their box or by their clip planes as their material says,
// map models by their boxes or cylinders, other bodies through the cell
// cache.  Only surfaces the probe direction moves into block, which is how
// movement tells a wall from the floor it is leaving.  The body's integer box
// picks the cubes; the float tests below decide.
#include <math.h>
#include "engine/physics/physicsinternal.h"

vec3 collidewall(0, 0, 0);
float collidedepth = -1e10f;
bool collideinside = false;
dynent *collidedynent = nullptr;

static bool zerodir(const vec3 &dir) { return dir.x == 0 && dir.y == 0 && dir.z == 0; }

// one collision check: the body, its probe and its half-open integer box [lo, hi)
struct collidequery
{
    dynent *d;
    vec3 dir;
    float cutoff;
    ivec3 lo, hi;
};

// ---------------------------------------------------------------------------
// Boxes and cylinders

// The face of axis k on the body's side of a box (off is the body's offset,
// sep the separation, half the body's half size on the axis) stops a body
// moving into it, or any body probed without a direction; it sets the wall.
static bool sidefaceblocks(const dynent *d, const vec3 &dir, bool zero, int facemask, int k, float off, float sep,
                           float half)
{
    bool low = off < 0;
    if(!(facemask & (1 << (2 * k + (low ? 0 : 1))))) return false;
    float into = low ? dir[k] : -dir[k];
    if(!zero && !(into > 0 && (d->kind >= dyninanimate || sep > -half))) return false;
    collidewall[k] = low ? -1 : 1;
    collidedepth = sep;
    return true;
}

bool boxcollide(dynent *d, const vec3 &dir, const vec3 &centre, float xr, float yr, float above, float below,
                int facemask, bool boxonly)
{
    if(boxonly && !facemask) return true;
    vec3 off = d->pos - centre;
    bool ellipse = d->boxshape == shapeellipse;
    float bx = ellipse ? d->hradius : d->xextent, by = ellipse ? d->hradius : d->yextent;
    collidedepth = -1e10f;
    float reach = off.z <= 0 ? below + d->heightabove : above + d->heightbelow;
    float sx = fabsf(off.x) - (xr + bx), sy = fabsf(off.y) - (yr + by), sz = fabsf(off.z) - reach;
    if(sx > 0 || sy > 0 || sz > 0) return true;
    collidewall = vec3(0, 0, 0);
    bool zero = zerodir(dir);
    if(sx > sy && sx > sz && sidefaceblocks(d, dir, zero, facemask, 0, off.x, sx, bx)) return false;
    if(sy > sz && sidefaceblocks(d, dir, zero, facemask, 1, off.y, sy, by)) return false;
    float height = d->heightbelow + d->heightabove;
    bool low = off.z < 0;
    // landing on a top goes deeper than bumping a head into a bottom
    float limit = d->vmargin - (low ? height / 4 : height / 3);
    bool into = low ? dir.z > 0 : dir.z < 0;
    if((facemask & (low ? 16 : 32)) && (zero || (into && (d->kind >= dyninanimate || sz >= limit))))
    {
        collidewall.z = low ? -1 : 1;
        collidedepth = sz;
        return false;
    }
    if(boxonly) collideinside = true;
    return boxonly;
}

bool ellipsecollide(dynent *d, const vec3 &dir, const vec3 &centre, float yaw, float xr, float yr, float above,
                    float below)
{
    float gapbelow = centre.z - below - (d->pos.z + d->heightabove);
    float gapabove = d->pos.z - d->heightbelow - (centre.z + above);
    if(gapbelow >= 0 || gapabove >= 0) return true;
    float dx = centre.x - d->pos.x, dy = centre.y - d->pos.y, a = atan2f(dy, dx);
    float ba = a - (d->yaw + 90) * degtorad, oa = a - (yaw + 90) * degtorad;
    float bodyreach = vec3(cosf(ba) * d->xextent, sinf(ba) * d->yextent, 0).length();
    float otherreach = vec3(cosf(oa) * xr, sinf(oa) * yr, 0).length();
    float dist = sqrtf(dx * dx + dy * dy) - bodyreach - otherreach;
    if(dist >= 0) return true;
    bool zero = zerodir(dir);
    float v = centre.z > d->pos.z ? gapbelow : gapabove;
    if(v < dist && (zero || dir.x * dx + dir.y * dy > 0))
    {
        collidewall = vec3(-dx, -dy, 0);
        if(dx != 0 || dy != 0) collidewall.makeunit();
        return false;
    }
    float height = d->heightbelow + d->heightabove;
    if(centre.z <= d->pos.z)
    {
        if(zero || (dir.z < 0 && (d->kind >= dyninanimate || gapabove >= d->vmargin - height / 3)))
        {
            collidewall = vec3(0, 0, 1);
            return false;
        }
    }
    else if(zero || (dir.z > 0 && (d->kind >= dyninanimate || gapbelow >= d->vmargin - height / 4)))
    {
        collidewall = vec3(0, 0, -1);
        return false;
    }
    collideinside = true;
    return true;
}

// ---------------------------------------------------------------------------
// Map models

// A map model's collision data from the registry: its flags, its mdlbb
// cylinder and its frame-0 box; a slot without a model blocks nobody.
static bool mapmodelshape(int slot, modelcollision &m)
{
    model *mdl = fetchmodel(nullptr, slot);
    if(!mdl) return false;
    if(mdl->boundhalfsize.x == 0 && mdl->boundhalfsize.y == 0 && mdl->boundhalfsize.z == 0)
        mdl->computebounds(0, mdl->boundcentre, mdl->boundhalfsize);
    m.collide = mdl->collides;
    m.ellipse = mdl->ellipsecollision;
    m.radius = mdl->boxradius;
    m.height = mdl->boxheight;
    m.centre = mdl->boundcentre;
    m.halfextents = mdl->boundhalfsize;
    return true;
}

bool triggerpasses(const mapentity &e, int now)
{
    int type = e.entattrs[2];
    if(type == 0 || type == 15) return false;
    int state = e.enttrigstate;
    if(state == 2 || state == 4 || !(triggertypes[type & 15] & 1)) return true;
    return state == 1 && now - e.enttrigmillis > 499;
}

bool modelentitycollide(dynent *d, const vec3 &dir, const mapentity &e, const modelcollision &m)
{
    if(!m.collide) return true;
    vec3 centre = m.centre, half = m.halfextents;
    if(m.radius)
    {
        half.x = half.y = m.radius;
        centre.x = centre.y = 0;
    }
    if(m.height) centre.z = half.z = m.height / 2;
    if(m.ellipse && d->boxshape == shapeellipse)
        return ellipsecollide(d, dir, centre + e.entpos, float(snapyaw(e.entattrs[0])), half.x, half.y, half.z, half.z);
    rotateboxbyyaw(centre, half, e.entattrs[0]);
    return boxcollide(d, dir, centre + e.entpos, half.x, half.y, half.z, half.z, 255, true);
}

bool mapmodelcollide(dynent *d, const vec3 &dir, const dynarray<int> &ents)
{
    if(!gameentities) return true;
    const dynarray<mapentity *> &all = gameentities->entitylist();
    for(int index : ents)
    {
        if(index < 0 || index >= all.length || !all[index]) continue;
        const mapentity &e = *all[index];
        if(triggerpasses(e, gameclock)) continue;
        modelcollision m;
        if(!mapmodelshape(e.entattrs[1], m)) continue;
        if(!modelentitycollide(d, dir, e, m)) return false;
    }
    return true;
}

static bool cubemodelscollide(const collidequery &q, const cube &c)
{
    const cubeentlists *l = c.extinfo ? c.extinfo->entlists : nullptr;
    return !l || l->mapmodelents.empty() || mapmodelcollide(q.d, q.dir, l->mapmodelents);
}

// ---------------------------------------------------------------------------
// Other bodies

bool bodypaircollide(dynent *d, const vec3 &dir, const dynent *o, float extrabelow)
{
    float below = o->heightbelow + extrabelow;
    if(d->boxshape == shapeellipse && o->boxshape == shapeellipse)
        return ellipsecollide(d, dir, o->pos, o->yaw, o->xextent, o->yextent, o->heightabove, below);
    bool round = d->boxshape == shapebox && o->boxshape == shapeellipse;
    return boxcollide(d, dir, o->pos, round ? o->hradius : o->xextent, round ? o->hradius : o->yextent, o->heightabove,
                      below, 255, true);
}

bool dynentcollide(dynent *d, const vec3 &dir)
{
    if(d->kind == dyncamera || d->lifestate != lifealive) return true;
    int s = dynentsize;
    int x1 = worldcoord(d->pos.x - d->hradius) >> s, x2 = worldcoord(d->pos.x + d->hradius) >> s;
    int y1 = worldcoord(d->pos.y - d->hradius) >> s, y2 = worldcoord(d->pos.y + d->hradius) >> s;
    for(int x = x1; x <= x2; x++)
        for(int y = y1; y <= y2; y++)
            for(dynent *o : dynentcell(x, y))
            {
                if(o == d || fabsf(d->pos.x - o->pos.x) > d->hradius + o->hradius ||
                   fabsf(d->pos.y - o->pos.y) > d->hradius + o->hradius)
                    continue;
                if(bodypaircollide(d, dir, o, 0)) continue;
                collidedynent = o;
                if((d->kind == dynai || d->kind == dyninanimate) && collidewall.z > 0) d->standingon = o;
                return false;
            }
    return true;
}

// ---------------------------------------------------------------------------
// Cubes

// Whether the face of the record's box that blocked the body belongs to the
// shape: the body's centre is moved onto that face and flattened against it,
// and a plane facing the same way that it then lies wholly in front of cuts
// the face away.
static bool wallfacehit(const clipplanes &p, const vec3 &c, float r, float zr)
{
    int i = collidewall.x ? 0 : (collidewall.y ? 1 : 2);
    vec3 at = c, e(r, r, zr);
    at[i] = collidewall[i] * p.r[i] + p.o[i];
    e[i] = 0;
    for(int k = 0; k < p.size; k++)
    {
        const plane &pl = p.p[k];
        if(pl.normal.dot(collidewall) == 0) continue;
        vec3 reach(e.x * pl.normal.x, e.y * pl.normal.y, e.z * pl.normal.z);
        if(pl.dist(at) >= reach.length()) return false;
    }
    return true;
}

// whether a plane the body overlaps by dist counts for this probe
static bool planecounts(const dynent *d, const vec3 &dir, float cutoff, const vec3 &n, float dist, float r)
{
    if(zerodir(dir)) return true;
    if(n.dot(dir) >= -cutoff * dir.length()) return false;
    if(d->kind > dyninanimate) return true;
    float height = d->heightbelow + d->heightabove, t = 0;
    if(n.z * dir.z < 0) t = d->vmargin - (dir.z < 0 ? height / 3 : height / 4);
    else if(n.x * dir.x < 0 || n.y * dir.y < 0) t = -r;
    return dist >= t;
}

// whether the body passes the plane beside an edge of the record's box
static bool edgeclears(const clipplanes &p, const vec3 &c, const plane &pl, float dist, float r, float zr)
{
    const vec3 &n = pl.normal;
    for(int a = 0; a < 3; a++)
    {
        if(n[a] == 0) continue;
        float h = a < 2 ? r : zr;
        float sd = n[a] > 0 ? c[a] - p.o[a] : p.o[a] - c[a];
        if(sd + p.r[a] - h >= dist) continue;
        vec3 q = c, e(r, r, zr);
        q[a] = n[a] > 0 ? p.o[a] - p.r[a] : p.o[a] + p.r[a];
        e[a] = 0;
        if(vec3(e.x * n.x, e.y * n.y, e.z * n.z).length() <= pl.dist(q)) return true;
    }
    return false;
}

bool cubecollide(dynent *d, const vec3 &dir, float cutoff, cube &c, int x, int y, int z, int size, bool solid)
{
    int facevis = c.extinfo ? c.extinfo->facevis : 0;
    if(solid || c.issolid())
    {
        float h = size / 2.0f;
        vec3 centre(x + h, y + h, z + h);
        return boxcollide(d, dir, centre, h, h, h, h, c.issolid() ? facevis : 255, true);
    }
    clipplanes &p = cachedclipplanes(c, x, y, z, size);
    facevis = c.extinfo->facevis;
    float r = d->hradius, zr = (d->heightbelow + d->heightabove) / 2;
    vec3 centre(d->pos.x, d->pos.y, d->pos.z + zr - d->heightbelow);
    if(boxcollide(d, dir, p.o, p.r.x, p.r.y, p.r.z, p.r.z, facevis, p.size == 0)) return true;
    if(!p.size) return false;
    if(!collidewall.iszero() && !wallfacehit(p, centre, r, zr))
    {
        collidewall = vec3(0, 0, 0);
        collidedepth = -1e10f;
    }
    float best = collidedepth;
    vec3 bestnormal = collidewall;
    for(int i = 0; i < p.size; i++)
    {
        const plane &pl = p.p[i];
        const vec3 &n = pl.normal;
        float dist = pl.dist(centre) - vec3(r * n.x, r * n.y, zr * n.z).length();
        if(dist > 0) return true;
        if(dist <= best || !planecounts(d, dir, cutoff, n, dist, r)) continue;
        if(edgeclears(p, centre, pl, dist, r, zr)) continue;
        best = dist;
        bestnormal = n;
    }
    collidewall = bestnormal;
    if(bestnormal.iszero())
    {
        collideinside = true;
        return true;
    }
    return false;
}

// a leaf by the clip bits of its material: skipped, a solid box, or its shape
static bool leafcollide(const collidequery &q, cube &c, const ivec3 &o, int size)
{
    int mat = cubematerial(c);
    bool solid = false;
    switch(mat & matclip)
    {
    case materialnoclip: return true;
    case materialclip:
        solid = q.d->kind <= dyninanimate || (mat & matvolume) == materialglass;
        break;
    case materialaiclip: solid = q.d->kind == dynai; break;
    }
    if(!solid && c.isempty()) return true;
    return cubecollide(q.d, q.dir, q.cutoff, c, o.x, o.y, o.z, size, solid);
}

// The eight children of a cube at o whose children have size s: a child is
// visited exactly when the body's box overlaps it, so nothing outside the
// world is ever looked up.
static bool octreecollide(const collidequery &q, cube *children, const ivec3 &o, int s)
{
    // per axis the halves the box overlaps: from 0 (lower) or 1 to 0 or 1 (upper)
    int from[3], to[3];
    for(int k = 0; k < 3; k++)
    {
        int m = o[k] + s;
        from[k] = q.lo[k] < m && q.hi[k] > o[k] ? 0 : 1;
        to[k] = m < q.hi[k] && q.lo[k] < m + s ? 1 : 0;
    }
    // z outermost keeps the children in index order
    for(int bz = from[2]; bz <= to[2]; bz++)
        for(int by = from[1]; by <= to[1]; by++)
            for(int bx = from[0]; bx <= to[0]; bx++)
            {
                cube &c = children[bx | by << 1 | bz << 2];
                if(!cubemodelscollide(q, c)) return false;
                ivec3 co(o.x + bx * s, o.y + by * s, o.z + bz * s);
                if(c.subcubes && s > 1)
                {
                    if(!octreecollide(q, c.subcubes, co, s / 2)) return false;
                }
                else if(!leafcollide(q, c, co, s)) return false;
            }
    return true;
}

static int childindex(const ivec3 &p, int bit)
{
    return ((p.x >> bit) & 1) | ((p.y >> bit) & 1) << 1 | ((p.z >> bit) & 1) << 2;
}

// One path down while the whole box stays inside one child.
static bool descendcollide(const collidequery &q)
{
    int bit = worldbits - 1;
    cube *c = &octroot[childindex(q.lo, bit)];
    for(;;)
    {
        int size = 1 << bit, mask = ~(size - 1);
        ivec3 o(q.lo.x & mask, q.lo.y & mask, q.lo.z & mask);
        if(!cubemodelscollide(q, *c)) return false;
        if(!c->subcubes || !bit) return leafcollide(q, *c, o, size);
        bit--;
        int straddle = ((q.lo.x ^ q.hi.x) | (q.lo.y ^ q.hi.y) | (q.lo.z ^ q.hi.z)) >> bit & 1;
        if(straddle) return octreecollide(q, c->subcubes, o, 1 << bit);
        c = &c->subcubes[childindex(q.lo, bit)];
    }
}

bool collisioncheck(dynent *d, const vec3 &dir, float cutoff, bool testdynents)
{
    collideinside = false;
    collidedynent = nullptr;
    collidewall = vec3(0, 0, 0);
    collidequery q;
    q.d = d;
    q.dir = dir;
    q.cutoff = cutoff;
    q.lo = ivec3(truncated(d->pos.x - d->hradius), truncated(d->pos.y - d->hradius),
                 truncated(d->pos.z - d->heightbelow));
    int across = 2 * truncated(d->hradius) + 2;
    q.hi = q.lo + ivec3(across, across, truncated(d->heightbelow + d->heightabove) + 2);
    bool inside = true;
    for(int k = 0; k < 3; k++)
        inside = inside && unsigned(q.lo[k]) < unsigned(worldspan) && unsigned(q.hi[k]) < unsigned(worldspan);
    int differ = (q.lo.x ^ q.hi.x) | (q.lo.y ^ q.hi.y) | (q.lo.z ^ q.hi.z);
    bool free = inside && !(differ >> (worldbits - 1)) ? descendcollide(q)
                                                        : octreecollide(q, octroot, ivec3(0, 0, 0), worldspan / 2);
    if(free && testdynents) return dynentcollide(d, dir);
    return free;
}
