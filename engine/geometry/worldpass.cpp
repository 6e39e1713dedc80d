// The world pass: the occlusion decisions over the visible arrays, the depth
// pre-pass, the lit pass through the texture batches, the arrays lying wholly
// in fog, and the blended glow, caustics and fog passes.  Everything drawn here
// is in eighths relative to the array's render offset.
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"

// Draws the listed vertex arrays in stages that share one worldpassstate and the current
// renderoffset. drawworldgeometry settles which arrays are drawn, boxed or skipped, runs a depth
// pass followed by a lit one, or the lit pass alone, then draws the fogged arrays set aside, then
// the blended passes. drawarray is the common door for a single array, and its lit and glow work
// may sit in a batch list until drawbatchlist empties it. Query results and the PVS move
// occlusionstate between 0, drawn, and 1 to 3, hidden, and a parent's state can decide for its
// children.
INTVAR(glowpass, 0, 1, 1, 0);
INTVAR(batchgeom, 0, 1, 1, 0);
INTVAR(causticscale, 0, 100, 10000, bitoverrideonly);
INTVAR(causticmillis, 0, 75, 1000, bitoverrideonly);
INTVAR(caustics, 0, 1, 1, bitpersistent);

// The offset now loaded in the modelview matrix. Setting it to (-1, -1, -1) makes the next
// setrenderoffset load a matrix anew, which is needed whenever the bare view matrix has been put
// back.
ivec3 renderoffset(-1, -1, -1);
// Arrays that drawarray put aside as wholly fogged; drawfoggedarrays draws and empties it. Whether
// it is empty also decides how long the GL_LEQUAL depth test stays on.
static dynarray<vertexarray *> foggedarrays;
enum { causticframecount = 32 };
static gltexture *causticframes[causticframecount] = {};

// looked up once: shader records never move
static shaderentry *fogworldshader()
{
    static shaderentry *s = findshader("fogworld");
    return s;
}
static shaderentry *causticshader()
{
    static shaderentry *s = findshader("caustic");
    return s;
}
static shaderentry *nocolorglslshader()
{
    static shaderentry *s = findshader("nocolorglsl");
    return s;
}

static bool shaderpath() { return renderpath != pathfixed; }
static bool usequeries() { return capocclusion && oqfrags != 0; }
static bool refracting() { return refractmode != 0; }
static bool mainview() { return !inreflectpass && !refracting(); }

void activeunit(int unit)
{
    if(pglActiveTextureARB) pglActiveTextureARB(GL_TEXTURE0_ARB + unit);
}
static void clientunit(int unit)
{
    if(pglClientActiveTextureARB) pglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

static void beginsamplesquery(const queryrecord *q) { pglBeginQueryARB(GL_SAMPLES_PASSED_ARB, q->queryid); }
static void endsamplesquery()
{
    pglEndQueryARB(GL_SAMPLES_PASSED_ARB);
    if(ati_oq_bug) glFlush();
}

// ---------------------------------------------------------------------------
// Texture-coordinate generation, caustics frames

void enabletexgen(int n)
{
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    if(n >= 2)
    {
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glEnable(GL_TEXTURE_GEN_T);
    }
    if(ati_texgen_bug)
    {
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glEnable(GL_TEXTURE_GEN_R);
    }
}

void disabletexgen(int n)
{
    glDisable(GL_TEXTURE_GEN_S);
    if(n >= 2) glDisable(GL_TEXTURE_GEN_T);
    if(ati_texgen_bug) glDisable(GL_TEXTURE_GEN_R);
}

void loadcausticframes()
{
    if(causticframes[0]) return;
    const char *pattern = shaderpath() ? "<mad:-0.6,0.6>packages/caustics/caust%.2d.png"
                                       : "<mad:0.6,0.4>packages/caustics/caust%.2d.png";
    for(int n = 0; n < causticframecount; n++)
    {
        fixedstring name;
        formatfixed(name, pattern, n);
        causticframes[n] = texturebyname(name, 0, true, true);
    }
}

void freeworldpassgl()
{
    freefogramp();
    for(gltexture *&t : causticframes) t = nullptr;
}

void setupcaustics(int unit, float strength, float *target)
{
    if(!causticframes[0]) loadcausticframes();
    // Divides by causticscale, and the frame below by causticmillis, so both must be nonzero;
    // drawworldgeometry drops caustics otherwise. The 8 is there because vertices are in eighths:
    // at scale 100, k is 0.125 and one world unit moves the texture by 0.011.
    float k = 100.0f / (8 * causticscale);
    float s[4] = { 0.011f * k, 0, 0.0066f * k, 0 }, t[4] = { 0, 0.011f * k, 0.0066f * k, 0 };
    // With causticmillis 75 and gameclock 1000 this is frame 13, 25 ms in, so blend is 0.33 and
    // frame 14 is mixed in at a third. The modulo wraps from frame 31 back to 0.
    int frame = (gameclock / causticmillis) % causticframecount;
    float blend = float(gameclock % causticmillis) / causticmillis;
    // The fixed path mixes the two frames by the alpha of the current colour. A caller with a
    // target sets that colour itself later, as setuplitunits does with passcolour.
    if(target) target[3] = blend;
    else glColor4f(1, 1, 1, blend);
    for(int i = 0; i < 2; i++)
    {
        activeunit(unit + i);
        glEnable(GL_TEXTURE_2D);
        gltexture *tex = causticframes[(frame + i) % causticframecount];
        glBindTexture(GL_TEXTURE_2D, tex ? tex->texid : 0);
        if(shaderpath()) continue;
        enabletexgen(2);
        configuretmu(unit + i, i ? "T , P @ Ca" : "= T", nullptr);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    }
    if(shaderpath())
    {
        shader::activate(causticshader());
        sendlocalparamv("texgenS", paramvertex, 0, s);
        sendlocalparamv("texgenT", paramvertex, 1, t);
        sendlocalparam("frameoffset", parampixel, 0, (1 - blend) * strength, blend * strength, strength, 0);
    }
}

// ---------------------------------------------------------------------------
// Vertex pointers and the render offset

void bindarraygeometry(const vertexarray *va)
{
    if(capvbo)
    {
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, va->vertexbufferobject);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, va->indexbuffer);
    }
    glVertexPointer(3, floatvtx ? GL_FLOAT : GL_SHORT, vertexformatsize(), va->vertexdata);
}

