// Rig bookkeeping done while a skeletal model loads: weight ranking and the
// blend table, shared rigs by name, clips and tags, bone part maps, and the
// finishing step that picks the bones posed each frame and folds the frames
// of unposed bones into their posed descendants.
#include "engine/models/skelinternal.h"
#include "engine/core/core.h"

// Inverts without assuming unit length. The real part is conj(r) / n; the last term removes
// whatever part of the dual lies along the real, and is 0 for a proper rigid transform. A real
// part of zero length has no inverse and gives all zeros, which buildframematrices checks for.
dualquaternion dqinverse(const dualquaternion &dq)
{
    const quaternion &r = dq.real, &d = dq.dual;
    float n = r.squaredlength();
    if(n <= 0) return dualquaternion(quaternion(0, 0, 0, 0), quaternion(0, 0, 0, 0));
    quaternion real = quatconj(r) * (1 / n);
    quaternion dual = quatconj(d) * (1 / n);
    dual += quatconj(r) * (-2 * r.dot(d) / (n * n));
    return dualquaternion(real, dual);
}

// ---------------------------------------------------------------------------
// Blends

void boneblend::addweight(int bone, float weight)
{
    int k = gathered;
    if(k == 0)
    {
        bones[0] = uint8_t(bone);
        weights[0] = weight;
        gathered = 1;
        return;
    }
    int i = 0;
    while(i < k && !(weights[i] < weight)) i++;
    if(i >= 4) return;
    if(i == k)
    {
        if(k < 4)
        {
            bones[k] = uint8_t(bone);
            weights[k] = weight;
            gathered++;
        }
        return;
    }
    // Makes room from the back, starting no later than entry 2 so that a fourth weight drops off
    // the end. Adding 0.2 to 0.5, 0.3, 0.1, 0.05 moves 0.1 to the last place, loses 0.05 and
    // stores 0.2 third.
    for(int j = k - 1 < 2 ? k - 1 : 2; j >= i; j--)
    {
        bones[j + 1] = bones[j];
        weights[j + 1] = weights[j];
    }
    bones[i] = uint8_t(bone);
    weights[i] = weight;
    if(k < 4) gathered++;
}

// Unused entries are cleared because sameweights compares all four. The rest are scaled to add up
// to 1, which also makes up for weights that addweight dropped: 0.6, 0.3, 0.3 becomes 0.5, 0.25,
// 0.25.
void boneblend::finish()
{
    int k = gathered;
    for(int i = k; i < 4; i++)
    {
        weights[i] = 0;
        bones[i] = 0;
    }
    if(k <= 0) return;
    float total = 0;
    for(int i = 0; i < k; i++) total += weights[i];
    float scale = 1 / total;
    for(int i = 0; i < k; i++) weights[i] *= scale;
}

// Compares floats exactly and in order, which is enough to find repeats since both sides went
// through the same ranking and scaling.
bool boneblend::sameweights(const boneblend &o) const
{
    for(int i = 0; i < 4; i++) if(bones[i] != o.bones[i] || weights[i] != o.weights[i]) return false;
    return true;
}

// Puts blends with more weights first and looks only at which weights are nonzero. Blends with
// equally many compare as neither before the other, which keeps the sort stable.
bool boneblend::sortorder(const boneblend &a, const boneblend &b)
{
    for(int i = 0; i < 4; i++)
    {
        bool ha = a.weights[i] != 0, hb = b.weights[i] != 0;
        if(ha != hb) return ha;
        if(!ha) return false;
    }
    return false;
}

// Returns the index of an equal blend or appends a new one. blendcounts is indexed by weight count
// less one and counts distinct blends, not vertices; assignblendslots later uses it to see what
// fits.
int skelmeshgroup::addblend(skelmesh &m, const boneblend &b)
{
    int n = b.weightcount();
    if(n > m.mostweights) m.mostweights = n;
    for(int i = 0; i < blends.length; i++)
        if(blends[i].sameweights(b))
        {
            blends[i].uses++;
            return i;
        }
    blendcounts[n > 0 ? n - 1 : 0]++;
    boneblend &added = blends.append(b);
    added.uses = 1;
    // Until sortblends has run, slot holds the blend's own index, so its old place is still known
    // after it has moved.
    added.slot = blends.length - 1;
    return added.slot;
}

