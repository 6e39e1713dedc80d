// Particle map entities: the label of an unknown effect, shapes and tapes
// from the shape codes, meters, fountains and their offsets, the standing
// explosion, and attributes a map may bring that have no shape.
#include <string.h>
#include "tests/fx/particlefixture.h"

// The number is printed as the map gave it, negative ones too, and the label takes the place of
// the effect, so a bad entity shows up in the world instead of failing silently.
TEST_F(particletest, anunknowneffectshowsitsnumber)
{
    struct row
    {
        int effect;
        const char *label;
    } const rows[] = { { 12, "particles 12?" }, { -1, "particles -1?" }, { 11, "particles 11?" }, { 36, "particles 36?" } };
    for(const row &r : rows)
    {
        emitentityparticles(particleentity(vec3(520, 512, 600), r.effect));
        const listrenderer &labels = (const listrenderer &)slot(10);
        ASSERT_EQ(labels.partcount(), 1) << r.effect;
        EXPECT_STREQ(shownparticletext(labels.head), r.label);
        EXPECT_EQ(labels.head->colour[0], 0x64); // kind 16
        wipeparticles();
    }
}

// The radius is the attribute plus one, 15 giving 16, and the circle lies that same 16 below the
// entity. The particles move straight up at 200, so x and y of dest stay 0.
TEST_F(particletest, acylindershapestartsbelowitscircleandrisesstraightup)
{
    const vec3 at(520, 512, 600);
    mapentity &e = particleentity(at, 8, 259, 15, 0xF80);
    // The first call comes between timer ticks and must leave nothing, or the count of five below
    // would be ten.
    emitnow = false;
    emitentityparticles(e);
    EXPECT_EQ(slot(slotball).partcount(), 0); // only when the timer fires
    emitnow = true;
    emitentityparticles(e);
    varenderer<vaquads> &balls = va<vaquads>(slotball);
    ASSERT_EQ(balls.livecount, 5);
    for(int i = 0; i < 5; i++)
    {
        const particlerec &p = balls.slots[i];
        EXPECT_NEAR(hypotf(p.origin.x - at.x, p.origin.y - at.y), 16, 1e-3);
        EXPECT_FLOAT_EQ(p.origin.z, at.z - 16);
        EXPECT_NEAR(p.dest.x, 0, 1e-3);
        EXPECT_NEAR(p.dest.y, 0, 1e-3);
        EXPECT_NEAR(p.dest.z, 200, 1e-3);
        EXPECT_TRUE(p.fade >= 1 && p.fade <= 600);
        EXPECT_FLOAT_EQ(p.size, 4.8f);
        // Each hex digit of 0xF80 becomes the high half of a byte whose low half is F: FF, 8F, 0F.
        EXPECT_EQ(p.colour[0], 0xFF);
        EXPECT_EQ(p.colour[1], 0x8F);
        EXPECT_EQ(p.colour[2], 0x0F);
    }
}

// The code is 256 plus 33, and the radius 9 + 1 = 10. Inverted means that the random point on the
// circle is the origin and the entity the dest.
TEST_F(particletest, aninvertedspokeshaperunstapesfromthecirclebacktotheentity)
{
    const vec3 at(520, 512, 600);
    emitentityparticles(particleentity(at, 4, 256 + 33, 9));
    varenderer<vatapes> &tapes = va<vatapes>(slottape);
    ASSERT_EQ(tapes.livecount, 5);
    for(int i = 0; i < 5; i++)
    {
        const particlerec &p = tapes.slots[i];
        EXPECT_FLOAT_EQ(p.origin.x, at.x); // a circle in the y-z plane
        EXPECT_NEAR(hypotf(p.origin.y - at.y, p.origin.z - at.z), 10, 1e-3);
        EXPECT_EQ(p.dest, at);
    }
}

