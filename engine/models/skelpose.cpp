// Posing a rig each frame: frames of up to two animation parts are blended,
// pitch-corrected bones follow the view, and the results are chained down the
// posed bones and multiplied by the inverse bind poses.  Results live in the
// rig's pose cache so every model sharing a rig and an animation state in one
// frame poses it once.  Also how many bones fit the vertex program, and the
// CPU skinning of vertices by those poses.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

// Bones that fit in the vertex program's parameters, at three vectors for a matrix and two for a
// dual quaternion. With 100 parameters left after the reserve, 90 are usable, giving 30 matrices
// or 45 dual quaternions; from 256 up the usable count stays at 246, giving 82 or 123. A reserve
// larger than the limit gives 0 and not a negative count.
int skelrig::gpubonecapacity(bool matrices)
{
    int avail = maxvpenvparams - reservevpparams;
    int usable = avail < 256 ? avail - 10 : 246;
    if(usable < 0) usable = 0;
    return usable / (matrices ? 3 : 2);
}

// Reads gpuslotcount, so the answer means something only after finalize has counted the bones that
// vertices use. A rig without frames, or with one bone too many, is skinned on the CPU.
bool skelrig::wantsgpuskinning() const
{
    return renderpath != 0 && framecount > 0 && gpuskel && gpuslotcount <= gpubonecapacity(matskel != 0);
}

// Stores the current settings so that blend slots and poses keep to one layout until the cache is
// rebuilt; skinningmodechanged compares the stored pair with the live settings.
void skelrig::setskinningmode()
{
    gpuskinning = wantsgpuskinning();
    matrixskinning = matskel != 0;
}

bool skelrig::skinningmodechanged() const
{
    return gpuskinning != wantsgpuskinning() || matrixskinning != (matskel != 0);
}

// ---------------------------------------------------------------------------
// The pose cache

bool sameposestate(const animframes &e, const animframes &r)
{
    // Fractions count only between two different frames: a state holding frame 5 in both places
    // poses the same at any frac, so it can share a pose.
    if(e.frame1 != r.frame1 || e.frame2 != r.frame2) return false;
    if(e.frame1 != e.frame2 && e.frac != r.frac) return false;
    // The previous animation matters only while it still has weight. Once blend reaches 1 its
    // frames may differ, but then the other state must have finished blending too.
    if(e.blend < 1)
    {
        if(e.blend != r.blend || e.prevframe1 != r.prevframe1 || e.prevframe2 != r.prevframe2) return false;
        if(e.prevframe1 != e.prevframe2 && e.prevfrac != r.prevfrac) return false;
    }
    else if(r.blend < 1) return false;
    return true;
}

bool samepose(const skelposekey &k, const rigpose &p)
{
    return k.pitch == p.pitch && k.map == p.map && sameposestate(k.states[0], p.states[0]) &&
           sameposestate(k.states[1], p.states[1]);
}

// Finds or makes the pose for this state. The states array must hold two entries even for a single
// part, because pickframes reads both, although only the first n are compared and stored here.
rigpose &skelrig::findpose(const animframes *states, float pitch, const vec3 &axis, const skelpart *p)
{
    int n = p && p->animpartcount > 1 ? 2 : 1;
    // Maps are compared by address. That works because internbonepartmap gives equal maps one
    // shared pointer.
    const uint8_t *map = p ? p->bonepartmap : nullptr;
    // The mode is taken up only while no pose exists, so the cached poses are not left in a layout
    // other than the one in use.
    if(posecache.empty()) setskinningmode();
    rigpose *taken = nullptr;
    for(rigpose &e : posecache)
    {
        bool match = e.pitch == pitch && e.map == map;
        for(int j = 0; match && j < n; j++) match = sameposestate(e.states[j], states[j]);
        if(match)
        {
            e.lastusetime = gameclock;
            return e;
        }
        // The first entry not used this frame is overwritten. Each call either hits or refills the
        // first old entry, so the entries of this frame form an unbroken run at the front and no
        // pose of this frame can lie beyond the one taken.
        if(e.lastusetime < gameclock)
        {
            taken = &e;
            break;
        }
    }
    if(!taken) taken = &posecache.appendnew();
    for(int j = 0; j < n; j++) taken->states[j] = states[j];
    taken->pitch = pitch;
    taken->map = map;
    if(matskel) posematrices(*taken, states, pitch, axis, map);
    else posedualquats(*taken, states, pitch, axis, map);
    taken->lastusetime = gameclock;
    // made again in place: what the vertex program holds of it is stale
    const void *&uploaded = modelrenderstate.uploadedbones;
    if(uploaded && (uploaded == taken->poses || uploaded == taken->posematrices)) uploaded = nullptr;
    return *taken;
}

