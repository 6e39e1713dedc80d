// Generated shader versions: which versions come from the pragma lines, in
// which rows and under which names, and the program texts they get in both
// languages, including the assembly texture-coordinate budget and fog rewrite.
#include <deque>
#include <map>
#include "tests/render/test_shaderfakegl.h"

namespace
{
    // Holds copies of the texts, so they can be compared after the generator has returned.
    struct madeversion
    {
        std::string name, vs, ps;
        int row;
    };

    // Records what the generators define; a name in failing does not compile.
    struct recorder
    {
        // Parents keep pointers to these records. A deque leaves existing elements in place when
        // it grows at the end, where a vector would move them.
        static inline std::deque<shaderentry> records;
        static inline std::map<std::string, madeversion> made;
        static inline std::string failing;

        // Stands where the generators expect their define function. It returns null for the
        // failing name, as for a version that does not compile, and otherwise records the texts
        // and appends a record to the parent's row, so tests can check both.
        static shaderentry *define(int type, const char *name, const char *vs, const char *ps, shaderentry *parent, int row)
        {
            if(name == failing) return nullptr;
            made[name] = madeversion{ name, vs, ps, row };
            records.emplace_back();
            shaderentry &s = records.back();
            s.name = dupstring(name);
            s.type = type;
            s.variantof = parent;
            parent->variants[row].append(&s);
            return &s;
        }
        // The records stay, because the rows of a parent still point at them.
        static void clear()
        {
            made.clear();
            failing.clear();
        }
    };

    // Starts with nothing reserved, every workaround off and framebuffers available, so a test
    // sets only what it is about.
    variantbudget budget(int coords = 8)
    {
        variantbudget b;
        b.maxtexcoords = coords;
        b.reservedynlight = b.reserveshadowmap = 0;
        b.minimizedynlight = b.emulatefog = b.dphbug = b.smoothpeel = false;
        b.fbo = true;
        return b;
    }

    // a parent record of that type, alive for the test
    struct parentshader
    {
        shaderentry s;
        // Constructing a parent empties the recorder, so a failing name must be set afterwards,
        // and a second parent in the same test discards the versions made for the first.
        explicit parentshader(int type, const char *name = "p")
        {
            s.name = dupstring(name);
            s.type = type;
            recorder::clear();
        }
        ~parentshader() { delete[] s.name; }
    };

    const char *const glslvs =
        "uniform vec4 fogselect;\n"
        "void main(void)\n{\n"
        "gl_Position = ftransform();\n"
        "#pragma KVAD2_dynlight\n"
        "#pragma KVAD2_shadowmap\n"
        "#pragma KVAD2_water\n"
        "}\n";
    const char *const glslps =
        "void main(void)\n{\n"
        "vec4 lm = vec4(1.0);\n"
        "#pragma KVAD2_shadowmap lm\n"
        "#pragma KVAD2_dynlight lm\n"
        "gl_FragColor = lm;\n"
        "#pragma KVAD2_water\n"
        "}\n";

    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
    // compare limits the count to the text's length, so a text shorter than the part is simply
    // unequal.
    bool startswith(const std::string &text, const std::string &part) { return text.compare(0, part.size(), part) == 0; }
}

// Row 0 holds the light versions, 1 the shadow, 2 the water and 3 both together. Rows 1 to 3 begin
// with their version without lights and so have six entries. Row 0 has five, since its version
// without lights is the shader itself. A version with n lights is therefore at index n - 1 in row
// 0 and at n in the others.
TEST(shadervariants, allthreepragmasfillfourrows)
{
    fakegl::driver gl(pathglsl);
    std::string script = std::string("shader 4 varrows [") + glslvs + "] [" + glslps + "]";
    runscript(script.c_str());
    shaderentry *s = findshader("varrows");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->variants[0].length, 5);
    EXPECT_EQ(s->variants[1].length, 6);
    EXPECT_EQ(s->variants[2].length, 6);
    EXPECT_EQ(s->variants[3].length, 6);
    EXPECT_EQ(s->variants[4].length, 0);
    struct { int row, index; const char *name; } places[] = {
        { 0, 0, "<dynlight 1>varrows" },
        { 0, 4, "<dynlight 5>varrows" },
        { 1, 0, "<shadowmap>varrows" },
        { 1, 2, "<dynlight 2><shadowmap>varrows" },
        { 2, 0, "<water>varrows" },
        { 2, 3, "<water><dynlight 3>varrows" },
        { 3, 0, "<water><shadowmap>varrows" },
        { 3, 2, "<water><dynlight 2><shadowmap>varrows" },
    };
    for(auto &p : places)
    {
        ASSERT_TRUE(s->variant(p.row, p.index)) << p.name;
        EXPECT_STREQ(s->variant(p.row, p.index)->name, p.name);
        // The versions are also registered under their full names, and both ways must lead to the
        // same record.
        EXPECT_EQ(findshader(p.name), s->variant(p.row, p.index));
    }
}