// This goes through the 64 codes above 256, for tapes and for balls, with a radius of 7 + 1 = 8.
// The finite checks matter because a direction of zero length would turn into NaN when scaled.
TEST_F(particletest, everyshapecodegivesfinitepointsnearitsentity)
{
    const vec3 at(520, 512, 600);
    for(int code = 0; code < 64; code++)
    {
        for(int effect : { 4, 8 })
        {
            emitentityparticles(particleentity(at, effect, 256 + code, 7));
            partrenderer &r = slot(effect == 4 ? slottape : slotball);
            ASSERT_EQ(r.partcount(), 5) << code;
            particlerec *slots = effect == 4 ? va<vatapes>(slottape).slots : va<vaquads>(slotball).slots;
            for(int i = 0; i < 5; i++)
            {
                const particlerec &p = slots[i];
                // The bound is 14, just over the 13.86 from the centre of a cube to its corner
                // when half its side is 8.
                EXPECT_LE(p.origin.distanceto(at), 8 * 1.75f) << code;
                EXPECT_TRUE(std::isfinite(p.dest.x) && std::isfinite(p.dest.y) && std::isfinite(p.dest.z)) << code;
                // For balls dest is a velocity, scaled to 200 whatever the shape; for tapes it is
                // the other end, so its length is not checked.
                if(effect == 8) { EXPECT_NEAR(p.dest.length(), 200, 1e-2) << code; }
            }
            wipeparticles();
        }
    }
    // no radius, no shape
    emitentityparticles(particleentity(at, 8, 259, -1));
    // The attribute plus one is the radius, so -1 comes to 0 and -100 to less than nothing; both
    // are refused.
    emitentityparticles(particleentity(at, 8, 259, -100));
    EXPECT_EQ(slot(slotball).partcount(), 0);
}

// The axis is code + 2 modulo 3, and codes above 2 point backward: 4 gives 6 % 3 = 0, so x, and
// backward. For -3 the sum is -1, which C++'s % would leave negative, so it has to be wrapped
// round to 2, the z axis. The length is the attribute plus one, here 5.
TEST_F(particletest, anorientedparticlepointsalongitsdirectioncode)
{
    const vec3 at(520, 512, 600);
    struct row
    {
        int code;
        vec3 dest;
    } const rows[] = {
        { 0, vec3(520, 512, 605) }, { 1, vec3(525, 512, 600) }, { 2, vec3(520, 517, 600) },
        { 3, vec3(520, 512, 595) }, { 4, vec3(515, 512, 600) }, { 5, vec3(520, 507, 600) },
        // negative codes from a map count round the same three axes, forward
        { -1, vec3(520, 517, 600) }, { -2, vec3(525, 512, 600) }, { -3, vec3(520, 512, 605) },
    };
    for(const row &r : rows)
    {
        emitentityparticles(particleentity(at, 4, r.code, 4, 0xFFF));
        varenderer<vatapes> &tapes = va<vatapes>(slottape);
        ASSERT_EQ(tapes.livecount, 1) << r.code;
        EXPECT_EQ(tapes.slots[0].origin, at);
        EXPECT_EQ(tapes.slots[0].dest, r.dest) << r.code;
        EXPECT_EQ(tapes.slots[0].fade, 1);
        wipeparticles();
    }
}

// 250 hundredths would be 2.5 and is held at 1. An amount of 0 still makes a meter, an empty one.
TEST_F(particletest, metersfilltheirattributeinhundredthsuptoone)
{
    struct row
    {
        int effect, amount, slot;
        float value;
    } const rows[] = { { 5, 250, slotmeter, 1 }, { 5, 50, slotmeter, 0.5f }, { 6, 100, slotmetervs, 1 }, { 6, 0, slotmetervs, 0 } };
    for(const row &r : rows)
    {
        emitentityparticles(particleentity(vec3(520, 512, 600), r.effect, r.amount, 0x00F));
        const listrenderer &meters = (const listrenderer &)slot(r.slot);
        ASSERT_EQ(meters.partcount(), 1);
        EXPECT_FLOAT_EQ(meters.head->extra.number, r.value);
        EXPECT_EQ(meters.head->colour[2], 0xFF);
        EXPECT_EQ(meters.head->fade, 1);
        wipeparticles();
    }
}

