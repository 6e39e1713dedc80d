// Shader definitions and their script commands: definition rules, shared
// programs of variants, alternatives and fast shaders, error reports, and the
// release and recompilation around a GL reset.
#include <unistd.h>
#include "tests/render/test_shaderfakegl.h"

namespace
{
    // Pending parameters are shared by the whole program and go to the next new shader, so
    // leftovers are dropped after each test before they can reach another one's definitions.
    struct shaderdefs : scripttest
    {
        void TearDown() override
        {
            pendingparams.shrink(0);
            scripttest::TearDown();
        }
        // Reads the table directly, so it returns the record of that very name, even an invalid
        // one. findshader follows alternatives and may return a different shader.
        static shaderentry *entry(const char *name) { return shadertable().lookup(name); }
    };

    const char *const glslvs = "void main(void) { gl_Position = ftransform(); }";
    const char *const glslps = "void main(void) { gl_FragColor = vec4(1.0); }";
}

TEST_F(shaderdefs, validnameisnotredefinedandkeepspendingparams)
{
    run("shader 0 defkeep [!!ARBvp1.0 first] [!!ARBfp1.0 first]");
    // The name is already valid, so the second definition is skipped as a whole: the first text
    // stays and the pixel parameter (index 2, values 1 2 3 4) is still waiting.
    run("setpixelparam 2 1 2 3 4; shader 0 defkeep [!!ARBvp1.0 second] [!!ARBfp1.0 second]");
    EXPECT_STREQ(entry("defkeep")->vstext, "!!ARBvp1.0 first");
    ASSERT_EQ(pendingparams.length, 1);
    // the next new shader takes the parameter as its default
    run("shader 0 defkeep2 [a] [b]");
    shaderentry *s = findshader("defkeep2");
    ASSERT_EQ(s->defaultparams.length, 1);
    EXPECT_EQ(s->defaultparams[0].kind, parampixel);
    EXPECT_EQ(s->defaultparams[0].index, 2);
    EXPECT_EQ(s->defaultparams[0].value[3], 4);
    EXPECT_EQ(pendingparams.length, 0);
}

TEST_F(shaderdefs, invalidnameisdefinedagain)
{
    fakegl::driver gl(pathglsl);
    // BROKEN makes the fake driver fail the compile. The record stays in the table but is not
    // valid, which is what lets the same name be defined again.
    run("shader 4 defagain [void main(void) { BROKEN }] [void main(void) {}]");
    shaderentry *first = entry("defagain");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isvalid());
    EXPECT_STREQ(run("isshaderdefined defagain"), "0");
    run("shader 4 defagain [void main(void) { gl_Position = ftransform(); }] [void main(void) {}]");
    EXPECT_EQ(entry("defagain"), first); // the same record, valid again
    EXPECT_TRUE(first->isvalid());
    EXPECT_STREQ(run("isshaderdefined defagain"), "1");
}

TEST_F(shaderdefs, glslondefinitionpathisdropped)
{
    renderpath = pathassembly;
    // Type 4 is GLSL, which the assembly path cannot run. No record is made, and the pending
    // parameter is thrown away, unlike when a valid name is defined twice.
    run("setuniformparam foo 1 1 1 1; shader 4 defdropped [a] [b]");
    renderpath = pathfixed;
    EXPECT_EQ(entry("defdropped"), nullptr);
    EXPECT_EQ(pendingparams.length, 0);
    EXPECT_STREQ(run("isshaderdefined defdropped"), "0");
}

TEST_F(shaderdefs, unsupportedtexturetargetsdropthedefinition)
{
    bool cube = capcubemap, rect = caprecttex;
    // The targets a shader needs are found in its program text, here CUBE and RECT. With both
    // capabilities off only the 2D shader gets through; with them on, the same RECT text is
    // accepted.
    capcubemap = caprecttex = false;
    run("shader 0 defcube [v] [TEX r, t, texture[0], CUBE;]");
    run("shader 0 defrect [v] [TEX r, t, texture[0], RECT;]");
    run("shader 0 deftwod [v] [TEX r, t, texture[0], 2D;]");
    capcubemap = caprecttex = true;
    run("shader 0 defrect2 [v] [TEX r, t, texture[0], RECT;]");
    capcubemap = cube;
    caprecttex = rect;
    EXPECT_STREQ(run("concat (isshaderdefined defcube) (isshaderdefined defrect) (isshaderdefined deftwod) (isshaderdefined defrect2)"), "0 0 1 1");
}

