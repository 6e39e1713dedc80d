// Generated versions of a shader: with dynamic lights added, with the shadow
// map applied and with the water fade.  The author marks the insertion points
// with pragma lines; the versions are made by rewriting the program texts
// once, when the shader is defined.  Assembly versions also have to fit their
// extra interpolants into the texture coordinates the card has left.
#include <stdarg.h>
#include <stdio.h>
#include "engine/render/shader.h"
#include "engine/render/glprobe.h"
#include "engine/core/core.h"

INTVAR(reserveshadowmaptc, 0, 0, -1, 0);
INTVAR(reservedynlighttc, 0, 0, -1, 0);
INTVAR(minimizedynlighttcusage, 0, 0, -1, 0);

// The terminator is counted in length, so it is taken off, the text appended and the terminator
// put back: "ab" has length 3 and becomes 5 with two more characters.
void shadertext::put(const char *s, int n)
{
    if(n <= 0) return;
    buf.length--;
    buf.appendn(s, n);
    buf.append('\0');
}

void shadertext::putf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The first pass just measures. It uses the arguments up, so they are started anew for the
    // second, which writes over the old terminator.
    int n = vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if(n <= 0) return;
    buf.ensurecapacity(buf.length + n);
    va_start(args, fmt);
    vsnprintf(buf.data + buf.length - 1, n + 1, fmt, args);
    va_end(args);
    buf.length += n;
}

variantbudget currentvariantbudget()
{
    variantbudget b;
    GLint coords = 0;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &coords);
    b.maxtexcoords = coords;
    b.reservedynlight = reservedynlighttc;
    b.reserveshadowmap = reserveshadowmaptc;
    b.minimizedynlight = minimizedynlighttcusage != 0;
    b.emulatefog = emulatefog != 0;
    b.dphbug = ati_dph_bug != 0;
    // the shadow maps own this setting; by name, so they may come later
    b.smoothpeel = getintvar("smoothshadowmappeel") != 0;
    b.fbo = capfbo;
    return b;
}

static char componentletter(int c) { return "xyzw"[c & 3]; }

static int componentofletter(char c)
{
    switch(c)
    {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
    }
}

// written components (a 4-bit mask) of each coordinate 0..15
static void scantexcoords(const char *vs, int written[16], int &used)
{
    static const char prefix[] = "result.texcoord[";
    used = 0;
    for(int i = 0; i < 16; i++) written[i] = 0;
    // Collects what is written: result.texcoord[2].xy sets bit 2 of used and mask 3 in written[2].
    // It is a plain text search, so a mention inside a comment counts as well.
    for(const char *p = vs; (p = strstr(p, prefix));)
    {
        p += sizeof(prefix) - 1;
        char *end = nullptr;
        long n = strtol(p, &end, 10);
        if(end == p || n < 0 || n > 15) continue;
        used |= 1 << n;
        if(*end != ']') continue;
        const char *q = end + 1;
        int mask = 0;
        if(*q == '.')
            for(q++; componentofletter(*q) >= 0; q++) mask |= 1 << componentofletter(*q);
        written[n] |= mask ? mask : 0xF;
    }
}

int usedtexcoords(const char *vs)
{
    int written[16], used;
    scantexcoords(vs, written, used);
    return used;
}

// Looks for a coordinate the shader writes in part: if texcoord[1].xyz is the first such one, the
// answer is coordinate 1, component 3. Unwritten coordinates are not offered, and the outputs are
// untouched on failure.
bool findfreecomponent(const char *vs, int &coord, int &component)
{
    int written[16], used;
    scantexcoords(vs, written, used);
    for(int i = 0; i < 16; i++)
    {
        if(!written[i] || written[i] == 0xF) continue;
        for(int c = 0; c < 4; c++) if(!(written[i] & (1 << c)))
        {
            coord = i;
            component = c;
            return true;
        }
    }
    return false;
}