// With three lights failing, four and five are not tried, which leaves two.
TEST(shadervariants, afailedversionendsitsfamily)
{
    parentshader p(shaderglsl);
    // Set after the parent is made, since its constructor clears the failing name.
    recorder::failing = "<dynlight 3>p";
    gendynlightvariants(budget(), recorder::define, p.s, "p", glslvs, glslps, 0);
    EXPECT_EQ(p.s.variants[0].length, 2);
    EXPECT_EQ(p.s.variants[2].length, 2); // water versions of the two that compiled
    // Index 1 rather than 2, because only the light generator runs here and row 2 lacks the plain
    // water version it would otherwise begin with.
    EXPECT_STREQ(p.s.variants[2][1]->name, "<water><dynlight 2>p");
}

// A light's direction is the vertex position scaled by pos.w and moved by pos.xyz, and its
// strength is 1 minus the squared length, clamped. At length 0.5 it adds 0.75 of its colour, at
// length 1 or more nothing.
TEST(shadervariants, glsldynamiclightstext)
{
    parentshader p(shaderglsl);
    gendynlightvariants(budget(), recorder::define, p.s, "p", glslvs, glslps, 0);
    // Looking up an absent name in the map creates an empty entry, so a version that was not
    // generated fails the text checks below instead of crashing.
    const madeversion &two = recorder::made["<dynlight 2>p"];
    EXPECT_EQ(two.row, 0);
    EXPECT_TRUE(startswith(two.vs, "uniform vec4 dynlight0pos, dynlight1pos;\nvarying vec3 dynlight0dir, dynlight1dir;\nuniform vec4 fogselect;")) << two.vs;
    EXPECT_TRUE(has(two.vs, "#pragma KVAD2_dynlight\ndynlight0dir = gl_Vertex.xyz*dynlight0pos.w + dynlight0pos.xyz;\n"
                            "dynlight1dir = gl_Vertex.xyz*dynlight1pos.w + dynlight1pos.xyz;\n#pragma KVAD2_shadowmap\n"));
    EXPECT_TRUE(startswith(two.ps, "uniform vec4 dynlight0color, dynlight1color;\nvarying vec3 dynlight0dir, dynlight1dir;\nvoid main")) << two.ps;
    EXPECT_TRUE(has(two.ps, "#pragma KVAD2_dynlight lm\n"
                            "lm.rgb += dynlight0color.rgb * (1.0 - clamp(dot(dynlight0dir, dynlight0dir), 0.0, 1.0));\n"
                            "lm.rgb += dynlight1color.rgb * (1.0 - clamp(dot(dynlight1dir, dynlight1dir), 0.0, 1.0));\n"
                            "gl_FragColor"));
}

