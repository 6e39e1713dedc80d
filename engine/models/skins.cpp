// Skins and the render state of model drawing: before each mesh its skin
// binds its pictures, sets blending and alpha test, binds the environment
// cube and picks a model shader (or the fixed-function combiners).  Every GL
// change is compared with one cache of GL state first, which a batch of
// models resets before and undoes after.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/render/render.h"

// One cache serves all model drawing. It holds only as long as the state it mirrors is changed
// through it: a direct GL call that leaves a field stale makes a later comparison skip a change
// that is needed.
modelrenderstatecache modelrenderstate;

// resetmodelrenderstate carries the share over, so it may be set before a batch begins.
// shaderparams reads it when it works out the ambient level.
void setmodellightshare(float share) { modelrenderstate.modellightshare = share; }

bool modelskin::lit() const { return lightmodels && fullbrightlevel == 0; }

// The draw must ask for reflection and the skin must have some: a reflectmax of 0 never reflects,
// whatever the animation word says.
bool modelskin::reflective(const animframes &a) const { return (a.word & animenvmapped) && reflectmax > 0; }

// ---------------------------------------------------------------------------
// Shaders by name, each looked up once

namespace
{
    struct namedshader
    {
        const char *name;
        shaderentry *s;
        // Kept apart from the pointer so that a lookup which found nothing is remembered too and
        // not repeated for every mesh.
        bool looked;
    };

    // Looks the shader up on first use and returns the stored answer afterwards, which may be
    // null; pickshader accepts that.
    shaderentry *lookedup(namedshader &n)
    {
        if(!n.looked)
        {
            n.s = findshader(n.name);
            n.looked = true;
        }
        return n.s;
    }

    // The order is fixed by shaderrow, which returns an index into this table. Six bumped rows
    // come before six plain ones, and each six holds a pair for reflection, a pair for masks and a
    // pair without either, the variant without specular second.
    namedshader modelshaders[] = {
        { "bumpenvmapmodel", nullptr, false }, { "bumpenvmapnospecmodel", nullptr, false },
        { "bumpmasksmodel", nullptr, false }, { "bumpmasksnospecmodel", nullptr, false },
        { "bumpmodel", nullptr, false }, { "bumpnospecmodel", nullptr, false },
        { "envmapmodel", nullptr, false }, { "envmapnospecmodel", nullptr, false },
        { "masksmodel", nullptr, false }, { "masksnospecmodel", nullptr, false },
        { "stdmodel", nullptr, false }, { "nospecmodel", nullptr, false },
    };
    namedshader castershader = { "shadowmapcaster", nullptr, false }, dynshadowshader = { "dynshadow", nullptr, false };
}

// the table's row: bumped rows first, then reflective, masks, specular
static int shaderrow(bool bumped, bool reflective, bool masks, bool lit, bool specular, bool glow)
{
    // For example, an unbumped, lit skin with specular and neither masks nor reflection gets 6 + 4
    // = 10, "stdmodel". A bumped, reflective but unlit one gets 0 + 1 = 1,
    // "bumpenvmapnospecmodel".
    int base = bumped ? 0 : 6;
    if(reflective) return base + (lit && (masks || specular) ? 0 : 1);
    if(masks && lit) return base + 2;
    // Unlit masks still matter when they carry glow. With neither light nor glow they are ignored
    // and the plain pair below is used.
    if(masks && glow) return base + 3;
    return base + (specular && lit ? 4 : 5);
}

const char *modelshadername(bool bumped, bool reflective, bool masks, bool lit, bool specular, bool glow)
{
    // Gives the name for a set of features without looking up the shader, by the same rule that
    // chooseshader follows.
    return modelshaders[shaderrow(bumped, reflective, masks, lit, specular, glow)].name;
}