void unbindworldbuffers()
{
    if(!capvbo) return;
    pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

ivec3 arrayrenderoffset(const vertexarray *va)
{
    // Short coordinates need a nearby origin to fit their range in eighths; a signed short reaches
    // 32767 / 8, about 4095 units. Float coordinates are used from the world origin.
    if(floatvtx) return ivec3(0, 0, 0);
    return blockorigin(va->cellorigin) + ivec3(maxleafsize, maxleafsize, maxleafsize);
}

bool setrenderoffset(vertexarray *va, bool shadow)
{
    ivec3 offset = arrayrenderoffset(va);
    if(offset == renderoffset) return false;
    renderoffset = offset;
    // The caller must have pushed one matrix on top of the view: the pop drops the last array's
    // offset, and the push keeps the bare view for the next change.
    glPopMatrix();
    glPushMatrix();
    glTranslatef(float(offset.x), float(offset.y), float(offset.z));
    glScalef(0.125f, 0.125f, 0.125f);
    if(shadow) shadowreceiveoffset(vec3(offset), 0.125f);
    return true;
}

void setvertexpointers(worldpassstate &state, int pass, vertexarray *va)
{
    if(setrenderoffset(va, pass == 0 && !incubemappass))
    {
        // the light parameters were relative to the old offset
        state.dynlightcount = 0;
        state.dynlightmask = 0;
    }
    bindarraygeometry(va);
    // Callers compare this with the array's buffer and skip the whole setup when it matches, so a
    // step that needs other pointers must first set curvertbuf to 0.
    state.curvertbuf = va->vertexbuffer;
    if(state.diffusecoords)
    {
        clientunit(state.diffuseunit);
        glTexCoordPointer(2, GL_FLOAT, vertexformatsize(), va->vertexdata + diffusecoordoffset());
    }
    if(pass != 0) return;
    const uint8_t *base = va->vertexdata;
    int stride = vertexformatsize();
    // The lightmap coordinates follow the position: three floats take 12 bytes, while three shorts
    // take 6 and the next field starts at 8. They are two shorts themselves, so the colour starts
    // 4 bytes on.
    int lmoffset = floatvtx ? 12 : 8;
    clientunit(state.lightmapunit);
    glTexCoordPointer(2, GL_SHORT, stride, base + lmoffset);
    clientunit(state.diffuseunit);
    if(!shaderpath()) return;
    glColorPointer(3, GL_UNSIGNED_BYTE, stride, base + lmoffset + 4);
    const vec3 &eye = cameraent->pos;
    queueenvparam("camera", paramvertex, 4, (eye.x - renderoffset.x) * 8, (eye.y - renderoffset.y) * 8,
                  (eye.z - renderoffset.z) * 8, 1);
}

void setarrayfog(worldpassstate &state, int pass)
{
    if(!shaderpath())
    {
        // Gives (reflectz - z) / waterfog for a world height z: with waterfog 100 a vertex 50
        // units under the surface gets 0.5. It reads renderoffset, so setvertexpointers must have
        // run for this array.
        float plane[4] = { 0, 0, -1.0f / (8 * waterfog), (reflectz - renderoffset.z) / waterfog };
        if(pass == 5) glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
        else if(state.fogunit >= 0 && (pass == 0 || pass == 3))
        {
            int unit = pass == 0 ? state.fogunit : 1;
            activeunit(unit);
            glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
            activeunit(pass == 0 ? state.diffuseunit : 0);
        }
        return;
    }
    if(!refractfadepass && !waterfogpass) return;
    float z = reflectz - renderoffset.z;
    if(z == state.fogplanez) return;
    state.fogplanez = z;
    // Scale and offset are meant for vertex z in eighths, 0.25 / 8 = 0.03125. Applied to a point
    // one unit under the surface they give 0.75 here and 0.25 in the other branch.
    if(waterfogpass) loadfogplane(0.125f, z, false, -0.03125f, 0.5f + 0.25f * z);
    else loadfogplane(0, 0, false, 0.03125f, 0.5f - 0.25f * z);
}

// ---------------------------------------------------------------------------
// Drawing one array

void drawrange(const vertexarray *va, int count, intptr_t indices)
{
    // indices counts bytes, from the start of the bound index buffer or as a plain pointer without
    // one; each index takes 2 bytes.
    if(caprangeelements)
        pglDrawRangeElementsEXT(GL_TRIANGLES, va->lowvertex, va->highvertex, count, GL_UNSIGNED_SHORT, (const GLvoid *)indices);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, (const GLvoid *)indices);
    drawcallcount++;
}

void drawalltriangles(vertexarray *va)
{
    drawrange(va, va->trianglecount * 3, va->indexdata);
    extravavertcount += va->vertexcount;
}

// the query the array draws into in this pass: none in a refraction
static queryrecord *passquery(vertexarray *va)
{
    if(refracting()) return nullptr;
    return inreflectpass ? va->reflectionquery : va->occlusionquery;
}

