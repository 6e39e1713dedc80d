// Planet bodies in the real game: a small planet written into the home
// directory wraps the player's spot in its atmosphere, and on each shading
// of "togpshade" and on both render paths the picture changes over most of
// the screen; the planet log names every program it compiled, the terrain's
// vertex buffer and no failure; the shipped planet's ground is whole a few
// steps above it; the terrain shows through the fixed-function atmosphere;
// and any picture put in the home directory as the grass picture loads or
// is refused with its message while the game goes on.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>
#include <sstream>
#include "harness.h"
#include "engine/planet/bodyinternal.h"
#include "tests/fixtures/planet/imagewriter.h"

using namespace e2e;

namespace
{
    // The fixture map's player stands near (128, 128, 526) looking along the
    // floor; the light of the planets is at (-100, 0, 0).  The planet's centre
    // lies 20 units from the player, away from the light, so the player is on
    // its day side deep inside an atmosphere of radius 40.
    const char *aroundtheplayer =
        "planet.1.position=135.7, 132.3, 543.9\n"
        "planet.1.radius=5\n"
        "planet.1.frustum.radius=5.2\n"
        "planet.1.max.height=0.4\n"
        "planet.1.atmosphere.radius=40\n"
        "planet.1.atmosphere.wavelength=0.650, 0.570, 0.475\n"
        "planet.1.atmosphere.Kr=0.02\n"
        "planet.1.atmosphere.Km=0.005\n"
        "planet.1.atmosphere.Esun=30\n"
        "planet.1.atmosphere.g=-0.95\n"
        "planet.1.factory.1.type=CSimpleHeightMapFactory\n"
        "planet.1.factory.1.seed=1234\n"
        "planet.1.factory.1.roughness=0.4\n"
        "planet.1.factory.2.type=CSimpleCraterFactory\n"
        "planet.1.factory.2.seed=7\n"
        "planet.1.factory.2.level.top=1\n"
        "planet.1.factory.2.level.bottom=3\n"
        "planet.1.factory.2.craters.per.level=4\n"
        "planet.1.factory.3.type=CSimpleColorMapFactory\n"
        "planet.1.factory.3.color.1=32, 48, 120, 255\n"
        "planet.1.factory.3.color.2=200, 190, 140, 255\n"
        "planet.1.factory.3.color.3=70, 130, 50, 255\n"
        "planet.1.factory.4.type=CGrassFactory\n";

    void writetext(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    // a home with the planet fixture map and this text as planet file 1
    std::string planethome(const std::string &planetfile)
    {
        std::string home = freshdir("tmbodies");
        for(const char *d : {"/packages", "/packages/base", "/packages/planet"}) mkdir((home + d).c_str(), 0755);
        writetext(home + "/packages/base/planet.ogz", readfile(sourcedir() + "/tests/fixtures/maps/planet.ogz"));
        writetext(home + "/packages/planet/1.conf", planetfile);
        return home;
    }

    // the share of the pixels below the console lines and left of the frame rate
    // where the two pictures differ by more than a little
    double differing(const image &a, const image &b)
    {
        int differ = 0, all = 0;
        for(int y = 80; y < a.h; y++)
            for(int x = 0; x < 256; x++, all++)
            {
                const unsigned char *p = a.at(x, y), *q = b.at(x, y);
                differ += abs(p[0] - q[0]) > 6 || abs(p[1] - q[1]) > 6 || abs(p[2] - q[2]) > 6;
            }
        return all ? double(differ) / all : 0;
    }

    // The shipped planet file without its atmosphere and with its centre
    // where the test puts it.
    std::string shippedplanet(const vec3 &at)
    {
        std::istringstream in(readfile(sourcedir() + "/packages/planet/1.conf"));
        std::string text, line;
        char position[128];
        snprintf(position, sizeof(position), "planet.1.position=%g, %g, %g", at.x, at.y, at.z);
        while(std::getline(in, line))
        {
            if(line.find("atmosphere") != std::string::npos) continue;
            text += (line.compare(0, 18, "planet.1.position=") == 0 ? std::string(position) : line) + "\n";
        }
        return text;
    }

    // How far from the shipped planet's centre its ground lies along a
    // direction, once the level of detail refined it under a camera that
    // stays the height above it.  Built in this process without a GL
    // context, where the planet's GL calls do nothing.
    float shippedground(const vec3 &up, float height)
    {
        registerfactorytypes();
        propertymap props;
        FILE *f = fopen((sourcedir() + "/packages/planet/1.conf").c_str(), "r");
        if(!f) return 0;
        props.load(f);
        fclose(f);
        props.setprefix("planet.1.");
        planetbodies *bodies = newplanetbodies();
        addplanetbody(bodies, props);
        planetbody &p = bodies->bodies[0];
        const float light[3] = {-100, 0, 0}, turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};
        float ground = p.radius;
        for(int i = 0; i < 30; i++)
        {
            vec3 eye = p.position + up * (ground + height);
            const float camera[3] = {eye.x, eye.y, eye.z};
            updateplanetbodies(bodies, light, camera, turn, 1.25f, 16);
            ground = ground + height - p.altitude(eye);
        }
        deleteplanetbodies(bodies);
        releaseplanettypes();
        return ground;
    }