TEST_F(shaderdefs, variantsharesprograms)
{
    run("shader 0 defparent [pv] [pp]");
    // rows 1 needs three variants before index 2 can be named
    run("variantshader 0 defparent 1 [v0] [p0]; variantshader 0 defparent 1 [v1] [p1]; variantshader 0 defparent 1 [v2] [p2]");
    run("variantshader 0 defparent 3 [v3] [p3]");
    // A vertex text that is just numbers names a variant to share with, as row and then index: "1
    // , 2" is the third variant of row 1. With the index left out, as in "3", it is 0.
    run("variantshader 0 defparent 4 [1 , 2] []");
    run("variantshader 0 defparent 4 [3] [own]");
    run("variantshader 0 defparent 4 [1, 9] [own]");
    shaderentry *parent = findshader("defparent");
    ASSERT_EQ(parent->variants[4].length, 3);
    shaderentry *a = parent->variants[4][0], *b = parent->variants[4][1], *c = parent->variants[4][2];
    // The name holds the index first and then the row: variant 0 of row 4.
    EXPECT_STREQ(a->name, "<variant:0,4>defparent");
    EXPECT_EQ(a->reusevs, parent->variants[1][2]);
    EXPECT_EQ(a->vstext, nullptr);
    EXPECT_EQ(a->reuseps, parent); // an empty text uses the parent's own program
    EXPECT_EQ(b->reusevs, parent->variants[3][0]);
    EXPECT_STREQ(b->pstext, "own");
    EXPECT_EQ(b->reuseps, nullptr);
    EXPECT_EQ(c->reusevs, nullptr); // past the end of the row
    EXPECT_EQ(c->vstext, nullptr);
}

TEST_F(shaderdefs, variantrowsoutsidetherecordarerefused)
{
    run("shader 0 defrows [pv] [pp]");
    run("variantshader 0 defrows 5 [v] [p]");
    EXPECT_STREQ(takelines(), "shader variant row must be 0..4: defrows");
    // Here the variant's own row 2 is fine, but its text asks to share from row 7. The message
    // therefore names the variant and not its parent, and nothing may be left behind in the rows
    // or in the table.
    run("variantshader 0 defrows 2 [7 , 0] [p]");
    EXPECT_STREQ(takelines(), "shader variant row must be 0..4: <variant:0,2>defrows");
    shaderentry *s = findshader("defrows");
    for(int row = 0; row < variantrows; row++) EXPECT_EQ(s->variants[row].length, 0);
    EXPECT_EQ(entry("<variant:0,2>defrows"), nullptr);
    // a negative row defines a plain shader
    run("variantshader 0 defrowsplain -1 [v] [p]");
    EXPECT_TRUE(findshader("defrowsplain"));
}

TEST_F(shaderdefs, variantcopiesparentdefaults)
{
    run("setvertexparam 3 1 2 3 4; shader 0 defvarparams [v] [p]");
    // The parent has already taken the pending vertex parameter, so the variant's single default
    // can only come from the parent.
    run("variantshader 0 defvarparams 0 [v] [p]");
    shaderentry *v = findshader("<variant:0,0>defvarparams");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->defaultparams.length, 1);
    EXPECT_EQ(v->defaultparams[0].index, 3);
    EXPECT_EQ(v->variantof, findshader("defvarparams"));
}

TEST_F(shaderdefs, fastshaderlevels)
{
    run("shader 0 deffast5 [v] [p]; shader 0 deffast0 [v] [p]; shader 0 deffastto [v] [p]");
    // A level fills the slots from 0 up to itself, and 5 is cut to the last slot. The unknown
    // target in the last command must leave the slots of deffast0 as they were, although level 2
    // would have reached all three checked below.
    run("fastshader deffast5 deffastto 5; fastshader deffast0 deffastto 0; fastshader deffast0 nosuchshader 2");
    shaderentry *five = findshader("deffast5"), *zero = findshader("deffast0"), *to = findshader("deffastto");
    for(int i = 0; i < fastshaderlevels; i++) EXPECT_EQ(five->fastshader[i], to);
    EXPECT_EQ(zero->fastshader[0], to);
    // A slot that was never set names the shader itself, so a lookup needs no null check.
    EXPECT_EQ(zero->fastshader[1], zero);
    EXPECT_EQ(zero->fastshader[2], zero);
    int detail = shaderdetail;
    // Detail 1 reads slot 1, which deffast5 has filled and deffast0 has not. At detail 3 the slots
    // are not used and even deffast5 stands for itself.
    shaderdetail = 1;
    EXPECT_EQ(five->detailshader(), to);
    EXPECT_EQ(zero->detailshader(), zero);
    shaderdetail = 3;
    EXPECT_EQ(five->detailshader(), five);
    shaderdetail = detail;
}