static bool arrayfogged(const vertexarray *va, bool fogpass)
{
    // In a water fog pass the highest point must lie waterfog or more under the surface: with
    // reflectz 500 and waterfog 100, a top of 400 is fogged and 401 is not. Elsewhere code 2 of
    // the frustum test decides.
    return fogpass ? va->geometrymax.z <= reflectz - waterfog : va->frustumstate == 2;
}

static void setdepthonly(worldpassstate &state)
{
    if(!state.depthmaskon)
    {
        glDepthMask(GL_TRUE);
        state.depthmaskon = true;
    }
    if(state.colormaskon)
    {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        state.colormaskon = false;
    }
}

void drawarraydepth(worldpassstate &state, vertexarray *va)
{
    if(state.curvertbuf != va->vertexbuffer) setvertexpointers(state, 2, va);
    setdepthonly(state);
    // Where apple_glsldepth_bug is set, the array is split into runs of batches by whether their
    // world shader is GLSL, so depth is written by the same kind of shader the lit pass uses.
    // Batches are adjacent in the index data: runs of 900 and 300 indices start at bytes 0 and
    // 1800.
    if(renderpath == pathglsl && apple_glsldepth_bug)
    {
        int first = 0, pending = 0;
        bool pendingglsl = false;
        for(int i = 0; i < va->batchcount; i++)
        {
            const texbatch &b = va->batches[i];
            bool glsl = slotworldshader(texslotbyindex(b.slotindex, false))->isglsl();
            if(pending && glsl != pendingglsl)
            {
                shader::activate(pendingglsl ? nocolorglslshader() : stdshaders[stdnocolor]);
                drawrange(va, pending, va->indexdata + 2 * first);
                first += pending;
                pending = 0;
            }
            pendingglsl = glsl;
            pending += b.listends[5];
        }
        if(pending)
        {
            shader::activate(pendingglsl ? nocolorglslshader() : stdshaders[stdnocolor]);
            drawrange(va, pending, va->indexdata + 2 * first);
        }
    }
    else
    {
        if(shaderpath()) shader::activate(stdshaders[stdnocolor]);
        drawrange(va, va->trianglecount * 3, va->indexdata);
    }
    extravavertcount += va->vertexcount;
}

// the glow pass: runs of batches whose glow the lit pass left out
static void queueglowruns(vertexarray *va)
{
    // The walk goes one step past the last batch, with glow false there, so that a run reaching
    // the end is still queued. For glow flags 0, 1, 1, 0 one run of two batches starts at batch 1,
    // at the byte position where batch 0's indices end.
    intptr_t pos = va->indexdata, runpos = pos;
    int runstart = -1;
    for(int i = 0; i <= va->batchcount; i++)
    {
        bool glow = false;
        if(i < va->batchcount)
        {
            texslot &slot = texslotbyindex(va->batches[i].slotindex, false);
            glow = slot.hasimage(slotglow) && !slot.glowmark;
        }
        if(glow && runstart < 0)
        {
            runstart = i;
            runpos = pos;
        }
        else if(!glow && runstart >= 0)
        {
            queuebatches(va, &va->batches[runstart], i - runstart, runpos);
            runstart = -1;
        }
        if(i < va->batchcount) pos += 2 * va->batches[i].listends[5];
    }
}

void drawarray(worldpassstate &state, vertexarray *va, int pass, bool fogpass, bool withquery)
{
    queryrecord *q = withquery ? passquery(va) : nullptr;
    switch(pass)
    {
        case 0:
        case 1:
            worldstatcounters.visibleverts += va->vertexcount;
            // Cleared before the fog test, so a fogged array does not keep shadow or light marks
            // from an earlier draw.
            va->inshadowmap = 0;
            va->dynlightmask = 0;
            if(arrayfogged(va, fogpass))
            {
                foggedarrays.append(va);
                return;
            }
            if(shaderpath() && !incubemappass)
            {
                va->inshadowmap = vareceivesshadow(vec3(va->receivermin), vec3(va->receivermax));
                pickvadynlights(va);
            }
            if(state.diffusecoords) preparediffusecoords(va);
            if(!q)
            {
                queuebatches(va, nullptr, 0, 0);
                // Without a query the batches may stay in the list, to be drawn with those of
                // other arrays, so the caller has to end with drawbatchlist.
                if(!batchgeom) drawbatchlist(state, pass);
                return;
            }
            // Batches waiting from other arrays are drawn before the query opens, and this array's
            // before it closes; otherwise the count would include their samples or miss its own.
            drawbatchlist(state, pass);
            beginsamplesquery(q);
            queuebatches(va, nullptr, 0, 0);
            drawbatchlist(state, pass);
            endsamplesquery();
            return;
        case 2:
            if(q) beginsamplesquery(q);
            drawarraydepth(state, va);
            if(q) endsamplesquery();
            return;
        case 3:
            if(!(va->texturekinds & (1 << slotglow))) return;
            queueglowruns(va);
            if(!batchgeom) drawbatchlist(state, 3);
            return;
        case 4:
            if(state.curvertbuf != va->vertexbuffer) setvertexpointers(state, 4, va);
            drawalltriangles(va);
            return;
        case 5:
            if(state.curvertbuf != va->vertexbuffer)
            {
                setvertexpointers(state, 5, va);
                setarrayfog(state, 5);
            }
            drawalltriangles(va);
            return;
    }
}

void drawfoggedarrays(worldpassstate &state, bool withquery)
{
    if(shaderpath()) shader::activate(fogworldshader());
    glDisable(GL_TEXTURE_2D);
    unsigned char r, g, b;
    watertint(r, g, b);
    glColor3ub(r, g, b);
    for(vertexarray *va : foggedarrays)
    {
        if(state.curvertbuf != va->vertexbuffer) setvertexpointers(state, 5, va);
        // Without a pre-pass the array's query has not been used yet, because drawarray returned
        // before opening it, so it is counted here; after a pre-pass the first loop has used it
        // already.
        queryrecord *q = withquery ? passquery(va) : nullptr;
        if(q) beginsamplesquery(q);
        drawrange(va, va->trianglecount * 3, va->indexdata);
        if(q) endsamplesquery();
        worldstatcounters.visibletris += va->trianglecount;
    }
    glEnable(GL_TEXTURE_2D);
    foggedarrays.shrink(0);
}

