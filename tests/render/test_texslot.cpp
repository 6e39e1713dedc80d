// Texture slots without GL: the script commands, the slot lookup, the names
// the render paths combine pictures under, and the picture arithmetic.
#include <gtest/gtest.h>
#include <SDL.h>
#include <string>
#include <vector>
#include "tests/core/scriptfixture.h"
#include "engine/render/texslot.h"
#include "engine/render/texture.h"
#include "engine/world/world.h"

namespace
{
    // The slot tables and lastslotmaterial are globals, so they are cleared both before and after
    // each test. The base fixture comes up first and goes down last, because the resets are
    // scripts sent through its run.
    struct slots : scripttest
    {
        void SetUp() override
        {
            scripttest::SetUp();
            run("texturereset; materialreset");
            // -1 means no material slot is current. Left at water, say, the next test's extra
            // images would land in the water slot.
            lastslotmaterial = -1;
        }
        void TearDown() override
        {
            run("texturereset; materialreset");
            lastslotmaterial = -1;
            scripttest::TearDown();
        }

        // the texture names a load would make, in load order: "index name"
        static std::vector<std::string> plannames(texslot &slot, bool shaderpath)
        {
            std::vector<std::string> names;
            // combinedtexturename marks the pictures it folds in by setting their combinedinto.
            // Clearing the marks first lets the same slot be planned again, for either path.
            for(slotimage &img : slot.images) img.combinedinto = -1;
            for(int i = 0; i < slot.images.length; i++)
            {
                // A picture already folded into an earlier one gets no name of its own. With a, b
                // and c on the fixed path, picture 0 takes in 1 and 2, so the list has one entry.
                if(slot.images[i].combinedinto >= 0) continue;
                fixedstring name;
                dynarray<int> partners;
                combinedtexturename(slot, i, shaderpath, name, partners);
                names.push_back(std::to_string(i) + " " + name);
            }
            return names;
        }
    };

    typedef std::vector<std::string> names;
}

TEST_F(slots, aninthimageinaslotwarnsandisstilladded)
{
    run("texture 0 a.png");
    // One picture from the first command and seven from here make eight, the most a slot takes
    // without a warning.
    for(int i = 0; i < 7; i++) run("texture u more.png");
    EXPECT_STREQ(takelines(), "");
    run("texture u ninth.png");
    EXPECT_EQ(categories, linewarning);
    EXPECT_STREQ(takelines(), "warning: too many textures in slot 1");
    EXPECT_EQ(texslotbyindex(0, false).images.length, 9);
}

TEST_F(slots, fixedfunctionpathcombinesdecalandnormalintothediffuse)
{
    run("texture 0 a.png; texture d b.png; texture n c.png");
    texslot &s = texslotbyindex(0, false);
    EXPECT_EQ(plannames(s, false), names({ "0 packages/a.png&packages/b.png&packages/c.png" }));
    EXPECT_EQ(s.images[1].combinedinto, 0);
    EXPECT_EQ(s.images[2].combinedinto, 0);
    // These answers depend on the combinedinto marks left by plannames above: a folded picture
    // gives -2, and index 3, past the end of the three pictures, gives -1.
    EXPECT_EQ(slotpicturekind(&s, 0), slotdiffuse);
    EXPECT_EQ(slotpicturekind(&s, 1), -2);
    EXPECT_EQ(slotpicturekind(&s, 3), -1);
}

TEST_F(slots, shaderpathskeepdecalandnormalapart)
{
    run("texture 0 a.png; texture d b.png; texture n c.png");
    texslot &s = texslotbyindex(0, false);
    EXPECT_EQ(plannames(s, true), names({ "0 packages/a.png", "1 packages/b.png", "2 packages/c.png" }));
    EXPECT_EQ(s.images[1].combinedinto, -1);
}

TEST_F(slots, shaderpathscarryspecularanddepthinthealpha)
{
    run("texture 0 a.png; texture s s1.png; texture s s2.png; texture n n.png; texture z z.png");
    texslot &s = texslotbyindex(0, false);
    // The diffuse alpha has room for one specular picture. s1 is folded into picture 0, s2 stays
    // alone as 2, and the depth picture 4 goes into the normal map 3, so indexes 1 and 4 are
    // missing from the list.
    EXPECT_EQ(plannames(s, true), names({ "0 packages/a.png&packages/s1.png", "2 packages/s2.png",
                                          "3 packages/n.png&packages/z.png" }));
    // One bit for each kind present, so the two specular pictures set the same bit.
    EXPECT_EQ(s.imagekinds, (1 << slotdiffuse) | (1 << slotspecular) | (1 << slotnormal) | (1 << slotdepth));
}