void modelmesh::pickshader(shaderentry *s, const animframes &a)
{
    // A missing shader or the fixed-function path leaves the current program as it is.
    if(!s || renderpath == pathfixed) return;
    shaderentry *use = s->detailshader();
    if(inglarepass)
    {
        // The glare variant is used only if the shader has one; otherwise the glare pass draws
        // with the ordinary shader.
        if(shaderentry *glare = use->variant(2, 0)) use = glare;
    }
    if(use != currentshader) shader::useprograms(use);
    // Committed even when the program did not change, because the values queued in shaderparams
    // differ from skin to skin.
    shader::commitenvparams(currentshader, nullptr);
}

void modelskin::chooseshader(modelmesh &m, const animframes &a, bool masks)
{
    // A skin's own shader bypasses the table, and envmapscale is not sent for it.
    if(skinshader)
    {
        m.pickshader(skinshader, a);
        return;
    }
    bool bumped = renderpath != pathfixed && bumpnormals && bumpmodels, refl = reflective(a);
    // Specular below 0.01 counts as none, so such a skin gets a cheaper row.
    int row = shaderrow(bumped, refl, masks, lit(), specular >= 0.01f, glowmodels != 0);
    m.pickshader(lookedup(modelshaders[row]), a);
    // Sent after pickshader, once the program is current. With reflectmax 0.6 and reflectmin 0.2
    // the first two values are -0.4 and 0.6, so their sum gives the minimum back.
    if(refl) sendlocalparam("envmapscale", bumped ? parampixel : paramvertex, 6, reflectmin - reflectmax, reflectmax, 0, 0);
}

// ---------------------------------------------------------------------------
// Small switches

void disablefogunit(bool fully)
{
    modelrenderstatecache &rs = modelrenderstate;
    selecttextureunit(rs.modelfogunit);
    if(rs.fogtexture) glDisable(GL_TEXTURE_1D);
    // The full form also gives the unit up. Setting it to -1 keeps finishmodelrenderstate from
    // switching it off a second time.
    if(fully)
    {
        cleartmu(rs.modelfogunit);
        glDisable(GL_TEXTURE_GEN_S);
        rs.modelfogunit = -1;
    }
    // Functions here leave texture unit 0 selected, and code such as bindon relies on that.
    selecttextureunit(0);
    rs.fogtexture = false;
}

