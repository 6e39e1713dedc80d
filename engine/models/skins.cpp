// Skins and the render state of model drawing: before each mesh its skin
// binds its pictures, sets blending and alpha test, binds the environment
// cube and picks a model shader (or the fixed-function combiners).  Every GL
// change is compared with one cache of GL state first, which a batch of
// models resets before and undoes after.
#include "engine/models/modelsinternal.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"

modelrenderstatecache modelrenderstate;

bool modelskin::lit() const { return lightmodels && fullbrightlevel == 0; }

bool modelskin::reflective(const animframes &a) const { return (a.word & animenvmapped) && reflectmax > 0; }

// ---------------------------------------------------------------------------
// Shaders by name, each looked up once

namespace
{
    struct namedshader
    {
        const char *name;
        shaderentry *s;
        bool looked;
    };

    shaderentry *lookedup(namedshader &n)
    {
        if(!n.looked)
        {
            n.s = findshader(n.name);
            n.looked = true;
        }
        return n.s;
    }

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
    int base = bumped ? 0 : 6;
    if(reflective) return base + (lit && (masks || specular) ? 0 : 1);
    if(masks && lit) return base + 2;
    if(masks && glow) return base + 3;
    return base + (specular && lit ? 4 : 5);
}

const char *modelshadername(bool bumped, bool reflective, bool masks, bool lit, bool specular, bool glow)
{
    return modelshaders[shaderrow(bumped, reflective, masks, lit, specular, glow)].name;
}

void modelmesh::pickshader(shaderentry *s, const animframes &a)
{
    if(!s || renderpath == pathfixed) return;
    shaderentry *use = s->detailshader();
    if(inglarepass)
    {
        if(shaderentry *glare = use->variant(0, 0)) use = glare;
    }
    if(use != currentshader) shader::useprograms(use);
    shader::commitenvparams(currentshader, nullptr);
}

void modelskin::chooseshader(modelmesh &m, const animframes &a, bool masks)
{
    if(skinshader)
    {
        m.pickshader(skinshader, a);
        return;
    }
    bool bumped = renderpath != pathfixed && bumpnormals && bumpmodels, refl = reflective(a);
    int row = shaderrow(bumped, refl, masks, lit(), specular >= 0.01f, glowmodels != 0);
    m.pickshader(lookedup(modelshaders[row]), a);
    if(refl) sendlocalparam("envmapscale", bumped ? parampixel : paramvertex, 6, reflectmin - reflectmax, reflectmax, 0, 0);
}

// ---------------------------------------------------------------------------
// Small switches

void disablefogunit(bool fully)
{
    modelrenderstatecache &rs = modelrenderstate;
    selecttextureunit(rs.modelfogunit);
    if(rs.fogtexture) glDisable(GL_TEXTURE_1D);
    if(fully)
    {
        cleartmu(rs.modelfogunit);
        glDisable(GL_TEXTURE_GEN_S);
        rs.modelfogunit = -1;
    }
    selecttextureunit(0);
    rs.fogtexture = false;
}

void disableenvmapunit(bool fully)
{
    modelrenderstatecache &rs = modelrenderstate;
    selecttextureunit(rs.envmapunit);
    if(rs.envmapping) glDisable(GL_TEXTURE_CUBE_MAP_ARB);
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
    rs.boundskintex = rs.boundmaskstex = nullptr;
    rs.maskson = false;
}

// ---------------------------------------------------------------------------
// The begin and end of a batch

void resetmodelrenderstate()
{
    modelrenderstatecache &rs = modelrenderstate;
    bool light0 = rs.light0ready;
    vec3 colour = rs.modellightcolour;
    plane fog = rs.partfogplane;
    rs = modelrenderstatecache();
    rs.light0ready = light0;
    rs.modellightcolour = colour;
    rs.partfogplane = fog;
    if(renderpath == pathfixed && lightmodels && !rs.light0ready)
    {
        static const GLfloat zero[4] = { 0, 0, 0, 0 };
        glEnable(GL_LIGHT0);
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
        pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if(rs.tcnormalarrays)
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        if(rs.unit1texcoords) disableunit1texcoords();
    }
    if(rs.tangentattrib) pglDisableVertexAttribArrayARB(1);
    if(rs.boneattribs)
    {
        pglDisableVertexAttribArrayARB(6);
        pglDisableVertexAttribArrayARB(7);
    }
    rs.tcnormalarrays = rs.unit1texcoords = rs.tangentattrib = rs.boneattribs = false;
    rs.boundvertsrc = rs.boundtcsrc = rs.boundunit1tcsrc = rs.boundtangentsrc = rs.boundbonesrc = nullptr;
    rs.boundindexbuf = 0;
}

void finishmodelrenderstate()
{
    modelrenderstatecache &rs = modelrenderstate;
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
    if(rs.boundenvmaptex) disableenvmapunit(true);
    if(!rs.cullingfaces) glEnable(GL_CULL_FACE);
    if(rs.modelfogunit >= 0) disablefogunit(true);
}