// ---------------------------------------------------------------------------
// Texture units of the lit pass

void setuplitunits(worldpassstate &state, float causticstrength, bool fogpass)
{
    state.litunits = true;
    // with framebuffer objects the shadow map is rendered first
    if(mainview() && !incubemappass && shadowmap && capfbo)
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        unbindworldbuffers();
        drawshadowmap();
        glEnableClientState(GL_VERTEX_ARRAY);
    }
    if(shaderpath())
    {
        dirtyenvparams(paramvertex, 10, 14);
        glEnableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i < 8; i++)
        {
            activeunit(i);
            glEnable(GL_TEXTURE_2D);
        }
        activeunit(0);
        float a = curmapheader.ambient / 255.0f, g = gameclock / 1000.0f;
        queueenvparam("ambient", parampixel, 5, a, a, a, 0);
        queueenvparam("millis", paramvertex, 6, g, g, g, 0);
    }
    else
    {
        // Units are dealt out by how many there are. With caustics on and four or more units,
        // caustics take 0 and 1, the base texture 2 and the lightmap 3, and a fifth serves fog or
        // else glow. Caustics and fog that get no unit are left to drawblendedpasses, which tests
        // for a negative unit.
        if(nolights) state.lightmapunit = -1;
        else if(maxtmus >= 4 && causticstrength >= 1)
        {
            state.causticsunit = 0;
            state.diffuseunit = 2;
            state.lightmapunit = 3;
            if(maxtmus >= 5)
            {
                if(fogpass) state.fogunit = 4;
                else if(glowpass) state.glowunit = 4;
            }
        }
        else if(maxtmus >= 3)
        {
            // With caustics wanted but no units for them, fog is held back as well: it has to be
            // blended after the caustics pass, or the caustics would fall on top of the fog.
            if(fogpass && causticstrength < 1) state.fogunit = 2;
            else if(glowpass) state.glowunit = 2;
        }
        if(state.glowunit >= 0)
        {
            activeunit(state.glowunit);
            enabletexgen(2);
            configuretmu(state.glowunit, "P + T", nullptr);
        }
        if(state.fogunit >= 0)
        {
            activeunit(state.fogunit);
            glEnable(GL_TEXTURE_1D);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glEnable(GL_TEXTURE_GEN_S);
            configuretmu(state.fogunit, "C , P @ Ta", nullptr);
            bindfogramp();
            unsigned char r, g, b;
            watertint(r, g, b);
            // The fog unit blends towards the current colour, so passcolour takes the water tint;
            // its alpha stays free for the caustics blend that setupcaustics stores in target[3].
            state.passcolour[0] = r / 255.0f;
            state.passcolour[1] = g / 255.0f;
            state.passcolour[2] = b / 255.0f;
        }
        if(state.causticsunit >= 0) setupcaustics(state.causticsunit, causticstrength, state.passcolour);
    }
    glColor4fv(state.passcolour);
    if(state.lightmapunit >= 0)
    {
        activeunit(state.lightmapunit);
        clientunit(state.lightmapunit);
        configuretmu(state.lightmapunit, "P * T x 2", nullptr);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // Lightmap coordinates are shorts; the scale is 1 / 32767, so 32767 becomes 1.
        glScalef(3.0518509e-5f, 3.0518509e-5f, 1);
        glMatrixMode(GL_MODELVIEW);
        activeunit(state.diffuseunit);
        clientunit(state.diffuseunit);
        glEnable(GL_TEXTURE_2D);
        configuretmu(state.diffuseunit, state.diffuseunit == 0 ? "= T" : "P * T", nullptr);
    }
    if(!shaderpath())
    {
        enabletexgen(2);
        state.diffusetexgen = true;
        // beside the planes: a change of planes costs a software renderer a copy of its whole fragment state
        clientunit(state.diffuseunit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        state.diffusecoords = true;
    }
}