// ---------------------------------------------------------------------------
// Posing

float skelrig::pitchangle(const skelbone &b, float pitch) const
{
    // Both limits at 0 mean the angle is not clamped. Otherwise, with gain 0.5, bias 10 and limits
    // -30 to 30, a pitch of 60 gives 40 and is cut to 30.
    float angle = pitch * b.pitchgain + b.pitchbias;
    if(b.pitchlow != 0 || b.pitchhigh != 0)
    {
        if(angle > b.pitchhigh) angle = b.pitchhigh;
        if(angle < b.pitchlow) angle = b.pitchlow;
    }
    return angle;
}

// the four frames a state blends and their weights; unused ones weigh 0
struct framepick
{
    int frame[4];
    float weight[4];

    // Splits the weight between the current and the previous animation, then between the two
    // frames of each. With blend 0.75, frac 0.5 and prevfrac 0 the weights are 0.375, 0.375, 0.25
    // and 0.
    void set(const animframes &s)
    {
        float c = s.blend < 1 ? s.blend : 1;
        frame[0] = s.frame1;
        frame[1] = s.frame2;
        weight[0] = c * (1 - s.frac);
        weight[1] = c * s.frac;
        frame[2] = s.prevframe1;
        frame[3] = s.prevframe2;
        weight[2] = c < 1 ? (1 - c) * (1 - s.prevfrac) : 0;
        weight[3] = c < 1 ? (1 - c) * s.prevfrac : 0;
        int n = s.blend < 1 ? 4 : 2;
        // A negative frame stands for no frame. It becomes frame 0 with no weight, so the index
        // stays valid, and the weights may then add up to less than 1; the posing functions
        // restore unit length afterwards.
        for(int i = 0; i < 4; i++) if(i >= n || frame[i] < 0) { frame[i] = 0; weight[i] = 0; }
    }
};

static void pickframes(framepick *picks, const animframes *states, int framecount)
{
    for(int j = 0; j < 2; j++)
    {
        picks[j].set(states[j]);
        // Frames past the end lose their weight in the same way, since framesum would read outside
        // the frame array.
        for(int i = 0; i < 4; i++)
            if(picks[j].frame[i] >= framecount) { picks[j].frame[i] = 0; picks[j].weight[i] = 0; }
    }
}

// the weighted sum of a bone's frames under one state (dual quaternions or matrices)
template<class T> static T framesum(const framepick &fp, const T *frames, int bonecount, int b, const T &zero)
{
    // Frames are stored one after another with bonecount entries each, so bone 3 of frame 2 in a
    // rig of 10 bones is entry 23. The plain sum of dual quaternions works because foldframes has
    // given a bone's frames matching signs.
    T sum = zero;
    for(int i = 0; i < 4; i++)
        if(fp.weight[i] != 0) sum.addscaled(frames[fp.frame[i] * bonecount + b], fp.weight[i]);
    return sum;
}

