// Cube maps and environment maps without GL: side files and their pictures,
// the probes of a map's envmap entities, capture sizes, the nearest probe
// and the textures the indices name.
#include <gtest/gtest.h>
#include <SDL.h>
#include <string>
#include <vector>
#include "engine/render/envmap.h"
#include "engine/render/texture.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "tests/core/scriptfixture.h"

TEST(cubemapfiles, sidesfollowthepattern)
{
    // The suffixes stand in index order: left, right, front, back, down, up. The star is replaced
    // by the suffix of the side asked for.
    const char *want[] = { "skybox/day_lf.jpg", "skybox/day_rt.jpg", "skybox/day_ft.jpg",
                           "skybox/day_bk.jpg", "skybox/day_dn.jpg", "skybox/day_up.jpg" };
    for(int i = 0; i < cubesides; i++)
    {
        fixedstring f;
        cubemapsidefile("skybox/day_*.jpg", i, f);
        EXPECT_STREQ(f, want[i]);
        // With no star there is nothing to replace, so each of the sides gets the same file name.
        cubemapsidefile("skybox/day.jpg", i, f);
        EXPECT_STREQ(f, "skybox/day.jpg");
    }
}

namespace
{
    struct cubefiles : scripttest
    {
        std::string dir;
        void SetUp() override
        {
            // The override hides the base fixture's set-up, so it has to be called by hand.
            scripttest::SetUp();
            // mkdtemp writes the chosen name over the six X characters, so it needs a writable
            // array and not a string literal.
            char tmpl[] = "/tmp/tmcubeXXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            dir = tmpl;
        }
        // a w x h picture of one colour, bpp 3 or 1 (luminance)
        void save(const std::string &name, int w, int h, unsigned char shade, int bpp = 3)
        {
            SDL_Surface *s = bpp == 3 ? createpicture(w, h, 3) : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
            ASSERT_NE(s, nullptr);
            if(bpp == 1)
            {
                // a grey palette stays a luminance picture
                SDL_Color grey[256];
                for(int i = 0; i < 256; i++) grey[i] = SDL_Color{ (Uint8)i, (Uint8)i, (Uint8)i, 0 };
                SDL_SetColors(s, grey, 0, 256);
            }
            // Filled row by row because the pitch can be larger than w * bpp. Giving the bytes of
            // a pixel the same shade makes the channel order irrelevant.
            for(int y = 0; y < h; y++) memset((unsigned char *)s->pixels + y * s->pitch, shade, w * bpp);
            ASSERT_EQ(SDL_SaveBMP(s, (dir + "/" + name).c_str()), 0);
            SDL_FreeSurface(s);
        }
        void savesides(const char *prefix, int w = 4)
        {
            // Each side gets its own shade, 10 for index 0 up to 60 for index 5, so two swapped
            // sides would be noticed.
            for(int i = 0; i < cubesides; i++) save(std::string(prefix) + cubemapsides[i].suffix + ".bmp", w, w, (unsigned char)(10 * (i + 1)));
        }
        std::string path(const char *name) const { return dir + "/" + name; }
    };
}

TEST_F(cubefiles, sixsidesloadinorder)
{
    savesides("sky_");
    // The up side is index 5, so shade 60 keeps to the 10 * (i + 1) rule that the loop below
    // expects.
    save("sky_up.bmp", 8, 2, 60); // sides may differ in size
    SDL_Surface *sides[cubesides];
    bool compress = false;
    ASSERT_TRUE(loadcubesides(path("sky_*.bmp").c_str(), true, sides, compress));
    for(int i = 0; i < cubesides; i++)
    {
        ASSERT_NE(sides[i], nullptr);
        EXPECT_EQ(sides[i]->format->BitsPerPixel, 24);
        // One byte is enough to identify a side, since each picture has a single colour.
        EXPECT_EQ(((unsigned char *)sides[i]->pixels)[0], 10 * (i + 1)) << cubemapsides[i].suffix;
        // After a successful load the surfaces belong to the caller.
        SDL_FreeSurface(sides[i]);
    }
    EXPECT_STREQ(takelines(), "");
}

TEST_F(cubefiles, anamewithoutstarusesonepicture)
{
    save("one.bmp", 2, 2, 77);
    SDL_Surface *sides[cubesides];
    bool compress = false;
    ASSERT_TRUE(loadcubesides(path("one.bmp").c_str(), false, sides, compress));
    for(SDL_Surface *s : sides)
    {
        EXPECT_EQ(((unsigned char *)s->pixels)[0], 77);
        // The entries are freed one by one, so the loader has to hand out a separate surface or
        // reference for each side even when they come from one file.
        SDL_FreeSurface(s);
    }
}