void skelmeshgroup::sortblends()
{
    // stable insertion sort: the table is small and keeps file order among equals
    for(int i = 1; i < blends.length; i++)
    {
        boneblend b = blends[i];
        int j = i;
        while(j > 0 && boneblend::sortorder(b, blends[j - 1]))
        {
            blends[j] = blends[j - 1];
            j--;
        }
        blends[j] = b;
    }
    dynarray<int> remap;
    for(int i = 0; i < blends.length; i++) remap.append(0);
    // Maps old indices to new ones: a blend added third and sorted to the front gives remap[2] =
    // 0, and vertices holding 2 are changed to 0. This has to happen before assignblendslots puts
    // real slots in the same field.
    for(int i = 0; i < blends.length; i++) remap[blends[i].slot] = i;
    for(modelmesh *mm : meshlist)
    {
        skelmesh *m = static_cast<skelmesh *>(mm);
        for(int i = 0; i < m->vertcount; i++)
            if(m->verts[i].blend >= 0 && m->verts[i].blend < remap.length) m->verts[i].blend = remap[m->verts[i].blend];
    }
}

// ---------------------------------------------------------------------------
// Rigs and the registry of shared ones

static hashmap<const char *, skelrig *> *rigregistry = nullptr;

skelrig *findsharedrig(const char *name)
{
    if(!rigregistry) return nullptr;
    skelrig **r = rigregistry->lookup(name);
    return r ? *r : nullptr;
}

// Gives the group a private rig when there is no name, or else the one registered under that name.
// registrations stays 0 for a private rig, and duplicate and the group's destructor use that to
// tell the two kinds apart.
skelrig *attachrig(skelmeshgroup *g, const char *name)
{
    if(!name)
    {
        // a private rig lists its one group too, or finalize would find no blends to pose
        g->rig = new skelrig;
        g->rig->users.append(g);
        return g->rig;
    }
    if(!rigregistry) rigregistry = new hashmap<const char *, skelrig *>(1024);
    skelrig *r = findsharedrig(name);
    if(!r)
    {
        r = new skelrig;
        // The registry keeps the key's pointer, so the key is the rig's own copy of the name and
        // not the caller's string.
        r->name = dupstring(name);
        *rigregistry->lookup(r->name, true) = r;
    }
    r->users.append(g);
    r->registrations++;
    g->rig = r;
    return r;
}

skelrig::~skelrig()
{
    delete[] name;
    for(int i = 0; i < bonecount; i++) delete[] bones[i].name;
    delete[] bones;
    delete[] invbind;
    delete[] framedata;
    delete[] invbindmatrices;
    delete[] framematrices;
    for(rigpose &p : posecache)
    {
        delete[] p.poses;
        delete[] p.posematrices;
    }
    for(skelclip &c : clips) delete[] c.name;
    for(skeltag &t : tags) delete[] t.name;
}

void skelrig::setbonecount(int n)
{
    bonecount = n;
    bones = new skelbone[n];
}

// Each bone is pushed onto the front of its parent's list, so children 1 and 2 of bone 0 are
// visited as 2, then 1. Parents must come before children, because reaching a parent later would
// clear the list already begun.
void skelrig::buildchildlinks()
{
    for(int i = 0; i < bonecount; i++)
    {
        skelbone &b = bones[i];
        b.firstchild = -1;
        if(b.parent >= 0)
        {
            b.nextsibling = bones[b.parent].firstchild;
            bones[b.parent].firstchild = i;
        }
        else b.nextsibling = -1;
    }
}

skelclip *skelrig::findclip(const char *n)
{
    for(skelclip &c : clips) if(c.name && n && !strcmp(c.name, n)) return &c;
    return nullptr;
}

skelclip &skelrig::addclip(const char *n)
{
    skelclip c = { n ? dupstring(n) : nullptr, 0, 0 };
    return clips.append(c);
}

// frame data is bounded so a hostile header cannot ask for gigabytes
enum { maxskelframevalues = 1 << 22 };

