// Far-to-near order of material faces and the faces each pass takes.
#include <gtest/gtest.h>
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/fx/fx.h"
#include "engine/render/camera.h"
#include "engine/render/fog.h"
#include "engine/render/view.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

namespace
{
    matfaceview view(vec3 cam, float yaw, float pitch)
    {
        matfaceview v;
        setupmatfaceview(v, cam, yaw, pitch, false, 0);
        return v;
    }
}

TEST(matorder, viewaxesfollowthelookdirection)
{
    struct { float yaw, pitch; int axes[3]; } cases[] = {
        {0, 0, {1, 0, 2}},    // along -y; x before z on the tie
        {90, 0, {0, 1, 2}},   // along +x
        {0, -80, {2, 1, 0}},  // down
        {45, 0, {0, 1, 2}},   // equal x and y keep x first
        {200, 30, {1, 2, 0}},
    };
    for(auto &t : cases)
    {
        matfaceview v = view(vec3(10.7f, -3.9f, 5), t.yaw, t.pitch);
        for(int i = 0; i < 3; i++) EXPECT_EQ(v.axes[i], t.axes[i]) << t.yaw << " " << t.pitch << " axis " << i;
        EXPECT_EQ(v.ref, ivec3(10, -3, 5));
    }
    // a reflection mirrors the camera in the water plane and the pitch with it
    matfaceview r;
    setupmatfaceview(r, vec3(1, 2, 70.5f), 0, 60, true, 64);
    EXPECT_EQ(r.ref, ivec3(1, 2, 57));
    EXPECT_EQ(r.axes[0], 2);
}

TEST(matorder, comparisondecidesalongthefirstaxisthatseparatesthefaces)
{
    // glass panes across y in front of a camera at y 100 looking along -y
    matface nearpane = matface(materialglass, 2, ivec3(0, 60, 0), 16, 16);
    matface farpane = matface(materialglass, 2, ivec3(0, 20, 0), 16, 16);
    // x faces: one near along y but far along x, the other the opposite way
    matface nearbyy = matface(materialglass, 0, ivec3(10, 90, 40), 20, 8);
    matface nearbyx = matface(materialglass, 0, ivec3(95, 20, 40), 20, 8);
    // a face spanning the camera's x, beside one wholly to its side
    matface around = matface(materialglass, 2, ivec3(90, 40, 0), 16, 20);
    matface beside = matface(materialglass, 2, ivec3(10, 40, 0), 16, 20);
    struct { const matface *a, *b; float yaw; int expected; } cases[] = {
        {&nearpane, &farpane, 0, 1},
        {&farpane, &nearpane, 0, -1},
        {&nearbyy, &nearbyx, 0, 1},  // y decides first
        {&nearbyy, &nearbyx, 90, -1}, // x decides first
        {&around, &beside, 90, 1},
        {&beside, &around, 90, -1},
    };
    for(auto &t : cases)
    {
        matfaceview v = view(vec3(100, 100, 50), t.yaw, 0);
        EXPECT_EQ(comparematfaces(*t.a, *t.b, v), t.expected) << (t.a - &nearpane) << " yaw " << t.yaw;
    }
}

TEST(matorder, crossingfacesleaveittothematerial)
{
    matfaceview v = view(vec3(50, 50, 50), 0, 0);
    // an x face and a y face crossing each other overlap on every axis
    matface water = matface(materialwater, 0, ivec3(48, 40, 40), 16, 16);
    matface glass = matface(materialglass, 2, ivec3(40, 48, 40), 16, 16);
    matface otherwater = matface(materialwater, 2, ivec3(40, 48, 40), 16, 16);
    EXPECT_LT(comparematfaces(glass, water, v), 0);
    EXPECT_GT(comparematfaces(water, glass, v), 0);
    EXPECT_EQ(comparematfaces(water, otherwater, v), 0);
}

TEST(matorder, facesonbothsidesofthecameragotothenextaxis)
{
    // looking along +x; along x the two lie on either side of the camera at
    // interleaved distances, so y decides
    matfaceview v = view(vec3(50, 50, 50), 90, 0);
    matface a = matface(materialglass, 2, ivec3(20, 10, 0), 20, 16);
    matface b = matface(materialglass, 2, ivec3(60, 80, 0), 10, 16);
    EXPECT_LT(comparematfaces(a, b, v), 0);
    EXPECT_GT(comparematfaces(b, a, v), 0);
}