TEST_F(cubefiles, amismatchedsidefailswithitsmessage)
{
    savesides("sky_");
    // Replaces the 24-bit down side with an 8-bit grey picture of the same size, so the format is
    // the one thing that differs.
    save("sky_dn.bmp", 4, 4, 1, 1);
    SDL_Surface *sides[cubesides];
    bool compress = false;
    std::string name = path("sky_*.bmp");
    EXPECT_FALSE(loadcubesides(name.c_str(), true, sides, compress));
    // A failed load leaves null in each slot, including those of the sides that had nothing wrong,
    // so the caller has nothing to free.
    for(SDL_Surface *s : sides) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(std::string(takelines()), "cubemap texture " + name + " doesn't match other sides' format");
    // without warnings nothing is said
    EXPECT_FALSE(loadcubesides(name.c_str(), false, sides, compress));
    EXPECT_STREQ(takelines(), "");
}

TEST_F(cubefiles, amissingsidefails)
{
    savesides("sky_");
    remove(path("sky_bk.bmp").c_str());
    SDL_Surface *sides[cubesides];
    bool compress = false;
    EXPECT_FALSE(loadcubesides(path("sky_*.bmp").c_str(), true, sides, compress));
    for(SDL_Surface *s : sides) EXPECT_EQ(s, nullptr);
    // The message names the file of the missing side, while a format mismatch is reported with the
    // pattern.
    EXPECT_EQ(std::string(takelines()), "could not load texture " + path("sky_bk.bmp"));
}

TEST(envprobes, attributes)
{
    struct row
    {
        int radius, size;
        int wantradius, wantsize;
    };
    // A radius of 0 takes the default of 128; others are limited to 0..10000, so 20000 gives 10000
    // and -5 gives 0. A size of 0 stays 0, while others are limited to 4..9: 12 gives 9, and both
    // 2 and -3 give 4.
    const row rows[] = {
        { 0, 0, 128, 0 }, { 300, 7, 300, 7 }, { 20000, 12, 10000, 9 }, { -5, 2, 0, 4 }, { 1, -3, 1, 4 }, { 64, 4, 64, 4 }, { 64, 9, 64, 9 },
    };
    for(const row &r : rows)
    {
        envprobe p = probefromattrs(r.radius, r.size, vec3(1, 2, 3), 128);
        EXPECT_EQ(p.radius, r.wantradius) << r.radius << " " << r.size;
        EXPECT_EQ(p.size, r.wantsize) << r.radius << " " << r.size;
        // Texture 0 marks a probe that has not been captured yet.
        EXPECT_EQ(p.texture, 0u);
    }
}

TEST(envprobes, collectedfromthemapentities)
{
    // without a game module the engine keeps its own entity list
    dynarray<mapentity *> &ents = mapentities();
    // The list must start empty, because the test later deletes each entity in it and cuts it to
    // length 0.
    ASSERT_EQ(ents.length, 0);
    auto add = [&](int kind, int a0, int a1, const vec3 &pos) {
        mapentity *e = new mapentity;
        e->entkind = (uint8_t)kind;
        e->entattrs[0] = (int16_t)a0;
        e->entattrs[1] = (int16_t)a1;
        e->entpos = pos;
        ents.append(e);
    };
    // Radius 0 falls back to envmapradius and size 12 is cut to 9. The light after it is skipped,
    // so the third entity becomes probe 1.
    add(entenvmap, 0, 12, vec3(10, 0, 0));
    add(entlight, 50, 0, vec3(0, 0, 0));
    add(entenvmap, 256, 2, vec3(20, 0, 0));
    // The flag is a global, so it is saved here and put back at the end.
    bool had = capcubemap;
    capcubemap = true;
    collectenvmaps();
    ASSERT_EQ(envprobes.length, 2);
    EXPECT_EQ(envprobes[0].radius, envmapradius);
    EXPECT_EQ(envprobes[0].size, 9);
    EXPECT_EQ(envprobes[1].radius, 256);
    EXPECT_EQ(envprobes[1].size, 4);
    EXPECT_EQ(envprobes[1].position, vec3(20, 0, 0));
    EXPECT_EQ(skycubetex, 0u); // no sky box
    // the map left: nothing is collected
    for(mapentity *e : ents) delete e;
    // The pointers are dangling after the deletes, so the list has to be emptied before the next
    // collection walks it.
    ents.shrink(0);
    collectenvmaps();
    EXPECT_EQ(envprobes.length, 0);
    capcubemap = had;
}