// Makes room for n more frames, filled with the identity, but leaves framecount for the caller to
// raise. On failure it returns false with the old frames untouched.
bool skelrig::growframes(int n)
{
    if(n <= 0 || bonecount <= 0) return false;
    // Computed in 64 bits so that the check itself cannot overflow. A rig of 64 bones can hold
    // 65536 frames in all.
    if((long long)(framecount + (long long)n) * bonecount > maxskelframevalues) return false;
    int total = (framecount + n) * bonecount;
    dualquaternion *grown = new dualquaternion[total];
    for(int i = 0; i < framecount * bonecount; i++) grown[i] = framedata[i];
    for(int i = framecount * bonecount; i < total; i++) grown[i] = dualquaternion(quaternion(0, 0, 0, 1), vec3());
    delete[] framedata;
    framedata = grown;
    delete[] framematrices; // rebuilt with the new frames on first need
    framematrices = nullptr;
    return true;
}

// Indexed by pose slot and not by bone, so it is valid only for the current slots; finalize drops
// it whenever they are dealt out again.
void skelrig::buildinversebind()
{
    if(invbind) return;
    invbind = new dualquaternion[poseslotcount > 0 ? poseslotcount : 1];
    for(int i = 0; i < bonecount; i++)
        if(bones[i].poseslot >= 0) invbind[bones[i].poseslot] = dqinverse(bones[i].bindpose);
}

// Marks the bone and everything below it by following the child links, so buildchildlinks must
// have run.
void skelrig::markbonepart(uint8_t *map, int bone, uint8_t value) const
{
    map[bone] = value;
    for(int c = bones[bone].firstchild; c >= 0; c = bones[c].nextsibling) markbonepart(map, c, value);
}

int skelrig::findbone(const char *n) const
{
    for(int i = 0; i < bonecount; i++) if(bones[i].name && !strcmp(bones[i].name, n)) return i;
    return -1;
}

// Empties the cache and makes each group release what it built from the poses. finalize needs this
// because the pose arrays are sized by the slot count it is about to change.
void skelrig::flushposes()
{
    for(rigpose &p : posecache)
    {
        p.invalidate();
        delete[] p.poses;
        delete[] p.posematrices;
        p.poses = nullptr;
        p.posematrices = nullptr;
    }
    posecache.shrink(0);
    // These are compared by address in findpose, and a new array could be allocated where a freed
    // one was and be taken for already uploaded.
    modelrenderstate.uploadedbones = nullptr;
    modelrenderstate.uploadedblends = nullptr;
    for(skelmeshgroup *g : users) g->releasegl();
}

// Frees only what can be worked out again; buildinversebind and buildframematrices rebuild it when
// the next pose is made.
void skelrig::dropderived()
{
    delete[] invbind;
    delete[] invbindmatrices;
    delete[] framematrices;
    invbind = nullptr;
    invbindmatrices = nullptr;
    framematrices = nullptr;
}

void rigpose::invalidate()
{
    // With its first frames at -1 an entry no longer equals a state that names real frames.
    for(animframes &s : states)
    {
        s.frame1 = -1;
        s.prevframe1 = -1;
    }
}

// ---------------------------------------------------------------------------
// Tags, pitch and bone part maps

bool skelrig::addtag(const char *bone, const char *tag)
{
    int b = findbone(bone);
    if(b < 0)
    {
        consoleinfo("could not find bone %s for tag %s", bone, tag);
        return false;
    }
    // A tag name already in use keeps the bone it has, and the call still counts as a success.
    for(const skeltag &t : tags) if(!strcmp(t.name, tag)) return true;
    skeltag t = { dupstring(tag), b };
    tags.append(t);
    return true;
}

// A gain other than 0 is what makes finalize give the bone and its parent a pose slot, so this
// belongs before finalize.
bool skelrig::setpitch(const char *bone, float gain, float bias, float low, float high)
{
    int b = findbone(bone);
    if(b < 0)
    {
        consoleinfo("could not find bone %s to pitch", bone);
        return false;
    }
    skelbone &s = bones[b];
    s.pitchgain = gain;
    s.pitchbias = bias;
    if(low != 0 || high != 0)
    {
        s.pitchlow = low;
        s.pitchhigh = high;
    }
    else
    {
        s.pitchlow = -360 * gain;
        s.pitchhigh = 360 * gain;
    }
    return true;
}

static bonepartrecord *bonepartmaps = nullptr;
bonepartrecord *pendingbonepartmap = nullptr;
skelpart *pendingbonepartowner = nullptr;

