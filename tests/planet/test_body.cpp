// Planet bodies without GL: the keys and factory list of init, the frame of
// update (face order, horizon, the planet's own frame), the choice of ground
// and sky programs, the scattering uniforms, the CPU scattering of the sky
// shells with its optical-depth table, and the height above the ground.
#include <math.h>
#include "bodyfixture.h"

namespace
{
    const char *airplanet = "position=0, 0, 0\nradius=10\nfrustum.radius=10\nmax.height=2\natmosphere.radius=20\n"
                            "atmosphere.wavelength=0.5, 0.6, 0.7\natmosphere.Kr=0.003\natmosphere.Km=0.002\n"
                            "atmosphere.Esun=12\natmosphere.g=-0.9\n";
    const float turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};

    void updateat(planetbody &b, const vec3 &camera, const vec3 &light = vec3(-100, 0, 0))
    {
        const float c[3] = {camera.x, camera.y, camera.z}, l[3] = {light.x, light.y, light.z};
        b.update(l, c, turn, 1.25f, 16);
    }
}

TEST_F(planetbuilt, onlyaposition)
{
    planetbody &b = make("position=1, 2, 3\n");
    EXPECT_EQ(b.position, vec3(1, 2, 3));
    EXPECT_EQ(b.radius, 0);
    EXPECT_EQ(b.atmosphereradius, 0);
    EXPECT_TRUE(b.factories.empty());
    for(int f = 0; f < 6; f++)
    {
        ASSERT_NE(b.roots[f], nullptr);
        EXPECT_EQ(b.roots[f]->face(), f);
        for(int e = 0; e < 4; e++) EXPECT_EQ(b.roots[f]->neighbours[e], b.roots[faceadjacency[f][e]]);
    }
    updateat(b, vec3(1, 2, 13));
    EXPECT_EQ(b.groundprogram(), int(progbump));
    EXPECT_EQ(b.scatter.inner.count, 2452);
    EXPECT_EQ(b.scatter.outer.count, 9902);
    EXPECT_EQ(b.scatter.inner.vertices[7].colour[0], 230);
    EXPECT_EQ(b.scatter.outer.vertices[7].colour[2], 230);
    // without shader objects every program says so and stays empty
    EXPECT_TRUE(logged("Shader objects not supported, unable to load packages/planet/shaders/BumpVert.glsl"));
    EXPECT_TRUE(logged("Shader objects not supported, unable to load packages/planet/shaders/SkyFromAtmosphereVert.glsl"));
    for(const glslprogram &p : b.programs) EXPECT_EQ(p.program, 0u);
}

TEST_F(planetbuilt, factorylist)
{
    const struct { const char *keys; size_t made; } cases[] = {
        {"factory.2.type=CSimpleColorMapFactory\n", 0},                                      // the list starts at 1
        {"factory.1.type=CNoSuchFactory\nfactory.2.type=CGrassFactory\n", 1},                 // unknown names add nothing
        {"factory.1.type=CPlanetaryObject\nfactory.2.type=CSimpleCraterFactory\n", 1},        // nor what is no factory
        {"factory.1.type=CSimpleHeightMapFactory\nfactory.2.type=CSimpleHeightMapFactory\n", 2},
    };
    for(const auto &c : cases)
    {
        planetbody &b = make(std::string("position=0, 0, 0\nradius=5\n") + c.keys);
        EXPECT_EQ(b.factories.size(), c.made) << c.keys;
    }
}

TEST_F(planetbuilt, faceorderandhorizon)
{
    planetbody &b = make("position=0, 0, 0\nradius=10\nfrustum.radius=10\nmax.height=2\n");
    // straight above the middle of face 2; the four faces at its sides are
    // equally far and keep their numbers' order
    updateat(b, vec3(0, 30, 0));
    const uint8_t expected[6] = {2, 0, 1, 4, 5, 3};
    for(int i = 0; i < 6; i++) EXPECT_EQ(b.faceorder[i], expected[i]) << i;
    EXPECT_EQ(b.cameraface, 2);
    EXPECT_FLOAT_EQ(b.camu, 0.5f);
    EXPECT_FLOAT_EQ(b.cameradistance, 30);
    EXPECT_FLOAT_EQ(b.horizon, sqrtf(20 * 20 + 2 * 20 * 10));
    // without relief the ground is in sight up to the camera's tangent to it
    EXPECT_FLOAT_EQ(b.sightdistance, sqrtf(30 * 30 - 10 * 10));
    // on the ground the height counts as the maximum height
    updateat(b, vec3(0, 0, -11));
    EXPECT_EQ(b.faceorder[0], 5);
    EXPECT_FLOAT_EQ(b.horizon, sqrtf(2 * 2 + 2 * 2 * 10));
    EXPECT_FLOAT_EQ(b.sightdistance, sqrtf(11 * 11 - 10 * 10));
    EXPECT_LE(b.nodescreated, 50);
    EXPECT_EQ(b.light, vec3(-100, 0, 0));
}

