// The fog plane parameters, the view matrices and the oblique near plane,
// without GL.
#include <gtest/gtest.h>
#include <string.h>
#include "engine/render/render.h"

TEST(fogplane, parameters)
{
    loadfogplane(0, 0, false);
    const float *sel = vertexparams[8].value, *pl = vertexparams[9].value;
    EXPECT_STREQ(vertexparams[8].name, "fogselect");
    EXPECT_STREQ(vertexparams[9].name, "fogplane");
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(1, 0, 0, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(0, 0, 0, 0));
    loadfogplane(2, 10, false, 0.5f, 0.25f);
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(0, 0.5f, 0.25f, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(0, 0, 2, -10));
    const float plane[4] = { 1, 2, 3, 4 };
    loadfogplanev(plane, false);
    EXPECT_EQ(vec4(sel[0], sel[1], sel[2], sel[3]), vec4(0, 0, 0, 0));
    EXPECT_EQ(vec4(pl[0], pl[1], pl[2], pl[3]), vec4(1, 2, 3, 4));
}

TEST(viewmatrices, inverseofarigidview)
{
    viewmatrixset v = {};
    // a quarter turn about z, a mirror in y and a move, column-major
    const float m[16] = { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, -7, 3, 1 };
    memcpy(v.modelview, m, sizeof(m));
    for(int i = 0; i < 16; i++) v.projection[i] = i % 5 == 0 ? 1 : 0;
    computeviewmatrices(v);
    // inverse x modelview is the identity
    for(int col = 0; col < 4; col++)
        for(int row = 0; row < 4; row++)
        {
            float sum = 0;
            for(int k = 0; k < 4; k++) sum += v.invmodelview[k * 4 + row] * v.modelview[col * 4 + k];
            EXPECT_NEAR(sum, row == col ? 1 : 0, 1e-6) << row << "," << col;
        }
    for(int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(v.mvp[i], v.modelview[i]);
}

TEST(obliqueclip, thenearplanebecomesthewaterplane)
{
    // looking along -z from (0, 0, 50) (GL's eye space), a 90 degree perspective
    viewmatrixset &v = viewmatrices;
    const float m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1 };
    memcpy(v.modelview, m, sizeof(m));
    float n = 0.54f, f = 2048;
    const float p[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0 };
    memcpy(v.projection, p, sizeof(p));
    computeviewmatrices(v);
    // the world plane z = 10, its positive side away from the camera: what lies
    // beyond it is drawn, what lies between it and the eye is cut
    float out[16];
    obliqueclipmatrix(0, 0, -1, 10, out);
    auto clip = [&](float x, float y, float z, float &cz, float &cw) {
        float eye[4] = { x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                         x * m[2] + y * m[6] + z * m[10] + m[14], 1 };
        cz = out[2] * eye[0] + out[6] * eye[1] + out[10] * eye[2] + out[14] * eye[3];
        cw = out[3] * eye[0] + out[7] * eye[1] + out[11] * eye[2] + out[15] * eye[3];
    };
    float cz, cw;
    for(float x : { -5.0f, 0.0f, 7.0f })
    {
        clip(x, 3, 10, cz, cw);
        EXPECT_NEAR(cz / cw, -1, 1e-4) << x; // on the near plane
    }
    clip(0, 0, 5, cz, cw);
    EXPECT_GT(cz / cw, -1); // beyond the plane: in front of the near plane
    clip(0, 0, 20, cz, cw);
    EXPECT_LT(cz / cw, -1); // between the eye and the plane: clipped away
}