static void freerecord(bonepartrecord *r)
{
    delete[] r->bytes;
    delete r;
}

// Takes ownership of the record. If an equal map is already stored, the new one is freed and the
// stored bytes are returned; otherwise it joins the list. Parts with equal maps thus share one
// pointer, which findpose relies on.
const uint8_t *internbonepartmap(bonepartrecord *r)
{
    for(bonepartrecord *m = bonepartmaps; m; m = m->next)
        if(m->count == r->count && !memcmp(m->bytes, r->bytes, size_t(r->count)))
        {
            freerecord(r);
            return m->bytes;
        }
    r->next = bonepartmaps;
    bonepartmaps = r;
    return r->bytes;
}

// Only one map can be in the making at a time, and starting another discards it. All bytes begin
// at 0, so bones that no mask claims stay with the first part.
void startbonepartmap(skelpart *p, int bonecount)
{
    if(pendingbonepartmap) freerecord(pendingbonepartmap);
    pendingbonepartmap = new bonepartrecord;
    pendingbonepartmap->count = bonecount;
    pendingbonepartmap->bytes = new uint8_t[bonecount > 0 ? bonecount : 1];
    memset(pendingbonepartmap->bytes, 0, size_t(bonecount > 0 ? bonecount : 1));
    pendingbonepartowner = p;
}

// Drops an unfinished map that belongs to this part, so the pending owner does not point at a
// destroyed object. A finished bonepartmap is not freed here, since other parts may share it.
skelpart::~skelpart()
{
    if(pendingbonepartmap && pendingbonepartowner == this)
    {
        freerecord(pendingbonepartmap);
        pendingbonepartmap = nullptr;
        pendingbonepartowner = nullptr;
    }
}

// Reads bone names separated by white space, where a leading '!' excludes a bone and its
// descendants. An unknown name ends the call before anything has changed.
void addanimpart(skelpart *p, const skelrig &rig, const char *names)
{
    dynarray<uint16_t> list;
    const char *s = names;
    char word[260];
    for(;;)
    {
        s += strspn(s, " \t\r\n");
        if(!*s) break;
        size_t n = strcspn(s, " \t\r\n");
        // A longer word is cut to 259 characters to fit the buffer, while s still moves past all
        // of it.
        size_t kept = n < sizeof(word) - 1 ? n : sizeof(word) - 1;
        memcpy(word, s, kept);
        word[kept] = '\0';
        s += n;
        bool excluded = word[0] == '!';
        const char *bonename = excluded ? word + 1 : word;
        int b = rig.findbone(bonename);
        if(b < 0)
        {
            consoleinfo("could not find bone %s for anim part mask [%s]", bonename, names);
            return;
        }
        // The top bit marks an exclusion, so bone numbers must stay below 0x8000.
        list.append(uint16_t(b | (excluded ? 0x8000 : 0)));
    }
    // Sorting puts included bones before excluded ones, because of the top bit. With spine as bone
    // 2 and head as bone 5, "!head spine" becomes 2, 0x8005: spine's subtree is marked first and
    // head's is then taken out again, whatever order the names came in.
    for(int i = 1; i < list.length; i++)
    {
        uint16_t v = list[i];
        int j = i;
        while(j > 0 && list[j - 1] > v) { list[j] = list[j - 1]; j--; }
        list[j] = v;
    }
    if(!pendingbonepartmap || pendingbonepartowner != p || p->animpartcount >= 2 ||
       pendingbonepartmap->count != rig.bonecount)
    {
        consoleinfo("too many animation parts");
        return;
    }
    if(list.length)
    {
        bool allexcluded = true;
        for(uint16_t v : list) if(!(v & 0x8000)) allexcluded = false;
        uint8_t *scratch = new uint8_t[rig.bonecount];
        // A mask made up only of exclusions starts from the whole rig; any included bone makes it
        // start from nothing.
        memset(scratch, allexcluded ? 1 : 0, size_t(rig.bonecount));
        for(uint16_t v : list) rig.markbonepart(scratch, v & 0x7FFF, (v & 0x8000) ? 0 : 1);
        // The value is the part count before it is raised, so the second part writes 1, the value
        // that selects states[1] in posing. Bones outside the mask keep what earlier parts gave
        // them.
        for(int i = 0; i < rig.bonecount; i++) if(scratch[i]) pendingbonepartmap->bytes[i] = uint8_t(p->animpartcount);
        delete[] scratch;
    }
    p->animpartcount++;
}

