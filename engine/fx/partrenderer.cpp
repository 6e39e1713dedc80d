// The renderer classes' common ground: the type names, the texture a renderer
// binds, the floor a falling particle lands on, and the list renderers with
// the node pool they share.  List renderers draw one particle at a time, so
// they are for the few: text, meters, explosions and lightning.
#include <stdint.h>
#include "engine/fx/particlesinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"

const char *const parttypenames[typecount] = { "part", "tape", "trail", "text", "textup", "meter", "metervs",
                                               "fireball", "lightning", "flare" };

void partrenderer::bindtexture()
{
    if(!tex) tex = texturebyname(texname, 0, true, true);
    glBindTexture(GL_TEXTURE_2D, tex->texid);
}

// ---------------------------------------------------------------------------
// Landing on the floor

floorcontact touchfloor(const partrenderer &r, particlerec &p, const vec3 &o)
{
    floorcontact c;
    float h = p.extra.number;
    vec3 normal;
    float dist = floordistance(vec3(o.x, o.y, h), normal, rayglass, 8);
    c.floor = dist < 0 ? o.z - 8 : h - dist;
    c.landed = o.z < c.floor + 1;
    if(!c.landed)
    {
        p.extra.number = c.floor + 1;
        return c;
    }
    c.at = vec3(o.x, o.y, c.floor);
    c.dir = p.origin - o;
    // a particle landing where it was born has no way back: the mark faces up
    if(c.dir.iszero()) c.dir = vec3(0, 0, 1);
    else c.dir.makeunit();
    c.radius = 2 * p.size;
    c.variant = r.type & partrandom ? int(seededrandom(recordseed(&p)) & 3) : 0;
    return c;
}

void leavedecal(const partrenderer &r, const particlerec &p, const floorcontact &c)
{
    spawndecal(r.collide, c.at, c.dir, c.radius, p.colour, c.variant);
}

// ---------------------------------------------------------------------------
// The node pool

static listparticle *freenodes = nullptr;
static int allocatednodes = 0;

listparticle *takepoolnode()
{
    if(!freenodes)
    {
        // blocks are never given back: nodes go round between the lists and the pool
        listparticle *block = new listparticle[partpoolblock];
        for(int i = 0; i < partpoolblock; i++)
        {
            block[i].flags = 0;
            block[i].next = i + 1 < partpoolblock ? &block[i + 1] : nullptr;
        }
        freenodes = block;
        allocatednodes += partpoolblock;
    }
    listparticle *p = freenodes;
    freenodes = p->next;
    return p;
}

void givepoolnode(listparticle *p)
{
    p->next = freenodes;
    freenodes = p;
}

int poolnodecount() { return allocatednodes; }

// ---------------------------------------------------------------------------
// List renderers

particlerec *listrenderer::spawnpart(const vec3 &origin, const vec3 &dest, int fade, int colour, float size)
{
    listparticle *p = takepoolnode();
    p->next = head;
    head = p;
    p->origin = origin;
    p->dest = dest;
    p->fade = fade;
    p->birthtime = gameclock;
    p->colour[0] = uint8_t(colour >> 16);
    p->colour[1] = uint8_t(colour >> 8);
    p->colour[2] = uint8_t(colour);
    p->size = size;
    p->extra.text = nullptr; // the widest member: the whole word is 0
    return p;
}

void listrenderer::clearparts()
{
    if(!head) return;
    listparticle *last = head;
    for(listparticle *p = head; p; p = p->next)
    {
        freepart(p);
        last = p;
    }
    last->next = freenodes;
    freenodes = head;
    head = nullptr;
}

void listrenderer::dropowner(dynent *owner)
{
    if(!(type & parttracked)) return;
    for(listparticle **prev = &head; *prev;)
    {
        listparticle *p = *prev;
        if(owner && p->extra.owner != owner)
        {
            prev = &p->next;
            continue;
        }
        *prev = p->next;
        givepoolnode(p);
    }
}

int listrenderer::partcount() const
{
    int n = 0;
    for(const listparticle *p = head; p; p = p->next) n++;
    return n;
}

void listrenderer::removenode(listparticle *p)
{
    freepart(p);
    givepoolnode(p);
}

void listrenderer::draw()
{
    beginparts();
    if(texname) bindtexture();
    bool main = inmainview();
    for(listparticle **prev = &head; *prev;)
    {
        listparticle *p = *prev;
        vec3 o = p->origin, d = p->dest;
        if((type & parttracked) && p->extra.owner && gameclient) gameclient->trackparticle(p->extra.owner, o, d);
        int blend = 255, t = 1;
        if(p->fade > 5)
        {
            int age = gameclock - p->birthtime;
            t = age;
            if(gravity)
            {
                if(t > p->fade) t = p->fade;
                o += d * (t / 5000.0f);
                o.z -= float(t) * t / (gravity * 10000.0f);
            }
            bool gone = false;
            if(collide && main && p->extra.number > o.z)
            {
                floorcontact c = touchfloor(*this, *p, o);
                if(c.landed)
                {
                    leavedecal(*this, *p, c);
                    gone = true;
                }
            }
            blend = 255 - int(int64_t(age) * 256 / p->fade);
            if(gone || blend <= 0)
            {
                *prev = p->next;
                removenode(p);
                continue;
            }
        }
        drawparticle(p, o, d, blend, t, p->colour);
        // drawn once: a reflection or glare view keeps it for the main view
        if(p->fade <= 5 && main)
        {
            *prev = p->next;
            removenode(p);
            continue;
        }
        prev = &p->next;
    }
    endparts();
}