// Works in three passes whose order matters: chain the bones, apply the inverse bind poses, then
// match signs. The first pass reads the parent's finished slot, so a parent must come before its
// children in the bone array.
void skelrig::posedualquats(rigpose &e, const animframes *states, float pitch, const vec3 &axis, const uint8_t *map)
{
    buildinversebind();
    if(!e.poses) e.poses = new dualquaternion[poseslotcount > 0 ? poseslotcount : 1];
    framepick picks[2];
    pickframes(picks, states, framecount);
    for(int b = 0; b < bonecount; b++)
    {
        const skelbone &bone = bones[b];
        if(bone.poseslot < 0) continue;
        // With a part map, bones marked nonzero follow states[1] and the rest states[0].
        dualquaternion d = framesum(picks[map && map[b] ? 1 : 0], framedata, bonecount, b,
                                    dualquaternion(quaternion(0, 0, 0, 0), quaternion(0, 0, 0, 0)));
        if(bone.pitchgain != 0)
        {
            float angle = pitchangle(bone, pitch);
            vec3 a = axis;
            if(bone.poseparent >= 0)
            {
                // The axis is given in model space, but the turn is applied in the space of the
                // posed parent, so the parent's inverse rotation is applied to it first. The
                // parent is still an unnormalised blend at this point, hence the scaling to unit
                // length; a zero rotation leaves the axis as it is.
                quaternion r = quatconj(e.poses[bone.poseparent].real);
                float n = r.squaredlength();
                if(n > 0) a = quatrotate(r * (1 / sqrtf(n)), a);
            }
            // A quaternion holds half the angle: a 90 degree turn gives h = 0.785 and both sine
            // and cosine 0.707.
            float h = angle * 0.017453292f / 2, s = sinf(h);
            dualquaternion turn(quaternion(a.x * s, a.y * s, a.z * s, cosf(h)), quaternion(0, 0, 0, 0));
            // The turn goes on the left, so it acts after the bone's own frame and swings the bone
            // about the parent's origin.
            d = dqmul(turn, d);
        }
        e.poses[bone.poseslot] = bone.poseparent >= 0 ? dqmul(e.poses[bone.poseparent], d) : d;
    }
    // This has to wait until the whole chain is done, because children need their parent's pose
    // without the inverse bind pose in it.
    for(int i = 0; i < poseslotcount; i++)
    {
        dualquaternion &p = e.poses[i];
        float len = p.real.length();
        if(len > 0) p *= 1 / len;
        p = dqmul(p, invbind[i]);
    }
    for(int b = 0; b < bonecount; b++)
    {
        const skelbone &bone = bones[b];
        if(bone.poseslot < 0 || bone.signpartner < 0) continue;
        dualquaternion &p = e.poses[bone.poseslot];
        // A dual quaternion and its negative are the same transform, but summing opposite signs
        // for one vertex would cancel them out. The partner is a bone of lower index, so its own
        // sign is already settled when it is read here.
        if(p.real.dot(e.poses[bone.signpartner].real) < 0) p *= -1;
    }
}

// Converts on first need and keeps the result until growframes or dropderived throws it away. It
// reads invbind, so buildinversebind has to run before it.
void skelrig::buildframematrices()
{
    if(!framematrices && framecount > 0)
    {
        framematrices = new affinematrix[framecount * bonecount];
        for(int i = 0; i < framecount * bonecount; i++) framematrices[i].fromdualquat(framedata[i]);
    }
    if(!invbindmatrices)
    {
        invbindmatrices = new affinematrix[poseslotcount > 0 ? poseslotcount : 1];
        for(int i = 0; i < poseslotcount; i++)
        {
            // dqinverse returns all zeros for a bind pose without a rotation; that is passed on as
            // a zero matrix instead of being converted.
            if(invbind[i].real.squaredlength() > 0) invbindmatrices[i].fromdualquat(invbind[i]);
            else invbindmatrices[i] = affinematrix{vec4(), vec4(), vec4()};
        }
    }
}

// Averaging rotations shortens their rows: half of no turn plus half of a 90 degree turn gives
// (0.5, -0.5, 0), which becomes (0.707, -0.707, 0). The translation in w is left alone, and so is
// a row of zeros.
static void unitrow(vec4 &r)
{
    float len = sqrtf(r.x * r.x + r.y * r.y + r.z * r.z);
    if(len <= 0) return;
    r.x /= len;
    r.y /= len;
    r.z /= len;
}

// The matrix counterpart of posedualquats, with the same need for parents to come first. It has no
// sign pass, since a matrix has just one form for each rotation.
void skelrig::posematrices(rigpose &e, const animframes *states, float pitch, const vec3 &axis, const uint8_t *map)
{
    buildinversebind();
    buildframematrices();
    if(!e.posematrices) e.posematrices = new affinematrix[poseslotcount > 0 ? poseslotcount : 1];
    framepick picks[2];
    pickframes(picks, states, framecount);
    for(int b = 0; b < bonecount; b++)
    {
        const skelbone &bone = bones[b];
        if(bone.poseslot < 0) continue;
        affinematrix m = framesum(picks[map && map[b] ? 1 : 0], framematrices, bonecount, b,
                                  affinematrix{vec4(), vec4(), vec4()});
        if(bone.pitchgain != 0)
        {
            float angle = pitchangle(bone, pitch);
            vec3 a = axis;
            if(bone.poseparent >= 0)
            {
                const affinematrix &pm = e.posematrices[bone.poseparent];
                // Multiplies by the transpose of the parent's rotation, which is its inverse, to
                // bring the axis into the parent's space.
                a = vec3(pm.a.x * axis.x + pm.b.x * axis.y + pm.c.x * axis.z,
                         pm.a.y * axis.x + pm.b.y * axis.y + pm.c.y * axis.z,
                         pm.a.z * axis.x + pm.b.z * axis.y + pm.c.z * axis.z);
            }
            affinematrix r;
            r.setrotation(angle * 0.017453292f, a);
            // The output is also an operand, here and in the last loop, so product must read its
            // inputs before it writes.
            m.product(r, m);
        }
        affinematrix &out = e.posematrices[bone.poseslot];
        if(bone.poseparent >= 0) out.product(e.posematrices[bone.poseparent], m);
        else out = m;
    }
    for(int i = 0; i < poseslotcount; i++)
    {
        affinematrix &m = e.posematrices[i];
        unitrow(m.a);
        unitrow(m.b);
        unitrow(m.c);
        m.product(m, invbindmatrices[i]);
    }
}