namespace
{
    struct matpasses : ::testing::Test
    {
        vertexarray low, high;
        matface lowfaces[6], highfaces[2];
        dynarray<matface *> out;
        dynent camera;
        dynent *oldcamera = cameraent;

        void SetUp() override
        {
            cameraent = &camera;
            // an array below height 64 with every kind of face, one above it with glass
            lowfaces[0] = matface(materialwater, 5, ivec3(0, 0, 48), 16, 16);
            lowfaces[1] = matface(materialwater, 1, ivec3(16, 0, 32), 16, 16);
            lowfaces[2] = matface(materiallava, 5, ivec3(32, 0, 48), 16, 16);
            lowfaces[3] = matface(materialglass, 3, ivec3(0, 16, 32), 16, 16);
            lowfaces[4] = matface(0x81, 4, ivec3(0, 0, 32), 16, 16);
            lowfaces[5] = matface(0x90, 0, ivec3(48, 0, 32), 16, 16);
            highfaces[0] = matface(materialglass, 1, ivec3(16, 0, 96), 16, 16);
            highfaces[1] = matface(materiallava, 2, ivec3(0, 0, 96), 16, 16);
            low.matsurfaces = lowfaces;
            low.matsurfcount = 6;
            low.cellorigin = ivec3(0, 0, 0);
            low.cellsize = 64;
            high.matsurfaces = highfaces;
            high.matsurfcount = 2;
            high.cellorigin = ivec3(0, 0, 64);
            high.cellsize = 64;
            low.nextvisible = &high;
            visiblehead = &low;
            reflectedhead = nullptr;
        }
        void TearDown() override
        {
            visiblehead = reflectedhead = nullptr;
            cameraent = oldcamera;
            inreflectpass = inglarepass = ineditmode = false;
            refractmode = 0;
            reflectz = 1e16f;
        }

        // which of the faces came out, as a sorted bit set of 0..5 low, 6..7 high
        int taken()
        {
            int bits = 0;
            for(matface *m : out)
            {
                if(m >= lowfaces && m < lowfaces + 6) bits |= 1 << (m - lowfaces);
                else bits |= 1 << (6 + (m - highfaces));
            }
            return bits;
        }
    };
}

TEST_F(matpasses, eachpasstakesitsfaces)
{
    int oldshowmat = showmat;
    struct { const char *pass; bool edit, glare; int showmat, refract; float z; int expected; } cases[] = {
        // water tops and edit-only faces stay out of a normal frame
        {"frame", false, false, 1, 0, 1e16f, 0x02 | 0x04 | 0x08 | 0x40 | 0x80},
        {"glare", false, true, 1, -1, 1e16f, 0x04 | 0x80},
        {"editing", true, false, 1, 0, 1e16f, 0xFF},
        {"editing glare", true, true, 1, -1, 1e16f, 0},
        {"editing without showmat", true, false, 0, 0, 1e16f, 0x02 | 0x04 | 0x08 | 0x40 | 0x80},
        // refraction from above: only what lies below the plane
        {"refraction", false, false, 1, -1, 64, 0x02 | 0x04 | 0x08},
        // looking up from under water: only what reaches above it
        {"refraction below", false, false, 1, 1, 64, 0x40 | 0x80},
        // a waterfall's refraction view leaves the falls out
        {"fall refraction", false, false, 1, -1, 1e16f, 0x04 | 0x08 | 0x40 | 0x80},
    };
    for(auto &t : cases)
    {
        ineditmode = t.edit;
        inglarepass = t.glare;
        showmat = t.showmat;
        refractmode = t.refract;
        reflectz = t.z;
        collectvisiblematfaces(out);
        EXPECT_EQ(taken(), t.expected) << t.pass;
    }
    showmat = oldshowmat;
}

TEST_F(matpasses, reflectionswalktheirownlistandskipoccludedarrays)
{
    inreflectpass = true;
    reflectz = 64;
    reflectedhead = &low;
    low.nextreflected = &high;
    collectvisiblematfaces(out);
    EXPECT_EQ(taken(), 0x40 | 0x80);
    high.occlusionstate = vaoccluded;
    collectvisiblematfaces(out);
    EXPECT_EQ(taken(), 0);
    inreflectpass = false;
    reflectz = 1e16f;
    high.occlusionstate = 1; // partly visible arrays still draw
    collectvisiblematfaces(out);
    EXPECT_EQ(taken(), 0x02 | 0x04 | 0x08 | 0x40 | 0x80);
}