// ---------------------------------------------------------------------------
// Finishing a part

static void givepose(skelrig &r, int bone)
{
    if(r.bones[bone].poseslot < 0) r.bones[bone].poseslot = r.poseslotcount++;
}

// Deals out the pose slots and prepares the frames for them. Call it after blends, pitch and tags
// are set, since those decide which bones are posed; other bones get no slot and cost nothing per
// frame.
void skelrig::finalize(skelpart *p)
{
    if(pendingbonepartmap && pendingbonepartowner == p)
    {
        p->bonepartmap = internbonepartmap(pendingbonepartmap);
        pendingbonepartmap = nullptr;
        pendingbonepartowner = nullptr;
    }
    flushposes();
    // Each bone starts as its own sign partner, which stands for none until a blend joins it with
    // a lower bone.
    for(int i = 0; i < bonecount; i++)
    {
        bones[i].poseslot = -1;
        bones[i].signpartner = i;
    }
    gpuslotcount = 0;
    for(skelmeshgroup *g : users)
        for(boneblend &b : g->blends)
        {
            // The lowest bone in a blend becomes the sign reference for the others, and across
            // blends the lowest one wins. For a blend of bones 7 and 3, bone 7 takes 3 as its
            // partner and bone 3 gets none from this blend.
            int low = b.bones[0];
            for(int j = 1; j < 4; j++) if(b.weights[j] != 0 && b.bones[j] < low) low = b.bones[j];
            for(int j = 0; j < 4; j++)
            {
                if(b.weights[j] == 0 || b.bones[j] >= bonecount) continue;
                skelbone &bone = bones[b.bones[j]];
                // Bones used by vertices get their slots first, so they fill 0 to gpuslotcount - 1
                // without gaps and the vertex program needs only that range.
                if(bone.poseslot < 0) bone.poseslot = gpuslotcount++;
                b.boneslots[j] = uint8_t(bone.poseslot);
                if(low < bone.signpartner) bone.signpartner = low;
            }
        }
    for(int i = 0; i < bonecount; i++)
    {
        skelbone &b = bones[i];
        // Turns the partner from a bone number into a slot, the form posedualquats reads, so it
        // has to wait until the blends have dealt out their slots.
        b.signpartner = b.signpartner < i ? bones[b.signpartner].poseslot : -1;
    }
    poseslotcount = gpuslotcount;
    for(int i = 0; i < bonecount; i++)
        if(bones[i].pitchgain != 0)
        {
            givepose(*this, i);
            // The pitch turn swings a bone about the origin of its posed parent. Without a slot
            // for the direct parent, that centre would move to an ancestor further up.
            if(bones[i].parent >= 0) givepose(*this, bones[i].parent);
        }
    for(const skeltag &t : tags) givepose(*this, t.bone);
    for(int i = 0; i < bonecount; i++)
    {
        skelbone &b = bones[i];
        if(b.poseslot < 0) continue;
        b.poseparent = -1;
        // The nearest posed ancestor takes the parent's role. foldframes multiplies the frames of
        // the bones skipped here into this one.
        for(int e = b.parent; e >= 0; e = bones[e].parent)
            if(bones[e].poseslot >= 0)
            {
                b.poseparent = bones[e].poseslot;
                break;
            }
    }
    dropderived(); // the slots moved: the inverse bind poses follow them
    foldframes();
}

static void hemisphere(dualquaternion &q, const dualquaternion &ref)
{
    if(q.real.dot(ref.real) < 0) q *= -1;
}

