// Shader parameters: the two tables and what reaches the driver, GLSL
// bindings by name, script-set parameters, and their transfer into texture
// slots.
#include "tests/render/test_shaderfakegl.h"

namespace
{
    // Adds the clean-up of the script-set parameters and the chosen slot shader, both of which are
    // globals.
    struct shaderparams : scripttest
    {
        void TearDown() override
        {
            // Parameters still pending would become defaults of the next shader defined, so a test
            // that leaves some behind would change the following one.
            pendingparams.shrink(0);
            slotshader = nullptr;
            scripttest::TearDown();
        }
        // an assembly shader recorded on path 0, for binding on path 1
        static shaderentry *asmshader(const char *name)
        {
            // The texts v and p are no assembly programs, so the definition runs under pathfixed.
            // The caller's path is put back before the lookup, and activating the shader then
            // sends env parameters.
            int path = renderpath;
            renderpath = pathfixed;
            runscript(("shader 0 " + std::string(name) + " [v] [p]").c_str());
            renderpath = path;
            return findshader(name);
        }
    };
}

// Queueing only writes the table, and activating the shader commits it. An entry goes out when its
// value changed or when it was marked dirty.
TEST_F(shaderparams, unchangedvalueisnotsentagainuntildirtied)
{
    fakegl::driver gl(pathassembly);
    shaderentry *s = asmshader("parunchanged");
    queueenvparam("fogselect", paramvertex, 8, 1, 2, 3, 4);
    shader::activate(s);
    EXPECT_EQ(gl.take(), "env v8 1 2 3 4");
    queueenvparam("fogselect", paramvertex, 8, 1, 2, 3, 4);
    // Queueing the same four numbers leaves the entry marked as uploaded, which is why the next
    // activation sends nothing.
    EXPECT_EQ(vertexparams[8].state, paramuploaded);
    shader::activate(s);
    EXPECT_EQ(gl.take(), "");
    // Once dirtied, the entry counts as unsent although its numbers are the same, so the third
    // identical queueing reaches the driver.
    dirtyenvparams(paramvertex, 8, 100);
    queueenvparam("fogselect", paramvertex, 8, 1, 2, 3, 4);
    shader::activate(s);
    EXPECT_EQ(gl.take(), "env v8 1 2 3 4");
}

TEST_F(shaderparams, localframeparameterisnotcommitted)
{
    fakegl::driver gl(pathassembly);
    shaderentry *s = asmshader("parlocal");
    queueenvparam("camera", paramvertex, 4, 5, 5, 5, 1);
    // Written straight into the table as local and pending. If the commit did not skip local
    // entries, "env v3" would show up in the calls next to v4.
    vertexparams[3] = globalparam{ "orientbinormal", { 1, 0, 0, 0 }, true, parampending };
    shader::activate(s);
    EXPECT_EQ(gl.take(), "env v4 5 5 5 1");
    // sent at once, a local parameter goes out without a commit
    sendlocalparam("texgenS", paramvertex, 0, 1, 0, 0, 0);
    EXPECT_EQ(gl.take(), "env v0 1 0 0 0");
}

TEST_F(shaderparams, vertexandpixelparameterofoneuniformshareabinding)
{
    fakegl::driver gl(pathglsl);
    runscript("shader 4 parshared [uniform vec4 ambient; void main(void) {}] [uniform vec4 ambient, fogcolour; void main(void) {}]");
    shaderentry *s = findshader("parshared");
    ASSERT_TRUE(s);
    // The two tables get different values for ambient, so the recorded upload tells which one was
    // used.
    queueenvparam("ambient", paramvertex, 3, 1, 1, 1, 1);
    queueenvparam("ambient", parampixel, 3, 2, 2, 2, 2);
    queueenvparam("fogcolour", parampixel, 4, 0.5f, 0, 0, 0);
    queueenvparam("notinprogram", parampixel, 5, 9, 9, 9, 9);
    shader::activate(s);
    // Four values were queued, but ambient shares one binding and notinprogram has no uniform,
    // which leaves two.
    ASSERT_EQ(s->bindings.length, 2);
    // bindmap holds the vertex entries first and the pixel entries from engineparamcount on, so
    // both ambient entries point at the same binding.
    EXPECT_EQ(s->bindmap[3], s->bindmap[engineparamcount + 3]);
    EXPECT_EQ(s->bindmap[engineparamcount + 5], bindunknown); // looked for again later
    // one binding, the vertex value sent first, the pixel value not sent over it
    EXPECT_EQ(gl.take(), "uniform ambient 1 1 1 1|uniform fogcolour 0.5 0 0 0");
    // a change is sent once, at the next commit
    queueenvparam("fogcolour", parampixel, 4, 0.25f, 0, 0, 0);
    shader::activate(s);
    // The second activation finds the value already uploaded and adds nothing.
    shader::activate(s);
    EXPECT_EQ(gl.take(), "uniform fogcolour 0.25 0 0 0");
}