    const char *shotscript = "togpshade 0; sleep 1500 [screenshot shade0.bmp; togpshade 1]; "
                             "sleep 2300 [screenshot shade1.bmp; togpshade 2]; sleep 3100 [screenshot shade2.bmp]; "
                             "sleep 3300 [echo still running; quit]";
}

TEST(planetbodies, atmospherearoundtheplayer)
{
    for(const char *path : {"-f0", "-f1"})
    {
        // the same view with a planet file that describes no planet
        std::string bare = planethome("# no planet\n");
        runresult r0 = rungame(shotscript, {"-lplanet", "-w320", "-h240", "-t0", path}, bare);
        ASSERT_EQ(r0.status, 0) << r0.out;
        std::string home = planethome(aroundtheplayer);
        runresult r = rungame(shotscript, {"-lplanet", "-w320", "-h240", "-t0", path}, home);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(r.hasline("still running")) << r.out;
        EXPECT_TRUE(r.inorder({"togpshade:0 (1/0)", "togpshade:1 (0/0)", "togpshade:2 (0/1)"})) << r.out;
        for(const char *shot : {"shade0.bmp", "shade1.bmp", "shade2.bmp"})
        {
            image without = readbmp(bare + "/" + shot), with = readbmp(home + "/" + shot);
            ASSERT_TRUE(without.valid() && with.valid()) << path << " " << shot << "\n" << r.out;
            EXPECT_GT(differing(with, without), 0.6) << path << " " << shot << ": " << home;
        }
        // the shadings differ from each other too
        EXPECT_GT(differing(readbmp(home + "/shade0.bmp"), readbmp(home + "/shade1.bmp")), 0.5) << path;
        EXPECT_GT(differing(readbmp(home + "/shade1.bmp"), readbmp(home + "/shade2.bmp")), 0.3) << path;

        std::string log = "\n" + readfile(home + "/Planet_Quad.log");
        for(const char *program : {"BumpVert", "BumpGroundFromSpaceVert", "BumpGroundFromAtmoVert", "SkyFromSpaceVert",
                                   "SkyFromAtmosphereVert", "BillboardVert", "HDRVert"})
        {
            std::string line = std::string("\nCompiling GLSL vertex shader packages/planet/shaders/") + program + ".glsl\n";
            EXPECT_NE(log.find(line), std::string::npos) << path << ": " << program;
        }
        EXPECT_NE(log.find("\nCompiling GLSL fragment shader packages/planet/shaders/BillboardFrag.glsl\n"), std::string::npos);
        int buffers = 0;
        for(size_t at = 0; (at = log.find("\nGLBufferObject Init passed\n", at)) != std::string::npos; at++) buffers++;
        EXPECT_GE(buffers, 1) << path << ": the terrain's vertex buffer";
        for(const char *bad : {"Failed to", "GL error", "Assertion failure", "Severity: ERROR", "Severity: CRITICAL"})
            EXPECT_EQ(log.find(bad), std::string::npos) << path << ": " << bad << "\n" << log.substr(0, 4000);
    }
}

