// World entities: creation, attachment of spot lights (and game kinds that
// ask for it) to their partners, kind lookups by name and the flags of the
// map-model trigger types.
#include <math.h>
#include "engine/world/world.h"
#include "engine/shell/gamemodule.h"
#include "engine/core/core.h"
#include "engine/render/render.h"

// Fills in new entity records, pairs entities with a partner and answers searches over the list
// that mapentities() returns. A link is mutual: both partners point at each other, so an entity
// has at most one, and attaching and detaching write both ends together. Questions about game
// kinds go to gameentities, which may be null; name lookups then find nothing and only spot lights
// attach. List order matters, since it settles ties in distance and which entity chooses its
// partner first.
INTVAR(attachradius, 1, 100, 1000, 0);
INTVAR(entselradius, 0, 2, 10, 0);

// the editor's entity selection; effects read it
dynarray<int> selectedents;

// flag words of the trigger types 0..15
const int triggertypes[16] = {0, 0, 32, 2, 34, 4, 36, 6, 38, 35, 51, 99, 8, 40, 73, 0};

mapentity *createmapentity()
{
    mapentity *e = gameentities ? gameentities->createentity() : nullptr;
    // a module that does not make records yet gets the engine's plain one
    return e ? e : new mapentity;
}

// Attributes are stored as 16 bits and the kind as 8, so larger values are cut. The fifth
// attribute starts at 0.
mapentity *newentity(bool fix, const vec3 &pos, int kind, int a0, int a1, int a2, int a3)
{
    mapentity *e = createmapentity();
    e->entpos = pos;
    e->entattrs[0] = int16_t(a0);
    e->entattrs[1] = int16_t(a1);
    e->entattrs[2] = int16_t(a2);
    e->entattrs[3] = int16_t(a3);
    e->entattrs[4] = 0;
    e->entkind = uint8_t(kind);
    e->entpad = 0;
    e->entspawned = 0;
    e->entlinked = 0;
    e->enttint = vec3(1, 1, 1);
    e->entaim = vec3(0, 0, 1);
    if(fix)
    {
        // These kinds keep their yaw in attribute 0, so the arguments move up one place and a3 is
        // dropped: 5, 7, 9, 11 at yaw 90 become 90, 5, 7, 9. The module's fixup runs afterwards
        // and sees the shifted values.
        if(kind == entmapmodel || kind == entplayerstart)
        {
            e->entattrs[3] = int16_t(a2);
            e->entattrs[2] = int16_t(a1);
            e->entattrs[1] = int16_t(a0);
            e->entattrs[0] = int16_t(int(camerayaw()));
        }
        if(gameentities) gameentities->fixupentity(*e);
    }
    return e;
}

void detachentity(mapentity &e)
{
    if(!e.entattached) return;
    e.entattached->entattached = nullptr;
    e.entattached = nullptr;
}

void attachtonearest(mapentity &e)
{
    bool spot = e.entkind == entspotlight;
    if(!spot)
    {
        if(e.entkind < enginekinds) return;
        if(!gameentities || !gameentities->canattach(e)) return;
    }
    // Must come before the search, which skips entities that have a partner; otherwise the present
    // partner could not be chosen again.
    detachentity(e);
    dynarray<mapentity *> &ents = mapentities();
    mapentity *best = nullptr;
    float bestdist = 1e10f;
    for(int i = 0; i < ents.length; i++)
    {
        mapentity &c = *ents[i];
        if(&c == &e || c.entattached) continue;
        if(spot ? c.entkind != entlight : !gameentities->linkentities(e, c)) continue;
        float d = e.entpos.distanceto(c.entpos);
        // Strictly nearer, so of two equally distant candidates the lower index wins.
        if(d < bestdist)
        {
            best = &c;
            bestdist = d;
        }
    }
    if(!best || bestdist > attachradius) return;
    e.entattached = best;
    best->entattached = &e;
}

void attachallents()
{
    dynarray<mapentity *> &ents = mapentities();
    for(int i = 0; i < ents.length; i++) attachtonearest(*ents[i]);
}

const char *enttypename(int kind)
{
    if(!gameentities || kind < 0) return "";
    // walk the table up to the kind, so a kind past its end never reaches the module
    for(int i = 0;; i++)
    {
        const char *name = gameentities->entitytypename(i);
        if(!name || !name[0]) return "";
        if(i == kind) return name;
    }
}

int findenttype(const char *name)
{
    if(gameentities)
        for(int i = 0;; i++)
        {
            const char *t = gameentities->entitytypename(i);
            if(!t || !t[0]) break;
            if(!strcmp(t, name)) return i;
        }
    consoleprint(lineerror, "unknown entity type \"%s\"", name);
    return 0;
}

// The search includes start and wraps round: with 5 entities and start 3 it tries 3, 4, 0, 1, 2.
// Pass the last result plus 1 to continue. A negative a0 or a1 matches any value.
int nextentoftype(int kind, int start, int a0, int a1)
{
    dynarray<mapentity *> &ents = mapentities();
    int n = ents.length;
    if(start < 0) start = 0;
    for(int k = 0; k < n; k++)
    {
        int i = start + k < n ? start + k : start + k - n;
        if(i < 0 || i >= n) continue;
        const mapentity &e = *ents[i];
        if(e.entkind != kind) continue;
        if(a0 >= 0 && e.entattrs[0] != a0) continue;
        if(a1 >= 0 && e.entattrs[1] != a1) continue;
        return i;
    }
    return -1;
}

// The text lives in one static buffer, so the next call overwrites it.
const char *entlabel(mapentity &e)
{
    static fixedstring label;
    const char *info = gameentities ? gameentities->entityinfotext(e) : "";
    if(info && info[0]) formatfixed(label, "@%s: %s", enttypename(e.entkind), info);
    else formatfixed(label, "@%s", enttypename(e.entkind));
    return label;
}
