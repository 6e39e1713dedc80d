// The texture list (filled to the slot count, its front, the strip's places)
// and the texture and material edits on the fixture's wall, with the events
// other players replay.
#include "tests/editor/texfixture.h"

TEST_F(texedittest, filltexmrufollowstheslotcount)
{
    struct
    {
        std::vector<int> before;
        int slots;
        std::vector<int> after;
    } cases[] = {
        {{}, 4, {0, 1, 2, 3}},
        {{2, 0}, 4, {2, 0, 1, 3}},           // missing slots appended in ascending order
        {{3, 5, 1, 4, 0, 2}, 3, {1, 0, 2}},  // beyond the count removed, order kept
        {{1, 0, 2}, 3, {1, 0, 2}},           // a permutation stays
        {{2, 2, 7, 0}, 3, {2, 0, 1}},        // a map file's repeats go as well
        {{1, 0}, 0, {}},
    };
    for(auto &t : cases)
    {
        setslots(t.slots);
        texmru.shrink(0);
        for(int v : t.before) texmru.append(uint16_t(v));
        filltexmru();
        std::vector<int> got(texmru.begin(), texmru.end());
        EXPECT_EQ(got, t.after) << t.slots;
    }
}

TEST_F(texedittest, frontandthereportingcommands)
{
    for(int v : {5, 3, 0, 1, 2, 4, 6, 7}) texmru.append(uint16_t(v));
    select(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0);
    paintfaces(wallcell(480, 512), 6);
    // with no choice the front of the list
    EXPECT_EQ(run("getcurtex"), "5");
    curtexindex = 2;
    EXPECT_EQ(run("getcurtex"), "0");
    texmrufront();
    EXPECT_EQ(curtexindex, -1);
    EXPECT_EQ(texmru[0], 0);
    EXPECT_EQ(texmru[1], 5);
    EXPECT_EQ(texmru[2], 3);
    EXPECT_EQ(run("getseltex"), "6");
    // gettex makes the texture under the selection the front one
    run("gettex");
    EXPECT_EQ(texmru[0], 6);
    EXPECT_EQ(curtexindex, -1);
    EXPECT_EQ(run("gettexname 3 0"), "");
    EXPECT_EQ(run("gettexname 8 0"), ""); // beyond the slots: nothing, not slot 0's picture

    ineditmode = false;
    edittestsupport::lines().clear();
    EXPECT_EQ(run("getcurtex"), "");
    EXPECT_EQ(printed("operation only allowed in edit mode"), 1);
}

TEST_F(texedittest, stripplaces)
{
    for(int v : {4, 2, 7, 0, 1, 3, 5, 6}) texmru.append(uint16_t(v));
    struct
    {
        int index;
        int slots[texstripplaces];
    } cases[] = {
        {0, {-1, -1, -1, 4, 2, 7, 0}}, // the current one fourth and large, three empty places above
        {4, {2, 7, 0, 1, 3, 5, 6}},
        {7, {1, 3, 5, 6, -1, -1, -1}},
    };
    for(auto &t : cases)
    {
        curtexindex = t.index;
        texstripplace p[texstripplaces];
        layouttexturestrip(2400, p);
        int y = 50;
        for(int i = 0; i < texstripplaces; i++)
        {
            int size = i == 3 ? 285 : 220;
            EXPECT_EQ(p[i].slot, t.slots[i]) << t.index << " place " << i;
            EXPECT_EQ(p[i].size, size);
            EXPECT_EQ(p[i].x, 2400 - size - 50);
            EXPECT_EQ(p[i].y, y);
            y += size + 10;
        }
    }
}