// The player stands a few steps above the shipped planet's ground, which
// falls away in front of it: the ground is whole, no pixel below its skyline
// shows the map behind it.  The planet's centre is put below the player and
// behind it, turned about the view, so the player looks down the slope.
TEST(planetbodies, groundwholenearthesurface)
{
    // the player's eye once it stands on the floor, and its view
    const vec3 eye(128, 128, 526.07f), forward(0.7071f, -0.7071f, 0), z(0, 0, 1), side = forward.cross(z);
    std::string bare = planethome("# no planet\n");
    const char *script = "hudgun 0; sleep 2500 [screenshot ground.bmp]; sleep 2700 [quit]";
    runresult r0 = rungame(script, {"-lplanet", "-w640", "-h480", "-t0"}, bare);
    ASSERT_EQ(r0.status, 0) << r0.out;
    image without = readbmp(bare + "/ground.bmp");
    ASSERT_TRUE(without.valid()) << r0.out;
    // the slope down in front (degrees), its turn about the view, the height above the ground
    const struct { float tilt, roll, height; } cases[] = {{40, -40, 35}, {20, 40, 25}};
    for(const auto &c : cases)
    {
        float tilt = c.tilt * float(M_PI) / 180, roll = c.roll * float(M_PI) / 180;
        vec3 up = (z * cosf(roll) + side * sinf(roll)) * cosf(tilt) - forward * sinf(tilt);
        up.makeunit();
        float ground = shippedground(up, c.height);
        ASSERT_GT(ground, 300) << c.tilt;
        std::string home = planethome(shippedplanet(eye - up * (ground + c.height)));
        runresult r = rungame(script, {"-lplanet", "-w640", "-h480", "-t0"}, home);
        ASSERT_EQ(r.status, 0) << r.out;
        image with = readbmp(home + "/ground.bmp");
        ASSERT_TRUE(with.valid()) << r.out;
        // below the console lines and above the hud, the crosshair left out:
        // in each column, below the first pixel of ground, the pixels the
        // map shows through
        int terrain = 0, holes = 0;
        for(int x = 0; x < with.w; x++)
        {
            bool below = false;
            for(int y = 100; y < 420; y++)
            {
                if(abs(x - with.w / 2) < 12 && abs(y - with.h / 2) < 12) continue;
                const unsigned char *p = with.at(x, y), *q = without.at(x, y);
                bool same = abs(p[0] - q[0]) <= 2 && abs(p[1] - q[1]) <= 2 && abs(p[2] - q[2]) <= 2;
                if(!same) below = true;
                if(below) (same ? holes : terrain)++;
            }
        }
        EXPECT_GT(terrain, 100000) << c.tilt << " " << c.roll << ": the ground fills most of the view, " << home;
        EXPECT_LT(holes, 50) << c.tilt << " " << c.roll << ": " << home;
    }
}

namespace
{
    // A small rocky planet floating in the room before the player, lit from
    // below by the planets' light, with the shipped planet's factories; its
    // ground coloured in two ways, and without its atmosphere.
    std::string roomplanet(bool atmosphere, bool othercolours)
    {
        std::string text = "planet.1.position=159.8, 96.2, 530\nplanet.1.radius=12\nplanet.1.frustum.radius=13.6\n"
                           "planet.1.max.height=0.72\n";
        if(atmosphere)
            text += "planet.1.atmosphere.radius=15\nplanet.1.atmosphere.wavelength=0.650, 0.570, 0.475\n"
                    "planet.1.atmosphere.Kr=0.0025\nplanet.1.atmosphere.Km=0.0010\nplanet.1.atmosphere.Esun=15\n"
                    "planet.1.atmosphere.g=-0.95\n";
        text += "planet.1.factory.1.type=CMixedHeightMapFactory\nplanet.1.factory.1.seed=4321\n"
                "planet.1.factory.1.roughness=0.5\nplanet.1.factory.1.buffer.size=64\n"
                "planet.1.factory.2.type=CSimpleHeightMapFactory\nplanet.1.factory.2.seed=1234\n"
                "planet.1.factory.2.roughness=0.4\nplanet.1.factory.3.type=CSimpleColorMapFactory\n";
        const char *colours[2][3] = {{"32, 48, 120", "70, 130, 50", "250, 250, 250"},
                                     {"250, 120, 40", "60, 60, 60", "120, 230, 230"}};
        for(int i = 0; i < 3; i++)
            text += "planet.1.factory.3.color." + std::to_string(i + 1) + "=" + colours[othercolours][i] + ", 255\n";
        return text;
    }

    // the mean of a channel (3 for the sum of all three) over pixels of one
    // picture less another
    struct gain
    {
        double sum[4] = {0, 0, 0, 0};
        int n = 0;
        void add(const unsigned char *a, const unsigned char *b)
        {
            for(int k = 0; k < 3; k++)
            {
                sum[k] += a[k] - b[k];
                sum[3] += a[k] - b[k];
            }
            n++;
        }
        double mean(int k) const { return n ? sum[k] / n : 0; }
    };