void disableenvmapunit(bool fully)
{
    modelrenderstatecache &rs = modelrenderstate;
    selecttextureunit(rs.envmapunit);
    if(rs.envmapping) glDisable(GL_TEXTURE_CUBE_MAP_ARB);
    // Coordinate generation is enabled only on the fixed path, so only there is it undone. A
    // partial switch-off leaves it on and keeps boundenvmaptex, so bindenvmap can resume by
    // enabling the cube target alone.
    if(fully && renderpath == pathfixed)
    {
        cleartmu(rs.envmapunit);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
    selecttextureunit(0);
    rs.envmapping = false;
}

void disableunit1texcoords()
{
    selectclientunit(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Client unit 0 must be current again, because bindmeshstreams sets its texture coordinates
    // without selecting a unit.
    selectclientunit(0);
    modelrenderstate.unit1texcoords = false;
}

void dropmasks()
{
    modelrenderstatecache &rs = modelrenderstate;
    cleartmu(0);
    selecttextureunit(1);
    cleartmu(1);
    glDisable(GL_TEXTURE_2D);
    selecttextureunit(0);
    // While masks are on, the skin sits on unit 1 and the masks on unit 0. Leaving that mode swaps
    // the units, so both pictures are forgotten and the next apply binds them afresh.
    rs.boundskintex = rs.boundmaskstex = nullptr;
    rs.maskson = false;
}

// ---------------------------------------------------------------------------
// The begin and end of a batch

void resetmodelrenderstate()
{
    modelrenderstatecache &rs = modelrenderstate;
    // These four fields outlive the reset and everything else returns to its default. A new field
    // that must last from batch to batch has to be saved and restored here as well.
    bool light0 = rs.light0ready;
    vec3 colour = rs.modellightcolour;
    float share = rs.modellightshare;
    plane fog = rs.partfogplane;
    rs = modelrenderstatecache();
    rs.light0ready = light0;
    rs.modellightcolour = colour;
    rs.modellightshare = share;
    rs.partfogplane = fog;
    // Light 0 is prepared once, and light0ready survives later resets so that the calls are not
    // repeated.
    if(renderpath == pathfixed && lightmodels && !rs.light0ready)
    {
        static const GLfloat zero[4] = { 0, 0, 0, 0 };
        glEnable(GL_LIGHT0);
        // GL starts with a global ambient light of 0.2, which would brighten every lit model if it
        // were not cleared.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
        glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
        glMaterialfv(GL_FRONT, GL_EMISSION, zero);
        rs.light0ready = true;
    }
}

static void releasearrays()
{
    modelrenderstatecache &rs = modelrenderstate;
    if(capvbo)
    {
        // With a buffer still bound, later code that passes plain memory pointers would have them
        // read as offsets into that buffer.
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if(rs.tcnormalarrays)
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        // Nested because the second set of coordinates is only switched on for meshes that also
        // use the first, and bindmeshstreams drops both together.
        if(rs.unit1texcoords) disableunit1texcoords();
    }
    if(rs.tangentattrib) pglDisableVertexAttribArrayARB(1);
    if(rs.boneattribs)
    {
        pglDisableVertexAttribArrayARB(6);
        pglDisableVertexAttribArrayARB(7);
    }
    rs.tcnormalarrays = rs.unit1texcoords = rs.tangentattrib = rs.boneattribs = false;
    // The sources must be forgotten with the arrays, or the next mesh from the same source would
    // count as already bound and draw without its streams.
    rs.boundvertsrc = rs.boundtcsrc = rs.boundunit1tcsrc = rs.boundtangentsrc = rs.boundbonesrc = nullptr;
    rs.boundindexbuf = 0;
}

void finishmodelrenderstate()
{
    modelrenderstatecache &rs = modelrenderstate;
    // If no mesh was bound in this batch, there are no arrays to release.
    if(rs.boundvertsrc || rs.boundindexbuf) releasearrays();
    if(rs.alphatesting) glDisable(GL_ALPHA_TEST);
    if(rs.blending) glDisable(GL_BLEND);
    if(rs.maskson) dropmasks();
    if(rs.overbright)
    {
        cleartmu(0);
        rs.overbright = false;
    }
    if(rs.lighting) glDisable(GL_LIGHTING);
    // Tests the bound cube rather than envmapping, because a partial switch-off clears that flag
    // while coordinate generation may still be enabled on the unit.
    if(rs.boundenvmaptex) disableenvmapunit(true);
    // Face culling is expected to be on outside model drawing, so it is restored if a model turned
    // it off.
    if(!rs.cullingfaces) glEnable(GL_CULL_FACE);
    if(rs.modelfogunit >= 0) disablefogunit(true);
}

// ---------------------------------------------------------------------------
// One mesh's skin

static void geometryonly(modelskin &s, modelmesh &m, const animframes &a)
{
    modelrenderstatecache &rs = modelrenderstate;
    switchcap(GL_ALPHA_TEST, rs.alphatesting, false);
    // A draw marked animshadowblend keeps whatever blending is already set up; other geometry-only
    // draws must be opaque.
    if(!(a.word & animshadowblend)) switchcap(GL_BLEND, rs.blending, false);
    if(rs.maskson) dropmasks();
    // Only a partial switch-off, so a following shaded mesh can take the cube up again cheaply.
    if(rs.envmapping) disableenvmapunit(false);
    switchcap(GL_LIGHTING, rs.lighting, false);
    if(rs.fogtexture) disablefogunit(true);
    m.pickshader(lookedup(inshadowpass ? castershader : dynshadowshader), a);
}

static void shaderparams(const modelskin &s, const animframes &a)
{
    const modelrenderstatecache &rs = modelrenderstate;
    float alpha = a.word & animtranslucent ? s.translucentalpha : 1;
    if(s.fullbrightlevel != 0)
    {
        // The colour is halved and the ambient set to 2, so a level of 1 gives 0.5 * 2 = 1 when
        // the two are multiplied. No specscale is queued, since an unlit skin gets a table row
        // without specular.
        glColor4f(s.fullbrightlevel * 0.5f, s.fullbrightlevel * 0.5f, s.fullbrightlevel * 0.5f, alpha);
        queueenvparam("ambient", paramvertex, 3, 2, 2, 2, 1);
        queueenvparam("ambient", parampixel, 3, 2, 2, 2, 1);
    }
    else
    {
        // The floor keeps models from getting too dark. With fullbrightmodels at 40 it is 0.4, and
        // a light of (0.2, 0.5, 0.9) becomes (0.4, 0.5, 0.9). The ambient level below is raised to
        // the same floor.
        float floor = a.word & animfullbright ? fullbrightmodels / 100.0f : 0;
        const vec3 &c = rs.modellightcolour;
        glColor4f(c.x > floor ? c.x : floor, c.y > floor ? c.y : floor, c.z > floor ? c.z : floor, alpha);
        queueenvparam("specscale", parampixel, 2, s.specular, s.specular, s.specular, 0);
        float amb = sharedambient(s.ambientlevel > floor ? s.ambientlevel : floor, rs.modellightshare);
        queueenvparam("ambient", paramvertex, 3, amb, amb, amb, 1);
        queueenvparam("ambient", parampixel, 3, amb, amb, amb, 1);
    }
    queueenvparam("glowscale", parampixel, 4, s.glowlevel, s.glowlevel, s.glowlevel, 0);
    float seconds = gameclock / 1000.0f;
    queueenvparam("millis", paramvertex, 5, seconds, seconds, seconds, 0);
    // Only the glare pass reads these, so other passes skip the extra parameter.
    if(inglarepass) queueenvparam("glarescale", parampixel, 7, s.glarespec * 16, s.glareglow * 4, 0, 0);
}

static void bindon(int unit, gltexture *t)
{
    // Unit 0 is taken to be selected already, so for it both switches are saved.
    if(unit) selecttextureunit(unit);
    glBindTexture(GL_TEXTURE_2D, t->texid);
    if(unit) selecttextureunit(0);
}

static void blendandalphatest(const modelskin &s, const gltexture *t, const animframes &a)
{
    modelrenderstatecache &rs = modelrenderstate;
    // Only a 32-bit picture has an alpha channel to test or blend by.
    if(t->texbpp == 32)
    {
        if(s.blendalpha)
        {
            // never while a water reflection or refraction is drawn
            if(!rs.blending && !inreflectpass && !refractmode)
            {
                // The blend function is set only when blending is about to go on; while it stays
                // on, the function is taken to be unchanged.
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                switchcap(GL_BLEND, rs.blending, true);
            }
        }
        else switchcap(GL_BLEND, rs.blending, false);
        switchcap(GL_ALPHA_TEST, rs.alphatesting, s.alphacutoff > 0);
        // The reference is cached apart from the on/off state, so meshes that share a cutoff do
        // not set it again. With a cutoff of 0.5, only pixels with alpha above 0.5 are drawn.
        if(s.alphacutoff > 0 && rs.alphatestref != s.alphacutoff)
        {
            glAlphaFunc(GL_GREATER, s.alphacutoff);
            rs.alphatestref = s.alphacutoff;
        }
        return;
    }
    switchcap(GL_ALPHA_TEST, rs.alphatesting, false);
    // A translucent draw keeps its blending even though the picture itself has no alpha.
    if(!(a.word & animtranslucent)) switchcap(GL_BLEND, rs.blending, false);
}

static void bindenvmap(const modelskin &s, const animframes &a, bool masks)
{
    modelrenderstatecache &rs = modelrenderstate;
    // The fixed path reflects only through a masks picture, while the shader path can also reflect
    // without one.
    if(!((renderpath != pathfixed || masks) && s.reflective(a)))
    {
        if(rs.envmapping) disableenvmapunit(false);
        return;
    }
    // The skin's own cube wins over the nearest environment map.
    GLuint c = s.envcube ? s.envcube->texid : rs.nearestenvmaptex;
    if(rs.envmapping && c == rs.boundenvmaptex) return;
    selecttextureunit(rs.envmapunit);
    if(!rs.envmapping)
    {
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
        // No cube bound yet means coordinate generation has not been set up in this batch. After a
        // partial switch-off it is still in place and this block is skipped.
        if(renderpath == pathfixed && !rs.boundenvmaptex)
        {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_GEN_R);
        }
        rs.envmapping = true;
    }
    if(c != rs.boundenvmaptex)
    {
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, c);
        rs.boundenvmaptex = c;
    }
    selecttextureunit(0);
}