// ---------------------------------------------------------------------------
// Blend slots and blended poses

int skelmeshgroup::assignblendslots()
{
    blendslotcount = 0;
    if(!rig || rig->framecount <= 0)
    {
        gpuweights = 0;
        for(boneblend &b : blends) b.slot = -1;
        return gpuweights;
    }
    int base;
    if(!gpuskinned())
    {
        gpuweights = 1;
        base = rig->poseslotcount;
        // On the CPU each blend of two or more weights gets a slot after the posed bones; a single
        // weight uses its bone's pose directly.
        for(boneblend &b : blends) b.slot = b.weights[1] != 0 ? base + blendslotcount++ : -1;
        return gpuweights;
    }
    // Gives slots to the largest blends first as long as they fit. With 20 spare and 8, 10 and 5
    // blends of four, three and two weights, the first two groups take 18, the third does not fit,
    // and gpuweights ends at 2.
    int spare = skelrig::gpubonecapacity(rig->matrixskinning) - rig->gpuslotcount;
    gpuweights = 4;
    if(spare >= blendcounts[3])
    {
        gpuweights = 3;
        spare -= blendcounts[3];
        if(spare >= blendcounts[2])
        {
            gpuweights = 2;
            if(spare - blendcounts[2] >= blendcounts[1]) gpuweights = 1;
        }
    }
    base = rig->gpuslotcount;
    for(boneblend &b : blends) b.slot = b.weightcount() > gpuweights ? base + blendslotcount++ : -1;
    return gpuweights;
}

void skelmeshgroup::blendposes(const rigpose &p, dualquaternion *dqout, affinematrix *mout) const
{
    bool gpu = gpuskinned();
    int base = gpu ? rig->gpuslotcount : rig->poseslotcount;
    bool normalise = !gpu || gpuweights < 2;
    for(const boneblend &b : blends)
    {
        // Blends with slots come first in the sorted table, so the first one without a slot ends
        // the work.
        if(b.slot < 0) break;
        if(dqout)
        {
            dualquaternion d = p.poses[b.boneslots[0]];
            d *= b.weights[0];
            // finalize fills boneslots only for weights that are not 0, so the later entries are
            // skipped when they are unused.
            for(int i = 1; i < 4; i++) if(i == 1 || b.weights[i] != 0) d.addscaled(p.poses[b.boneslots[i]], b.weights[i]);
            if(normalise)
            {
                float len = d.real.length();
                if(len > 0) d *= 1 / len;
            }
            dqout[b.slot - base] = d;
        }
        if(mout)
        {
            affinematrix m{vec4(), vec4(), vec4()};
            for(int i = 0; i < 4; i++) if(i < 2 || b.weights[i] != 0) m.addscaled(p.posematrices[b.boneslots[i]], b.weights[i]);
            mout[b.slot - base] = m;
        }
    }
}

// ---------------------------------------------------------------------------
// CPU skinning

static vec3 movepoint(const affinematrix &m, const vec3 &p) { return m.transform(p); }
static vec3 turnvector(const affinematrix &m, const vec3 &n) { return vec3(m.a.dot3(n), m.b.dot3(n), m.c.dot3(n)); }

// The transform of the dual quaternion formulas (p' = p + 2 (r × a + b) with
// a = r × p + rw p, b = r × d + rw d - dw r; n' = n + 2 r × (r × n + rw n))
// as rows: both are linear in p and n, so this is the same map made once per
// pose instead of once per vertex.
static affinematrix dqasmatrix(const dualquaternion &q)
{
    vec3 r(q.real.x, q.real.y, q.real.z), d(q.dual.x, q.dual.y, q.dual.z);
    // Recovers the translation from the dual part. For a pure shift the real part is (0, 0, 0, 1)
    // and the dual half the shift, so doubling gives it back.
    vec3 t = (d * q.real.w - r * q.dual.w + r.cross(d)) * 2;
    vec3 c0 = quatrotate(q.real, vec3(1, 0, 0)), c1 = quatrotate(q.real, vec3(0, 1, 0)), c2 = quatrotate(q.real, vec3(0, 0, 1));
    return affinematrix{ vec4(c0.x, c1.x, c2.x, t.x), vec4(c0.y, c1.y, c2.y, t.y), vec4(c0.z, c1.z, c2.z, t.z) };
}