    // Each picture of the room planet with its atmosphere on the fixed-function
    // path against the bare room, the other colouring and the planet without
    // air: the disc is where the airless planet covers the room; the air
    // changes it; on its lit lower half the two colourings differ, so the
    // terrain shows, and where the air is scattered per vertex the rim gains
    // more light than the middle and more blue than red.
    void checkfixedatmosphere(const std::vector<std::string> &args, const std::vector<std::string> &env,
                              const char *script, const std::vector<std::pair<const char *, bool>> &shots)
    {
        std::string homes[4];
        const std::string files[4] = {"# no planet\n", roomplanet(true, false), roomplanet(true, true),
                                      roomplanet(false, false)};
        for(int i = 0; i < 4; i++)
        {
            homes[i] = planethome(files[i]);
            runresult r = rungame(script, args, homes[i], env);
            ASSERT_EQ(r.status, 0) << r.out;
        }
        for(const auto &shot : shots)
        {
            image bare = readbmp(homes[0] + "/" + shot.first), with = readbmp(homes[1] + "/" + shot.first);
            image other = readbmp(homes[2] + "/" + shot.first), airless = readbmp(homes[3] + "/" + shot.first);
            ASSERT_TRUE(bare.valid() && with.valid() && other.valid() && airless.valid()) << shot.first;
            double cx = 0, cy = 0;
            int area = 0;
            for(int y = 80; y < 420; y++)
                for(int x = 0; x < bare.w; x++)
                    if(!airless.near(x, y, bare.at(x, y)[0], bare.at(x, y)[1], bare.at(x, y)[2], 8))
                        cx += x, cy += y, area++;
            ASSERT_GT(area, 10000) << shot.first << ": the planet is in view, " << homes[3];
            cx /= area, cy /= area;
            double radius = sqrt(area / M_PI);
            int inside = 0, lit = 0, follows = 0, aired = 0;
            gain rim, middle;
            for(int y = 80; y < 420; y++)
                for(int x = 0; x < bare.w; x++)
                {
                    double d = hypot(x - cx, y - cy) / radius;
                    if(d > 0.95 || (abs(x - bare.w / 2) < 12 && abs(y - bare.h / 2) < 12)) continue;
                    const unsigned char *a = with.at(x, y), *b = other.at(x, y), *n = airless.at(x, y);
                    inside++;
                    aired += abs(a[0] - n[0]) + abs(a[1] - n[1]) + abs(a[2] - n[2]) > 6;
                    if(y < cy) continue;
                    lit++;
                    follows += abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 24;
                    if(d > 0.8) rim.add(a, n);
                    else if(d < 0.5) middle.add(a, n);
                }
            std::string where = std::string(shot.first) + " " + homes[1];
            EXPECT_GT(follows, lit * 3 / 4) << where << ": the terrain shows through the air";
            EXPECT_GT(aired, inside / 3) << where << ": the air lies over it";
            if(!shot.second) continue;
            EXPECT_GT(rim.mean(3), middle.mean(3) + 15) << where << ": brighter towards the limb";
            EXPECT_GT(rim.mean(2), rim.mean(0) + 5) << where << ": bluer towards the limb";
        }
    }
}

// On a GL with the planet's programs, togpshade 1 keeps the shells' plain
// colours and togpshade 2 scatters them per vertex.
TEST(planetbodies, terrainthroughthefixedatmosphere)
{
    checkfixedatmosphere({"-lplanet", "-w640", "-h480", "-t0"}, {},
                         "hudgun 0; togpshade 1; sleep 1500 [screenshot plain.bmp; togpshade 2]; "
                         "sleep 2500 [screenshot scattered.bmp]; sleep 2700 [quit]",
                         {{"plain.bmp", false}, {"scattered.bmp", true}});
}

// On a GL without shader objects (Mesa leaves multitexture, vertex buffers
// and frame buffers out too) the planets draw straight into the screen, and
// the scattering asked for by default is done per vertex.
TEST(planetbodies, terrainthroughtheatmospherewithoutshaders)
{
    checkfixedatmosphere({"-lplanet", "-w640", "-h480", "-t0"}, {"MESA_EXTENSION_OVERRIDE=-GL_ARB_shader_objects"},
                         "hudgun 0; sleep 1500 [screenshot scattered.bmp]; sleep 1700 [quit]",
                         {{"scattered.bmp", true}});
}

