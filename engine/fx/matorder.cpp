// Material face ordering: the faces of the visible vertex arrays that the
// current pass draws, sorted far to near.  Material faces blend over what is
// behind them, so the order matters; it is decided along the axes the camera
// looks along most, face extents first, distances from the camera second.
#include <math.h>
#include "engine/world/world.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/fx/fx.h"
#include "engine/shell/shell.h"

void setupmatfaceview(matfaceview &v, const vec3 &campos, float yaw, float pitch, bool reflecting, float mirrorz)
{
    v.ref = ivec3(campos);
    if(reflecting) v.ref.z = int(2 * mirrorz - campos.z);
    vec3 dir;
    yawpitchdir(yaw, reflecting ? -pitch : pitch, 1, 0, dir);
    float mag[3] = {fabsf(dir.x), fabsf(dir.y), fabsf(dir.z)};
    v.axes[0] = 0; v.axes[1] = 1; v.axes[2] = 2;
    // three elements: insertion that moves only past strictly smaller ones keeps x, y, z on ties
    for(int i = 1; i < 3; i++)
        for(int j = i; j > 0 && mag[v.axes[j]] > mag[v.axes[j - 1]]; j--)
        {
            int t = v.axes[j];
            v.axes[j] = v.axes[j - 1];
            v.axes[j - 1] = t;
        }
}

int comparematfaces(const matface &a, const matface &b, const matfaceview &v)
{
    for(int c : v.axes)
    {
        int alo = a.origin[c], ahi = alo + matfaceextent(a, c);
        int blo = b.origin[c], bhi = blo + matfaceextent(b, c);
        if(ahi > blo && bhi > alo) continue;
        int p = v.ref[c];
        // a face the camera stands within along this axis is the nearer one
        if(alo < p && p < ahi) return 1;
        if(blo < p && p < bhi) return -1;
        int a1 = abs(alo - p), a2 = abs(ahi - p), b1 = abs(blo - p), b2 = abs(bhi - p);
        int amin = lesserof(a1, a2), amax = greaterof(a1, a2), bmin = lesserof(b1, b2), bmax = greaterof(b1, b2);
        if(amax <= bmin) return 1;
        if(amin >= bmax) return -1;
    }
    if(a.material != b.material) return a.material > b.material ? -1 : 1;
    return 0;
}

void currentmatfaceview(matfaceview &v)
{
    setupmatfaceview(v, cameraent->pos, cameraent->yaw, cameraent->pitch, inreflectpass, reflectz);
}

// qsort has no context: the view of the sort in progress
static matfaceview sortview;

static int comparematfaceptrs(matface *const &a, matface *const &b) { return comparematfaces(*a, *b, sortview); }

// which faces of an array the current pass draws
static bool passdrawsface(const matface &m)
{
    if(ineditmode && showmat) return !inglarepass;
    if(m.material == materialwater && (m.orient == 5 || (refractmode < 0 && reflectz > worldspan))) return false;
    if(m.material & matfaceeditonly) return false;
    if(inglarepass && m.material != materiallava) return false;
    return true;
}

void collectvisiblematfaces(dynarray<matface *> &out)
{
    out.shrink(0);
    currentmatfaceview(sortview);
    bool above = inreflectpass || refractmode > 0;
    for(vertexarray *va = inreflectpass ? reflectedhead : visiblehead; va;
        va = inreflectpass ? va->nextreflected : va->nextvisible)
    {
        if(!va->matsurfcount || va->occlusionstate >= vaoccluded) continue;
        // a water view draws only the side of its plane that it shows
        if(above ? va->cellorigin.z + va->cellsize <= reflectz : va->cellorigin.z >= reflectz) continue;
        for(int i = 0; i < va->matsurfcount; i++)
            if(passdrawsface(va->matsurfaces[i])) out.append(&va->matsurfaces[i]);
    }
    out.sortby<comparematfaceptrs>();
}
