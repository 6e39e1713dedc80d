// Combiner expressions and the cache that keeps repeated set-ups from
// reaching GL; state changes are recorded instead of sent.
#include <gtest/gtest.h>
#include <vector>
#include "engine/render/combiner.h"

namespace
{
    // Two records are equal when both the name and the value match, so comparing vectors of them
    // also checks the order in which the changes were made.
    struct call
    {
        GLenum pname;
        GLint value;
        bool operator==(const call &o) const { return pname == o.pname && value == o.value; }
    };

    struct recorder : tmusink
    {
        std::vector<call> calls;
        void texenvi(GLenum pname, GLint value) override { calls.push_back({ pname, value }); }
        // Keeps just the first component, as hundredths cut to an integer: 0.5 is stored as 50.
        // That is enough to count colour changes, but a difference in the other components would
        // not show here.
        void texenvfv(GLenum pname, const GLfloat *value) override { calls.push_back({ pname, GLint(value[0] * 100) }); }
    };

    // The start is taken by value, so the parse works on a copy and the caller's combiner stays as
    // it was. The mode goes through by reference because an expression can switch it, as "TKP14"
    // does.
    tmucombiner parsed(const char *expr, GLenum &mode, tmucombiner start = defaultrgbcombiner)
    {
        parsecombiner(expr, start, mode);
        return start;
    }
}

class combiners : public ::testing::Test
{
protected:
    recorder rec;
    // The recorder is attached last, so nothing done while the cache is being reset can end up in
    // its list. With maxtmus at 4, units 0 to 3 accept changes.
    void SetUp() override
    {
        renderpath = pathfixed;
        maxtmus = 4;
        resettmucache();
        tmuoutput = &rec;
    }
    void TearDown() override
    {
        // The sink points at a member of this fixture, which is destroyed after the test, so the
        // global pointer must not outlive it.
        tmuoutput = nullptr;
        maxtmus = 0;
        resettmucache();
    }
};

TEST_F(combiners, modulatewithscale)
{
    GLenum mode = GL_COMBINE_ARB;
    // C becomes argument 0, T argument 1, the star picks GL_MODULATE and "x 2" sets the scale.
    tmucombiner c = parsed("C * T x 2", mode);
    EXPECT_EQ(c.function, GLenum(GL_MODULATE));
    EXPECT_EQ(c.sources[0], GLenum(GL_PRIMARY_COLOR_ARB));
    EXPECT_EQ(c.sources[1], GLenum(GL_TEXTURE));
    EXPECT_EQ(c.operands[0], GLenum(GL_SRC_COLOR));
    EXPECT_EQ(c.scale, 2);
    EXPECT_EQ(mode, GLenum(GL_COMBINE_ARB));
    // unnamed fields keep what they had: the scale and argument 2
    tmucombiner again = parsed("C * T", mode, c);
    EXPECT_EQ(again.scale, 2);
    EXPECT_EQ(again.sources[2], GLenum(GL_CONSTANT_ARB));
}

TEST_F(combiners, expressiontable)
{
    // The order of the suffixes matters: "C~a" reads one minus alpha, while in "Ca~" the tilde
    // comes last and the operand ends as one minus colour. Letters work in either case, as "t . p"
    // shows.
    struct
    {
        const char *expr;
        GLenum function;
        // The argument slot that source and operand are checked against; the row says nothing
        // about the other slots.
        int arg;
        GLenum source, operand;
        int scale;
    } cases[] = {
        { "P , T @ C~a", GL_INTERPOLATE_ARB, 2, GL_PRIMARY_COLOR_ARB, GL_ONE_MINUS_SRC_ALPHA, 1 },
        { "P , T @ Ca~", GL_INTERPOLATE_ARB, 2, GL_PRIMARY_COLOR_ARB, GL_ONE_MINUS_SRC_COLOR, 1 },
        { "= Ta", GL_REPLACE, 0, GL_TEXTURE, GL_SRC_ALPHA, 1 },
        { "P + T", GL_ADD, 1, GL_TEXTURE, GL_SRC_COLOR, 1 },
        { "Ka * P~a", GL_MODULATE, 1, GL_PREVIOUS_ARB, GL_ONE_MINUS_SRC_ALPHA, 1 },
        { "Pa * Ta x 4", GL_MODULATE, 1, GL_TEXTURE, GL_SRC_ALPHA, 4 },
        { "T - K", GL_SUBTRACT_ARB, 1, GL_CONSTANT_ARB, GL_SRC_COLOR, 1 },
        { "t . p", GL_DOT3_RGB_ARB, 1, GL_PREVIOUS_ARB, GL_SRC_COLOR, 1 },
        { "T 3 C", GL_MODULATE_ADD_ATI, 1, GL_PRIMARY_COLOR_ARB, GL_SRC_COLOR, 1 },
        { "0 + k", GL_ADD, 0, GL_ZERO, GL_SRC_COLOR, 1 },
        { "C * T x", GL_MODULATE, 1, GL_TEXTURE, GL_SRC_COLOR, 1 },   // a trailing X changes nothing
        { "C * T x 3", GL_MODULATE, 1, GL_TEXTURE, GL_SRC_COLOR, 1 }, // GL has no scale 3
        { "T P C K T", GL_MODULATE, 3, GL_CONSTANT_ARB, GL_SRC_COLOR, 1 }, // a fifth argument is dropped
    };
    for(auto &c : cases)
    {
        GLenum mode = GL_COMBINE_ARB;
        tmucombiner r = parsed(c.expr, mode);
        EXPECT_EQ(r.function, c.function) << c.expr;
        EXPECT_EQ(r.sources[c.arg], c.source) << c.expr;
        EXPECT_EQ(r.operands[c.arg], c.operand) << c.expr;
        EXPECT_EQ(r.scale, c.scale) << c.expr;
        EXPECT_EQ(mode, GLenum(GL_COMBINE_ARB)) << c.expr;
    }
}