void modelskin::apply(modelmesh &m, const animframes &a)
{
    modelrenderstatecache &rs = modelrenderstate;
    // Depth and shadow draws need no pictures, so they leave before any are chosen.
    if(a.word & animgeomonly)
    {
        geometryonly(*this, m, a);
        return;
    }
    bool shaderpath = renderpath != pathfixed;
    gltexture *t = shaderpath && bumpnormals && bumpmodels && bumpdiffuse ? bumpdiffuse : diffuse;
    // From here on placeholdertex stands for no masks, so a missing map and one whose image failed
    // to load are handled alike by comparing pointers.
    gltexture *masks = masksmap && masksmap->texkind != texnoimage ? masksmap : placeholdertex;
    gltexture *normals = nullptr;
    bool refl = envmapmodels && reflective(a);
    if(!shaderpath)
    {
        // Fog in the water pass takes a texture unit, so glow masks are kept there only with more
        // than two units.
        bool keep = glowmodels && (!waterfogpass || maxtmus > 2);
        if(!keep && !refl) masks = placeholdertex;
        setcombiners(a, masks != placeholdertex);
    }
    else
    {
        if(bumpmodels) normals = bumpnormals;
        // Masks serve light, glow and reflection; with all three off they would only cost a
        // binding and a dearer shader.
        if(!lightmodels && !glowmodels && !refl) masks = placeholdertex;
        // Must come before chooseshader, whose pickshader commits the values queued here.
        shaderparams(*this, a);
        chooseshader(m, a, masks != placeholdertex);
    }
    if(t != rs.boundskintex)
    {
        // The skin goes to unit 1 when masks are on and to unit 0 otherwise, and the masks below
        // take the opposite one. Both tests must stay in step.
        bindon(rs.maskson ? 1 : 0, t);
        rs.boundskintex = t;
    }
    // Normals are bound for each mesh without a cache entry, always on unit 3.
    if(normals) bindon(3, normals);
    blendandalphatest(*this, t, a);
    if(masks != placeholdertex && masks != rs.boundmaskstex)
    {
        bindon(rs.maskson ? 0 : 1, masks);
        rs.boundmaskstex = masks;
    }
    bindenvmap(*this, a, masks != placeholdertex);
}