void cleanuplitunits(worldpassstate &state)
{
    // Undoes setuplitunits by testing the same unit numbers, so none of them may change in
    // between. With a lightmap unit it ends with unit 0 active and 2D texturing on, the state the
    // blended passes start from.
    state.litunits = false;
    if(state.diffusecoords)
    {
        clientunit(state.diffuseunit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        state.diffusecoords = false;
    }
    if(state.lightmapunit >= 0)
    {
        activeunit(state.lightmapunit);
        clientunit(state.lightmapunit);
        cleartmu(state.lightmapunit);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if(state.glowunit >= 0)
    {
        activeunit(state.glowunit);
        cleartmu(state.glowunit);
        disabletexgen(2);
        glDisable(GL_TEXTURE_2D);
    }
    if(state.fogunit >= 0)
    {
        activeunit(state.fogunit);
        cleartmu(state.fogunit);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_1D);
    }
    if(state.causticsunit >= 0)
    {
        for(int i = 0; i < 2; i++)
        {
            activeunit(state.causticsunit + i);
            cleartmu(state.causticsunit + i);
            disabletexgen(2);
            glDisable(GL_TEXTURE_2D);
        }
    }
    if(state.lightmapunit >= 0)
    {
        activeunit(state.diffuseunit);
        cleartmu(state.diffuseunit);
        glDisable(GL_TEXTURE_2D);
    }
    if(shaderpath())
    {
        glDisableClientState(GL_COLOR_ARRAY);
        for(int i = 2; i < 8; i++)
        {
            activeunit(i);
            glDisable(GL_TEXTURE_2D);
        }
    }
    else disabletexgen(2);
    if(state.lightmapunit >= 0)
    {
        activeunit(0);
        clientunit(0);
        glEnable(GL_TEXTURE_2D);
    }
}

// ---------------------------------------------------------------------------
// The blended passes over what the lit pass drew

static bool outsiderefraction(const vertexarray *va)
{
    if(refractmode < 0 && va->geometrymin.z > reflectz) return true;
    if(refractmode > 0 && va->geometrymax.z <= reflectz) return true;
    return cubeoutsideplanes(va->cellorigin, va->cellsize);
}

void drawextrapass(worldpassstate &state, int pass, bool fogpass)
{
    // The pointers left by the lit pass or the fog draw need not fit this pass, so the first array
    // must set its own.
    state.curvertbuf = 0;
    for(vertexarray *va = inreflectpass ? reflectedhead : visiblehead; va;
        va = inreflectpass ? va->nextreflected : va->nextvisible)
    {
        if(!va->batchcount || va->occlusionstate != 0) continue;
        if(refracting())
        {
            if(outsiderefraction(va)) continue;
            // The visible list runs from near to far, so every array after this one is too far as
            // well.
            if(!usequeries() && va->viewdistance > reflectdist) break;
        }
        else if(inreflectpass)
        {
            if(reflectz >= va->geometrymax.z) continue;
            if(va->reflectionquery && readquerysamples(va->reflectionquery) < oqreflect) continue;
        }
        if(arrayfogged(va, fogpass)) continue;
        drawarray(state, va, pass, fogpass, false);
    }
    drawbatchlist(state, pass);
}

static void drawglowpass(worldpassstate &state, bool fogpass)
{
    glBlendFunc(GL_ONE, GL_ONE);
    static const float black[4] = { 0, 0, 0, 1 };
    // Black fog makes distant glow fade to nothing; the usual fog colour would be added to the
    // pixels a second time.
    glFogfv(GL_FOG_COLOR, black);
    enabletexgen(2);
    if(state.fogunit >= 0)
    {
        configuretmu(0, "C * T", nullptr);
        activeunit(1);
        glEnable(GL_TEXTURE_1D);
        enabletexgen(1);
        configuretmu(1, "P * T~a", nullptr);
        bindfogramp();
        activeunit(0);
    }
    for(float &c : state.glowcolour) c = -1;
    state.glowunit = 0;
    drawextrapass(state, 3, fogpass);
    disabletexgen(2);
    if(state.fogunit >= 0)
    {
        cleartmu(0);
        activeunit(1);
        cleartmu(1);
        disabletexgen(2);
        glDisable(GL_TEXTURE_1D);
        activeunit(0);
    }
}

static void drawcausticspass(worldpassstate &state, float causticstrength, bool fogpass)
{
    setupcaustics(0, causticstrength, nullptr);
    static const float black[4] = { 0, 0, 0, 1 }, white[4] = { 1, 1, 1, 1 };
    if(shaderpath())
    {
        // Leaves destination * (1 - source), so black fog means no change at a distance; the fixed
        // path uses destination * source, where white is the neutral colour.
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glFogfv(GL_FOG_COLOR, black);
    }
    else
    {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glFogfv(GL_FOG_COLOR, white);
    }
    if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    drawextrapass(state, 4, fogpass);
    if(refractfadepass) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    cleartmu(0);
    cleartmu(1);
    activeunit(0);
    disabletexgen(2);
    activeunit(1);
    if(!shaderpath()) disabletexgen(2);
    glDisable(GL_TEXTURE_2D);
    activeunit(0);
}

static void drawfogpass(worldpassstate &state)
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With both enabled GL would use the 2D texture, so it is switched off for the 1D ramp.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_1D);
    enabletexgen(1);
    bindfogramp();
    unsigned char r, g, b;
    watertint(r, g, b);
    glColor3ub(r, g, b);
    drawextrapass(state, 5, true);
    disabletexgen(1);
    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
}

