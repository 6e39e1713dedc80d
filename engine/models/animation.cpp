// Placing and animating a model: the model's turn and lighting inputs, its
// attachments, and for each part the frames of its animation, blended from
// the animation shown before a change through the two records its dynent
// keeps.  Then the part's pitch, its mesh group and its links at tags.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

// Turns degrees into radians for cosf, sinf and the vector turns; the glRotatef calls take degrees
// as they are.
static const float radians = 0.017453292f;

// ---------------------------------------------------------------------------
// Frames of one animation

void animframeat(const animsel &s, int now, int &frame1, int &frame2, float &frac)
{
    // The range must be at least 1 when looping, as n is taken modulo the range. With first frame
    // 10, range 4, speed 100 and 350 elapsed, n is 3 and frac 0.5. Looping gives frames 13 and 10,
    // otherwise 13 and 13. Reversing the looped pair gives 10 and 13.
    int n = 0;
    frac = 0;
    if(s.range >= 2)
    {
        // With the absolute flag the start time is itself the elapsed time, so the clock is left
        // out.
        int time = s.word & animabsolutetime ? s.starttime : now - s.starttime;
        // a start in the future is no time at all, so the frames stay in the range
        if(time < 0) time = 0;
        n = int(time / s.speed);
        frac = (time - s.speed * n) / s.speed;
    }
    if(s.word & animloop)
    {
        frame1 = s.firstframe + n % s.range;
        frame2 = frame1 + 1;
        if(frame2 >= s.firstframe + s.range) frame2 = s.firstframe;
    }
    else
    {
        frame1 = s.firstframe + (n < s.range - 1 ? n : s.range - 1);
        // At the end both frames become the last one, which makes frac harmless.
        frame2 = frame1 + 1 < s.firstframe + s.range - 1 ? frame1 + 1 : s.firstframe + s.range - 1;
    }
    if(s.word & animreverse)
    {
        // Mirrors the frames within the range, so the first becomes the last while time still runs
        // forward.
        frame1 = 2 * s.firstframe + s.range - 1 - frame1;
        frame2 = 2 * s.firstframe + s.range - 1 - frame2;
    }
}

// Tells whether two selections would play differently. The number and seed are not compared, so
// two animations with the same frames, flags and timing count as one and start no blend.
bool animchanged(const animsel &current, const animsel &s)
{
    const int kept = animloop | animholdfirst | animholdlast | animreverse | animabsolutetime;
    if(current.firstframe != s.firstframe || current.range != s.range) return true;
    if((current.word & kept) != (s.word & kept)) return true;
    // An absolute start moves on as the animation plays, so comparing it would restart the blend
    // again and again.
    if(!(current.word & animabsolutetime) && current.starttime != s.starttime) return true;
    return current.speed != s.speed;
}

// Compares only the values that affect the pose: a fraction between two equal frames is ignored,
// and so are the previous frames once the blend has reached 1, since resolveframes leaves them
// unset then.
bool sameframes(const animframes &a, const animframes &b)
{
    if(a.frame1 != b.frame1 || a.frame2 != b.frame2 || (a.frame1 != a.frame2 && a.frac != b.frac)) return false;
    if(b.blend < 1)
    {
        return a.blend == b.blend && a.prevframe1 == b.prevframe1 && a.prevframe2 == b.prevframe2 &&
               (a.prevframe1 == a.prevframe2 || a.prevfrac == b.prevfrac);
    }
    return a.blend >= 1;
}

// the table entry for an animation number, chosen among its variants by the seed
static const animdef *pickanimdef(const dynarray<animdef> *table, int anim, unsigned int seed)
{
    if(!table || anim < 0 || anim >= animnumbers || table[anim].empty()) return nullptr;
    // The unsigned remainder keeps the index within the variants: seed 7 with 3 variants picks
    // number 1.
    return &table[anim][seed % (unsigned int)table[anim].length];
}