// ---------------------------------------------------------------------------
// Vertex streams shared by the vertex-animated and the skeletal groups

static bool skinreflects(const modelskin &s)
{
    // Skin, masks and cube take three texture units, and fog in the water pass takes a fourth.
    return capcubemap && envmapmodels && s.reflectmax > 0 && maxtmus >= (waterfogpass ? 4 : 3);
}

// Decides the vertex layout for a whole part. Its meshes share one layout, so a single skin that
// needs normals or tangents makes all of them carry the stream.
void partlayoutneeds(const modelpart &p, bool &normals, bool &tangents)
{
    normals = tangents = false;
    if(renderpath != pathfixed)
    {
        normals = true;
        if(bumpmodels) for(const modelskin &s : p.meshskins) if(s.bumpnormals) tangents = true;
        return;
    }
    // Without shaders, normals serve only fixed-function lighting and the reflection coordinates,
    // so a part that uses neither can have shorter vertices.
    for(const modelskin &s : p.meshskins) if(s.lit() || skinreflects(s)) normals = true;
}

// Points GL at a part's vertices, touching only what differs from the last mesh. Each vertex
// starts with a position of three floats, then texture coordinates at byte 12 and, if present, a
// normal at byte 20. Call it before skinstreams, which adds the streams that depend on the skin.
void bindmeshstreams(GLuint indexbuf, GLuint vertexbuf, vertexsource src, const uint8_t *base, int stride, bool normals,
                     int word, bool bones)
{
    modelrenderstatecache &rs = modelrenderstate;
    // Bone arrays left on from a skeletal mesh would feed stale data to a mesh without bones.
    if(!bones && rs.boneattribs)
    {
        pglDisableVertexAttribArrayARB(6);
        pglDisableVertexAttribArrayARB(7);
        rs.boneattribs = false;
        rs.boundbonesrc = nullptr;
    }
    if(capvbo && rs.boundindexbuf != indexbuf)
    {
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexbuf);
        rs.boundindexbuf = indexbuf;
    }
    if(src != rs.boundvertsrc)
    {
        // The pointer calls below and in skinstreams refer to the buffer bound here, so it must
        // come first.
        if(capvbo) pglBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexbuf);
        if(!rs.boundvertsrc) glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, base);
        rs.boundvertsrc = src;
    }
    if(!(word & animgeomonly))
    {
        if(!rs.tcnormalarrays || rs.boundtcsrc != src)
        {
            if(!rs.tcnormalarrays) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // the normal array follows the layout, so a short one never reads past its vertices
            if(normals)
            {
                glEnableClientState(GL_NORMAL_ARRAY);
                glNormalPointer(GL_FLOAT, stride, base + 20);
            }
            else glDisableClientState(GL_NORMAL_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, stride, base + 12);
            rs.boundtcsrc = src;
            rs.tcnormalarrays = true;
        }
    }
    else if(rs.tcnormalarrays)
    {
        // Geometry-only draws need positions alone. Forgetting the source makes the next shaded
        // mesh set its pointers again.
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        if(rs.unit1texcoords) disableunit1texcoords();
        rs.tcnormalarrays = false;
        rs.boundtcsrc = nullptr;
    }
}