// Grass grows on the finest level, so it needs a camera close to the ground:
// a planet of radius 50 whose ground lies a step and a half below the
// player's eye, over a spot where the relief rises into the grass band.  The
// same planet without its grass factory gives the same picture but for the
// billboards at the bottom of the view.
TEST(planetbodies, grassneartheplayer)
{
    const std::string ground = "planet.1.position=138.0, 138.0, 476.05\n"
                               "planet.1.radius=50\n"
                               "planet.1.frustum.radius=50.5\n"
                               "planet.1.max.height=1\n"
                               "planet.1.atmosphere.radius=60\n"
                               "planet.1.atmosphere.Kr=0.0025\n"
                               "planet.1.atmosphere.Km=0.001\n"
                               "planet.1.atmosphere.Esun=15\n"
                               "planet.1.atmosphere.g=-0.95\n"
                               "planet.1.factory.1.type=CSimpleHeightMapFactory\n"
                               "planet.1.factory.1.seed=99\n"
                               "planet.1.factory.1.roughness=0.3\n";
    image shots[2];
    for(int grass = 0; grass < 2; grass++)
    {
        std::string home = planethome(ground + (grass ? "planet.1.factory.2.type=CGrassFactory\n" : ""));
        runresult r = rungame("hudgun 0; sleep 5000 [screenshot grass.bmp]; sleep 5200 [quit]",
                              {"-lplanet", "-w320", "-h240", "-t0", "-f1"}, home);
        ASSERT_EQ(r.status, 0) << r.out;
        shots[grass] = readbmp(home + "/grass.bmp");
        ASSERT_TRUE(shots[grass].valid()) << r.out;
    }
    int below = 0, above = 0;
    for(int y = 80; y < 240; y++)
        for(int x = 0; x < 256; x++)
        {
            const unsigned char *p = shots[0].at(x, y), *q = shots[1].at(x, y);
            bool differs = abs(p[0] - q[0]) > 20 || abs(p[1] - q[1]) > 20 || abs(p[2] - q[2]) > 20;
            (y >= 120 ? below : above) += differs;
        }
    EXPECT_GT(below, 300) << "billboards stand on the ground in front of the player";
    EXPECT_EQ(above, 0) << "and nowhere else";
}

// Whatever lies in the home directory as "grassPack.png" is read as a picture
// from outside: a plain RGBA picture loads, anything else is refused with its
// message, and each time the game goes on.
TEST(planetbodies, grasspicturesfromoutside)
{
    std::string scratch = freshdir("tmgrass");
    planetimages::writepng(scratch + "/rgba.png", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8);
    planetimages::writepng(scratch + "/deep.png", 16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 16);
    planetimages::writepng(scratch + "/palette.png", 16, 16, PNG_COLOR_TYPE_PALETTE, 8);
    std::string good = readfile(scratch + "/rgba.png");
    const struct { const char *name; std::string bytes; const char *message; } cases[] = {
        {"rgba", good, nullptr},
        {"deep", readfile(scratch + "/deep.png"), "Attempting to read an unsupported format from grassPack.png."},
        {"palette", readfile(scratch + "/palette.png"), "Attempting to read an unsupported format from grassPack.png."},
        {"text", "not a picture at all\n", "grassPack.png is not a valid PNG file."},
        // the header and the rest cut off: libpng's own complaint
        {"cut", good.substr(0, 40), "grassPack.png: "},
    };
    for(const auto &c : cases)
    {
        std::string home = planethome(aroundtheplayer);
        writetext(home + "/grassPack.png", c.bytes);
        runresult r = rungame("sleep 300 [echo still running; quit]", {"-lplanet", "-w320", "-h240", "-t0"}, home);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out;
        EXPECT_TRUE(r.hasline("still running")) << c.name << "\n" << r.out;
        std::string log = "\n" + readfile(home + "/Planet_Quad.log");
        size_t errors = 0;
        for(size_t at = 0; (at = log.find("Severity: ERROR", at)) != std::string::npos; at++) errors++;
        if(!c.message)
        {
            EXPECT_EQ(errors, 0u) << c.name << "\n" << log;
            continue;
        }
        EXPECT_NE(log.find("\n" + std::string(c.message)), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(errors, 1u) << c.name << "\n" << log;
    }
}