TEST_F(combiners, combine4)
{
    GLenum mode = GL_COMBINE_ARB;
    // T, K and P fill arguments 0 to 2. The 1 has no source of its own: it is stored as GL_ZERO
    // read through one minus colour, which gives 1 - 0 = 1. The final 4 selects the four-argument
    // mode with GL_ADD.
    tmucombiner c = parsed("TKP14", mode);
    EXPECT_EQ(mode, GLenum(GL_COMBINE4_NV));
    EXPECT_EQ(c.function, GLenum(GL_ADD));
    GLenum sources[4] = { GL_TEXTURE, GL_CONSTANT_ARB, GL_PREVIOUS_ARB, GL_ZERO };
    GLenum operands[4] = { GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR };
    for(int i = 0; i < 4; i++)
    {
        EXPECT_EQ(c.sources[i], sources[i]) << i;
        EXPECT_EQ(c.operands[i], operands[i]) << i;
    }
}

TEST_F(combiners, firstconfigurationsendsallinorder)
{
    // A null alpha expression still sets up alpha, with the texture times the previous stage at
    // scale 1. The mode goes first, then the rgb half, then the alpha half, with each source
    // followed by its operand.
    configuretmu(1, "C * T x 2", nullptr);
    std::vector<call> expected = {
        { GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB },
        { GL_COMBINE_RGB_ARB, GL_MODULATE },
        { GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB }, { GL_OPERAND0_RGB_ARB, GL_SRC_COLOR },
        { GL_SOURCE1_RGB_ARB, GL_TEXTURE }, { GL_OPERAND1_RGB_ARB, GL_SRC_COLOR },
        { GL_RGB_SCALE_ARB, 2 },
        { GL_COMBINE_ALPHA_ARB, GL_MODULATE },
        { GL_SOURCE0_ALPHA_ARB, GL_TEXTURE }, { GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA },
        { GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB }, { GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA },
        { GL_SOURCE2_ALPHA_ARB, GL_CONSTANT_ARB }, { GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA },
        { GL_ALPHA_SCALE, 1 },
    };
    // the unknown start has no argument 2 in the rgb expression: it is never set, so it
    // is compared as 0 against 0 and not sent
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(combiners, repeatedconfigurationsendsnothing)
{
    configuretmu(0, "T , P @ Ca", "= Ta");
    // The first set-up has filled the cache; emptying the list leaves just what the identical
    // second one sends.
    rec.calls.clear();
    configuretmu(0, "T , P @ Ca", "= Ta");
    EXPECT_TRUE(rec.calls.empty());
    settmucolour(0, 0.5f, 0.5f, 0.5f, 1);
    settmucolour(0, 0.5f, 0.5f, 0.5f, 1);
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].pname, GLenum(GL_TEXTURE_ENV_COLOR));
}

TEST_F(combiners, clearandscale)
{
    configuretmu(0, "C * T x 4", nullptr);
    rec.calls.clear();
    // Clearing goes back to plain modulate and takes the rgb scale from 4 to 1. The alpha scale
    // was already 1, so it is not sent again.
    cleartmu(0);
    std::vector<call> expected = { { GL_TEXTURE_ENV_MODE, GL_MODULATE }, { GL_RGB_SCALE_ARB, 1 } };
    EXPECT_EQ(rec.calls, expected);
    rec.calls.clear();
    settmuscale(0, 0, 2); // 0 keeps the rgb scale
    expected = { { GL_ALPHA_SCALE, 2 } };
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(combiners, source3onlyincombine4)
{
    configuretmu(0, "TKP14", nullptr);
    bool sawsource3 = false;
    // Argument 3 is sent in the four-argument mode; the plain combine set-up on unit 1 above has
    // no such entry.
    for(const call &c : rec.calls) if(c.pname == GL_SOURCE3_RGB_NV) sawsource3 = true;
    EXPECT_TRUE(sawsource3);
    EXPECT_EQ(rec.calls[0], (call{ GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV }));
}

TEST_F(combiners, nothingoffthefixedpathorbeyondunits)
{
    // Neither value is pathfixed, so each of the four setters has to return without sending.
    for(int path : { 1, 2 })
    {
        renderpath = path;
        configuretmu(0, "C * T", nullptr);
        cleartmu(0);
        settmucolour(0, 1, 1, 1, 1);
        settmuscale(0, 2, 2);
        EXPECT_TRUE(rec.calls.empty());
        // The cached mode must stay 0 too. If it recorded a state that was never sent, a later
        // set-up on the fixed path would be taken for a repeat and skipped.
        EXPECT_EQ(tmucache[0].mode, 0u);
    }
    renderpath = pathfixed;
    // Unit 4 is the first one past maxtmus, and -1 lies below the range.
    configuretmu(4, "C * T", nullptr);
    configuretmu(-1, "C * T", nullptr);
    configuretmu(9, "C * T", nullptr);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(tmucache[4].mode, 0u);
}