static void drawblendedpasses(worldpassstate &state, float causticstrength, bool fogpass)
{
    // On the shader path only caustics need a pass here. On the fixed path caustics and fog run
    // here only if setuplitunits found no unit for them, and glow only if needglowpass is set. Fog
    // goes last so that it also covers glow and caustics.
    bool glow = false, causticpass, fog = false;
    if(shaderpath()) causticpass = causticstrength != 0;
    else
    {
        glow = glowpass && state.needglowpass;
        causticpass = causticstrength >= 1 && state.causticsunit < 0;
        fog = fogpass && state.fogunit < 0;
    }
    if(!glow && !causticpass && !fog) return;
    // These passes redraw the same triangles at equal depth, which GL_LESS would reject, and they
    // leave the depth buffer as it is.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    float savedfog[4];
    glGetFloatv(GL_FOG_COLOR, savedfog);
    if(glow) drawglowpass(state, fogpass);
    if(causticpass) drawcausticspass(state, causticstrength, fogpass);
    if(fog) drawfogpass(state);
    glFogfv(GL_FOG_COLOR, savedfog);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

// ---------------------------------------------------------------------------
// The occlusion decisions

static bool pvshidden(const vertexarray *va) { return pvsboxhidden(va->geometrymin, va->geometrymax - va->geometrymin); }

// the eye within the array's cube grown by one unit
static bool eyenear(const vertexarray *va, const vec3 &eye)
{
    // With the origin at 64 and size 64 the range is 63 to 129 on each axis. From inside the box
    // its faces may be clipped away, and a box query could count nothing for an array in plain
    // view; decidefirst then asks no query.
    for(int i = 0; i < 3; i++)
    {
        float lo = float(va->cellorigin[i] - 1), hi = float(va->cellorigin[i] + va->cellsize + 1);
        if(eye[i] < lo || eye[i] > hi) return false;
    }
    return true;
}

// A first failed query gives 1, a further one 2. From 2 on, the decisions made with a pre-pass can
// skip the children as well, and 3 marks a child skipped that way.
static int hiddenagain(int state) { return state == 0 ? 1 : 2; }

// What the first loop does with each array, decided over the whole list
// before anything is drawn, so that a run's query can come at its first member.
enum { skiparray, drawplain, drawqueried, boxalone, boxinrun, norecord };
// One entry for each array with batches, in list order; both loops of firstmainloop must skip
// empty arrays alike or the entries shift.
static dynarray<uint8_t> firstactions;

// believed hidden: nothing when the PVS hides it anyway, else its box in a
// run's query when it may join one, or in a query of its own
static int hiddenboxaction(vertexarray *va)
{
    if(pvshidden(va))
    {
        va->occlusionquery = nullptr;
        return skiparray;
    }
    if(oqruns && joinqueryrun(va)) return boxinrun;
    va->occlusionquery = allocquery(va);
    return va->occlusionquery ? boxalone : norecord;
}

// the query for the array of this frame; box query when believed hidden
static int queryorbox(vertexarray *va)
{
    if(va->occlusionstate)
    {
        int action = hiddenboxaction(va);
        return action == norecord ? skiparray : action;
    }
    // A null record here still draws: drawarray gets no query from passquery and draws without
    // one.
    va->occlusionquery = allocquery(va);
    return drawqueried;
}

static int decidefirst(vertexarray *va, const vec3 &eye)
{
    vertexarray *parent = va->parent;
    if(!usequeries() || (!zpass && va->viewdistance <= oqdist) || eyenear(va, eye) || !oqgeom)
    {
        // No query is asked in these cases, so the PVS alone decides, and clearing the record
        // keeps an old answer from being read later.
        va->occlusionquery = nullptr;
        va->occlusionstate = pvshidden(va) ? 1 : 0;
        return va->occlusionstate ? skiparray : drawplain;
    }
    if(!zpass)
    {
        // Without a pre-pass the answer is that of a query asked earlier. A visible array found
        // hidden goes from 0 to 1 and only its box is drawn; if the box shows up next time, the
        // state falls back to the PVS answer.
        if(ownsquery(va))
            va->occlusionstate = queryhidden(va->occlusionquery) ? hiddenagain(va->occlusionstate) : (pvshidden(va) ? 1 : 0);
        return queryorbox(va);
    }
    if(!oqbatch)
    {
        // States stand here as litmainloop last left them. Under a parent that is hidden by its
        // own parent, or that is at 2 or more and still waiting for its answer (querysamples -1),
        // a child that was visible is drawn without a query and any other is skipped as 3.
        if(parent && (parent->occlusionstate == 3 ||
                      (parent->occlusionstate >= 2 && ownsquery(parent) && parent->occlusionquery->querysamples == -1)))
        {
            va->occlusionquery = nullptr;
            if(!va->occlusionstate && !pvshidden(va)) return drawplain;
            va->occlusionstate = 3;
            return skiparray;
        }
        return queryorbox(va);
    }
    if(parent && parent->occlusionstate >= 2)
    {
        // The whole subtree goes with it: 3 is itself 2 or more, so grandchildren are skipped too.
        // latemainloop can still draw them if the parent turns out visible.
        va->occlusionquery = nullptr;
        va->occlusionstate = 3;
        return skiparray;
    }
    bool answered = ownsquery(va) && queryhidden(va->occlusionquery);
    if(answered) va->occlusionstate = hiddenagain(va->occlusionstate);
    else va->occlusionstate = pvshidden(va) ? 1 : 0;
    if(va->occlusionstate)
    {
        int action = hiddenboxaction(va);
        if(action != norecord) return action;
        va->occlusionquery = nullptr;
        va->occlusionstate = 0; // not hidden by the PVS, and nothing to ask with
        return drawplain;
    }
    va->occlusionquery = allocquery(va);
    return va->occlusionquery ? drawqueried : drawplain;
}

// With the pre-pass drawn lit each array is drawn at once, so that the arrays
// behind it meet the depth the pre-pass would have laid down; one in fog lays
// its depth down now and its fog colour with the others later.
static void drawfirst(worldpassstate &state, vertexarray *va, int pass, bool fogpass, bool withquery, bool litfirst)
{
    if(!litfirst)
    {
        drawarray(state, va, pass, fogpass, withquery);
        return;
    }
    if(arrayfogged(va, fogpass))
    {
        // every pointer at this array, so that the lit arrays after it find theirs
        if(state.curvertbuf != va->vertexbuffer)
        {
            setvertexpointers(state, pass, va);
            setarrayfog(state, pass);
        }
        // Drawn as depth with the query, then passed on as lit, where drawarray puts it into
        // foggedarrays.
        drawarray(state, va, 2, fogpass, withquery);
        drawarray(state, va, pass, fogpass, false);
        return;
    }
    drawarray(state, va, pass, fogpass, withquery);
    // Emptied at once so that this array's depth is in place before the next box or array is
    // tested.
    drawbatchlist(state, pass);
}

// With the pre-pass drawn lit, the boxes between two drawn arrays are asked
// as beside a depth pass: equal depths hide them, and they are neither
// textured nor fogged, since they write nothing and a software renderer
// would shade every fragment of every box as it shades the lit arrays.
static int litunitsused(const worldpassstate &state)
{
    // The caustics entry has 1 added because caustics take two units. Diffuse 2, lightmap 3, glow
    // 4, no fog and caustics from 0 give a highest unit of 4, so 5 are in use.
    int units[] = { state.diffuseunit, state.lightmapunit, state.glowunit, state.fogunit, state.causticsunit + 1 };
    int used = 0;
    for(int u : units) used = u + 1 > used ? u + 1 : used;
    return used < maxtmus ? used : maxtmus;
}

static void beginlitboxes(const worldpassstate &state)
{
    glDepthFunc(GL_LESS);
    if(shaderpath()) return;
    // Saves the enable flags of all units, but neither the depth function nor the active unit, so
    // endlitboxes sets the first by hand and the diffuse unit is made active again below.
    glPushAttrib(GL_ENABLE_BIT);
    for(int unit = 0; unit < litunitsused(state); unit++)
    {
        activeunit(unit);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        disabletexgen(2);
    }
    glDisable(GL_FOG);
    activeunit(state.diffuseunit);
}

static void endlitboxes()
{
    if(!shaderpath()) glPopAttrib();
    glDepthFunc(GL_LEQUAL);
}

static void firstmainloop(worldpassstate &state, int pass, bool fogpass, bool litfirst)
{
    const vec3 &eye = cameraent->pos;
    firstactions.shrink(0);
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->batchcount) continue;
        int action = decidefirst(va, eye);
        // what is drawn lays down depth the boxes after it would meet
        if(action == drawplain || action == drawqueried) endqueryrun();
        firstactions.append(uint8_t(action));
    }
    int i = 0;
    bool boxing = false;
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->batchcount) continue;
        int action = firstactions[i++];
        bool box = action == boxalone || action == boxinrun;
        // Box state is switched only where boxes and drawn arrays meet; skipped arrays do not
        // count, so boxes on either side of one share a single setup.
        if(litfirst && box != boxing && (box || action != skiparray))
        {
            if(box) beginlitboxes(state);
            else endlitboxes();
            boxing = box;
        }
        switch(action)
        {
            case drawplain: drawfirst(state, va, pass, fogpass, false, litfirst); break;
            case drawqueried: drawfirst(state, va, pass, fogpass, true, litfirst); break;
            case boxalone:
            case boxinrun:
                if(action == boxalone) drawarrayquerybox(state, va->occlusionquery, va);
                else drawrunquery(state, va);
                break;
        }
    }
    if(boxing) endlitboxes();
}