TEST_F(texedittest, paintingandreplacing)
{
    // two cells facing -x whose faces show slots 3 and 5; slot 3 also elsewhere
    cube &a = wallcell(480, 512), &b = wallcell(496, 512), &elsewhere = wallcell(528, 544);
    paintfaces(a, 3);
    paintfaces(b, 5);
    paintfaces(elsewhere, 3);
    select(ivec3(512, 480, 512), ivec3(1, 2, 1), 16, 0);
    applyedittex(6, false, cursel, true);
    EXPECT_EQ(replacedtex, 3) << "the first face met";
    EXPECT_EQ(a.facetex[0], 6);
    EXPECT_EQ(b.facetex[0], 6);
    EXPECT_EQ(a.facetex[1], 3);
    // a second edit of the same box keeps what it found
    applyedittex(2, false, cursel, true);
    EXPECT_EQ(replacedtex, 3);
    lasttex = 2;
    run("replace");
    for(int o = 0; o < 6; o++) EXPECT_EQ(elsewhere.facetex[o], 2) << o;
    EXPECT_EQ(b.facetex[1], 5) << "only the found slot is replaced";
    ASSERT_EQ(events.edits.size(), 3u);
    EXPECT_EQ(events.edits[2].code, 7);
    EXPECT_EQ(events.edits[2].arg1, 3);
    EXPECT_EQ(events.edits[2].arg2, 2);

    // all faces: every face painted, nothing left to replace
    applyedittex(4, true, cursel, true);
    for(int o = 0; o < 6; o++) EXPECT_EQ(b.facetex[o], 4);
    edittestsupport::lines().clear();
    run("replace");
    EXPECT_EQ(printed("can only replace after a texture edit"), 1);
    EXPECT_EQ(events.edits.size(), 4u);
    // an edit from another player neither reads nor changes the record
    replacedtex = 9;
    applyedittex(1, false, cursel, false);
    EXPECT_EQ(replacedtex, 9);
    EXPECT_EQ(events.edits.size(), 4u);
}

TEST_F(texedittest, edittexstepsclamped)
{
    select(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0);
    struct
    {
        int step, index;
    } steps[] = {{1, 0}, {1, 1}, {100, 7}, {1, 7}, {-100, 0}, {3, 3}};
    for(auto &s : steps)
    {
        run(("edittex " + std::to_string(s.step)).c_str());
        EXPECT_EQ(curtexindex, s.index) << s.step;
        EXPECT_EQ(lasttex, texmru[s.index]);
        EXPECT_EQ(wallcell(480, 512).facetex[0], texmru[s.index]);
    }
    EXPECT_EQ(texstriptime, 5000);
    // another box first puts the last choice at the front and applies it again
    select(ivec3(512, 512, 512), ivec3(1, 1, 1), 16, 0);
    run("edittex 1");
    EXPECT_EQ(texmru[0], 3);
    EXPECT_EQ(curtexindex, 0);
    EXPECT_EQ(wallcell(512, 512).facetex[0], 3);
    // without slots there is nothing to choose
    setslots(0);
    texmru.shrink(0);
    select(ivec3(512, 528, 512), ivec3(1, 1, 1), 16, 0);
    paintfaces(wallcell(528, 512), 5);
    events.edits.clear();
    run("edittex 1");
    EXPECT_EQ(wallcell(528, 512).facetex[0], 5);
    EXPECT_TRUE(events.edits.empty());
}

TEST_F(texedittest, materials)
{
    select(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0);
    struct
    {
        const char *name;
        int stored;
    } steps[] = {{"water", 1}, {"clip", 17}, {"noclip", 9}, {"aiclip", 25}, {"air", 0}, {"lava", 34},
                 {"glass", 19}, {"water", 1}, {"death", 33}};
    for(auto &s : steps)
    {
        run((std::string("editmat ") + s.name).c_str());
        EXPECT_EQ(cubematerial(wallcell(480, 512)), s.stored) << s.name;
    }
    edittestsupport::lines().clear();
    run("editmat bogus");
    EXPECT_EQ(printed("unknown material \"bogus\""), 1);

    // a subdivided cell: every leaf takes the material, the parent nothing
    cube &c = wallcell(496, 512);
    ASSERT_TRUE(subdividecube(c, false, false));
    select(ivec3(512, 496, 512), ivec3(1, 1, 1), 16, 0);
    run("editmat lava");
    for(int i = 0; i < 8; i++) EXPECT_EQ(cubematerial(c.subcubes[i]), 34) << i;
    EXPECT_FALSE(c.extinfo && c.extinfo->matid);
    run("editmat air");
    for(int i = 0; i < 8; i++) EXPECT_EQ(cubematerial(c.subcubes[i]), 0) << i;
}

TEST_F(texedittest, thematerialeventcarriestheid)
{
    select(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0);
    for(const char *name : {"glass", "lava", "clip"})
    {
        events.edits.clear();
        run((std::string("editmat ") + name).c_str());
        ASSERT_EQ(events.edits.size(), 1u);
        const editrecord &e = events.edits[0];
        EXPECT_EQ(e.code, 2);
        EXPECT_EQ(e.arg1, materialbyname(name)) << "before the additions";
        // a receiver replays it on a cell that went through the same edits
        selection there = e.sel;
        there.boxorigin.y += 32;
        applyeditmat(e.arg1, there, false);
        EXPECT_EQ(events.edits.size(), 1u) << "no event back";
        EXPECT_EQ(cubematerial(wallcell(512, 512)), cubematerial(wallcell(480, 512))) << name;
    }
}