TEST_F(shaderdefs, alternatives)
{
    run("shader 0 defalt [v] [p]");
    run("altshader defundefined defalt");
    EXPECT_EQ(findshader("defundefined"), findshader("defalt"));
    // a native shader keeps its own programs
    run("shader 0 defnative [v] [p]; altshader defnative defalt");
    EXPECT_EQ(findshader("defnative"), entry("defnative"));
    entry("defnative")->native = false;
    run("altshader defnative defundefined");
    EXPECT_EQ(findshader("defnative"), findshader("defalt")); // through the chain
    EXPECT_STREQ(run("isshadernative nevershader"), "0");
    EXPECT_STREQ(run("isshadernative defalt"), "1");
    // an unknown alternative changes nothing
    run("altshader defother nosuchshader");
    EXPECT_EQ(entry("defother"), nullptr);
}

TEST_F(shaderdefs, setshadermessagesbypath)
{
    run("shader 0 defslot [v] [p]");
    shaderentry *before = slotshader;
    // An unknown name keeps the current slot shader but still drops the pending parameters, so
    // they cannot end up on a later shader.
    run("setpixelparam 0 1 1 1 1; setshader nosuchshader");
    EXPECT_STREQ(takelines(), ""); // path 0 says nothing
    EXPECT_EQ(pendingparams.length, 0);
    EXPECT_EQ(slotshader, before);
    renderpath = pathglsl;
    run("setshader nosuchshader");
    renderpath = pathfixed;
    EXPECT_STREQ(takelines(), "no such shader: nosuchshader");
    run("setshader defslot");
    EXPECT_EQ(slotshader, findshader("defslot"));
}

TEST_F(shaderdefs, brokenshaderreportsandgoeson)
{
    fakegl::driver gl(pathglsl);
    testing::internal::CaptureStdout();
    // The console gets only the heading, while the compiler's log goes to standard output. The
    // echo shows that a failed definition does not stop the rest of the script.
    run("shader 4 defbroken [void main(void) {}] [BROKEN]; echo after");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(takelines(), "GLSL ERROR (PS:defbroken)|\f1after");
    EXPECT_NE(out.find("GLSL ERROR (PS:defbroken)\nerror: broken\n"), std::string::npos) << out;
    EXPECT_STREQ(run("isshaderdefined defbroken"), "0");
    // Both halves compile here and only the link fails, so the report says PROG instead of PS.
    run("shader 4 defnolink [void main(void) {}] [NOLINK]");
    EXPECT_STREQ(takelines(), "GLSL ERROR (PROG:defnolink)");
}

TEST_F(shaderdefs, glslcompilebindssamplersandparams)
{
    fakegl::driver gl(pathglsl);
    // A vertex parameter is found in the program by "v" and its index, here v1, and a uniform
    // parameter by its own name. A location of 0 or more means the program has it.
    run("setvertexparam 1 0 0 0 0; setuniformparam glowscale 1 1 1 0");
    run("shader 4 defsamplers [uniform vec4 v1; void main(void) {}] [uniform sampler2D tex0, tex3; uniform vec4 glowscale; void main(void) {}]");
    // The digit in a sampler's name is its texture unit, so tex3 gets unit 3 even though tex1 and
    // tex2 are not declared.
    EXPECT_EQ(gl.take(), "sampler tex0 0|sampler tex3 3");
    shaderentry *s = findshader("defsamplers");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->defaultparams.length, 2);
    EXPECT_GE(s->defaultparams[0].location, 0); // "v1"
    EXPECT_GE(s->defaultparams[1].location, 0); // "glowscale"
    EXPECT_EQ(fakegl::inuse, 0u); // unbound after set-up
}

TEST_F(shaderdefs, recordssurviveagltreset)
{
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // The standard shaders are read by a path relative to the source tree, so the test has to run
    // from there until the recompile is done.
    ASSERT_EQ(chdir(TM_SOURCE_DIR), 0);
    loadstdshaders();
    shaderentry *world = findshader("stdworld"), *glow = findshader("glowworld");
    ASSERT_TRUE(world && glow);
    EXPECT_EQ(stdshaders[stdworld], world);
    run("shader 0 defmapshader [v] [p]");
    // The programs go and the stdshaders slots are emptied, but the records stay at their
    // addresses. The recompile fills those same records, so pointers taken before the reset still
    // hold after it.
    freeshaders();
    EXPECT_EQ(stdshaders[stdworld], nullptr);
    EXPECT_FALSE(world->isvalid()); // standard shaders are redefined from the file
    EXPECT_TRUE(findshader("defmapshader")); // the others keep their texts
    // Saved and put back around the recompile so that a change made there does not reach later
    // tests.
    bool persist = persistmode;
    recompileshaders();
    persistmode = persist;
    // a slot that kept the pointer names the live shader again
    EXPECT_EQ(findshader("stdworld"), world);
    EXPECT_EQ(findshader("glowworld"), glow);
    EXPECT_TRUE(world->isvalid());
    EXPECT_EQ(stdshaders[stdworld], world);
    ASSERT_EQ(chdir(cwd), 0);
}