static void litmainloop(worldpassstate &state, int pass, bool fogpass)
{
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->batchcount) continue;
        // With oqbatch the first loop has settled every state, and this loop only draws the arrays
        // at 0. Otherwise the queries issued by the depth pass are read now: with oqfrags 8, 7
        // samples hide an array and 8 leave it to the PVS.
        if(!oqbatch)
        {
            vertexarray *parent = va->parent;
            if(parent && parent->occlusionstate >= 2 && (!parent->occlusionquery || parent->occlusionquery->querysamples >= 0))
            {
                va->occlusionquery = nullptr;
                va->occlusionstate = 2;
                continue;
            }
            if(va->occlusionquery)
                va->occlusionstate = readquerysamples(va->occlusionquery) < oqfrags ? hiddenagain(va->occlusionstate)
                                                                                     : (pvshidden(va) ? 1 : 0);
            else va->occlusionstate = pvshidden(va) ? 1 : 0;
        }
        if(!va->occlusionstate) drawarray(state, va, pass, fogpass, false);
    }
}

// believed hidden, but their query of this frame passed: drawn late
static void latemainloop(worldpassstate &state, int pass, bool fogpass)
{
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->batchcount || !va->occlusionstate) continue;
        // Arrays without a query go on too: a child skipped as 3 because of its parent is drawn
        // here if the parent was drawn late before it, since that set the parent's state to 0.
        if(va->occlusionquery && readquerysamples(va->occlusionquery) < oqfrags) continue;
        vertexarray *parent = va->parent;
        if(parent && (parent->occlusionstate >= 2 ||
                      (parent->occlusionstate == 1 && parent->occlusionquery && queryhidden(parent->occlusionquery))))
            va->occlusionstate = 2;
        else if(pvshidden(va)) va->occlusionstate = 1;
        else
        {
            va->occlusionstate = 0;
            drawarray(state, va, pass, fogpass, false);
        }
    }
}

static void firstreflectionloop(worldpassstate &state, bool prepass, int litpass, bool fogpass)
{
    for(vertexarray *va = reflectedhead; va; va = va->nextreflected)
    {
        if(!va->batchcount || va->geometrymax.z <= reflectz) continue;
        if(!prepass)
        {
            drawarray(state, va, litpass, fogpass, false);
            continue;
        }
        queryrecord *q = allocquery(&va->reflectionquery);
        va->reflectionquery = q;
        // Nothing is laid down without a record, and litreflectionloop then draws the array
        // because its reflectionquery is null.
        if(!q) continue;
        // What the main view found hidden or did not have in view is asked with a box; the rest
        // lays down real depth under its query.
        if(va->occlusionstate > 1 || va->frustumstate > 2) drawarrayquerybox(state, q, va);
        else drawarray(state, va, 2, fogpass, true);
    }
}

static void litreflectionloop(worldpassstate &state, int pass, bool fogpass)
{
    vertexarray *prev = nullptr;
    for(vertexarray *va = reflectedhead, *next; va; va = next)
    {
        next = va->nextreflected;
        bool considered = va->batchcount && va->geometrymax.z > reflectz;
        if(considered && va->reflectionquery && readquerysamples(va->reflectionquery) < oqreflect)
        {
            if(va->occlusionstate > 1 || va->frustumstate > 2)
            {
                // the later passes of this reflection do not see it either
                if(prev) prev->nextreflected = next;
                else reflectedhead = next;
                continue;
            }
            considered = false;
        }
        if(considered) drawarray(state, va, pass, fogpass, false);
        prev = va;
    }
}