// versions in odd rows carry the shadow map and keep its reserve free
static int texcoordbudget(const variantbudget &b, int row)
{
    // With 8 coordinates and a shadow reserve of 1, odd rows may use 0..6.
    return b.maxtexcoords - (row & 1 ? b.reserveshadowmap : b.reservedynlight);
}

static int texcoordreserve(const variantbudget &b, int row) { return row & 1 ? b.reserveshadowmap : b.reservedynlight; }

static int lowestfreecoord(int used, int budget)
{
    // Bits 0..2 used and budget 8 gives 3; a budget of 3 or less, even a negative one, gives -1.
    for(int i = 0; i < budget && i < 16; i++) if(!(used & (1 << i))) return i;
    return -1;
}

static bool coordunused(int used, int coord) { return coord >= 0 && coord < 16 && !(used & (1 << coord)); }

// just past the pragma's line (its newline included), null without the pragma
static const char *pragmaend(const char *text, const char *pragma)
{
    const char *p = strstr(text, pragma);
    if(!p) return nullptr;
    const char *nl = strchr(p, '\n');
    return nl ? nl + 1 : p + strlen(p);
}

// the word after the pragma on its own line: the colour variable the version adds to
static bool pragmaword(const char *text, const char *pragma, fixedstring &word)
{
    const char *p = strstr(text, pragma);
    if(!p) return false;
    p += strlen(pragma);
    while(*p == ' ' || *p == '\t') p++;
    int n = 0;
    while(p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n') n++;
    if(!n) return false;
    copybounded(word, p, n + 1 < fixedstringsize ? n + 1 : fixedstringsize);
    return true;
}

// Copies n bytes of text; the first "result.fogcoord" (with its component)
// becomes the texture coordinate that carries the fog instead, once.
struct fogmove
{
    bool armed = false, done = false;
    int coord = 0, component = 3;

    void copy(shadertext &to, const char *text, int n)
    {
        static const char fog[] = "result.fogcoord";
        const char *p = armed && !done ? strstr(text, fog) : nullptr;
        // The search runs on past n, as the text does not end there; a match outside this part is
        // left to the next call.
        if(!p || p + sizeof(fog) - 1 > text + n)
        {
            to.put(text, n);
            return;
        }
        to.put(text, int(p - text));
        to.putf("result.texcoord[%d].%c", coord, componentletter(component));
        const char *after = p + sizeof(fog) - 1;
        // The old component must go, or result.fogcoord.x would become result.texcoord[3].w.x.
        if(after[0] == '.' && componentofletter(after[1]) >= 0) after += 2;
        to.put(after, int(text + n - after));
        done = true;
    }
};

// Replaces the fixed fog of an assembly pixel program with a computed one that reads the given
// coordinate. The text must contain the linear fog option, since its place is used to declare
// emufogcolor. The buffer is replaced at the end, so pointers into the old text become stale.
void rewritefogarb(shadertext &ps, int coord, int component)
{
    char *text = ps.buf.data;
    // This replacement and the one below are exactly as long as what they cover, 22 and 12
    // characters, so the text is edited in place.
    if(char *p = strstr(text, "OPTION ARB_fog_linear;")) memcpy(p, "TEMP emufogcolor;     ", 22);
    for(char *p = text; (p = strstr(p, "result.color"));)
    {
        // Alpha is not fogged, so writes to it still go to the real output.
        if(p[12] == '.' && (p[13] == 'a' || p[13] == 'w')) { p += 12; continue; }
        memcpy(p, " emufogcolor", 12);
        p += 12;
    }
    fixedstring fogtc;
    formatfixed(fogtc, "fragment.texcoord[%d].%c", coord, componentletter(component));
    shadertext out;
    const char *fog = strstr(text, "fragment.fogcoord.x");
    const char *end = strstr(text, "END");
    if(!end) end = text + ps.length();
    if(fog && fog < end)
    {
        out.put(text, int(fog - text));
        out.put(fogtc);
        const char *after = fog + strlen("fragment.fogcoord.x");
        out.put(after, int(end - after));
    }
    else out.put(text, int(end - text));
    // Linear fog is (end - distance) / (end - start): start 100, end 300 and distance 250 give
    // 0.25, which keeps a quarter of the colour. The text was cut before END, so END is added
    // again.
    out.putf("TEMP emufog;\nSUB emufog, state.fog.params.z, %s;\nMUL_SAT emufog, emufog, state.fog.params.w;\n"
             "LRP result.color.rgb, emufog, emufogcolor, state.fog.color;\nEND\n", fogtc);
    ps.buf = out.buf;
}

// ---------------------------------------------------------------------------
// Water

void genwatervariant(const variantbudget &b, variantdefiner define, shaderentry &parent, const char *name, const char *vs, const char *ps, int row)
{
    static const char pragma[] = "#pragma KVAD2_water";
    const char *vsat = pragmaend(vs, pragma), *psat = pragmaend(ps, pragma);
    if(!vsat || !psat || row < 0 || row >= variantrows) return;
    shadertext nvs, nps;
    if(parent.type & shaderglsl)
    {
        nvs.put("varying float waterfade;\n");
        nvs.put(vs, int(vsat - vs));
        nvs.put("waterfade = gl_Vertex.z*fogselect.y + fogselect.z;\n");
        nvs.put(vsat);
        nps.put("varying float waterfade;\n");
        nps.put(ps, int(psat - ps));
        nps.put("gl_FragColor.a = waterfade;\n");
        nps.put(psat);
    }
    else
    {
        int coord = -1, component = 3;
        // Prefers a spare component of a coordinate already in use, then a free coordinate within
        // the budget. With neither, the pixel program derives alpha from the fog coordinate: 0
        // gives 0.5 and 2 gives 1.
        if(!findfreecomponent(vs, coord, component))
        {
            coord = lowestfreecoord(usedtexcoords(vs), texcoordbudget(b, row));
            component = 3;
        }
        nvs.put(vs, int(vsat - vs));
        if(coord >= 0) nvs.putf("MAD result.texcoord[%d].%c, vertex.position.z, program.env[8].y, program.env[8].z;\n", coord, componentletter(component));
        nvs.put(vsat);
        nps.put(ps, int(psat - ps));
        if(coord >= 0) nps.putf("MOV result.color.a, fragment.texcoord[%d].%c;\n", coord, componentletter(component));
        else nps.put("MAD result.color.a, fragment.fogcoord.x, 0.25, 0.5;\n");
        nps.put(psat);
    }
    fixedstring watername;
    formatfixed(watername, "<water>%s", name);
    define(parent.type, watername, nvs.str(), nps.str(), &parent, row);
}

// ---------------------------------------------------------------------------
// Dynamic lights

// "uniform vec4 dynlight0pos, dynlight1pos;\n" for lights from..to-1
static void putlist(shadertext &t, const char *prefix, const char *suffixword, int from, int to)
{
    for(int n = from; n < to; n++)
        t.putf("%sdynlight%d%s%s", n == from ? prefix : " ", n, suffixword, n == to - 1 ? ";\n" : ",");
}

struct lightplan
{
    int count = 0;       // lights given interpolants (L)
    int coords[6] = {};  // their texture coordinates (assembly)
    fogmove fog;
};

static bool planlights(const variantbudget &b, bool glsl, const char *vs, const char *ps, int row, lightplan &plan)
{
    int cap = b.minimizedynlight ? 1 : 5;
    if(glsl)
    {
        plan.count = cap;
        return true;
    }
    int used = usedtexcoords(vs), budget = texcoordbudget(b, row);
    for(int i = 0; i < budget && i < 16 && plan.count < cap; i++) if(!(used & (1 << i))) plan.coords[plan.count++] = i;
    // One more light can take the first reserved coordinate if the fog moves into a texture
    // coordinate. With 8 coordinates, a reserve of 1 and 0..5 written, light 0 gets 6 and light 1
    // gets 7.
    if(b.emulatefog && texcoordreserve(b, row) > 0 && plan.count < cap - 1 && coordunused(used, budget) &&
       strstr(ps, "OPTION ARB_fog_linear;") && strstr(vs, "result.fogcoord"))
    {
        plan.coords[plan.count++] = budget;
        plan.fog.armed = true;
        if(!findfreecomponent(vs, plan.fog.coord, plan.fog.component))
        {
            // With no spare component, the fog goes into w of that light's own coordinate, and
            // putlightarb then writes just xyz there.
            plan.fog.coord = budget;
            plan.fog.component = 3;
        }
    }
    return plan.count > 0;
}

static void putlightglsl(shadertext &nvs, shadertext &nps, const char *colour, int n, int count)
{
    // Lights past count have no varying; their direction is worked out per pixel from that of
    // light 0, so their position and scale must be given relative to light 0.
    if(n < count) nvs.putf("dynlight%ddir = gl_Vertex.xyz*dynlight%dpos.w + dynlight%dpos.xyz;\n", n, n, n);
    else nps.putf("vec3 dynlight%ddir = dynlight0dir*dynlight%dpos.w + dynlight%dpos.xyz;\n", n, n, n);
    // Falls off with the squared distance: a direction of length 0.5 adds 1 - 0.25 = 0.75 of the
    // light colour, and length 1 or more adds nothing.
    nps.putf("%s.rgb += dynlight%dcolor.rgb * (1.0 - clamp(dot(dynlight%ddir, dynlight%ddir), 0.0, 1.0));\n", colour, n, n, n);
}

static void putlightarb(const variantbudget &b, const lightplan &plan, shadertext &nvs, shadertext &nps, const char *colour, int n)
{
    // Vertex entry 10 + n holds the light's position and scale, the pixel entry of the same number
    // its colour.
    int e = 10 + n;
    if(n < plan.count)
    {
        int t = plan.coords[n];
        const char *prefix = n == 0 ? "TEMP dynlight;\n" : "";
        // DPH adds w to the three-component product, so w = 1 gives 1 minus the squared length in
        // one step. When fog travels in w, or with dphbug set, a DP3 and a subtraction do the
        // same.
        if(!b.dphbug && !(plan.fog.armed && t == plan.fog.coord))
        {
            nvs.putf("MAD result.texcoord[%d].xyz, vertex.position, program.env[%d].w, program.env[%d];\nMOV result.texcoord[%d].w, 1;\n", t, e, e, t);
            nps.putf("%sDPH_SAT dynlight.x, -fragment.texcoord[%d], fragment.texcoord[%d];\nMAD %s.rgb, program.env[%d], dynlight.x, %s;\n",
                     prefix, t, t, colour, e, colour);
        }
        else
        {
            nvs.putf("MAD result.texcoord[%d].xyz, vertex.position, program.env[%d].w, program.env[%d];\n", t, e, e);
            nps.putf("%sDP3_SAT dynlight.x, fragment.texcoord[%d], fragment.texcoord[%d];\nSUB dynlight.x, 1, dynlight.x;\nMAD %s.rgb, program.env[%d], dynlight.x, %s;\n",
                     prefix, t, t, colour, e, colour);
        }
        return;
    }
    // The direction comes from light 0, as in the GLSL case, with the factors in pixel entry n -
    // 1: light 3 reads entry 2. The first such light declares the temporary.
    nps.putf("%sMAD dynlightdir.xyz, fragment.texcoord[%d], program.env[%d].w, program.env[%d];\n",
             n == plan.count ? "TEMP dynlightdir;\n" : "", plan.coords[0], n - 1, n - 1);
    nps.putf("DP3_SAT dynlight.x, dynlightdir, dynlightdir;\nSUB dynlight.x, 1, dynlight.x;\nMAD %s.rgb, program.env[%d], dynlight.x, %s;\n", colour, e, colour);
}

void gendynlightvariants(const variantbudget &b, variantdefiner define, shaderentry &parent, const char *name, const char *vs, const char *ps, int row)
{
    static const char pragma[] = "#pragma KVAD2_dynlight";
    fixedstring colour;
    const char *vsat = pragmaend(vs, pragma), *psat = pragmaend(ps, pragma);
    if(!vsat || !psat || !pragmaword(ps, pragma, colour)) return;
    bool glsl = (parent.type & shaderglsl) != 0;
    lightplan plan;
    if(!planlights(b, glsl, vs, ps, row, plan)) return;
    for(int k = 1; k <= 5; k++)
    {
        shadertext nvs, nps;
        int near = k < plan.count ? k : plan.count;
        if(glsl)
        {
            putlist(nvs, "uniform vec4 ", "pos", 0, near);
            putlist(nps, "uniform vec4 ", "pos", near, k);
            putlist(nps, "uniform vec4 ", "color", 0, k);
            putlist(nvs, "varying vec3 ", "dir", 0, near);
            putlist(nps, "varying vec3 ", "dir", 0, near);
        }
        fogmove fog = plan.fog;
        // Versions with fewer lights do not reach the borrowed coordinate, so their fog stays in
        // result.fogcoord. The copy is made per version because done must start out false.
        fog.armed = plan.fog.armed && k == plan.count;
        fog.copy(nvs, vs, int(vsat - vs));
        nps.put(ps, int(psat - ps));
        for(int n = 0; n < k; n++)
        {
            if(glsl) putlightglsl(nvs, nps, colour, n, plan.count);
            else putlightarb(b, plan, nvs, nps, colour, n);
        }
        fog.copy(nvs, vsat, (int)strlen(vsat));
        nps.put(psat);
        // Waits until the pixel text is complete, since it cuts at END and redirects colour writes
        // throughout.
        if(fog.armed) rewritefogarb(nps, fog.coord, fog.component);
        fixedstring lightname;
        formatfixed(lightname, "<dynlight %d>%s", k, name);
        shaderentry *v = define(parent.type, lightname, nvs.str(), nps.str(), &parent, row);
        // A failed version ends the series, so those with more lights are not tried either.
        if(!v) return;
        // water versions two rows on, as long as the record has that row
        if(row + 2 < variantrows) genwatervariant(b, define, parent, v->name, nvs.str(), nps.str(), row + 2);
    }
}

// ---------------------------------------------------------------------------
// Shadow map

static void putshadowglsl(const variantbudget &b, shadertext &nvs, shadertext &nps, const char *colour)
{
    nvs.put("shadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\n");
    // The peel form fades at the near edge instead of cutting: with smvals x 0.8, y 1, z 0.3, w
    // 0.6, depth 0.25 gives 0.6 - 8 * 0.05 = 0.2, where the plain form gives 0. Both give 0.6 at
    // depth 0.5 and 0 from 0.8 on.
    if(b.smoothpeel)
        nps.put("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\n"
                "vec2 smdiff = clamp(smvals.xz - shadowmaptc.zz*smvals.y, 0.0, 1.0);\n"
                "float shadowed = clamp((smdiff.x > 0.0 ? smvals.w : 0.0) - 8.0*smdiff.y, 0.0, 1.0);\n");
    else
        nps.put("vec4 smvals = texture2D(shadowmap, shadowmaptc.xy);\n"
                "float smtest = shadowmaptc.z*smvals.y;\n"
                "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n");
    // Darkens towards the ambient colour and no further: 0.9 over ambient 0.3 at half shadow
    // becomes 0.6, and a colour already below ambient is kept.
    nps.putf("%s.rgb -= shadowed*clamp(%s.rgb - shadowmapambient.rgb, 0.0, 1.0);\n", colour, colour);
}

static void putshadowarb(const variantbudget &b, shadertext &nvs, shadertext &nps, const char *colour, int s)
{
    // Component w is not written, so findfreecomponent can offer it later for the water value.
    nvs.putf("DP4 result.texcoord[%d].x, state.matrix.texture[2].row[0], vertex.position;\n"
             "DP4 result.texcoord[%d].y, state.matrix.texture[2].row[1], vertex.position;\n"
             "DP4 result.texcoord[%d].z, state.matrix.texture[2].row[2], vertex.position;\n", s, s, s);
    if(b.smoothpeel)
        nps.putf("TEMP smvals, smdiff, smambient;\nTEX smvals, fragment.texcoord[%d], texture[7], 2D;\n"
                 "MAD_SAT smdiff.xz, -fragment.texcoord[%d].z, smvals.y, smvals;\nCMP smvals.w, -smdiff.x, smvals.w, 0;\n"
                 "MAD_SAT smvals.w, -8, smdiff.z, smvals.w;\n", s, s);
    else
        nps.putf("TEMP smvals, smtest, smambient;\nTEX smvals, fragment.texcoord[%d], texture[7], 2D;\n"
                 "MUL smtest.z, fragment.texcoord[%d].z, smvals.y;\nSLT smtest.xz, smtest.z, smvals;\n"
                 "MAD_SAT smvals.w, smvals.w, smtest.x, -smtest.z;\n", s, s);
    nps.putf("SUB_SAT smambient.rgb, %s, program.env[7];\nMAD %s.rgb, smvals.w, -smambient, %s;\n", colour, colour, colour);
}

// without framebuffer objects the shadow map keeps its test value in y
static void useshadowy(shadertext &ps)
{
    // Swaps the last of the 8 characters in place, so the text keeps its length.
    for(char *p = ps.buf.data; (p = strstr(p, "smvals.w")); p += 8) p[7] = 'y';
}

void genshadowmapvariant(const variantbudget &b, variantdefiner define, shaderentry &s, const char *vs, const char *ps)
{
    static const char pragma[] = "#pragma KVAD2_shadowmap";
    const char *vsat = pragmaend(vs, pragma), *psat = pragmaend(ps, pragma);
    if(!vsat || !psat) return;
    bool glsl = (s.type & shaderglsl) != 0;
    int sc = -1;
    fogmove fog;
    if(!glsl)
    {
        int budget = b.maxtexcoords - b.reserveshadowmap;
        if(budget < 0) return;
        int used = usedtexcoords(vs);
        sc = lowestfreecoord(used, budget);
        if(sc < 0)
        {
            // Last resort: the shadow map takes the first reserved coordinate and the fog moves
            // into a spare component of another one. If any condition fails there is no shadow
            // version, and none built on it.
            if(!b.emulatefog || b.reserveshadowmap <= 0 || !coordunused(used, budget) || !strstr(ps, "OPTION ARB_fog_linear;") ||
               !strstr(vs, "result.fogcoord") || !findfreecomponent(vs, fog.coord, fog.component))
                return;
            sc = budget;
            fog.armed = true;
        }
    }
    fixedstring colour;
    if(!pragmaword(ps, pragma, colour)) return;
    shadertext nvs, nps;
    if(glsl)
    {
        nvs.put("varying vec3 shadowmaptc;\n");
        nps.put("varying vec3 shadowmaptc;\nuniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\n");
        if(!strstr(ps, "ambient")) nps.put("uniform vec4 ambient;\n");
    }
    fog.copy(nvs, vs, int(vsat - vs));
    nps.put(ps, int(psat - ps));
    if(glsl) putshadowglsl(b, nvs, nps, colour);
    else putshadowarb(b, nvs, nps, colour, sc);
    if(!b.fbo) useshadowy(nps);
    fog.copy(nvs, vsat, (int)strlen(vsat));
    nps.put(psat);
    if(fog.armed) rewritefogarb(nps, fog.coord, fog.component);
    fixedstring shadowname;
    formatfixed(shadowname, "<shadowmap>%s", s.name);
    shaderentry *v = define(s.type, shadowname, nvs.str(), nps.str(), &s, 1);
    if(!v) return;
    // Water on the plain shadow version goes to row 3; the light versions made below in row 1 add
    // their own water, also in row 3.
    genwatervariant(b, define, s, v->name, nvs.str(), nps.str(), 3);
    if(strstr(vs, "#pragma KVAD2_dynlight")) gendynlightvariants(b, define, s, v->name, nvs.str(), nps.str(), 1);
}