// ---------------------------------------------------------------------------
// One mesh's skin

static void geometryonly(modelskin &s, modelmesh &m, const animframes &a)
{
    modelrenderstatecache &rs = modelrenderstate;
    switchcap(GL_ALPHA_TEST, rs.alphatesting, false);
    if(!(a.word & animshadowblend)) switchcap(GL_BLEND, rs.blending, false);
    if(rs.maskson) dropmasks();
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
        glColor4f(s.fullbrightlevel * 0.5f, s.fullbrightlevel * 0.5f, s.fullbrightlevel * 0.5f, alpha);
        queueenvparam("ambient", paramvertex, 3, 2, 2, 2, 1);
        queueenvparam("ambient", parampixel, 3, 2, 2, 2, 1);
    }
    else
    {
        float floor = a.word & animfullbright ? fullbrightmodels / 100.0f : 0;
        const vec3 &c = rs.modellightcolour;
        glColor4f(c.x > floor ? c.x : floor, c.y > floor ? c.y : floor, c.z > floor ? c.z : floor, alpha);
        queueenvparam("specscale", parampixel, 2, s.specular, s.specular, s.specular, 0);
        float amb = s.ambientlevel > floor ? s.ambientlevel : floor;
        queueenvparam("ambient", paramvertex, 3, amb, amb, amb, 1);
        queueenvparam("ambient", parampixel, 3, amb, amb, amb, 1);
    }
    queueenvparam("glowscale", parampixel, 4, s.glowlevel, s.glowlevel, s.glowlevel, 0);
    float seconds = gameclock / 1000.0f;
    queueenvparam("millis", paramvertex, 5, seconds, seconds, seconds, 0);
    if(inglarepass) queueenvparam("glarescale", parampixel, 7, s.glarespec * 16, s.glareglow * 4, 0, 0);
}

static void bindon(int unit, gltexture *t)
{
    if(unit) selecttextureunit(unit);
    glBindTexture(GL_TEXTURE_2D, t->texid);
    if(unit) selecttextureunit(0);
}

static void blendandalphatest(const modelskin &s, const gltexture *t, const animframes &a)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(t->texbpp == 32)
    {
        if(s.blendalpha)
        {
            // never while a water reflection or refraction is drawn
            if(!rs.blending && !inreflectpass && !refractmode)
            {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                switchcap(GL_BLEND, rs.blending, true);
            }
        }
        else switchcap(GL_BLEND, rs.blending, false);
        switchcap(GL_ALPHA_TEST, rs.alphatesting, s.alphacutoff > 0);
        if(s.alphacutoff > 0 && rs.alphatestref != s.alphacutoff)
        {
            glAlphaFunc(GL_GREATER, s.alphacutoff);
            rs.alphatestref = s.alphacutoff;
        }
        return;
    }
    switchcap(GL_ALPHA_TEST, rs.alphatesting, false);
    if(!(a.word & animtranslucent)) switchcap(GL_BLEND, rs.blending, false);
}

static void bindenvmap(const modelskin &s, const animframes &a, bool masks)
{
    modelrenderstatecache &rs = modelrenderstate;
    if(!((renderpath != pathfixed || masks) && s.reflective(a)))
    {
        if(rs.envmapping) disableenvmapunit(false);
        return;
    }
    GLuint c = s.envcube ? s.envcube->texid : rs.nearestenvmaptex;
    if(rs.envmapping && c == rs.boundenvmaptex) return;
    selecttextureunit(rs.envmapunit);
    if(!rs.envmapping)
    {
        glEnable(GL_TEXTURE_CUBE_MAP_ARB);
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
    if(a.word & animgeomonly)
    {
        geometryonly(*this, m, a);
        return;
    }
    bool shaderpath = renderpath != pathfixed;
    gltexture *t = shaderpath && bumpnormals && bumpmodels && bumpdiffuse ? bumpdiffuse : diffuse;
    gltexture *masks = masksmap && masksmap->texkind != texnoimage ? masksmap : placeholdertex;
    gltexture *normals = nullptr;
    bool refl = envmapmodels && reflective(a);
    if(!shaderpath)
    {
        bool keep = glowmodels && (!waterfogpass || maxtmus > 2);
        if(!keep && !refl) masks = placeholdertex;
        setcombiners(a, masks != placeholdertex);
    }
    else
    {
        if(bumpmodels) normals = bumpnormals;
        if(!lightmodels && !glowmodels && !refl) masks = placeholdertex;
        shaderparams(*this, a);
        chooseshader(m, a, masks != placeholdertex);
    }
    if(t != rs.boundskintex)
    {
        bindon(rs.maskson ? 1 : 0, t);
        rs.boundskintex = t;
    }
    if(normals) bindon(3, normals);
    blendandalphatest(*this, t, a);
    if(masks != placeholdertex && masks != rs.boundmaskstex)
    {
        bindon(rs.maskson ? 0 : 1, masks);
        rs.boundmaskstex = masks;
    }
    bindenvmap(*this, a, masks != placeholdertex);
}