TEST_F(slots, materialslotskeeptheirextraimages)
{
    run("texture water w.png; texture 1 x.png");
    EXPECT_EQ(texslots.length, 0);
    // Negative indexes name material slots, and -1 is water. The reference stays usable through
    // the later commands and the reset, which empty the slot but do not move it.
    texslot &water = texslotbyindex(-1, false);
    EXPECT_EQ(&water, &materialtexslots[materialwater]);
    ASSERT_EQ(water.images.length, 2);
    EXPECT_EQ(water.images[1].kind, slotother);
    EXPECT_STREQ(water.images[1].filename, "x.png");
    // a world slot afterwards takes the next extra image
    run("texture 0 floor.png; texture n floor_n.png");
    EXPECT_EQ(water.images.length, 2);
    EXPECT_EQ(texslotbyindex(0, false).images.length, 2);
    // materialreset empties the water slot
    run("materialreset");
    EXPECT_EQ(water.images.length, 0);
}

TEST_F(slots, lookupbeyondtheworldslots)
{
    EXPECT_EQ(&texslotbyindex(0, false), &defaultslot);
    EXPECT_EQ(&texslotbyindex(7, false), &defaultslot);
    run("texture 0 a.png; texture 0 b.png; texture 0 c.png");
    // With world slots present, an index past the end falls back to slot 0 and no longer to
    // defaultslot. So does -8, which names no material slot.
    EXPECT_EQ(&texslotbyindex(5, false), texslots[0]);
    EXPECT_EQ(&texslotbyindex(-8, false), texslots[0]);
    EXPECT_EQ(&texslotbyindex(2, false), texslots[2]);
    EXPECT_EQ(&texslotbyindex(-3, false), &materialtexslots[materialglass]);
    EXPECT_EQ(texslotcounter, 3);
}

TEST_F(slots, slotsettings)
{
    run("texture 0 a.png 9 -4 3 0");
    // The numbers after the file name are rotation, x offset, y offset and scale. 9 is cut to 5,
    // the highest rotation, -4 is raised to 0, and a scale of 0 becomes 1.
    texslot &s = texslotbyindex(0, false);
    EXPECT_EQ(s.rotation, 5);
    EXPECT_EQ(s.xoffset, 0);
    EXPECT_EQ(s.yoffset, 3);
    EXPECT_FLOAT_EQ(s.scale, 1);
    run("texscale 0; texrotate 9");
    EXPECT_FLOAT_EQ(s.scale, 1);
    EXPECT_EQ(s.rotation, 5);
    // Scroll speeds are given in thousandths and keep their sign, so 1000 -250 becomes 1 and
    // -0.25. Offsets are different: -3 is raised to 0.
    run("texscale 2.5; texrotate -1; texoffset -3 4; texscroll 1000 -250");
    EXPECT_FLOAT_EQ(s.scale, 2.5f);
    EXPECT_EQ(s.rotation, 0);
    EXPECT_EQ(s.xoffset, 0);
    EXPECT_EQ(s.yoffset, 4);
    EXPECT_FLOAT_EQ(s.scrollx, 1);
    EXPECT_FLOAT_EQ(s.scrolly, -0.25f);
    run("autograss \"\"");
    EXPECT_STREQ(s.grassname, "packages/textures/grass.png");
    run("autograss tuft.png");
    EXPECT_STREQ(s.grassname, "packages/tuft.png");
}

TEST_F(slots, slotcommandswithoutaworldslotdonothing)
{
    run("texture n lone.png; texscale 3; texrotate 2; autograss x.png");
    EXPECT_EQ(texslots.length, 0);
    // Lookups hand out defaultslot itself when there are no world slots, so a command that wrote
    // to it would change what every such lookup sees.
    EXPECT_EQ(defaultslot.images.length, 0);
    EXPECT_FLOAT_EQ(defaultslot.scale, 1);
    EXPECT_EQ(defaultslot.grassname, nullptr);
}

TEST_F(slots, clipanddeathhavenomaterialslot)
{
    run("texture clip x.png; texture death y.png");
    EXPECT_STREQ(takelines(), "warning: material clip has no texture slot|warning: material death has no texture slot");
    EXPECT_EQ(texslots.length, 0);
    // Checks that the refused pictures did not end up in some other material slot.
    for(const texslot &m : materialtexslots) EXPECT_EQ(m.images.length, 0);
}

