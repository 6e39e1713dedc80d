// The arithmetic of planar shadows without GL: the direction they fall, the
// projection onto the floor plane, when the stencil can be used and how dark
// a shadow is in water fog and while its model dies.
#include <gtest/gtest.h>
#include "engine/models/modelsinternal.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/shell/shell.h"

namespace
{
    void expectnear(const vec3 &a, const vec3 &b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    }

    vec3 project(const float m[16], const vec3 &p)
    {
        float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        return vec3(x / w, y / w, z / w);
    }
}

TEST(planarshadow, directions)
{
    // from the model's own light: a light straight above gives a shadow straight below
    expectnear(planarshadowdirection(shadowbylight, vec3(0, 0, 1)), vec3(0, 0, 1));
    expectnear(planarshadowdirection(shadowbylight, vec3(0, 0, -1)), vec3(0, 0, 1));
    // a light low in the side: flattened to the horizontal, then raised by (z * 0.5 + 1) * 1.5
    vec3 L = planarshadowdirection(shadowbylight, vec3(3, 4, 0));
    vec3 want(0.6f, 0.8f, 1.5f);
    expectnear(L, want.makeunit());
    // from the scene: the shadow direction itself, made a unit
    vec3 saved = shadowdir;
    shadowdir = vec3(0, 0.7071068f, 1);
    want = shadowdir;
    expectnear(planarshadowdirection(shadowbyscene | shadowbylight, vec3(1, 0, 0)), want.makeunit());
    shadowdir = saved;
}

TEST(planarshadow, projectsalongthedirectionontotheplane)
{
    const struct
    {
        plane p;
        vec3 L, point, onplane;
    } cases[] = {
        { plane(0, 0, 1, -512.25f), vec3(0, 0, 1), vec3(10, 20, 530), vec3(10, 20, 512.25f) },
        { plane(0, 0, 1, -512.25f), vec3(0, 0.6f, 0.8f), vec3(10, 20, 528.25f), vec3(10, 8, 512.25f) },
        // a sloped floor: the point slides along L until n . p + d = 0
        { plane(0, 0.6f, 0.8f, -100), vec3(0, 0, 1), vec3(0, 50, 200), vec3(0, 50, 87.5f) },
    };
    for(const auto &c : cases)
    {
        float m[16];
        planarshadowmatrix(c.p, c.L, m);
        vec3 q = project(m, c.point);
        expectnear(q, c.onplane);
        EXPECT_NEAR(c.p.dist(q), 0, 1e-3f);
        // a point on the plane stays where it is
        expectnear(project(m, c.onplane), c.onplane);
    }
}

TEST(planarshadow, stencilandalpha)
{
    // only an off-screen target without a packed depth-stencil format has no stencil
    const struct
    {
        bool fbo, reflecting;
        int refract;
        bool depthstencil, usable;
    } targets[] = {
        { false, true, 1, false, true }, { true, false, 0, false, true }, { true, true, 0, false, false },
        { true, false, -1, false, false }, { true, false, 1, true, true }, { true, true, 0, true, true },
    };
    for(const auto &t : targets)
    {
        capfbo = t.fbo;
        inreflectpass = t.reflecting;
        refractmode = t.refract;
        capdepthstencil = t.depthstencil;
        EXPECT_EQ(stencilusable(), t.usable) << t.fbo << t.reflecting << t.refract << t.depthstencil;
    }
    capfbo = capdepthstencil = inreflectpass = false;
    refractmode = 0;

    gameclock = 5000;
    dynshadow = 60;
    EXPECT_FLOAT_EQ(planarshadowalpha(2 | animloop, 0, 0), 0.6f);
    // dying: gone a second after its start
    EXPECT_FLOAT_EQ(planarshadowalpha(1, 4500, 0), 0.3f);
    EXPECT_FLOAT_EQ(planarshadowalpha(1, 4000, 0), 0);
    EXPECT_FLOAT_EQ(planarshadowalpha(1, 3000, 0), 0);
    // in the fixed path's water fog it fades over waterfog below the plane, 0 taken as 1
    waterfogpass = true;
    int savedpath = renderpath, savedfog = waterfog;
    float savedz = reflectz;
    renderpath = pathfixed;
    reflectz = 100;
    waterfog = 150;
    EXPECT_FLOAT_EQ(planarshadowalpha(0, 0, 25), 0.3f);
    EXPECT_FLOAT_EQ(planarshadowalpha(0, 0, -50), 0);
    EXPECT_FLOAT_EQ(planarshadowalpha(0, 0, 120), 0.6f);
    waterfog = 0;
    EXPECT_FLOAT_EQ(planarshadowalpha(0, 0, 99.5f), 0.3f);
    EXPECT_FLOAT_EQ(planarshadowalpha(0, 0, 98), 0);
    waterfogpass = false;
    renderpath = savedpath;
    waterfog = savedfog;
    reflectz = savedz;
}
