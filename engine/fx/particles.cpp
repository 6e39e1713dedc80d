// The particle system: the fixed table of particle kinds, the twenty renderers
// in drawing order, the settings, and the emitters through which the game
// modules make particles.  Game code names a kind, never a renderer; the
// table fixes the renderer, colour and size.
#include <string.h>
#include "engine/fx/varendererinternal.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/core/core.h"

// Each row holds a renderer slot, a colour and a size, and its position is the kind number callers
// pass, so rows must not be moved. A slot of -1 marks a kind without a renderer, which kindof
// turns into null.
const particlekind particlekinds[particlekindcount] = {
    { 1, 0xB49B4B, 0.24f },  { 2, 0x897661, 0.6f },   { 3, 0x3232FF, 0.32f },  { 0, 0x60FFFF, 2.96f },
    { 4, 0xFFC8C8, 4.8f },   { 5, 0x897661, 2.4f },   { 6, 0xFFFFFF, 4.8f },   { 7, 0xFFFFFF, 4.8f },
    { 8, 0xFF4B19, 4.0f },   { 8, 0x32FF64, 4.0f },   { 9, 0xFFC864, 0.28f },  { 10, 0x1EC850, 2.0f },
    { 7, 0xFFFFFF, 2.0f },   { 10, 0xFF4B19, 2.0f },  { 10, 0xB4B4B4, 2.0f },  { 8, 0xFFC864, 4.0f },
    { 10, 0x6496FF, 2.0f },  { 11, 0xFF1932, 2.0f },  { 11, 0x3219FF, 2.0f },  { 12, 0xFF1932, 2.0f },
    { 12, 0x3219FF, 2.0f },  { 13, 0x897661, 0.6f },  { 14, 0xFF8080, 4.0f },  { 14, 0xA0C080, 4.0f },
    { -1, 0, 0 },            { 16, 0x897661, 2.4f },  { -1, 0, 0 },            { -1, 0, 0 },
    { 15, 0xFFFFFF, 0.28f }, { 15, 0xFF2222, 0.28f }, { 15, 0x2222FF, 0.28f }, { 18, 0x802020, 4.8f },
    { 18, 0x2020FF, 4.8f },  { 18, 0x208020, 4.8f },  { 8, 0x6496FF, 4.0f },   { 14, 0x802020, 4.8f },
    { 14, 0x2020FF, 4.8f },
};

// ---------------------------------------------------------------------------
// The renderers, in drawing order

static const char *const bloodpic = "packages/particles/blood.png", *const sparkpic = "packages/particles/spark.png",
                         *const smokepic = "packages/particles/smoke.png", *const basepic = "packages/particles/base.png",
                         *const explosionpic = "packages/particles/explosion.jpg";

// The renderers with their own classes are static objects, and their addresses go into the table
// below beside the allocated ones.
static textrenderer risingtext(typetextup | partalpha, -8), labeltext(typetext | partalpha, 0);
static meterrenderer meter(typemeter | partalpha), metervs(typemetervs | partalpha);
static fireballrenderer fireballs(explosionpic, typefireball | partglare), smallfireballs(explosionpic, typefireball);
static lightningrenderer lightning("packages/particles/lightning.jpg", typelightning | parttracked | partglare);
static flarerenderer lensflares("packages/particles/lensflares.png");

// The index here is the slot named in particlekinds and also the place in the drawing order.
// Moving an entry therefore means renumbering the kinds that use it, as well as slotbase and
// similar constants.
partrenderer *partrenderers[rendererslots] = {
    new varenderer<vaquads>(bloodpic, typepart | partinverse | partrandom, 2, 1),
    new varenderer<vaquads>(sparkpic, typepart | partglare, 2, 0),
    new varenderer<vaquads>(smokepic, typepart, -20, 0),
    new varenderer<vaquads>(basepic, typepart | partglare, 20, 0),
    new varenderer<vaquads>("packages/particles/ball1.png", typepart | partglare, 20, 0),
    new varenderer<vaquads>(smokepic, typepart, -20, 0),
    new varenderer<vaquads>("packages/particles/ball2.png", typepart | partglare, 20, 0),
    new varenderer<vaquads>("packages/particles/ball3.png", typepart | partglare, 20, 0),
    &risingtext,
    new varenderer<vatapes>("packages/particles/flare.jpg", typetape | partglare, 0, 0),
    &labeltext,
    &meter,
    &metervs,
    new varenderer<vaquads>(smokepic, typepart, 20, 0),
    &fireballs,
    &lightning,
    new varenderer<vaquads>(smokepic, typepart, -15, 0),
    new varenderer<vatrails>(basepic, typetrail | partalpha, 2, 0),
    &smallfireballs,
    &lensflares,
};

// ---------------------------------------------------------------------------
// Settings and shared state