// Only light 0 gets a varying. The pixel text works out light 1 as dynlight0dir * dynlight1pos.w +
// dynlight1pos.xyz, so the position uploaded for light 1 must be relative to light 0's scaled
// space, not to the vertex position.
TEST(shadervariants, minimisedlightsuseonlyonevarying)
{
    parentshader p(shaderglsl);
    variantbudget b = budget();
    b.minimizedynlight = true;
    gendynlightvariants(b, recorder::define, p.s, "p", glslvs, glslps, 0);
    const madeversion &two = recorder::made["<dynlight 2>p"];
    EXPECT_TRUE(startswith(two.vs, "uniform vec4 dynlight0pos;\nvarying vec3 dynlight0dir;\n")) << two.vs;
    // Light 1's position uniform belongs in the pixel text in this mode, so the vertex text may
    // not mention that light at all.
    EXPECT_FALSE(has(two.vs, "dynlight1"));
    EXPECT_TRUE(startswith(two.ps, "uniform vec4 dynlight1pos;\nuniform vec4 dynlight0color, dynlight1color;\nvarying vec3 dynlight0dir;\n")) << two.ps;
    EXPECT_TRUE(has(two.ps, "vec3 dynlight1dir = dynlight0dir*dynlight1pos.w + dynlight1pos.xyz;\n"));
}

TEST(shadervariants, glslwaterandshadowtexts)
{
    parentshader p(shaderglsl);
    genwatervariant(budget(), recorder::define, p.s, "p", glslvs, glslps, 2);
    const madeversion &water = recorder::made["<water>p"];
    EXPECT_EQ(water.row, 2);
    EXPECT_TRUE(startswith(water.vs, "varying float waterfade;\nuniform vec4 fogselect;"));
    // The fade is a linear function of the vertex height, with its scale in fogselect.y and its
    // offset in fogselect.z, and the pixel text writes it to the alpha.
    EXPECT_TRUE(has(water.vs, "#pragma KVAD2_water\nwaterfade = gl_Vertex.z*fogselect.y + fogselect.z;\n}"));
    EXPECT_TRUE(has(water.ps, "#pragma KVAD2_water\ngl_FragColor.a = waterfade;\n}"));

    // Empties only the recorded versions; the parent keeps the water version made above in its
    // row.
    recorder::clear();
    genshadowmapvariant(budget(), recorder::define, p.s, glslvs, glslps);
    const madeversion &shadow = recorder::made["<shadowmap>p"];
    EXPECT_EQ(shadow.row, 1);
    EXPECT_TRUE(startswith(shadow.ps, "varying vec3 shadowmaptc;\nuniform sampler2D shadowmap;\nuniform vec4 shadowmapambient;\nuniform vec4 ambient;\nvoid main"));
    EXPECT_TRUE(has(shadow.vs, "#pragma KVAD2_shadowmap\nshadowmaptc = vec3(gl_TextureMatrix[2] * gl_Vertex);\n"));
    // The shadow counts only where the tested depth lies between smvals.z and smvals.x. It then
    // pulls lm towards the ambient colour but not below it: in full shadow with ambient 0.3, a
    // value of 0.8 drops to 0.3, while 0.2 stays as it is because the clamp gives 0.
    EXPECT_TRUE(has(shadow.ps, "float shadowed = smtest < smvals.x && smtest > smvals.z ? smvals.w : 0.0;\n"
                               "lm.rgb -= shadowed*clamp(lm.rgb - shadowmapambient.rgb, 0.0, 1.0);\n"));
    // its water version and its light versions follow
    EXPECT_EQ(recorder::made.count("<water><shadowmap>p"), 1u);
    EXPECT_EQ(recorder::made["<dynlight 5><shadowmap>p"].row, 1);
    EXPECT_EQ(recorder::made["<water><dynlight 5><shadowmap>p"].row, 3);
}

// Without framebuffers the shadow text must read its strength without the w component and use y,
// with smooth peeling on or off.
TEST(shadervariants, shadowtestwithoutframebuffers)
{
    variantbudget b = budget();
    for(bool smooth : { false, true })
    {
        // Made inside the loop so that the recorder is empty for each setting.
        parentshader p(shaderglsl);
        b.fbo = false;
        b.smoothpeel = smooth;
        genshadowmapvariant(b, recorder::define, p.s, glslvs, glslps);
        const std::string &ps = recorder::made["<shadowmap>p"].ps;
        EXPECT_FALSE(has(ps, "smvals.w")) << smooth;
        EXPECT_TRUE(has(ps, "smvals.y")) << smooth;
    }
}

