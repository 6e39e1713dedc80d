// Characters and boxes from models: every player and monster the game
// modules draw takes its pose from characterpose, which turns a body's life,
// movement and last actions into an animation word, a start time and
// drawmodel's flags.  Bodies and positions take their size from a model's
// frame-0 box.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include "engine/shell/gamemodule.h"

// Turns a body's state into what drawmodel needs, and a model's box into a body's size.
// characterpose handles the override, death, editing and lag itself and leaves the living to
// livinganimation, which joins an upper action with the legs from movementanimation. The animation
// word carries the primary animation in its low byte and a secondary one above animsecondaryshift.
// Start times are gameclock values, and zero is used where the start does not matter.
enum
{
    animdead = 0, animdying = 1, animidle = 2, animforward = 3, animbackward = 4, animleft = 5, animright = 6,
    animpain = 9, animjump = 10, animsink = 11, animswim = 12, animedit = 13, animlag = 14
};

static const int loopingidle = animidle | animloop;

static bool maymove(const dynent &d) { return !gameclient || gameclient->moveallowed(&d); }

// what the body's legs do: swimming, running, a jump, or nothing (0)
static int movementanimation(const dynent &d)
{
    if(d.liquidmat && d.motionstate <= motionfall)
    {
        bool rising = d.velocity.z + d.gravityvel.z > 0;
        return (maymove(d) && (d.fwdmove || d.sidemove || rising) ? animswim : animsink) | animloop;
    }
    // This stands before the maymove test, so a body that may not move still shows the jump in the
    // air. An airtime of exactly 100 does not count yet.
    if(d.airtime > 100) return animjump | animholdlast;
    if(!maymove(d)) return 0;
    // Forward wins over sideways and sideways over backward: back and left together show the left
    // run.
    if(d.fwdmove > 0) return animforward | animloop;
    if(d.sidemove > 0) return animleft | animloop;
    if(d.sidemove < 0) return animright | animloop;
    if(d.fwdmove < 0) return animbackward | animloop;
    return 0;
}

// the living: pain, the attack, else idle; and the legs as the second animation
static int livinganimation(const dynent &d, int attack, int attackdelay, int lastaction, int lastpain, int &basetime)
{
    int primary;
    if(gameclock - lastpain < 300)
    {
        primary = animpain;
        basetime = lastpain;
    }
    // a monster's attack shows only when the game asks for it with a negative number
    else if(lastpain < lastaction && (attack < 0 || (d.kind != dynai && gameclock - lastaction < attackdelay)))
    {
        primary = attack < 0 ? -attack : attack;
        basetime = lastaction;
    }
    else
    {
        primary = loopingidle;
        basetime = 0;
    }
    int secondary = movementanimation(d);
    // An idle upper body gives way to the legs, which then become the primary animation.
    if((primary & 0xFF) == animidle && secondary) return secondary;
    return primary | secondary << animsecondaryshift;
}

bool characterpose(const dynent &d, int attack, int attackdelay, int lastaction, int lastpain, float sink, characterdraw &out)
{
    out.pos = d.pos;
    // The position is at eye height, so heightbelow brings it down to the feet, where the model
    // stands.
    out.pos.z -= sink + d.heightbelow;
    out.yaw = d.yaw;
    out.pitch = d.pitch;
    out.basetime = lastpain;
    // The override comes before the life state, so it also shows bodies that would be hidden as
    // long dead.
    if(animoverride)
    {
        out.anim = animoverride < 0 ? animallframes | animloop : animoverride | animloop;
        out.basetime = 0;
    }
    else switch(d.lifestate)
    {
        case lifedead:
        {
            int t = gameclock - lastpain;
            // False means there is nothing to draw, and out is then only partly filled.
            if(t < 0 || t > 20000) return false;
            if(t <= 1000) out.anim = animdying;
            else
            {
                out.anim = animdead | animloop;
                if(t > 1600)
                {
                    float u = float(t - 1600);
                    // The body sinks with the cube of the time: at t = 11600, u is 10000 and the
                    // drop 6.25 units. Dividing midway keeps the product small.
                    out.pos.z -= u * u / 1e10f * u * 0.0625f;
                }
            }
            if(out.pos.z < -1000) return false;
            out.pitch = 0;
            break;
        }
        case lifeediting:
        case lifespectator:
            out.anim = animedit | animloop;
            out.basetime = 0;
            break;
        case lifelagged:
            out.anim = animlag | animloop;
            out.basetime = 0;
            break;
        default: out.anim = livinganimation(d, attack, attackdelay, lastaction, lastpain, out.basetime); break;
    }
    // An empty secondary slot is filled with the looping idle.
    if(!((out.anim >> animsecondaryshift) & 0xFF)) out.anim |= loopingidle << animsecondaryshift;

    bool local = &d == playerent;
    out.flags = updatelight | (d.kind == dynplayer ? drawfullbright : culldistance);
    if(!local) out.flags |= cullview | culloccluded | cullquery;
    // Lagged bodies are translucent and get no shadow flag; a dying body keeps it until the dead
    // pose begins.
    if(d.lifestate == lifelagged) out.flags |= drawtranslucent;
    else if((out.anim & 0xFF) != animdead) out.flags |= shadowbyscene;

    if(local && testpitch) out.pitch = float(testpitch);
    out.yaw = local && testanims ? 0 : out.yaw + 90;
    return true;
}

// ---------------------------------------------------------------------------
// Boxes from models

void entityboxfrommodel(dynent *d, const char *name)
{
    model *m = fetchmodel(name);
    if(!m) return;
    vec3 centre, half;
    m->boundingbox(0, centre, half);
    if(m->boxradius)
    {
        centre.x = centre.y = 0;
        half.x = half.y = m->boxradius;
    }
    // Equal centre and half height stand the box on zero. A zero boxheight or boxradius keeps the
    // model's own measure.
    if(m->boxheight) centre.z = half.z = m->boxheight / 2;
    if(d->kind == dyninanimate && !m->ellipsecollision)
    {
        d->boxshape = shapebox;
        rotateboxbyyaw(centre, half, int(d->yaw));
    }
    // The extents are taken about the origin, so they must reach the far side of an off-centre
    // box: centre 2 and half size 3 give 5.
    d->xextent = fabsf(centre.x) + half.x;
    d->yextent = fabsf(centre.y) + half.y;
    d->hradius = d->xextent > d->yextent ? d->xextent : d->yextent;
    if(d->boxshape != shapeellipse) d->xextent = d->yextent = d->hradius;
    // The eye sits at eyefraction of the height. With centre 8, half height 8 and fraction 0.75,
    // 12 units lie below it and 4 above.
    d->heightbelow = centre.z - half.z + 2 * half.z * m->eyefraction;
    d->heightabove = 2 * half.z * (1 - m->eyefraction);
}

void raisetomodeltop(vec3 &pos, const char *name)
{
    model *m = fetchmodel(name);
    if(!m) return;
    vec3 centre, half;
    m->boundingbox(0, centre, half);
    pos.z += centre.z + half.z;
}