INTVAR(particlesize, 20, 100, 500, bitpersistent);
// The minimum of 1 matters: stepemissiontimer takes the clock modulo this value.
INTVAR(emitmillis, 1, 17, 1000, bitpersistent);
INTVARF(maxparticles, 10, 4000, 40000, bitpersistent);
// setupparticles can run repeatedly: shaders already found are kept, while each renderer is
// prepared again with the new maximum.
void var_maxparticles() { setupparticles(); }
// Doubles as switch and strength: 0 leaves particles out of the glare pass, another value
// multiplies their colour there.
INTVAR(particleglare, 0, 4, 100, bitpersistent);
INTVAR(debugparticles, 0, 0, 1, 0);
// Limits splashes and particle entities. Trails, meters, flares and fireballs are made at whatever
// distance.
INTVAR(maxparticledistance, 256, 1024, 4096, bitpersistent);
// Caps the particles of one trail. At two per unit, the default of 500 is reached at 250 units,
// and longer trails are spaced wider.
INTVAR(maxtrail, 1, 500, 10000, bitpersistent);
INTVAR(particletext, 0, 1, 1, bitpersistent);
INTVAR(lnjittermillis, 0, 100, 1000, 0);
INTVAR(lnjitterradius, 0, 2, 100, 0);
INTVAR(outlinemeters, 0, 0, 1, bitpersistent);
INTVAR(flarelights, 0, 0, 1, 0);
INTVAR(flarecutoff, 0, 1000, 10000, bitpersistent);
INTVAR(flaresize, 20, 100, 500, bitpersistent);

// Written by stepemissiontimer once per tick and read by the timed emitters, so all of them fire
// in the same frames.
bool emitnow = false;
int lastemittime = 0;
shaderentry *particleshader = nullptr, *particlenotextureshader = nullptr;

bool inmainview() { return !inreflectpass && refractmode == 0; }
bool emissionrefused() { return inshadowpass || particlesuppressed; }
// Without a camera the distance is 0, so nothing is refused for being far away.
float cameradistance(const vec3 &p) { return cameraent ? cameraent->pos.distanceto(p) : 0; }

// ---------------------------------------------------------------------------
// Set-up and clearing

void setupparticles()
{
    // A shader that was not found stays null and is looked up again on the next call.
    if(!particleshader) particleshader = findshader("particle");
    if(!particlenotextureshader) particlenotextureshader = findshader("particlenotexture");
    for(partrenderer *r : partrenderers) r->prepare(maxparticles);
}

void wipeparticles()
{
    for(partrenderer *r : partrenderers) r->clearparts();
}

void releaseparticlegl()
{
    for(partrenderer *r : partrenderers) r->releasegl();
}

// ---------------------------------------------------------------------------
// Emitters

// the kind's table row when it has a renderer
static const particlekind *kindof(int kind)
{
    // Checks the range before reading the table. A non-null result promises a slot that is not
    // negative, which lets the emitters index partrenderers directly.
    if(kind < 0 || kind >= particlekindcount || particlekinds[kind].slot < 0) return nullptr;
    return &particlekinds[kind];
}

// particlesize is a percentage: at 200 a kind of size 0.24 becomes 0.48. Text and meters use the
// table's size unscaled.
static float scaledsize(const particlekind &k) { return k.size * particlesize / 100.0f; }

// Throws count particles from p in random directions. It takes a slot rather than a kind and does
// not ask emissionrefused, so callers must do that first.
void splashparticles(int slot, int colour, int radius, int count, int fade, const vec3 &p, float size)
{
    if(count <= 0 || cameradistance(p) > maxparticledistance) return;
    partrenderer *r = partrenderers[slot];
    float height = -1;
    // One downward ray of at most 8 units serves the whole splash, and only for renderers that
    // collide. The others carry -1 as their height.
    if(r->collide) height = p.z - raycast(p, vec3(0, 0, -1), 8, rayglass, 0, nullptr) + 1;
    for(int i = 0; i < count; i++)
    {
        int x, y, z;
        // Draws points in a cube and rejects those outside the sphere, since keeping the corners
        // would favour the diagonals. Roughly half the draws are kept.
        do
        {
            x = randomint(2 * radius) - radius;
            y = randomint(2 * radius) - radius;
            z = randomint(2 * radius) - radius;
        } while(x * x + y * y + z * z > radius * radius);
        // few particles fade at random, many evenly from 3 x fade down to 1
        int f = count < 10 ? randomint(3 * fade) + 1 : 3 * fade - i * (3 * fade - 1) / (count - 1);
        particlerec *pr = r->spawnpart(p, vec3(float(x), float(y), float(z)), f, colour, size);
        if(pr) pr->extra.number = height;
    }
}

void emitsplash(int kind, int count, int fade, const vec3 &p)
{
    const particlekind *k = kindof(kind);
    if(!k || emissionrefused()) return;
    splashparticles(k->slot, k->colour, 150, count, fade, p, scaledsize(*k));
}

