// Full-screen shader selection and chain shape, blur kernels and the blur
// shader's parameters.
#include <math.h>
#include "tests/render/test_shaderfakegl.h"

// The kernel is symmetric and only one side is stored: weight i serves the taps at +i and -i, so
// it counts twice in the sum while weight 0 counts once.
TEST(blurkernel, weightssumtooneforeveryradius)
{
    for(float sigma : { 0.25f, 0.5f, 1.0f })
        for(int r = 1; r <= 7; r++)
        {
            float weights[8], offsets[8];
            // No valid weight or offset is negative, so -1 marks entries the function left alone.
            // Offset 0 must keep the mark, and entries past the radius must lose it.
            for(int i = 0; i < 8; i++) weights[i] = offsets[i] = -1;
            computeblurkernel(r, sigma, weights, offsets);
            float total = weights[0];
            for(int i = 1; i <= r; i++) total += 2 * weights[i];
            EXPECT_NEAR(total, 1, 1e-5) << r << " " << sigma;
            EXPECT_EQ(offsets[0], -1) << "offset 0 is the caller's";
            for(int i = 1; i <= r; i++)
            {
                EXPECT_GT(weights[i], 0) << r;
                EXPECT_GT(offsets[i], 0) << r;
            }
            // Entries past the radius must be zeroed, because the blur shader is given all eight
            // values whatever the radius is.
            for(int i = r + 1; i < 8; i++)
            {
                EXPECT_EQ(weights[i], 0) << r;
                EXPECT_EQ(offsets[i], 0) << r;
            }
        }
}

TEST(blurkernel, radiusone)
{
    float weights[8], offsets[8] = {};
    computeblurkernel(1, 0.5f, weights, offsets);
    // S = 1: taps at 0 and 1 weigh 1 and e^-0.5, merged into one tap between them
    float a = 1, b = expf(-0.5f), total = 1 + 2 * (a + b);
    // In numbers, b is 0.607 and total is 4.213, which gives weights 0.237 and 0.381 and an offset
    // of 1.378; 0.237 + 2 * 0.381 is 1 again.
    EXPECT_NEAR(weights[0], 1 / total, 1e-6);
    EXPECT_NEAR(weights[1], (a + b) / total, 1e-6);
    // The offset lies between texels 1 and 2 in proportion to their weights, so one linearly
    // filtered fetch there equals two separate ones.
    EXPECT_NEAR(offsets[1], 1 + b / (a + b), 1e-6);
    EXPECT_FLOAT_EQ(weights[0] + 2 * weights[1], 1.0f);
}

// The arrays hold eight entries, the centre and seven more, so 8 is the first radius too large.
// Every entry starts at 5, and each untouched pair must still add up to 10.
TEST(blurkernel, radiusoutsidetherangewritesnothing)
{
    for(int r : { 0, -1, 8 })
    {
        float weights[8], offsets[8];
        for(int i = 0; i < 8; i++) weights[i] = offsets[i] = 5;
        computeblurkernel(r, 1, weights, offsets);
        for(int i = 0; i < 8; i++) EXPECT_EQ(weights[i] + offsets[i], 10) << r;
    }
}

// Weights go to pixel entries 0 and 2 and offsets to 1 and 3, four to an entry. The first two
// components of entry 1 are a vector: offset 1 on the blur axis and 0 on the other, so offsets[0]
// is not passed on.
TEST(blurkernel, shaderparameters)
{
    const float weights[8] = { 0.5f, 0.25f, 0.125f, 0, 0, 0, 0, 0 };
    const float offsets[8] = { 0, 2, 4, 6, 8, 10, 12, 14 };
    struct row
    {
        int direction, size;
        GLenum target;
        // For a 2D texture the offsets are divided by the size, so offsets[1] = 2 with size 2
        // becomes 1. Rectangle textures are addressed in texels, so the third row keeps 2, 4 and 6
        // despite its size of 256.
        float offsets[4], offsets2[4];
    } rows[] = {
        { 0, 2, GL_TEXTURE_2D, { 1, 0, 2, 3 }, { 4, 5, 6, 7 } },
        { 1, 2, GL_TEXTURE_2D, { 0, 1, 2, 3 }, { 4, 5, 6, 7 } },
        { 0, 256, GL_TEXTURE_RECTANGLE_ARB, { 2, 0, 4, 6 }, { 8, 10, 12, 14 } },
    };
    for(const row &r : rows)
    {
        bindblurshader(r.direction, r.size, 2, weights, offsets, r.target);
        for(int i = 0; i < 4; i++)
        {
            EXPECT_EQ(pixelparams[0].value[i], weights[i]);
            EXPECT_EQ(pixelparams[2].value[i], weights[4 + i]);
            EXPECT_EQ(pixelparams[1].value[i], r.offsets[i]) << r.direction << " " << i;
            EXPECT_EQ(pixelparams[3].value[i], r.offsets2[i]) << r.direction << " " << i;
        }
        // Marked local, so the values belong to the shader being bound and a later commit does not
        // send them as frame-wide ones.
        EXPECT_TRUE(pixelparams[1].local);
        EXPECT_STREQ(pixelparams[1].name, "offsets");
    }
}

// The first digit in the name is the number of textures n and the second, if there is one, the
// step. A pair is accepted when (n - 1) * step is at most 6: "bloom42" gives 3 * 2 = 6 and fits,
// "bloom43" gives 9 and falls back to 7 and 1. A zero digit falls back too.
TEST(fullscreenshader, chainshape)
{
    struct row
    {
        const char *name;
        bool scaled;
        int n, step;
    } rows[] = {
        { "bloom", true, 7, 1 },
        { "bloom42", true, 4, 2 },
        { "bloom5", true, 5, 1 },
        { "bloom32", true, 3, 2 },
        { "bloom42", false, 7, 1 }, // without a scale shader the digits mean nothing
        // chains past the 7 textures and 6 framebuffers fall back to the plain chain
        { "bloom99", true, 7, 1 },
        { "bloom43", true, 7, 1 },
        { "bloom9", true, 7, 1 },
        { "bloom0", true, 7, 1 },
        { "bloom40", true, 7, 1 },
        { "bloom71", true, 7, 1 },
        { "bloom23", true, 2, 3 },
        { "", true, 7, 1 },
    };
    for(const row &r : rows)
    {
        // Both start at 0, which no row expects, so the fallback has to write them as well.
        int n = 0, step = 0;
        fullscreenchainshape(r.name, r.scaled, n, step);
        EXPECT_EQ(n, r.n) << r.name;
        EXPECT_EQ(step, r.step) << r.name;
        // This product is the index of the last texture in the chain, so it must stay within the
        // seven textures 0 to 6.
        EXPECT_LE((n - 1) * step, 6) << r.name;
    }
}

struct fullscreenselect : scripttest {};

TEST_F(fullscreenselect, messages)
{
    // The capability flag is a global that other tests read too, so it is saved here and put back
    // at the end.
    bool rect = caprecttex;
    caprecttex = true;
    run("shader 0 fsknown [v] [p]");
    run("setfullscreenshader fsunknown");
    EXPECT_STREQ(takelines(), "no such fullscreen shader: fsunknown");
    run("setfullscreenshader fsknown 255 0 0 0");
    EXPECT_STREQ(takelines(), "now rendering with: fsknown");
    // An empty name turns the effect off without a message, unlike an unknown name.
    run("setfullscreenshader \"\"");
    EXPECT_STREQ(takelines(), "");
    caprecttex = false;
    run("setfullscreenshader fsknown");
    EXPECT_STREQ(takelines(), ""); // no rectangle textures: off, silently
    caprecttex = rect;
}