TEST_F(planetbuilt, planetframe)
{
    planetbody &b = make("position=5, -3, 8\nradius=4\n");
    float n = sqrtf(0.01f + 0.04f + 0.09f + 0.81f);
    const float q[4] = {0.1f / n, 0.2f / n, 0.3f / n, 0.9f / n};
    for(int i = 0; i < 4; i++) b.orientation[i] = q[i];
    float m[16];
    b.modelmatrix(m);
    EXPECT_FLOAT_EQ(m[12], 5);
    EXPECT_FLOAT_EQ(m[15], 1);
    // the planet's frame and back
    const vec3 p(1.5f, -2, 0.25f);
    vec3 world(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
               m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    vec3 back = b.toplanet(world);
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);
    // the height above the sphere of a planet without factories
    for(int i = 0; i < 4; i++) b.orientation[i] = i == 3 ? 1 : 0;
    EXPECT_NEAR(b.altitude(vec3(5, -3, 15)), 3, 1e-4f);
    EXPECT_NEAR(b.altitude(vec3(5 + 6, -3 + 6, 8 + 6)), sqrtf(108) - 4, 1e-3f);
}

TEST_F(planetbuilt, programsbydistance)
{
    planetbody &b = make(airplanet);
    const struct { float distance; int ground, sky; } cases[] = {
        {19.5f, progbumpgroundfromatmo, progskyfromatmosphere},
        {20, progbumpgroundfromspace, progskyfromspace}, // equal: seen from space
        {40, progbumpgroundfromspace, progskyfromspace},
    };
    for(const auto &c : cases)
    {
        updateat(b, vec3(0, 0, c.distance));
        EXPECT_EQ(b.groundprogram(), c.ground) << c.distance;
        EXPECT_EQ(b.skyprogram(), c.sky) << c.distance;
    }
    // drawn with the programs: the ground one, then the sky one, then none
    for(int i = 0; i < planetprograms; i++) b.programs[i].program = 100 + i;
    glstub::programsused().clear();
    planetshading shaders;
    updateat(b, vec3(0, 0, 19.5f));
    b.draw(shaders);
    std::vector<unsigned> atmo = {100 + progbumpgroundfromatmo, 0, 100 + progskyfromatmosphere, 0};
    EXPECT_EQ(glstub::programsused(), atmo);
    // without the scattering shaders no program is used
    glstub::programsused().clear();
    planetshading fixed;
    fixed.scatteringshaders = false;
    b.draw(fixed);
    EXPECT_TRUE(glstub::programsused().empty());
    for(glslprogram &p : b.programs) p.program = 0;
}

TEST_F(planetbuilt, scatteringuniforms)
{
    planetbody &b = make(airplanet);
    updateat(b, vec3(3, 0, 25), vec3(0, 0, -200));
    glslprogram &p = b.programs[progbumpgroundfromspace];
    p.program = 7; // any handle: the stubs answer
    glstub::uniforms().clear();
    b.setscattering(p);
    auto &u = glstub::uniforms();
    EXPECT_EQ(u.size(), 21u);
    auto is = [&u](const char *name, std::vector<float> want) {
        ASSERT_EQ(u.count(name), 1u) << name;
        ASSERT_EQ(u[name].size(), want.size()) << name;
        for(size_t i = 0; i < want.size(); i++) EXPECT_NEAR(u[name][i], want[i], 1e-4f * fmaxf(1, fabsf(want[i]))) << name;
    };
    is("v3CameraPos", {3, 0, 25});
    is("v3LightPos", {0, 0, -1}); // the light's direction
    is("v3InvWavelength", {1 / powf(0.5f, 4), 1 / powf(0.6f, 4), 1 / powf(0.7f, 4)});
    is("fCameraHeight", {sqrtf(634)});
    is("fCameraHeight2", {634});
    is("fInnerRadius", {10});
    is("fInnerRadius2", {100});
    is("fOuterRadius", {20});
    is("fOuterRadius2", {400});
    is("fKrESun", {0.003f * 12});
    is("fKmESun", {0.002f * 12});
    is("fKr4PI", {0.003f * 4 * 3.14159f});
    is("fKm4PI", {0.002f * 4 * 3.14159f});
    is("fScale", {0.1f});
    is("fScaleDepth", {0.25f});
    is("fScaleOverScaleDepth", {0.4f});
    is("g", {-0.9f});
    is("g2", {0.81f});
    is("nSamples", {2});
    is("fSamples", {2});
    is("s2Tex", {0});
    p.program = 0;
}