void emitsplashtimed(int kind, int count, int fade, const vec3 &p, int chance)
{
    const particlekind *k = kindof(kind);
    if(!k || inshadowpass) return;
    // Kinds 5 and 25 spread more slowly than the others, with a third of the usual radius.
    int radius = kind == 5 || kind == 25 ? 50 : 150;
    if(!inmainview() || !emitnow) return;
    // Drawn last, so the random number is spent only in frames that could emit. On average one
    // call in chance gets through; 0 or less lets every call through.
    if(chance > 0 && randomint(chance) != 0) return;
    splashparticles(k->slot, k->colour, radius, count, fade, p, scaledsize(*k));
}

void emittrail(int kind, int fade, const vec3 &from, const vec3 &to)
{
    const particlekind *k = kindof(kind);
    if(!k || emissionrefused()) return;
    vec3 way = to - from;
    // Two particles per unit: a way of 10 units gets 20 steps of 0.5. The lower bound of 1 keeps
    // the division below valid when both ends coincide, and then a single particle appears there.
    int steps = int(way.length() * 2);
    if(steps > maxtrail) steps = maxtrail;
    if(steps < 1) steps = 1;
    vec3 step = way / float(steps), at = from;
    partrenderer *r = partrenderers[k->slot];
    float size = scaledsize(*k);
    for(int i = 0; i < steps; i++)
    {
        // Advancing before spawning puts the last particle at the far end and none at the start.
        at += step;
        int z = randomint(11) - 5, y = randomint(11) - 5, x = randomint(11) - 5;
        int f = fade + randomint(fade);
        r->spawnpart(at, vec3(float(x), float(y), float(z)), f, k->colour, size);
    }
}

void emittext(const vec3 &p, const char *text, int kind, int fade)
{
    const particlekind *k = kindof(kind);
    // Labels farther than 128 units from the camera are not made at all, a fixed limit apart from
    // maxparticledistance.
    if(!k || !text || emissionrefused() || !particletext || cameradistance(p) > 128) return;
    partrenderer *r = partrenderers[k->slot];
    // text goes only where it is read as text
    if(r->kindindex() != typetext && r->kindindex() != typetextup) return;
    // a text renderer is a list renderer: the record is one of its nodes
    listparticle *pr = static_cast<listparticle *>(r->spawnpart(p, vec3(0, 0, 1), fade, k->colour, k->size));
    bool owned = false;
    // The pointer itself is kept, so the caller's string must outlive the particle unless it
    // begins with '@'. Such a text is copied, into the node's own buffer if it fits with its
    // terminator, otherwise onto the heap.
    pr->extra.text = text;
    if(text[0] == '@')
    {
        size_t len = strlen(text);
        if(len < sizeof(pr->textbuf)) pr->extra.text = (const char *)memcpy(pr->textbuf, text, len + 1);
        else
        {
            pr->extra.text = dupstring(text);
            owned = true;
        }
    }
    // The ownership bit is cleared before it is set anew, so the flag describes this text alone.
    // It may be set only for the heap copy; the caller's string and textbuf must not be freed as
    // one.
    pr->flags = uint8_t((pr->flags & ~partownstext) | partholdstext | (owned ? partownstext : 0));
}

void emitmeter(const vec3 &p, float value, int kind, int fade)
{
    const particlekind *k = kindof(kind);
    if(!k || emissionrefused()) return;
    particlerec *pr = partrenderers[k->slot]->spawnpart(p, vec3(0, 0, 1), fade, k->colour, k->size);
    if(pr) pr->extra.number = value;
}

void emitflare(const vec3 &from, const vec3 &to, int fade, int kind, dynent *owner)
{
    const particlekind *k = kindof(kind);
    if(!k || emissionrefused()) return;
    // The far end travels in the argument that other emitters use for a direction, so it is a
    // position here and must not be normalised or scaled.
    particlerec *pr = partrenderers[k->slot]->spawnpart(from, to, fade, k->colour, scaledsize(*k));
    // The particle holds a bare pointer to its owner, so dropownerparticles has to be called
    // before the owner is destroyed.
    if(pr) pr->extra.owner = owner;
}

void emitfireball(const vec3 &p, float maxsize, int kind, int fade)
{
    const particlekind *k = kindof(kind);
    if(!k || emissionrefused()) return;
    float s = scaledsize(*k), growth = maxsize - s;
    // A negative fade asks for a duration that fits the growth: from size 4 to a maxsize of 20 the
    // growth is 16 and the fade 400. The record stores the growth, not the final size.
    if(fade < 0) fade = int(growth * 25);
    particlerec *pr = partrenderers[k->slot]->spawnpart(p, vec3(0, 0, 1), fade, k->colour, s);
    if(pr) pr->extra.number = growth;
}

// not an emission: an owner that goes must never be tracked again, whatever the pass
void dropownerparticles(dynent *owner)
{
    // Asks each renderer, whatever its type, so a new one that stores owners is covered without a
    // change here.
    for(partrenderer *r : partrenderers) r->dropowner(owner);
}