// Changes the frames in place, and preparedframes keeps any frame from being folded twice, which
// would apply the skipped parents again. Only frames added since the last call are handled.
void skelrig::foldframes()
{
    for(int f = preparedframes; f < framecount; f++)
    {
        dualquaternion *frame = &framedata[f * bonecount];
        for(int b = 0; b < bonecount; b++)
        {
            const skelbone &bone = bones[b];
            dualquaternion &q = frame[b];
            // These bones need no folding, only matching signs: unposed ones, roots, and those
            // whose direct parent is posed.
            if(bone.poseslot < 0 || bone.parent < 0 || bones[bone.parent].poseslot >= 0)
            {
                hemisphere(q, framedata[b]);
                continue;
            }
            dualquaternion folded = q;
            // Climbs to the nearest posed ancestor and multiplies each skipped bone in from the
            // left. Unposed bones are never folded themselves, so frame[e] is still relative to
            // its own parent, whatever the order of the bones.
            for(int e = bone.parent; e >= 0 && bones[e].poseslot < 0; e = bones[e].parent)
                folded = dqmul(frame[e], folded);
            float len = folded.real.length();
            if(len > 0) folded *= 1 / len;
            // Frame 0 is handled first and serves as the sign reference for each later frame, so
            // framesum can add any of them without cancelling.
            hemisphere(folded, framedata[b]);
            q = folded;
        }
    }
    preparedframes = framecount;
}

// ---------------------------------------------------------------------------
// Meshes and groups

skelmesh::~skelmesh()
{
    delete[] verts;
    delete[] tangents;
    delete[] tris;
}

// Copies the arrays, since each mesh frees its own. Blend indices in the vertices stay valid
// because the group's duplicate copies the blend table in the same order.
modelmesh *skelmesh::duplicate() const
{
    skelmesh *m = static_cast<skelmesh *>(modelmesh::duplicate());
    m->vertcount = vertcount;
    m->verts = new skelvert[vertcount > 0 ? vertcount : 1];
    for(int i = 0; i < vertcount; i++) m->verts[i] = verts[i];
    m->tricount = tricount;
    m->tris = new skeltri[tricount > 0 ? tricount : 1];
    for(int i = 0; i < tricount; i++) m->tris[i] = tris[i];
    m->mostweights = mostweights;
    if(tangents)
    {
        m->tangents = new skeltangent[vertcount > 0 ? vertcount : 1];
        for(int i = 0; i < vertcount; i++) m->tangents[i] = tangents[i];
    }
    return m;
}

void skelmesh::rescale(const vec3 &adjust, float factor)
{
    const skelmeshgroup *g = static_cast<const skelmeshgroup *>(ownergroup);
    bool animated = g && g->rig && g->rig->framecount > 0;
    // With an animated rig only the scale goes into the vertices. rescaletags puts the shift into
    // the frames of the topmost posed bones, and applying it here as well would move the mesh
    // twice.
    for(int i = 0; i < vertcount; i++)
        verts[i].pos = animated ? verts[i].pos * factor : (verts[i].pos + adjust) * factor;
}

void skelmesh::framebounds(int frame, vec3 &bbmin, vec3 &bbmax, const affinematrix &m) const
{
    // the rest pose, whatever the frame
    for(int i = 0; i < vertcount; i++)
    {
        // Extends the bounds passed in, so the caller has to start them off, for instance from an
        // earlier mesh.
        vec3 p = m.transform(verts[i].pos);
        bbmin.min(p);
        bbmax.max(p);
    }
}

void skelmesh::buildtriangles(int frame, gltexture *tex, dynarray<bihtriangle> *lists, const affinematrix &m) const
{
    // lists must point to two arrays, the first for triangles that collide and the second for
    // those of meshes marked nocollide.
    dynarray<bihtriangle> &list = lists[nocollide ? 1 : 0];
    for(int i = 0; i < tricount; i++)
    {
        const uint16_t *t = tris[i].vert;
        bihtriangle &b = list.appendnew();
        b.a = m.transform(verts[t[0]].pos);
        b.b = m.transform(verts[t[1]].pos);
        b.c = m.transform(verts[t[2]].pos);
        for(int k = 0; k < 3; k++)
        {
            b.tc[2 * k] = verts[t[k]].u;
            b.tc[2 * k + 1] = verts[t[k]].v;
        }
        // Only a texture of 32 bits per pixel is kept with the triangle; with another depth, or no
        // texture, the field is null.
        b.tex = tex && tex->texbpp == 32 ? tex : nullptr;
    }
}

int skelmeshgroup::tagindex(const char *name) const
{
    if(!rig) return -1;
    for(int i = 0; i < rig->tags.length; i++) if(!strcmp(rig->tags[i].name, name)) return i;
    return -1;
}