// Every vertex of the mesh into dest (stride bytes apart): the position at 0,
// the normal and tangent at their offsets when those are not negative.
static void putskinned(uint8_t *dest, const vec3 &p, const vec3 &n, const vec3 *t, int normalat, int tangentat)
{
    memcpy(dest, &p, sizeof(vec3));
    if(normalat >= 0) memcpy(dest + normalat, &n, sizeof(vec3));
    if(tangentat >= 0 && t) memcpy(dest + tangentat, t, sizeof(vec3));
}

static void skinlayout(const skelmesh &m, const skelmeshgroup &g, const affinematrix *poses, const affinematrix *blendposes,
                       uint8_t *dest, int stride, int normalat, int tangentat)
{
    int base = g.rig->poseslotcount;
    for(int i = 0; i < m.vertcount; i++, dest += stride)
    {
        const skelvert &v = m.verts[i];
        const boneblend &b = g.blends[v.blend];
        // Blend slots count on from the posed bones, so base is taken off to index the blend
        // poses. The slots must have been assigned for CPU skinning, and blendposes must be
        // present if any blend in use has one.
        const affinematrix &t = b.slot >= 0 ? blendposes[b.slot - base] : poses[b.boneslots[0]];
        vec3 tv = tangentat >= 0 && m.tangents ? turnvector(t, m.tangents[i].tangent) : vec3();
        putskinned(dest, movepoint(t, v.pos), normalat >= 0 ? turnvector(t, v.normal) : vec3(), &tv, normalat, tangentat);
    }
}

// the poses and blend poses as rows, made once a call rather than once a vertex
static dynarray<affinematrix> dqrows;

static void skinlayout(const skelmesh &m, const skelmeshgroup &g, const dualquaternion *poses, const dualquaternion *blendposes,
                       uint8_t *dest, int stride, int normalat, int tangentat)
{
    // The scratch array is shared and only grows. Each call overwrites it from the start, so two
    // calls must not overlap.
    int base = g.rig->poseslotcount, blendcount = blendposes ? g.blendslotcount : 0;
    while(dqrows.length < base + blendcount) dqrows.appendnew();
    for(int i = 0; i < base; i++) dqrows[i] = dqasmatrix(poses[i]);
    for(int i = 0; i < blendcount; i++) dqrows[base + i] = dqasmatrix(blendposes[i]);
    skinlayout(m, g, dqrows.data, dqrows.data + base, dest, stride, normalat, tangentat);
}

void skinverts(const skelmesh &m, const skelmeshgroup &g, const dualquaternion *poses,
               const dualquaternion *blendposes, vec3 *out)
{
    // Writes position and normal in turn, so out needs room for two vectors per vertex.
    skinlayout(m, g, poses, blendposes, (uint8_t *)out, 2 * sizeof(vec3), sizeof(vec3), -1);
}

void skinverts(const skelmesh &m, const skelmeshgroup &g, const affinematrix *poses,
               const affinematrix *blendposes, vec3 *out)
{
    skinlayout(m, g, poses, blendposes, (uint8_t *)out, 2 * sizeof(vec3), sizeof(vec3), -1);
}

void skelmeshgroup::skinmeshes(const rigpose &pose, const skelblendentry *blend, uint8_t *dest) const
{
    // Offsets within the group's vertex: a 12 byte position, 8 bytes left untouched, the normal at
    // 20 and the tangent at 32. Tangents bring the normal along even when hasnormals is not set.
    int normalat = hasnormals || hastangents ? 20 : -1, tangentat = hastangents ? 32 : -1;
    for(modelmesh *mm : meshlist)
    {
        const skelmesh &m = *static_cast<skelmesh *>(mm);
        // Meshes share one buffer, each starting at its firstvertex. Widening before the
        // multiplication keeps a large offset from overflowing an int.
        uint8_t *at = dest + size_t(m.firstvertex) * vertexstride;
        if(rig->matrixskinning) skinlayout(m, *this, pose.posematrices, blend ? blend->mats : nullptr, at, vertexstride, normalat, tangentat);
        else skinlayout(m, *this, pose.poses, blend ? blend->dqs : nullptr, at, vertexstride, normalat, tangentat);
    }
}
