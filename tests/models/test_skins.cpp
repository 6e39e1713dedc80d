// The arithmetic of skins apart from GL: the twelve-row shader table, the
// reflection scale sent with the reflective shaders, the glow scale of the
// fixed-function masks and the colours of light 0.
#include <gtest/gtest.h>
#include "engine/models/modelsinternal.h"

TEST(skins, shadertable)
{
    // bumped, reflective, masks, lit, specular, glow
    struct { bool b, r, m, l, s, g; const char *name; } rows[] = {
        { true, true, true, true, false, true, "bumpenvmapmodel" },
        { true, true, false, true, true, true, "bumpenvmapmodel" },
        { true, true, false, true, false, true, "bumpenvmapnospecmodel" },
        { true, true, true, false, true, true, "bumpenvmapnospecmodel" },
        { true, false, true, true, false, false, "bumpmasksmodel" },
        { true, false, true, false, true, true, "bumpmasksnospecmodel" },
        { true, false, true, false, true, false, "bumpnospecmodel" },
        { true, false, false, true, true, true, "bumpmodel" },
        { true, false, false, true, false, true, "bumpnospecmodel" },
        { false, true, true, true, false, true, "envmapmodel" },
        { false, true, false, false, true, true, "envmapnospecmodel" },
        { false, false, true, true, false, true, "masksmodel" },
        { false, false, true, false, false, true, "masksnospecmodel" },
        { false, false, false, true, true, true, "stdmodel" },
        { false, false, false, false, true, true, "nospecmodel" },
        { false, false, true, false, false, false, "nospecmodel" },
    };
    for(auto &r : rows) EXPECT_STREQ(modelshadername(r.b, r.r, r.m, r.l, r.s, r.g), r.name)
        << r.b << r.r << r.m << r.l << r.s << r.g;
}

TEST(skins, envmapscale)
{
    modelskin s;
    s.reflectmin = 0.2f;
    s.reflectmax = 1;
    struct nomesh : modelmesh
    {
        modelmesh *newinstance() const override { return new nomesh; }
    } mesh;
    animframes a;
    a.word = animenvmapped;
    s.chooseshader(mesh, a, false);
    const globalparam &p = paramtable(paramvertex)[6];
    EXPECT_STREQ(p.name, "envmapscale");
    EXPECT_FLOAT_EQ(p.value[0], -0.8f);
    EXPECT_FLOAT_EQ(p.value[1], 1);
    EXPECT_EQ(p.value[2], 0);
    EXPECT_EQ(p.value[3], 0);
}

TEST(skins, glowscale)
{
    struct { float glow, floor; int k; } cases[] = { { 3, 0, 4 }, { 1.5f, 0, 2 }, { 1, 0, 1 }, { 1, 1.5f, 2 }, { 0.5f, 0, 1 } };
    for(auto &c : cases) EXPECT_EQ(glowscalefor(c.glow, c.floor), c.k) << c.glow;
    EXPECT_FLOAT_EQ(3.0f / glowscalefor(3, 0), 0.75f);
    EXPECT_FLOAT_EQ(1.5f / glowscalefor(1.5f, 0), 0.75f);
}

TEST(skins, light0colours)
{
    float amb[4], diff[4];
    light0colours(vec3(0.2f, 0.1f, 0.1f), 0.3f, 0, 1, amb, diff);
    EXPECT_NEAR(amb[0], 0.0675f, 1e-6f);
    EXPECT_NEAR(amb[1], 0.03375f, 1e-6f);
    EXPECT_NEAR(amb[2], 0.03375f, 1e-6f);
    EXPECT_NEAR(diff[0], 0.155f * 1.5f, 1e-6f);
    EXPECT_NEAR(diff[1], 0.0775f * 1.5f, 1e-6f);
    EXPECT_EQ(amb[3], 1);
    // a bright light is not lifted; an ambient of 4/3 or more is all ambient
    light0colours(vec3(1, 1, 1), 0.3f, 0, 1, amb, diff);
    EXPECT_NEAR(diff[0], 0.775f * 1 / 0.775f, 1e-5f);
    light0colours(vec3(0.5f, 0.5f, 0.5f), 2, 0, 1, amb, diff);
    EXPECT_NEAR(amb[0], 0.75f, 1e-6f);
    EXPECT_EQ(diff[0], 0);
    // light from every side (the floor of a dark place) lights every face alike;
    // half of it from the direction leaves half of the directed share to the faces it faces
    light0colours(vec3(0.1f, 0.1f, 0.1f), 0.3f, 0, 0, amb, diff);
    EXPECT_NEAR(amb[0], 0.15f, 1e-6f);
    EXPECT_EQ(diff[0], 0);
    light0colours(vec3(0.4f, 0.4f, 0.4f), 0.3f, 0, 0.5f, amb, diff);
    EXPECT_NEAR(amb[0], 0.4f * 0.6125f * 1.5f, 1e-6f);
    EXPECT_NEAR(diff[0], 0.4f * 0.3875f * 1.5f, 1e-6f);
}