// findfreecomponent wants a coordinate that is written in part and returns its first unwritten
// component, with 0 to 3 for x to w. A write without a component suffix fills all four, and rgba
// counts like xyzw. A coordinate not written at all is no candidate, so the colour row finds none.
// usedtexcoords sets one bit for each coordinate written.
TEST(shadervariants, freecomponents)
{
    struct row
    {
        const char *vs;
        int coord, component; // -1: none
        int used;
    } rows[] = {
        { "MOV result.texcoord[0], a;\nMOV result.texcoord[1].xy, b;\n", 1, 2, 3 },
        { "MOV result.texcoord[2].xzw, a;\n", 2, 1, 4 },
        { "MOV result.texcoord[3].rgb, a;\nMOV result.texcoord[3].a, b;\n", -1, -1, 8 },
        { "MOV result.texcoord[5].y, a;\nMOV result.texcoord[4].x, a;\n", 4, 1, 48 },
        { "MOV result.color, a;\n", -1, -1, 0 },
        { "MOV result.texcoord[16].x, a;\n", -1, -1, 0 },
    };
    for(const row &r : rows)
    {
        int coord = -1, component = -1;
        bool found = findfreecomponent(r.vs, coord, component);
        EXPECT_EQ(found, r.coord >= 0) << r.vs;
        if(found)
        {
            EXPECT_EQ(coord, r.coord) << r.vs;
            EXPECT_EQ(component, r.component) << r.vs;
        }
        EXPECT_EQ(usedtexcoords(r.vs), r.used) << r.vs;
    }
}

namespace
{
    // The numbers expected in the assembly tests rest on this text: coordinate 0 is full,
    // coordinate 1 has z and w free, and 2 is the first coordinate not written at all. It also
    // writes the fog coordinate, which the fog emulation has to move.
    const char *const arbvs =
        "!!ARBvp1.0\n"
        "MOV result.texcoord[0], vertex.texcoord[0];\n"
        "MOV result.texcoord[1].xy, vertex.texcoord[1];\n"
        "MOV result.fogcoord.x, vertex.position.z;\n"
        "#pragma KVAD2_dynlight\n"
        "#pragma KVAD2_shadowmap\n"
        "#pragma KVAD2_water\n"
        "END\n";
    // The fog option is here because the fog rewrite replaces it.
    const char *const arbps =
        "!!ARBfp1.0\n"
        "OPTION ARB_fog_linear;\n"
        "TEMP lm;\n"
        "TEX lm, fragment.texcoord[1], texture[1], 2D;\n"
        "#pragma KVAD2_shadowmap lm\n"
        "#pragma KVAD2_dynlight lm\n"
        "MOV result.color, lm;\n"
        "#pragma KVAD2_water\n"
        "END\n";
}

// Water needs a single number, so it goes into the free z of coordinate 1 rather than using up a
// whole coordinate. Vertex env parameter 8 is fogselect, which makes this the same formula as in
// GLSL.
TEST(shadervariants, assemblywaterfindsacomponent)
{
    parentshader p(0);
    genwatervariant(budget(), recorder::define, p.s, "p", arbvs, arbps, 2);
    const madeversion &water = recorder::made["<water>p"];
    EXPECT_TRUE(has(water.vs, "#pragma KVAD2_water\nMAD result.texcoord[1].z, vertex.position.z, program.env[8].y, program.env[8].z;\nEND"));
    EXPECT_TRUE(has(water.ps, "#pragma KVAD2_water\nMOV result.color.a, fragment.texcoord[1].z;\nEND"));
}

// All eight coordinates are written in full, so there is no component left. The vertex text stays
// unchanged and the pixel text derives the alpha from the fog coordinate: 2 gives 1, and -2 gives
// 0.
TEST(shadervariants, assemblywaterwithoutcoordinatesusesthefog)
{
    parentshader p(0);
    std::string vs = "!!ARBvp1.0\n";
    for(int i = 0; i < 8; i++) vs += "MOV result.texcoord[" + std::to_string(i) + "], vertex.position;\n";
    vs += "#pragma KVAD2_water\nEND\n";
    genwatervariant(budget(8), recorder::define, p.s, "p", vs.c_str(), arbps, 2);
    const madeversion &water = recorder::made["<water>p"];
    EXPECT_EQ(water.vs, vs);
    EXPECT_TRUE(has(water.ps, "#pragma KVAD2_water\nMAD result.color.a, fragment.fogcoord.x, 0.25, 0.5;\nEND"));
}