// A number that differs between entities and stays the same while one lives; null gives 0.
static unsigned int dynentkey(const dynent *d) { return (unsigned int)(uintptr_t)d; }

// the animation the word asks of this part: its table entry or default range,
// its speed, start and flags, before the range is fitted to the group
static animsel chooseanimation(const modelpart &p, int i, int word, float speed, int basetime, dynent *d, int framecount)
{
    animsel s;
    s.word = word;
    s.speed = speed;
    // Entity and start time together make the seed, so one run of an animation keeps its variant
    // from draw to draw, while a new start can pick another.
    s.seed = int(dynentkey(d) + (unsigned int)basetime);
    unsigned int seed = (unsigned int)s.seed;
    if((word & 0xFF) == animallframes) s.range = framecount;
    else
    {
        const dynarray<animdef> *table = p.animtables[i];
        const animdef *pick = pickanimdef(table, word & 0xFF, seed);
        int secondary = (word >> animsecondaryshift) & 0xFF;
        if(secondary)
        {
            const animdef *second = pickanimdef(table, secondary, seed);
            // The secondary animation wins only with a strictly higher priority, or when the
            // primary has no entry; a tie keeps the primary.
            if(second && (!pick || second->priority > pick->priority))
            {
                pick = second;
                // Brings the secondary's number and flags down to the low bits, where the rest of
                // the code reads them.
                s.word = word >> animsecondaryshift;
            }
        }
        if(pick)
        {
            s.firstframe = pick->frame;
            s.range = pick->range;
            // The table gives frames per 1000 clock units, while the selection holds clock units
            // per frame: 25 becomes 40.
            if(pick->speed > 0) s.speed = 1000.0f / pick->speed;
        }
        else p.defaultanim(s, word, seed, d);
    }
    if(s.speed <= 0)
    {
        int anim = s.word & 0xFF;
        bool moving = anim == 3 || anim == 4 || anim == 5 || anim == 6 || anim == 12;
        // For these moving animations a faster entity gets shorter frames: a top speed of 100
        // gives 55 per frame. Everything else falls back to 100. The result must be above zero,
        // since animframeat divides by it.
        s.speed = moving && d && d->topspeed > 0 ? 5500.0f / d->topspeed : 100.0f;
    }
    // The low twelve bits come from whichever animation was chosen, the carried flags from the
    // word as asked.
    s.word = (s.word & 0xFFF) | (word & animcarriedbits);
    s.starttime = basetime;
    if(s.word & (animloop | animholdfirst | animholdlast) && (word >> animsecondaryshift) & 0xFF)
    {
        // each entity gets its own phase
        s.word &= ~animabsolutetime;
        // The start lies between 0 and -4095, which adds up to 4095 to the elapsed time. The
        // absolute flag has to be off here, or the negative start would be read as elapsed time
        // and clamped to zero.
        s.starttime = -int(dynentkey(d) & 0xFFF);
    }
    if(s.word & (animholdfirst | animholdlast))
    {
        // Holding turns the range into a single frame: first frame 10 with range 5 holds 14 for
        // the last and 10 for the first.
        if(s.word & animholdlast) s.firstframe += s.range - 1;
        s.range = 1;
    }
    return s;
}

// what the dynent remembers of the animation shown, for blending after a change
static void updateblendrecord(animblendrecord &r, const animsel &s, const modelpart *owner, const dynent &d)
{
    // The record starts afresh when another part wrote it, when its switch time is negative, or
    // when the entity has not been drawn for longer than the blend time, as the old pose is then
    // no longer on screen.
    if(r.ownerpart != owner || r.switchtime < 0 || gameclock - d.lastdrawtime > animationinterpolationtime)
    {
        r.current = r.previous = s;
        // Puts the switch far enough back that resolveframes sees the blend as finished.
        r.switchtime = gameclock - 2 * animationinterpolationtime;
    }
    else if(!animchanged(r.current, s))
    {
        // Keeps the stored absolute time current, so a later change blends from the pose last
        // shown.
        if(s.word & animabsolutetime) r.current.starttime = s.starttime;
    }
    else
    {
        // a second change within half the blend time keeps blending from the older one
        if(gameclock - r.switchtime > animationinterpolationtime / 2) r.previous = r.current;
        r.current = s;
        r.switchtime = gameclock;
    }
    r.ownerpart = owner;
}