TEST_F(planetbuilt, cpuscattering)
{
    planetbody &b = make(airplanet);
    // set up with the planet: the radii of the ground and the atmosphere
    EXPECT_FLOAT_EQ(b.scatter.innerradius, 10);
    EXPECT_FLOAT_EQ(b.scatter.outerradius, 20);
    EXPECT_FLOAT_EQ(b.scatter.scale, 0.1f);
    EXPECT_FLOAT_EQ(b.scatter.kr4pi, 0.003f * 4 * 3.14159f);
    EXPECT_FLOAT_EQ(b.scatter.wavelength4[1], powf(0.6f, 4));
    const imagebuffer &t = b.scatter.opticaldepth;
    ASSERT_EQ(t.width, 128);
    ASSERT_EQ(t.channels, 4);
    const float *texel = (const float *)t.data;
    EXPECT_FLOAT_EQ(texel[0], expf(-0.000001f / 10 / 0.25f));
    EXPECT_FLOAT_EQ(texel[2], expf(-0.000001f / 10 / 0.1f));
    EXPECT_GT(texel[1], 0);
    EXPECT_GT(texel[1], texel[3]); // the Mie layer is the thinner one
    // straight down from the ground the ray meets the ground: 0.75 of the row above
    const float *down = texel + 127 * 128 * 4, *above = texel + 126 * 128 * 4;
    EXPECT_FLOAT_EQ(down[0], 0.75f * above[0]);

    // the light moves: the constants follow in the next update
    updateat(b, vec3(0, 0, 15), vec3(0, 300, 0));
    EXPECT_EQ(b.scatter.lightdir, vec3(0, 1, 0));
    // the shells lie on the ground and at the top of the air
    EXPECT_FLOAT_EQ(b.scatter.inner.radius, 10);
    EXPECT_FLOAT_EQ(b.scatter.outer.radius, 20);
    // straight down onto the ground through five units of air: some light, partly covering
    spherevertex below = b.scatter.inner.vertices[0];
    b.scattervertex(below);
    EXPECT_GT(below.colour[3], 0);
    EXPECT_LT(below.colour[3], 255);
    EXPECT_GT(below.colour[2], 0);
    // a camera on the vertex: no air between, so nothing covered
    spherevertex at = {{0, 0, 15}, {1, 2, 3, 4}};
    b.scattervertex(at);
    for(int k = 0; k < 4; k++) EXPECT_EQ(at.colour[k], 0) << k;

    // drawn with per-vertex scattering: every vertex the ground does not hide
    // is scattered, the others are clear; the farther along the ground the
    // line of sight runs, the more the air covers it
    planetshading vertex;
    vertex.scatteringshaders = false;
    vertex.vertexscattering = true;
    b.draw(vertex);
    int seen = 0, hidden = 0, grazing = 0;
    for(int i = 0; i < b.scatter.inner.count; i++)
    {
        const spherevertex &s = b.scatter.inner.vertices[i];
        if(!b.insight(s.pos))
        {
            hidden++;
            for(int k = 0; k < 4; k++) EXPECT_EQ(s.colour[k], 0) << i;
            continue;
        }
        seen++;
        EXPECT_GE(s.colour[3], below.colour[3]) << i;
        grazing += s.pos[2] < 8 && s.colour[3] > 2 * below.colour[3];
    }
    EXPECT_GT(seen, 100);
    EXPECT_GT(hidden, 100);
    EXPECT_GT(grazing, 20);
    EXPECT_EQ(memcmp(b.scatter.inner.vertices[0].colour, below.colour, 4), 0);

    // without scattering the shells keep their own colours at the opacity of the air seen straight down
    planetshading plain;
    plain.scatteringshaders = false;
    b.draw(plain);
    EXPECT_GT(b.scatter.plainopacity, 0.05f);
    EXPECT_LT(b.scatter.plainopacity, 0.5f);
    const unsigned char *c = b.scatter.inner.vertices[7].colour;
    EXPECT_EQ(c[3], scatterbyte(b.scatter.plainopacity));
    EXPECT_EQ(c[0], 230 * c[3] / 255);
    EXPECT_EQ(c[1], 128 * c[3] / 255);
    EXPECT_EQ(b.scatter.outer.vertices[7].colour[2], 230 * c[3] / 255);
}

TEST(planetscattering, bytesandphases)
{
    const struct { float c; int byte; } bytes[] = {{1.0f, 255}, {0.5f, 128}, {2, 255}, {-1, 0}, {0.999f, 255}, {0.25f, 64}, {0, 0}};
    for(const auto &b : bytes) EXPECT_EQ(scatterbyte(b.c), b.byte) << b.c;
    EXPECT_EQ(scatterbyte(NAN), 0);
    imagebuffer phase;
    phase.init(8, 1, 1, 2, GL_LUMINANCE_ALPHA, GL_FLOAT);
    phasetable(phase, 10, 0.5f, 0.25f, 0);
    const float *p = (const float *)phase.data;
    // k = 1 first; with g = 0 the Mie phase is 0.75 (1 + k²) like the Rayleigh one
    EXPECT_FLOAT_EQ(p[0], 0.75f * 2 * 10 * 0.5f);
    EXPECT_FLOAT_EQ(p[1], 0.75f * 2 * 10 * 0.25f);
    // k = 0 at the middle entry
    EXPECT_FLOAT_EQ(p[8], 0.75f * 10 * 0.5f);
    EXPECT_FLOAT_EQ(p[9], 0.75f * 10 * 0.25f);
}