static void scrolltexture(int unit, const modelskin &s)
{
    selecttextureunit(unit);
    glMatrixMode(GL_TEXTURE);
    // The pushed matrix stays until undoscroll pops it. With gameclock at 2000 and a speed of 0.5
    // the picture has moved by 1, a full repeat.
    glPushMatrix();
    glTranslatef(gameclock * s.scrollspeedu / 1000, gameclock * s.scrollspeedv / 1000, 0);
    glMatrixMode(GL_MODELVIEW);
}

// Adds the second coordinates, tangents and scrolling that one skin needs. The return value is the
// number of units whose texture matrix was pushed, and it must go to undoscroll after the draw or
// the matrix stack will grow.
int skinstreams(const modelskin &s, const animframes &a, vertexsource src, const uint8_t *base, int stride,
                int tangentoffset, bool tangents)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(a.word & animgeomonly) return 0;
    if(rs.maskson)
    {
        if(!rs.unit1texcoords || rs.boundunit1tcsrc != src)
        {
            selectclientunit(1);
            if(!rs.unit1texcoords) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // Both pictures use the same coordinates, so unit 1 reads the same offset as unit 0.
            glTexCoordPointer(2, GL_FLOAT, stride, base + 12);
            selectclientunit(0);
            rs.unit1texcoords = true;
            rs.boundunit1tcsrc = src;
        }
    }
    else if(rs.unit1texcoords) disableunit1texcoords();
    // The layout must really hold tangents as well, or the attribute would read past each vertex's
    // own data.
    if(renderpath != pathfixed && s.bumpnormals && bumpmodels && tangents)
    {
        if(!rs.tangentattrib || rs.boundtangentsrc != src)
        {
            if(!rs.tangentattrib) pglEnableVertexAttribArrayARB(1);
            pglVertexAttribPointerARB(1, 4, GL_FLOAT, GL_FALSE, stride, base + tangentoffset);
            rs.tangentattrib = true;
            rs.boundtangentsrc = src;
        }
    }
    else if(rs.tangentattrib)
    {
        pglDisableVertexAttribArrayARB(1);
        rs.tangentattrib = false;
    }
    // On the shader path no texture matrix is pushed, so there is nothing to undo.
    if(renderpath != pathfixed || (!s.scrollspeedu && !s.scrollspeedv)) return 0;
    scrolltexture(0, s);
    int scrolled = 1;
    if(rs.maskson)
    {
        scrolltexture(1, s);
        scrolled = 2;
    }
    selecttextureunit(0);
    return scrolled;
}