// Fills one entry of frames for animated part i and updates the entity's blend record on the way.
// Returns false when the first frame lies outside the group, which includes having no geometry;
// drawpart then draws nothing.
bool modelpart::resolveframes(int i, int word, float speed, int basetime, dynent *d, animframes &out)
{
    int framecount = geometry ? geometry->framecount() : 0;
    animsel s = chooseanimation(*this, i, word, speed, basetime, d, framecount);
    if(s.firstframe < 0 || s.firstframe >= framecount) return false;
    // Trims a range that runs past the group: first frame 18 and range 5 in 20 frames leaves 2.
    if(s.firstframe + s.range > framecount) s.range = framecount - s.firstframe;
    if(s.range < 1) s.range = 1;

    // The entity has two records, so a part whose slots reach past them, like many an
    // attachment's, is animated without blending.
    animblendrecord *r = d && animslot + animpartcount <= 2 ? &d->animblend[animslot + i] : nullptr;
    if(r) updateblendrecord(*r, s, this, *d);

    out.ownerpart = this;
    out.word = s.word;
    animframeat(s, gameclock, out.frame1, out.frame2, out.frac);
    out.blend = 1;
    // The previous selection must also fit the group, because its frames are handed on for drawing
    // like the current ones.
    if(r && r->previous.range > 0 && gameclock - r->switchtime < animationinterpolationtime &&
       r->previous.firstframe >= 0 && r->previous.firstframe + r->previous.range <= framecount)
    {
        animframeat(r->previous, gameclock, out.prevframe1, out.prevframe2, out.prevfrac);
        // Rises from 0 at the switch towards 1, at which the previous frames no longer count.
        out.blend = float(gameclock - r->switchtime) / animationinterpolationtime;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Drawing a part and what hangs at its tags

float modelpart::partpitch(float pitch) const
{
    float p = pitch * pitchgain + pitchbias;
    // Both limits at zero mean no limits. A pitch of 40 with gain 0.5 and bias 5 gives 25, which
    // limits of -20 and 20 cut to 20.
    if(pitchlow || pitchhigh) p = p < pitchlow ? pitchlow : (p > pitchhigh ? pitchhigh : p);
    return p;
}

// One skin with a fullbright level of zero is enough to need the light; a part without skins needs
// none.
bool modelpart::anylit() const
{
    for(const modelskin &s : meshskins) if(s.fullbrightlevel == 0) return true;
    return false;
}

// The turn is about the origin, so the plane's offset stays the same.
static void turnplane(plane &p, float c, float s, const vec3 &axis) { p.normal.rotateabout(c, s, axis); }

// Rᵀ × v with R the upper 3 x 3 of a column-major matrix
static vec3 transposedturn(const float *m, const vec3 &v)
{
    // Each component is the dot product of v with one column. For a pure rotation the transpose is
    // the inverse, so this takes a vector from the parent's space into the link's.
    return vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

// Draws each linked part in its own space. The matrix stack moves the geometry, while axis, light,
// camera and fog plane are moved the opposite way so they keep their place relative to it.
static void drawlinks(modelpart &p, int word, float speed, int basetime, float pitch, dynent *d, const partinputs &in)
{
    bool geomonly = (word & animgeomonly) != 0, envtex = renderpath != pathfixed && (word & animenvmapped);
    for(int i = 0; i < p.partlinks.length; i++)
    {
        partlink &l = p.partlinks[i];
        const float *m = l.transform;
        vec3 t(m[12], m[13], m[14]);
        partinputs linked = in;
        // The axis is turned even for geometry alone, because drawpart still pitches about it.
        linked.axis = transposedturn(m, in.axis);
        if(!geomonly)
        {
            linked.lightdir = transposedturn(m, in.lightdir);
            linked.campos = transposedturn(m, in.campos - t);
            // A point x in the link's space is Rx + t in the parent's, so the normal turns back
            // and the offset gains the normal's dot product with t.
            linked.fogplane = plane(transposedturn(m, in.fogplane.normal), in.fogplane.offset + in.fogplane.normal.dot(t));
        }
        glPushMatrix();
        glMultMatrixf(m);
        if(envtex)
        {
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            // The texture matrix takes the model into the world, so it must follow each turn of
            // the modelview matrix.
            glMultMatrixf(m);
            glMatrixMode(GL_MODELVIEW);
        }
        bool own = l.linkword >= 0;
        animframes frames[2];
        // A link word of zero or more gives the child its own animation and start, plus the
        // parent's carried flags; a negative one makes it follow the parent. The pitch passed is
        // the raw one, so the child applies its own gain on top of the parent's turn.
        l.childpart->drawpart(own ? (word & animcarriedbits) | l.linkword : word, speed, own ? l.linkstart : basetime,
                              pitch, d, linked, frames);
        if(envtex)
        {
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        glPopMatrix();
    }
}

// The caller's array needs room for animpartcount entries. They are filled here, or with
// animreusestate taken as already filled, in which case the links are skipped too. If one
// animation fails to resolve, neither the part nor its links are drawn.
void modelpart::drawpart(int word, float speed, int basetime, float pitch, dynent *d, const partinputs &in, animframes *af)
{
    if(!(word & animreusestate))
        for(int i = 0; i < animpartcount; i++) if(!resolveframes(i, word, speed, basetime, d, af[i])) return;
    if(!geometry) return;

    modelrenderstatecache &rs = modelrenderstate;
    switchcap(GL_CULL_FACE, rs.cullingfaces, owner->cullbackfaces);

    bool geomonly = (word & animgeomonly) != 0, envtex = renderpath != pathfixed && (word & animenvmapped);
    float p = partpitch(pitch);
    partinputs local = in;
    if(p)
    {
        if(!geomonly)
        {
            // The geometry turns by p, so the inputs turn by -p. The axis itself is unchanged by a
            // turn about it.
            float c = cosf(-p * radians), s = sinf(-p * radians);
            local.lightdir.rotateabout(c, s, in.axis);
            local.campos.rotateabout(c, s, in.axis);
            turnplane(local.fogplane, c, s, in.axis);
        }
        glPushMatrix();
        glRotatef(p, in.axis.x, in.axis.y, in.axis.z);
        if(envtex)
        {
            glMatrixMode(GL_TEXTURE);
            glPushMatrix();
            glRotatef(p, in.axis.x, in.axis.y, in.axis.z);
            glMatrixMode(GL_MODELVIEW);
        }
    }
    if(!geomonly)
    {
        if(renderpath == pathfixed)
        {
            if(waterfogpass) rs.partfogplane = local.fogplane;
            if(lightmodels && anylit())
            {
                // A fourth component of zero makes this a direction. OpenGL transforms it by the
                // modelview matrix of this moment, so it has to come after the pitch above.
                GLfloat pos[4] = { local.lightdir.x * 1000, local.lightdir.y * 1000, local.lightdir.z * 1000, 0 };
                glLightfv(GL_LIGHT0, GL_POSITION, pos);
            }
        }
        else
        {
            if(waterfogpass)
            {
                float fp[4] = { local.fogplane.normal.x, local.fogplane.normal.y, local.fogplane.normal.z, local.fogplane.offset };
                loadfogplanev(fp, false);
            }
            // The direction has a fourth component of 0 and the camera 1, as one is a vector and
            // the other a point.
            queueenvparam("direction", paramvertex, 0, local.lightdir.x, local.lightdir.y, local.lightdir.z, 0);
            queueenvparam("camera", paramvertex, 1, local.campos.x, local.campos.y, local.campos.z, 1);
        }
    }

    geometry->draw(af, p, in.axis, this);

    // Runs after the part's own draw and before the matrices are popped, so the links inherit its
    // pitch along with the turned inputs.
    if(!(word & animreusestate)) drawlinks(*this, word, speed, basetime, pitch, d, local);

    if(p)
    {
        if(envtex)
        {
            glMatrixMode(GL_TEXTURE);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
        }
        glPopMatrix();
    }
}

// ---------------------------------------------------------------------------
// A model with its attachments

static animmodel::part *attachedroot(const modelattachment &a)
{
    // An attachment that isn't loaded or has no parts gives null, and both loops in rendertree
    // then skip it.
    if(!a.model) return nullptr;
    animmodel *m = static_cast<animmodel *>(a.model);
    return m->ready && !m->partlist.empty() ? m->partlist[0] : nullptr;
}

// takes away the link an attachment was given for one draw: the first found,
// each part's links searched from the last
static void unlink(dynarray<animmodel::part *> &parts, const animmodel::part *m)
{
    for(animmodel::part *q : parts)
        for(int i = q->partlinks.length - 1; i >= 0; i--) if(q->partlinks[i].childpart == m)
        {
            // Attachment links are appended, so searching from the end finds them before older
            // ones. Only one goes per call, which suits a model attached twice: each attachment
            // removes one link.
            q->partlinks.removeat(i);
            return;
        }
}

// Draws the model between two passes over the attachments: the first hands out slots and temporary
// links, the second draws what isn't linked and undoes both. The list ends at an entry without a
// name. Link kind 0 hangs at a tag, 1 is drawn separately with its own frames, and 2 reuses the
// main root's frames.
void animmodel::rendertree(int word, float speed, int basetime, float pitch, dynent *d, modelattachment *a, const partinputs &in)
{
    if(!ready || partlist.empty()) return;
    animframes frames[2];
    if(!a)
    {
        partlist[0]->drawpart(word, speed, basetime, pitch, d, in, frames);
        return;
    }
    // Attachments take the blend slots after the model's own.
    int offset = partlist.last()->animslot + partlist.last()->animpartcount;
    for(modelattachment *at = a; at->name; at++)
    {
        part *m = attachedroot(*at);
        if(!m) continue;
        switch(linkkind(*at->model))
        {
            case 0:
            {
                // Stays -1 if no part has the tag, which tells the second pass that there is no
                // link to remove.
                m->animslot = -1;
                for(part *q : partlist)
                {
                    int tag = q->geometry ? q->geometry->tagindex(at->tag) : -1;
                    if(tag < 0) continue;
                    partlink l = { m, tag, at->anim, at->basetime, {} };
                    q->partlinks.append(l);
                    m->animslot = offset;
                    break;
                }
                // Advances even without a tag, so the slots of later attachments don't depend on
                // whether it was found.
                offset += m->animpartcount;
                break;
            }
            case 1:
                m->animslot = offset;
                offset += m->animpartcount;
                break;
        }
    }
    // Also draws the tagged attachments through their links, and fills the frames that kind 2
    // needs below.
    partlist[0]->drawpart(word, speed, basetime, pitch, d, in, frames);
    for(modelattachment *at = a; at->name; at++)
    {
        part *m = attachedroot(*at);
        if(!m) continue;
        switch(linkkind(*at->model))
        {
            case 1:
            {
                animframes own[2];
                m->drawpart(word, speed, basetime, pitch, d, in, own);
                // The part belongs to the attached model and outlives this draw, so its slot is
                // put back.
                m->animslot = 0;
                break;
            }
            case 2: m->drawpart(word | animreusestate, speed, basetime, pitch, d, in, frames); break;
            case 0:
                if(m->animslot >= 0) unlink(partlist, m);
                m->animslot = 0;
                break;
        }
    }
}

// Repeats the translation and turn that draw gives the modelview matrix, taking model space into
// the world; the two must stay in step.
static void loadtexturematrix(const vec3 &pos, float yaw)
{
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(yaw + 180, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
}

// the fixed-function reflection: eye-space reflections turned back into the world
static void setupfixedenvmap(int unit, bool translucent)
{
    selecttextureunit(unit);
    configuretmu(unit, "T , P @ Pa", translucent ? "= Ka" : nullptr);
    GLfloat mv[16], t[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // For a rotation the transpose is the inverse. This runs before draw adds the model's own
    // placement, so only the view is undone.
    for(int i = 0; i < 4; i++) for(int j = 0; j < 4; j++) t[i * 4 + j] = mv[j * 4 + i];
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(t);
    glMatrixMode(GL_MODELVIEW);
    selecttextureunit(0);
}

// One such attachment is enough, since the flag is set for the whole tree.
static bool attachmentsuseenvmap(const modelattachment *a)
{
    if(a) for(; a->name; a++) if(a->model && a->model->usesenvmap()) return true;
    return false;
}

void animmodel::draw(int anim, float speed, int basetime, const vec3 &pos, float yaw, float pitch, dynent *d,
                     modelattachment *a, const vec3 &lightcolour, const vec3 &lightdir)
{
    if(!ready || partlist.empty()) return;
    modelrenderstatecache &rs = modelrenderstate;
    // The spin is in degrees per 1000 clock units: 90 gives 180 degrees at clock 2000.
    yaw += baseyaw + gameclock * spinspeed / 1000;
    pitch += basepitch;
    partinputs in;
    in.axis = vec3(0, -1, 0);
    if(!(anim & animgeomonly))
    {
        // With this offset the plane gives a point's world height above reflectz from its height
        // in the model.
        in.fogplane = plane(0, 0, 1, pos.z - reflectz);
        rs.modellightcolour = lightcolour;
        // The inverse of the yaw + 180 turn applied to the model below, bringing light and camera
        // into its space.
        float turn = (-180 - yaw) * radians;
        in.lightdir = lightdir;
        in.lightdir.rotatez(turn);
        if(cameraent) in.campos = cameraent->pos - pos;
        in.campos.rotatez(turn);
        if(usesenvmap() || attachmentsuseenvmap(a))
        {
            anim |= animenvmapped;
            rs.nearestenvmaptex = envmaptexbyindex(nearestenvmap(pos));
        }
    }
    bool translucent = (anim & animtranslucent) != 0;
    if(anim & animenvmapped)
    {
        rs.envmapunit = renderpath == pathfixed && waterfogpass ? 3 : 2;
        if(renderpath != pathfixed) loadtexturematrix(pos, yaw);
        else setupfixedenvmap(rs.envmapunit, translucent);
    }

    glPushMatrix();
    glTranslatef(pos.x, pos.y, pos.z);
    glRotatef(yaw + 180, 0, 0, 1);
    if(translucent)
    {
        // depth first, so only the nearest surfaces blend
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        rendertree(anim | animgeomonly, speed, basetime, pitch, d, a, in);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, refractfadepass ? GL_FALSE : GL_TRUE);
        // The second pass lands on the depths just written, so an equal depth has to pass or
        // nothing would show.
        glDepthFunc(GL_LEQUAL);
    }
    if((translucent || anim & animshadowblend) && !rs.blending)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Blending is left on and noted in the shared state, so a later draw doesn't enable it
        // again.
        rs.blending = true;
    }
    rendertree(anim, speed, basetime, pitch, d, a, in);

    if(anim & animenvmapped)
    {
        // The matrix must be reset on the unit it was loaded on, which in the fixed path isn't
        // unit 0.
        if(renderpath == pathfixed) selecttextureunit(rs.envmapunit);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        if(renderpath == pathfixed) selecttextureunit(0);
    }
    if(translucent) glDepthFunc(GL_LESS);
    glPopMatrix();
    // Set after all passes, because updateblendrecord measures the gap since the previous draw
    // from it.
    if(d) d->lastdrawtime = gameclock;
}