// The text has no uniform called offsets, so the parameter is bound by its kind and index instead:
// pixel parameter 1 finds "p1". Pixel parameter 0 would need "p0", which the text lacks, so
// weights is dropped.
TEST_F(shaderparams, localsendtoglslbindsbyindexname)
{
    fakegl::driver gl(pathglsl);
    runscript("shader 4 parbyindex [void main(void) {}] [uniform vec4 p1; void main(void) {}]");
    shaderentry *s = findshader("parbyindex");
    shader::activate(s);
    // Discards whatever the activation sent, so the next take shows only the two local sends.
    gl.take();
    sendlocalparam("offsets", parampixel, 1, 1, 2, 3, 4);
    sendlocalparam("weights", parampixel, 0, 1, 1, 1, 1);
    EXPECT_EQ(gl.take(), "uniform p1 1 2 3 4");
    EXPECT_EQ(s->bindmap[engineparamcount + 0], bindnone); // a local one without uniform is not asked again
}

// Named parameters are matched by name, indexed ones by kind and index together. Setting the same
// one again replaces its value, while vertex 2 and pixel 2 remain two entries. An index outside 0
// to 7 adds nothing and prints a message.
TEST_F(shaderparams, pendingparams)
{
    struct row
    {
        const char *script;
        int entries;
        float lastx;
        const char *lines;
    } rows[] = {
        { "setuniformparam a 1 0 0 0; setuniformparam b 2 0 0 0", 2, 2, "" },
        { "setuniformparam a 1 0 0 0; setuniformparam a 3 0 0 0", 1, 3, "" },
        { "setvertexparam 2 1 0 0 0; setpixelparam 2 4 0 0 0", 2, 4, "" },
        { "setpixelparam 7 1 0 0 0; setpixelparam 7 5 0 0 0", 1, 5, "" },
        { "setvertexparam 8 1 0 0 0", 0, 0, "shader param index must be 0..7\n" },
        { "setpixelparam -1 1 0 0 0", 0, 0, "shader param index must be 0..7\n" },
    };
    for(const row &r : rows)
    {
        // Each row starts from an empty list, otherwise the counts would add up over the rows.
        pendingparams.shrink(0);
        runscript(r.script);
        EXPECT_EQ(pendingparams.length, r.entries) << r.script;
        // An empty list has no last entry, so the value is compared only when one is expected.
        if(r.entries) { EXPECT_EQ(pendingparams.last().value[0], r.lastx) << r.script; }
        EXPECT_STREQ(takelines(), r.lines) << r.script;
    }
}

TEST_F(shaderparams, slotkeepsonlyvaluesthatdifferfromthedefaults)
{
    fakegl::driver gl(pathglsl);
    // Set before the definition, these become the shader's defaults, in this order: glowscale at 0
    // and colorscale at 1.
    runscript("setuniformparam glowscale 1 1 1 0; setuniformparam colorscale 1 1 1 0");
    runscript("shader 4 parslot [void main(void) {}] [uniform vec4 glowscale, colorscale; void main(void) {}]");
    runscript("setshader parslot");
    // Set after setshader, these are meant for the slot. colorscale differs from its default and
    // is kept, glowscale equals its default and is dropped, and undefined is not a parameter of
    // this shader and is dropped too.
    runscript("setuniformparam colorscale 0.5 1 1 0; setuniformparam glowscale 1 1 1 0; setuniformparam undefined 2 2 2 2");
    slotshading shading;
    dynarray<paramvalue> values;
    setslotshader(shading, values, nullptr);
    EXPECT_EQ(shading.shader, findshader("parslot"));
    ASSERT_EQ(values.length, 1);
    EXPECT_STREQ(values[0].name, "colorscale");
    EXPECT_EQ(values[0].index, 1); // the default's position in a GLSL shader
    EXPECT_EQ(values[0].value[0], 0.5f);
    // bound for the slot: its value, then the default it does not override
    shaderentry *s = findshader("parslot");
    shader::activate(s);
    gl.take();
    applyparamvalues(s, values);
    EXPECT_EQ(gl.take(), "uniform colorscale 0.5 1 1 0|uniform glowscale 1 1 1 0");
    // Applying the same values again finds them already uploaded and sends nothing.
    applyparamvalues(s, values);
    EXPECT_EQ(gl.take(), "");
}