void undoscroll(int scrolled)
{
    if(!scrolled) return;
    // Undoes the units in reverse: a count of 2 pops unit 1 and then unit 0, and 1 pops only unit
    // 0.
    for(int unit = scrolled - 1; unit >= 0; unit--)
    {
        selecttextureunit(unit);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    selecttextureunit(0);
}

void drawmeshelements(int low, int high, int firstindex, int count, const uint16_t *indexcopy, int vertcount)
{
    // With buffers the pointer is a byte offset into the bound index buffer, so firstindex 6
    // becomes 12; without them it is an address in the client copy. The buffer must already be
    // bound by bindmeshstreams.
    const void *indices = capvbo ? (const void *)(uintptr_t)(firstindex * sizeof(uint16_t)) : (const void *)(indexcopy + firstindex);
    // low and high promise GL that every index lies between them; an index outside gives undefined
    // results.
    if(caprangeelements) pglDrawRangeElementsEXT(GL_TRIANGLES, low, high, count, GL_UNSIGNED_SHORT, indices);
    else glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    drawcallcount++;
    extravertcount += vertcount;
}

// Turns the three rows of an affine matrix into the 16 floats GL expects, column by column: t[0]
// to t[3] are a.x, b.x, c.x and 0. The w values, which hold the translation, land in t[12] to
// t[14].
void setlinkmatrix(float *t, const affinematrix &m)
{
    const vec4 *rows[3] = { &m.a, &m.b, &m.c };
    for(int j = 0; j < 3; j++)
    {
        t[j * 4 + 0] = (*rows[0])[j];
        t[j * 4 + 1] = (*rows[1])[j];
        t[j * 4 + 2] = (*rows[2])[j];
        t[j * 4 + 3] = 0;
    }
    t[12] = m.a.w;
    t[13] = m.b.w;
    t[14] = m.c.w;
    t[15] = 1;
}

// Fills either the buffer or the copy, depending on capvbo, and leaves the other untouched. The
// copy is allocated with new[] and passes to the caller.
void uploadmeshindices(const dynarray<uint16_t> &indices, GLuint &buffer, uint16_t *&copy)
{
    if(capvbo)
    {
        pglGenBuffersARB(1, &buffer);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer);
        pglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.length * sizeof(uint16_t), indices.data, GL_STATIC_DRAW_ARB);
        // The new buffer stays bound, so the cache is told; otherwise bindmeshstreams could skip a
        // binding it needs.
        modelrenderstate.boundindexbuf = buffer;
        return;
    }
    copy = new uint16_t[indices.length > 0 ? indices.length : 1];
    // An empty list may have no data pointer, so memcpy is not called for it.
    if(indices.length) memcpy(copy, indices.data, indices.length * sizeof(uint16_t));
}

// Unlike the index upload, the buffer must already have been created by the caller. The length
// counts bytes, since the vertices come as raw layout data.
void uploadmeshverts(const dynarray<uint8_t> &verts, GLuint buffer, uint8_t *&copy)
{
    if(capvbo)
    {
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        pglBufferDataARB(GL_ARRAY_BUFFER_ARB, verts.length, verts.data, GL_STATIC_DRAW_ARB);
        return;
    }
    copy = new uint8_t[verts.length > 0 ? verts.length : 1];
    if(verts.length) memcpy(copy, verts.data, verts.length);
}