TEST(envprobes, capturesizes)
{
    struct row
    {
        int n, aa, w, h, hwcube, maxsize;
        int render, stored;
    };
    // Size 7 means 1 << 7 = 128, and aa 2 renders it at 128 << 2 = 512. On a 640 x 480 screen size
    // 9 asks for 512 and drops to 256, the largest power of two that fits the height. The hardware
    // limit and maxsize cap both results; a maxsize of 0 sets no limit.
    const row rows[] = {
        { 7, 2, 1024, 768, 2048, 0, 512, 128 },
        { 7, 0, 1024, 768, 2048, 0, 128, 128 },
        { 9, 2, 640, 480, 2048, 0, 256, 256 },
        { 9, 0, 1024, 768, 2048, 0, 512, 512 },
        { 8, 1, 1024, 768, 128, 0, 128, 128 },
        { 8, 1, 1024, 768, 2048, 64, 64, 64 },
    };
    for(const row &r : rows)
    {
        int render, stored;
        envmapcapturesizes(r.n, r.aa, r.w, r.h, r.hwcube, r.maxsize, render, stored);
        // The row is a reference into the array, so subtracting the array's start gives its index
        // for the message.
        EXPECT_EQ(render, r.render) << int(&r - rows);
        EXPECT_EQ(stored, r.stored) << int(&r - rows);
    }
}

TEST(envprobes, nearest)
{
    dynarray<envprobe> probes;
    // Probes are numbered from 3, so these become 3, 4 and 5. A result of 2 stands for the sky box
    // and means that no probe reaches the point.
    probes.append(probefromattrs(100, 0, vec3(0, 0, 0), 128));
    probes.append(probefromattrs(100, 0, vec3(60, 0, 0), 128));
    probes.append(probefromattrs(10, 0, vec3(200, 0, 0), 128));
    EXPECT_EQ(nearestprobe(probes, vec3(40, 0, 0)), 4);  // within both, closer to the second
    EXPECT_EQ(nearestprobe(probes, vec3(30, 0, 0)), 3);  // equal distance: the first
    EXPECT_EQ(nearestprobe(probes, vec3(210, 0, 0)), 2); // on the third's radius: not below it
    // Distance 5 is below the third probe's radius of 10, while the second lies 145 away with a
    // radius of 100.
    EXPECT_EQ(nearestprobe(probes, vec3(205, 0, 0)), 5);
    EXPECT_EQ(nearestprobe(probes, vec3(0, 500, 0)), 2);
}

TEST(envprobes, facecentres)
{
    // Half the index picks the axis, and an odd index takes the far side along it. Side 0 stays at
    // x = 16, and y and z move by half of 8 to 36 and 52; side 1 moves x by the full 8 to 24.
    EXPECT_EQ(cubefacecentre(0, 16, 32, 48, 8), vec3(16, 36, 52));
    EXPECT_EQ(cubefacecentre(1, 16, 32, 48, 8), vec3(24, 36, 52));
    EXPECT_EQ(cubefacecentre(3, 16, 32, 48, 8), vec3(20, 40, 52));
    EXPECT_EQ(cubefacecentre(5, 16, 32, 48, 7), vec3(19, 35, 55)); // halves are whole units
}

TEST(envprobes, texturesbyindex)
{
    // The sky texture is shared with other tests, so the old value is restored at the end.
    GLuint savedsky = skycubetex;
    envprobes.shrink(0);
    skycubetex = 0;
    EXPECT_EQ(envmaptexbyindex(2), 0u); // no sky box
    skycubetex = 7;
    envprobes.append(probefromattrs(10, 0, vec3(0, 0, 0), 128));
    envprobes.append(probefromattrs(10, 0, vec3(0, 0, 0), 128));
    envprobes[1].texture = 9;
    EXPECT_EQ(envmaptexbyindex(0), 0u);
    EXPECT_EQ(envmaptexbyindex(1), 7u);
    EXPECT_EQ(envmaptexbyindex(2), 7u);
    EXPECT_EQ(envmaptexbyindex(3), 7u); // not captured yet: the sky
    EXPECT_EQ(envmaptexbyindex(4), 9u);
    // Two probes use indices 3 and 4, so 5 is past the end and gives no texture, as a negative
    // index does.
    EXPECT_EQ(envmaptexbyindex(5), 0u);
    EXPECT_EQ(envmaptexbyindex(-1), 0u);
    envprobes.shrink(0);
    skycubetex = savedsky;
}