// Uses the tag bone's bind pose whatever the frame. The group must have a rig and tag must be a
// valid index, such as one from tagindex.
void skelmeshgroup::tagtransform(int frame, int tag, const affinematrix &in, affinematrix &out) const
{
    affinematrix bind;
    bind.fromdualquat(rig->bones[rig->tags[tag].bone].bindpose);
    out.product(in, bind);
}

// Copies bones, frames, clips and tags with their own strings. Cached poses, inverse bind poses
// and matrices are left to be built again on need, and the users list is left for the caller to
// fill.
skelrig *skelrig::deepcopy() const
{
    skelrig *r = new skelrig;
    r->bonecount = bonecount;
    r->poseslotcount = poseslotcount;
    r->gpuslotcount = gpuslotcount;
    r->framecount = framecount;
    r->preparedframes = preparedframes;
    r->bones = new skelbone[bonecount > 0 ? bonecount : 1];
    for(int i = 0; i < bonecount; i++)
    {
        r->bones[i] = bones[i];
        r->bones[i].name = bones[i].name ? dupstring(bones[i].name) : nullptr;
    }
    if(framecount > 0)
    {
        r->framedata = new dualquaternion[framecount * bonecount];
        for(int i = 0; i < framecount * bonecount; i++) r->framedata[i] = framedata[i];
    }
    for(const skelclip &c : clips)
    {
        skelclip copy = { c.name ? dupstring(c.name) : nullptr, c.firstframe, c.framecount };
        r->clips.append(copy);
    }
    for(const skeltag &t : tags)
    {
        skeltag copy = { dupstring(t.name), t.bone };
        r->tags.append(copy);
    }
    return r;
}

modelmeshgroup *skelmeshgroup::duplicate() const
{
    skelmeshgroup *g = static_cast<skelmeshgroup *>(modelmeshgroup::duplicate());
    if(rig)
    {
        // A registered rig gains one more registration and stays shared. A private one is copied,
        // because each group deletes its private rig and two groups must not hold the same one.
        if(rig->registrations > 0)
        {
            g->rig = rig;
            rig->registrations++;
        }
        else g->rig = rig->deepcopy();
        g->rig->users.append(g);
    }
    for(const boneblend &b : blends) g->blends.append(b);
    for(int i = 0; i < 4; i++) g->blendcounts[i] = blendcounts[i];
    return g;
}

static void movedq(dualquaternion &q, const vec3 &t)
{
    // translation after the transform: dual += ½ (t, 0) × real
    q.dual += quatmul(quaternion(t.x, t.y, t.z, 0), q.real) * 0.5f;
}

void skelmeshgroup::rescaletags(const vec3 &adjust, float factor)
{
    if(!rig) return;
    rig->dropderived();
    // A rig registered more than once is left as it is; otherwise each group sharing it would
    // scale it again.
    if(rig->registrations > 1) return;
    for(int i = 0; i < rig->bonecount; i++)
    {
        skelbone &b = rig->bones[i];
        if(b.parent < 0) movedq(b.bindpose, adjust);
        b.bindpose.dual *= factor;
    }
    for(int f = 0; f < rig->framecount; f++)
        for(int i = 0; i < rig->bonecount; i++)
        {
            const skelbone &b = rig->bones[i];
            if(b.poseslot < 0) continue;
            dualquaternion &q = rig->framedata[f * rig->bonecount + i];
            // Frames are relative to the posed parent, so shifting the topmost bones carries the
            // rest along, while a shift on each bone would add up down the chain. Shifting before
            // scaling matches (pos + adjust) * factor in rescale.
            if(b.poseparent < 0) movedq(q, adjust);
            // The translation is proportional to the dual part, so scaling the dual alone changes
            // distances and leaves the rotation as it was.
            q.dual *= factor;
        }
}

skelmeshgroup::~skelmeshgroup()
{
    releasegl(); // its buffers, client copies and blend poses
    if(!rig) return;
    // A shared rig stays in the registry for others, but this group must leave its users list,
    // which flushposes and finalize walk through. A private rig has no other owner and goes with
    // the group.
    if(rig->registrations > 0) rig->users.removeall(this);
    else delete rig;
}