// The parameter index is moved up by 16, so pixel 0 becomes p16 and vertex 2 becomes v18. The
// slot's value replaces the pixel default of 1 1 1 1, and the vertex default, which nothing
// overrides, follows it.
TEST_F(shaderparams, assemblyslotvaluesgotothehightableentries)
{
    fakegl::driver gl(pathassembly);
    // These have to come before the definition to be recorded as the shader's defaults.
    runscript("setpixelparam 0 1 1 1 1; setvertexparam 2 3 3 3 3");
    shaderentry *s = asmshader("parasmslot");
    dynarray<paramvalue> values;
    values.append(paramvalue{ nullptr, parampixel, 0, -1, { 0.5f, 0.5f, 0.5f, 1 } });
    shader::activate(s);
    gl.take();
    applyparamvalues(s, values);
    EXPECT_EQ(gl.take(), "env p16 0.5 0.5 0.5 1|env v18 3 3 3 3");
    EXPECT_TRUE(pixelparams[16].local);
    applyparamvalues(s, values);
    EXPECT_EQ(gl.take(), "");
}

// Which parameter supplies the glow depends on the chosen shader. The speed is divided by 1000, so
// 500 becomes 0.5 and 2000 becomes 2. For colorworld a pixel parameter 0 that differs from 1 1 1
// is written in front of the picture name as a colour tag, and an equal one leaves the name alone.
TEST_F(shaderparams, glowandcolourofslots)
{
    struct row
    {
        const char *script; // defines and chooses the shader
        vec3 glow, pulse;
        float speed;
        const char *picture;
    } rows[] = {
        { "setpixelparam 0 2 3 4 0; shader 0 parglowworld [v] [p]; setshader parglowworld", vec3(2, 3, 4), vec3(0, 0, 0), 0, "a.png" },
        { "setvertexparam 0 5 6 7 0; shader 0 parvglowworld [v] [p]; setshader parvglowworld", vec3(5, 6, 7), vec3(0, 0, 0), 0, "a.png" },
        { "setvertexparam 1 500 0 0 0; setvertexparam 2 1 2 3 0; shader 0 parpulseglowworld [v] [p]; setshader parpulseglowworld",
          vec3(1, 1, 1), vec3(1, 2, 3), 0.5f, "a.png" },
        { "setuniformparam pulseglowscale 4 4 4 0; setuniformparam pulseglowspeed 2000 0 0 0; shader 0 parbumppulseglowworld [v] [p]; setshader parbumppulseglowworld",
          vec3(1, 1, 1), vec3(4, 4, 4), 2, "a.png" },
        { "if (isshaderdefined colorworld) [] [setpixelparam 0 1 1 1 0; shader 0 colorworld [v] [p]]; setshader colorworld; setpixelparam 0 0.5 0.25 1 0",
          vec3(1, 1, 1), vec3(0, 0, 0), 0,
          "<ffcolor:0.500000/0.250000/1.000000>a.png" },
        { "setshader colorworld; setpixelparam 0 1 1 1 0", vec3(1, 1, 1), vec3(0, 0, 0), 0, "a.png" },
    };
    for(const row &r : rows)
    {
        runscript(r.script);
        slotshading shading;
        dynarray<paramvalue> values;
        fixedstring picture;
        // setslotshader may rewrite the name in place, so each row begins with a fresh copy.
        copyfixed(picture, "a.png");
        setslotshader(shading, values, picture);
        EXPECT_EQ(shading.glowcolor, r.glow) << r.script;
        EXPECT_EQ(shading.pulseglowcolor, r.pulse) << r.script;
        EXPECT_EQ(shading.pulseglowspeed, r.speed) << r.script;
        EXPECT_STREQ(picture, r.picture) << r.script;
    }
}

TEST_F(shaderparams, slotsamplersfollowthepictures)
{
    fakegl::driver gl(pathglsl);
    runscript("shader 5 parsamplers [void main(void) {}] "
              "[uniform sampler2D diffusemap, lmcolor, lmdir, stex0, normalmap, specmap, glowmap, shadowmap; void main(void) {}]");
    shaderentry *s = findshader("parsamplers");
    gl.take();
    // A sampler setting names no program and goes to the one in use, so the shader's program is
    // made current first.
    fakegl::inuse = s->program;
    // diffuse, other, normal, specular combined into the diffuse, glow
    int kinds[] = { 0, 1, 3, -2, 4 };
    bindslotsamplers(s, kinds, 5);
    EXPECT_EQ(gl.take(), "sampler lmcolor 1|sampler lmdir 2|sampler shadowmap 7|sampler diffusemap 0|sampler stex0 3|sampler normalmap 4|sampler glowmap 5");
}