static void refractionloop(worldpassstate &state, int pass, bool fogpass)
{
    for(vertexarray *va = visiblehead; va; va = va->nextvisible)
    {
        if(!va->batchcount) continue;
        if(refractmode > 0 && va->geometrymax.z <= reflectz) continue;
        if(refractmode < 0 && va->geometrymin.z > reflectz) continue;
        if(va->occlusionstate != 0 || cubeoutsideplanes(va->cellorigin, va->cellsize)) continue;
        if(!usequeries() && va->viewdistance > reflectdist) break;
        drawarray(state, va, pass, fogpass, false);
    }
}

static void restoremasks(worldpassstate &state)
{
    if(!state.colormaskon)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        state.colormaskon = true;
    }
    if(!state.depthmaskon)
    {
        glDepthMask(GL_TRUE);
        state.depthmaskon = true;
    }
}

// ---------------------------------------------------------------------------
// The whole pass

static void drawlatearrays(worldpassstate &state, int litpass, bool fogpass)
{
    latemainloop(state, litpass, fogpass);
    drawbatchlist(state, litpass);
}

// the lit pass over the depth the first loop laid down
static void drawlitafterdepth(worldpassstate &state, float causticstrength, int litpass, bool fogpass)
{
    setuplitunits(state, causticstrength, fogpass);
    if(shadowmap)
    {
        // beginshadowreceive is called under the bare view matrix, without the offset of the last
        // depth array, and resetting renderoffset makes the next array load its own again.
        glPopMatrix();
        glPushMatrix();
        beginshadowreceive();
        renderoffset = ivec3(-1, -1, -1);
    }
    // The lit triangles have the depths already written, so equal must pass. Fogged arrays still
    // to come need this too, hence the return to GL_LESS waits for them.
    glDepthFunc(GL_LEQUAL);
    // The depth pass did not set lightmap coordinates or colours; this forces a full setup.
    state.curvertbuf = 0;
    if(inreflectpass) litreflectionloop(state, litpass, fogpass);
    else litmainloop(state, litpass, fogpass);
    drawbatchlist(state, litpass);
    if(!inreflectpass && oqbatch) drawlatearrays(state, litpass, fogpass);
    if(foggedarrays.empty()) glDepthFunc(GL_LESS);
}

void drawworldgeometry(float causticstrength, bool fogpass)
{
    worldpassstate state;
    // only filled triangles are drawn here, which line smoothing leaves alone;
    // left on, a software renderer rebuilds its fragment state at every draw
    bool linesmooth = glIsEnabled(GL_LINE_SMOOTH) != GL_FALSE;
    if(linesmooth) glDisable(GL_LINE_SMOOTH);
    // setupcaustics would divide by zero with either setting at 0, and the fixed path needs two
    // units for the two frames.
    if(causticstrength != 0 && ((!shaderpath() && maxtmus <= 1) || !causticscale || !causticmillis)) causticstrength = 0;

    glEnableClientState(GL_VERTEX_ARRAY);
    bool prepass;
    // Reflections get a pre-pass only when their queries are in use, refractions none. The query
    // banks are flipped and the counters cleared for the main view alone.
    if(inreflectpass) prepass = usequeries() && oqreflect != 0;
    else if(refracting()) prepass = false;
    else
    {
        flipquerybanks();
        worldstatcounters.visibleverts = worldstatcounters.visibletris = 0;
        prepass = zpass != 0;
    }
    // Drawing lit at once needs the states settled before drawing, which the oqbatch decisions do;
    // without them litmainloop would still have to read the queries.
    bool litfirst = prepass && zpasslit && oqbatch && mainview();
    if(!prepass || litfirst)
    {
        setuplitunits(state, causticstrength, fogpass);
        if(shadowmap) beginshadowreceive();
    }
    gathervisibledynlights();

    glPushMatrix();
    renderoffset = ivec3(-1, -1, -1);
    resetbatchlist();

    // Pass 0 is lit, 1 the same without lightmaps, 2 depth only.
    int litpass = nolights ? 1 : 0, firstpass = prepass && !litfirst ? 2 : litpass;
    if(inreflectpass) firstreflectionloop(state, prepass, litpass, fogpass);
    else if(refracting()) refractionloop(state, firstpass, fogpass);
    else
    {
        // equal depths go to the one drawn last, as in a lit pass after a depth pass
        if(litfirst) glDepthFunc(GL_LEQUAL);
        firstmainloop(state, firstpass, fogpass, litfirst);
    }
    drawbatchlist(state, litpass);
    restoremasks(state);

    if(litfirst)
    {
        drawlatearrays(state, litpass, fogpass);
        if(foggedarrays.empty()) glDepthFunc(GL_LESS);
    }
    else if(prepass) drawlitafterdepth(state, causticstrength, litpass, fogpass);
    if(shadowmap) endshadowreceive();
    cleanuplitunits(state);
    if(!foggedarrays.empty())
    {
        // After a pre-pass the depth test is still GL_LEQUAL here, so the fog colour lands on the
        // depth the same array has already written.
        drawfoggedarrays(state, !prepass);
        if(prepass) glDepthFunc(GL_LESS);
    }
    drawblendedpasses(state, causticstrength, fogpass);

    glPopMatrix();
    unbindworldbuffers();
    glDisableClientState(GL_VERTEX_ARRAY);
    if(linesmooth) glEnable(GL_LINE_SMOOTH);
}

void drawreflectedworld(bool caustics, bool fogpass)
{
    if(inreflectpass)
    {
        reflectedhead = nullptr;
        // The list is built anew for each reflection against the planes now loaded; forced is 1,
        // which leaves the stored states of the top arrays as they are.
        buildreflectedlist(rootvertexarrays, 1);
    }
    drawworldgeometry(caustics ? 1.0f : 0.0f, fogpass);
}