TEST_F(slots, numberedkindsoutsidetherangeareplainpictures)
{
    run("texture 0 a.png; texture 12 b.png; texture -3 c.png; texture 6 d.png");
    // 12 and -3 are no known kinds, so those pictures are kept as slotother instead of being
    // dropped. 6 is still in range and means slotdepth.
    texslot &s = texslotbyindex(0, false);
    ASSERT_EQ(s.images.length, 4);
    EXPECT_EQ(s.images[1].kind, slotother);
    EXPECT_EQ(s.images[2].kind, slotother);
    EXPECT_EQ(s.images[3].kind, slotdepth);
}

TEST_F(slots, filenamesarenormalised)
{
    run("texture 0 \"textures\\stone.png\"");
    EXPECT_STREQ(texslotbyindex(0, false).images[0].filename, "textures/stone.png");
}

// ---------------------------------------------------------------------------
// Picture arithmetic

namespace
{
    // bpp counts bytes, and the values go in memory order, so alpha is the last of four. The
    // caller frees the surface.
    SDL_Surface *onepixel(int bpp, std::initializer_list<int> bytes)
    {
        SDL_Surface *s = createpicture(1, 1, bpp);
        int k = 0;
        for(int b : bytes) ((unsigned char *)s->pixels)[k++] = (unsigned char)b;
        return s;
    }
    std::vector<int> bytesof(SDL_Surface *s)
    {
        std::vector<int> v;
        for(int k = 0; k < s->format->BytesPerPixel; k++) v.push_back(((unsigned char *)s->pixels)[k]);
        return v;
    }
}

TEST(slotpictures, decalblendsoverthebase)
{
    // Alpha 51 leaves the base a weight of 204: 200·204/255 = 160, (100·204 + 255·51)/255 = 131
    // and 255·51/255 = 51.
    SDL_Surface *base = onepixel(3, { 200, 100, 0 });
    SDL_Surface *decal = onepixel(4, { 0, 255, 255, 51 });
    blenddecalpicture(base, decal);
    EXPECT_EQ(bytesof(base), std::vector<int>({ 160, 131, 51 })); // (b·204 + d·51) / 255
    SDL_Surface *opaque = onepixel(3, { 1, 2, 3 });
    blenddecalpicture(base, opaque); // no alpha: ignored
    EXPECT_EQ(bytesof(base), std::vector<int>({ 160, 131, 51 }));
    SDL_FreeSurface(base);
    SDL_FreeSurface(decal);
    SDL_FreeSurface(opaque);
}

TEST(slotpictures, normalmapdarkensbyitsz)
{
    SDL_Surface *base = onepixel(4, { 200, 100, 50, 77 });
    SDL_Surface *normal = onepixel(3, { 128, 128, 191 }); // 2·191 − 255 = 127
    // Each colour is scaled by 127/255 and cut down: 200 gives 99, 100 gives 49 and 50 gives 24.
    darkenbynormalpicture(base, normal);
    EXPECT_EQ(bytesof(base), std::vector<int>({ 99, 49, 24, 77 })); // alpha untouched
    // 2·20 − 255 is below zero and counts as 0, so a normal that points away turns the colour
    // black.
    SDL_Surface *down = onepixel(3, { 128, 128, 20 });
    darkenbynormalpicture(base, down);
    EXPECT_EQ(bytesof(base), std::vector<int>({ 0, 0, 0, 77 }));
    SDL_FreeSurface(base);
    SDL_FreeSurface(normal);
    SDL_FreeSurface(down);
}

TEST(slotpictures, specularanddepthgointothealpha)
{
    SDL_Surface *base = onepixel(4, { 1, 2, 3, 255 });
    SDL_Surface *spec = onepixel(3, { 30, 60, 91 });
    packalphapicture(base, spec, true);
    EXPECT_EQ(bytesof(base), std::vector<int>({ 1, 2, 3, 60 }));
    // With the last argument false the alpha is the first byte alone. The mean of 17, 99 and 99
    // would be 71.
    SDL_Surface *depth = onepixel(3, { 17, 99, 99 });
    packalphapicture(base, depth, false);
    EXPECT_EQ(bytesof(base), std::vector<int>({ 1, 2, 3, 17 }));
    SDL_FreeSurface(base);
    SDL_FreeSurface(spec);
    SDL_FreeSurface(depth);
}