// The code picks the axis and sign as for the oriented particle; -4 wraps round to y, forward. The
// offset is random in whole units, hence the exact comparisons.
TEST_F(particletest, afountainemitsupto9unitsalongitscode)
{
    const vec3 at(520, 512, 600);
    struct row
    {
        int code, axis;
        float sign;
    } const rows[] = { { 3, 2, -1 }, { 0, 2, 1 }, { 1, 0, 1 }, { 5, 1, -1 }, { -4, 1, 1 } };
    for(const row &r : rows)
    {
        mapentity &e = particleentity(at, 2, r.code);
        // Each call emits four particles. A hundred calls make it nearly certain that the random
        // offset reaches both 0 and 9, which the test demands.
        for(int i = 0; i < 100; i++) emitentityparticles(e);
        varenderer<vatrails> &trail = va<vatrails>(slottrail);
        ASSERT_EQ(trail.livecount, 400);
        float least = 1e9f, most = -1e9f;
        for(int i = 0; i < trail.livecount; i++)
        {
            vec3 moved = trail.slots[i].origin - at;
            for(int k = 0; k < 3; k++)
                if(k != r.axis) { EXPECT_EQ(moved[k], 0); }
            // Multiplying by the sign makes a backward fountain count from 0 up to 9 as well.
            float along = moved[r.axis] * r.sign;
            least = fminf(least, along);
            most = fmaxf(most, along);
        }
        EXPECT_EQ(least, 0) << r.code;
        EXPECT_EQ(most, 9) << r.code;
        // the water's colour
        uint8_t wr, wg, wb;
        watertint(wr, wg, wb);
        EXPECT_EQ(trail.slots[0].colour[0], wr);
        EXPECT_EQ(trail.slots[0].colour[2], wb);
        wipeparticles();
    }
}

// The growth is the attribute plus one, 9 giving 10, while the size stays at 4.
TEST_F(particletest, anexplosionentitystandswithitsgrowthandcolour)
{
    emitentityparticles(particleentity(vec3(520, 512, 600), 3, 9, 0x123));
    const listrenderer &fireballs = (const listrenderer &)slot(slotfireball);
    ASSERT_EQ(fireballs.partcount(), 1);
    EXPECT_FLOAT_EQ(fireballs.head->extra.number, 10);
    EXPECT_EQ(fireballs.head->colour[0], 0x1F);
    EXPECT_EQ(fireballs.head->colour[1], 0x2F);
    EXPECT_EQ(fireballs.head->colour[2], 0x3F);
    EXPECT_FLOAT_EQ(fireballs.head->size, 4);
    struct row
    {
        int v, colour;
    } const colours[] = { { 0, 0x0F0F0F }, { 0xFFF, 0xFFFFFF }, { 0x123, 0x1F2F3F }, { -1, 0xFFFFFF } };
    // Bits above the lowest twelve are ignored, so -1 gives the same white as 0xFFF.
    for(const row &c : colours) EXPECT_EQ(expandcolour12(c.v), c.colour) << c.v;
}

// Every call makes one flame, but smoke comes at random, so its count over 60 calls is held to a
// wide range instead of a number.
TEST_F(particletest, firesmokesnowandthenaboveitself)
{
    const vec3 at(520, 512, 600);
    mapentity &e = particleentity(at, 0);
    int smoke = 0;
    for(int i = 0; i < 60; i++) emitentityparticles(e);
    smoke = slot(slotrisingsmoke).partcount();
    EXPECT_EQ(slot(slotball).partcount(), 60);
    EXPECT_GT(smoke, 5);
    EXPECT_LT(smoke, 40);
    EXPECT_FLOAT_EQ(va<vaquads>(slotrisingsmoke).slots[0].origin.z, at.z + 3);
    wipeparticles();
    // The timer is still on, so it is the water view alone that stops the fire here.
    inreflectpass = true;
    emitentityparticles(e);
    EXPECT_EQ(slot(slotball).partcount(), 0);
}