TEST(shadervariants, assemblydynamiclighttext)
{
    parentshader p(0);
    gendynlightvariants(budget(4), recorder::define, p.s, "p", arbvs, arbps, 0);
    // coordinates 2 and 3 are free, so lights 0 and 1 get them and light 2 works from light 0's
    const madeversion &three = recorder::made["<dynlight 3>p"];
    // The w of 1 is needed by DPH in the pixel text, which adds the second operand's w to the dot
    // product of the xyz parts. With the first operand negated this gives 1 minus the squared
    // length in one instruction.
    EXPECT_TRUE(has(three.vs, "#pragma KVAD2_dynlight\n"
                              "MAD result.texcoord[2].xyz, vertex.position, program.env[10].w, program.env[10];\nMOV result.texcoord[2].w, 1;\n"
                              "MAD result.texcoord[3].xyz, vertex.position, program.env[11].w, program.env[11];\nMOV result.texcoord[3].w, 1;\n"
                              "#pragma KVAD2_shadowmap\n"));
    // Light 2 has no coordinate of its own, so its direction is computed from light 0's with pixel
    // env parameter 1, and the falloff then takes a DP3 and a SUB. The light colours are in pixel
    // env parameters 10 and up.
    EXPECT_TRUE(has(three.ps, "#pragma KVAD2_dynlight lm\n"
                              "TEMP dynlight;\nDPH_SAT dynlight.x, -fragment.texcoord[2], fragment.texcoord[2];\nMAD lm.rgb, program.env[10], dynlight.x, lm;\n"
                              "DPH_SAT dynlight.x, -fragment.texcoord[3], fragment.texcoord[3];\nMAD lm.rgb, program.env[11], dynlight.x, lm;\n"
                              "TEMP dynlightdir;\nMAD dynlightdir.xyz, fragment.texcoord[2], program.env[1].w, program.env[1];\n"
                              "DP3_SAT dynlight.x, dynlightdir, dynlightdir;\nSUB dynlight.x, 1, dynlight.x;\nMAD lm.rgb, program.env[12], dynlight.x, lm;\n"
                              "MOV result.color"));
    // with the dot-product workaround the w component stays free
    recorder::clear();
    variantbudget b = budget(4);
    // The falloff is now a DP3 and a subtraction from 1, which gives the same value without
    // reading w, so the vertex text must not write it.
    b.dphbug = true;
    gendynlightvariants(b, recorder::define, p.s, "p", arbvs, arbps, 0);
    const madeversion &one = recorder::made["<dynlight 1>p"];
    EXPECT_FALSE(has(one.vs, "MOV result.texcoord[2].w, 1;"));
    EXPECT_TRUE(has(one.ps, "TEMP dynlight;\nDP3_SAT dynlight.x, fragment.texcoord[2], fragment.texcoord[2];\nSUB dynlight.x, 1, dynlight.x;\n"));
}

// The shadow lookup needs several components, so it takes a whole unwritten coordinate, here 2,
// and not the spare z of coordinate 1 that water uses.
TEST(shadervariants, assemblyshadowtakesthelowestfreecoordinate)
{
    parentshader p(0);
    genshadowmapvariant(budget(), recorder::define, p.s, arbvs, arbps);
    const madeversion &shadow = recorder::made["<shadowmap>p"];
    EXPECT_TRUE(has(shadow.vs, "DP4 result.texcoord[2].x, state.matrix.texture[2].row[0], vertex.position;\n"));
    EXPECT_TRUE(has(shadow.ps, "TEX smvals, fragment.texcoord[2], texture[7], 2D;\n"));
    // SUB_SAT and the MAD with the negated operand do the same as the clamp in the GLSL text, so
    // light at or below the ambient colour is not darkened.
    EXPECT_TRUE(has(shadow.ps, "SUB_SAT smambient.rgb, lm, program.env[7];\nMAD lm.rgb, smvals.w, -smambient, lm;\n"));
    // its lights avoid the shadow coordinate
    EXPECT_TRUE(has(recorder::made["<dynlight 1><shadowmap>p"].vs, "MAD result.texcoord[3].xyz"));
    // no coordinate within the shadow reserve: nothing
    recorder::clear();
    // Of three coordinates one is reserved, which leaves 0 and 1, and the vertex text writes both.
    // Without the reserve coordinate 2 would be free and a version would be made.
    variantbudget tight = budget(3);
    tight.reserveshadowmap = 1;
    parentshader q(0);
    genshadowmapvariant(tight, recorder::define, q.s, arbvs, arbps);
    EXPECT_TRUE(recorder::made.empty());
}

// Fog arrives in component y of coordinate 3. The replaced words are padded with blanks to their
// old length: the option line and the TEMP line both have 22 characters, and emufogcolor is one
// shorter than result.color.
TEST(shadervariants, fogrewrite)
{
    shadertext ps;
    ps.put("!!ARBfp1.0\nOPTION ARB_fog_linear;\nMUL result.color, a, fragment.fogcoord.x;\nMOV result.color.a, b;\nEND\n");
    rewritefogarb(ps, 3, 1);
    // The factor is (end - coordinate) / (end - start), clamped. With fog from 100 to 300, a
    // coordinate of 250 keeps 0.25 of the colour and takes 0.75 of the fog colour. Only rgb is
    // blended, so the alpha write stays as it was.
    EXPECT_STREQ(ps.str(), "!!ARBfp1.0\nTEMP emufogcolor;     \nMUL  emufogcolor, a, fragment.texcoord[3].y;\nMOV result.color.a, b;\n"
                           "TEMP emufog;\nSUB emufog, state.fog.params.z, fragment.texcoord[3].y;\nMUL_SAT emufog, emufog, state.fog.params.w;\n"
                           "LRP result.color.rgb, emufog, emufogcolor, state.fog.color;\nEND\n");
}

TEST(shadervariants, emulatedfogtakesthereservedcoordinate)
{
    parentshader p(0);
    variantbudget b = budget(4);
    b.emulatefog = true;
    // One of the four coordinates is held back, so the plain budget covers 0 to 2.
    b.reservedynlight = 1;
    gendynlightvariants(b, recorder::define, p.s, "p", arbvs, arbps, 0);
    // coordinate 2 is free below the budget of 3; the reserved coordinate 3 is added and
    // carries the fog, which moves to the free component z of coordinate 1
    const madeversion &two = recorder::made["<dynlight 2>p"];
    EXPECT_TRUE(has(two.vs, "MOV result.texcoord[1].z, vertex.position.z;\n"));
    // The fog output has to disappear from the vertex text once the pixel text reads the fog from
    // a coordinate.
    EXPECT_FALSE(has(two.vs, "result.fogcoord"));
    EXPECT_TRUE(has(two.vs, "MAD result.texcoord[3].xyz, vertex.position, program.env[11].w, program.env[11];\nMOV result.texcoord[3].w, 1;\n"));
    EXPECT_TRUE(has(two.ps, "TEMP emufogcolor;"));
    EXPECT_TRUE(has(two.ps, "SUB emufog, state.fog.params.z, fragment.texcoord[1].z;"));
    // the one-light version keeps the card's own fog
    const madeversion &one = recorder::made["<dynlight 1>p"];
    // A single light fits into coordinate 2, so the reserve is not touched and neither text is
    // rewritten for fog.
    EXPECT_TRUE(has(one.vs, "result.fogcoord"));
    EXPECT_TRUE(has(one.ps, "OPTION ARB_fog_linear;"));
}

TEST(shadervariants, missingpragmawordgeneratesnothing)
{
    parentshader p(shaderglsl);
    const char *ps = "void main(void) {\n#pragma KVAD2_dynlight\n#pragma KVAD2_shadowmap\n}\n";
    gendynlightvariants(budget(), recorder::define, p.s, "p", glslvs, ps, 0);
    genshadowmapvariant(budget(), recorder::define, p.s, glslvs, ps);
    genwatervariant(budget(), recorder::define, p.s, "p", glslvs, ps, 2);
    EXPECT_TRUE(recorder::made.empty());
}
