// Entity editing: refusals outside edit mode, creating and querying entities,
// the group edit with the hovered entity, undo and redo of entity snapshots,
// copy and paste, flips and turns, entity edits from the network, the entity
// cursor and dragging, and the edit-mode switch.
#include "tests/editor/entfixture.h"

namespace
{
    // a new map as far as the editor and the world go, for a loop body to make
    void testnewmap()
    {
        entedittest::cleareditstate();
        maptest::deleteentities();
        maptest::emptyworld(10);
    }
    SCRIPTCOMMAND(testnewmap, "");
}

TEST_F(entedittest, commandsrefusedoutsideeditmode)
{
    addentity(entlight, vec3(10, 10, 10));
    entadd(0);
    const char *commands[] = {"newent light 1 2 3 4", "delent", "entset light 1 2 3 4", "entflip", "entrotate 1",
                              "entpush 1", "dropent", "attachent", "entcopy", "entpaste", "entloop [entset light 9 9 9 9]",
                              "entselect 1"};
    for(const char *c : commands)
    {
        ineditmode = false;
        maptest::alllines().shrink(0);
        run(c);
        EXPECT_TRUE(maptest::printed("operation only allowed in edit mode")) << c;
        // in edit mode but with entity editing off: silently nothing
        ineditmode = true;
        entediting = 0;
        maptest::alllines().shrink(0);
        run(c);
        EXPECT_EQ(maptest::alllines().length, 0) << c;
        entediting = 1;
        EXPECT_EQ(mapentities().length, 1) << c;
        EXPECT_EQ(ent(0).entkind, entlight) << c;
        EXPECT_EQ(ent(0).entattrs[0], 0) << c;
    }
    EXPECT_EQ(undochain.count(), 0);
}

TEST_F(entedittest, newentthenentget)
{
    addentity(entlight, vec3(0, 0, 0));
    entadd(0); // an existing selection: the new entity joins it
    run("newent light 64 255 255 255");
    ASSERT_EQ(mapentities().length, 2);
    EXPECT_EQ(ent(1).entpos, player.pos);
    EXPECT_EQ(ent(1).entlinked, 1);
    EXPECT_STREQ(run("entget"), "light 64 255 255 255");
    EXPECT_EQ(selectedents.length, 2);
    EXPECT_EQ(run("enthavesel")[0], '2');
    // one undo deletes it again
    run("undo");
    EXPECT_EQ(ent(1).entkind, entnone);
    EXPECT_EQ(ent(1).entlinked, 0);
    EXPECT_EQ(ent(0).entkind, entlight);
    EXPECT_EQ(selectedents.length, 1); // the deleted one left the selection
    run("redo");
    EXPECT_EQ(ent(1).entkind, entlight);
    EXPECT_EQ(ent(1).entattrs[0], 64);
}

TEST_F(entedittest, unknownkind)
{
    run("newent lamp 1 2 3 4");
    EXPECT_TRUE(maptest::printed("unknown entity type \"lamp\""));
    EXPECT_EQ(mapentities().length, 0);
    EXPECT_EQ(undochain.count(), 0);
}

TEST_F(entedittest, newmapmodeltakesyawandlandsontheface)
{
    entdrop = 2;
    run("newent mapmodel 3 0 0 0");
    ASSERT_EQ(mapentities().length, 1);
    mapentity &e = ent(0);
    int expected[5] = {int(camerayaw()), 3, 0, 0, 0};
    for(int i = 0; i < 5; i++) EXPECT_EQ(e.entattrs[i], expected[i]) << i;
    // the middle of the +z face's first cell; a map model without a model has no height
    EXPECT_EQ(e.entpos, vec3(36, 36, 8));
}

TEST_F(entedittest, dropontheselectedface)
{
    mapentity e;
    e.entkind = entlight;
    struct
    {
        int facing, subxsize, subysize, subx, suby;
        vec3 pos;
    } cases[] = {
        {5, 4, 4, 0, 0, vec3(36, 36, 12)},  // +z face: above the cell by the half size
        {4, 4, 4, 0, 0, vec3(36, 36, -4)},  // -z face
        {1, 4, 4, 0, 0, vec3(44, 36, 4)},   // +x face: rows along y, columns along z
        {5, 1, 1, 1, 0, vec3(40, 32, 12)},  // one corner: the cell's corner on that side
        {5, 1, 1, 0, 1, vec3(32, 40, 12)},
    };
    for(auto &c : cases)
    {
        selectcells(ivec3(32, 32, 0), ivec3(2, 2, 1), 8, c.facing);
        cursel.subxsize = c.subxsize;
        cursel.subysize = c.subysize;
        cursel.subx = c.subx;
        cursel.suby = c.suby;
        EXPECT_TRUE(dropentity(e, 2));
        EXPECT_EQ(e.entpos, c.pos) << c.facing << " " << c.subx << c.suby;
    }
    e.entpos = vec3(1, 2, 3);
    EXPECT_TRUE(dropentity(e, 0));
    EXPECT_EQ(e.entpos, vec3(1, 2, 3));
}

TEST_F(entedittest, entsetunknownkinddeletesandundorestores)
{
    addentity(entlight, vec3(10, 10, 10), 5);
    addentity(entsound, vec3(20, 10, 10), 6);
    entadd(0);
    entadd(1);
    run("entset lamp 1 2 3 4");
    EXPECT_TRUE(maptest::printed("unknown entity type \"lamp\""));
    EXPECT_EQ(ent(0).entkind, entnone);
    EXPECT_EQ(ent(1).entkind, entnone);
    EXPECT_EQ(ent(1).entattrs[0], 1);
    run("undo");
    EXPECT_EQ(ent(0).entkind, entlight);
    EXPECT_EQ(ent(0).entattrs[0], 5);
    EXPECT_EQ(ent(1).entkind, entsound);
    EXPECT_EQ(ent(1).entattrs[0], 6);
    EXPECT_EQ(ent(1).entlinked, 1);
}

TEST_F(entedittest, hoveredentitysharesonesnapshot)
{
    addentity(entlight, vec3(10, 10, 10));
    addentity(entlight, vec3(50, 10, 10));
    enthover = 0;
    entorient = 1;
    for(int i = 0; i < 3; i++)
    {
        nextstep();
        run("entpush 1");
    }
    EXPECT_EQ(ent(0).entpos.x, 10 - 3 * 8); // an odd face pushes inward
    EXPECT_EQ(undochain.count(), 1);
    EXPECT_TRUE(selectedents.empty()); // the hovered entity was only borrowed
    enthover = 1;
    nextstep();
    run("entpush 1");
    EXPECT_EQ(undochain.count(), 2);
    // undo brings the first entity back from three pushes at once
    run("undo");
    run("undo");
    EXPECT_EQ(ent(0).entpos.x, 10);
    EXPECT_EQ(ent(1).entpos.x, 50);
}

TEST_F(entedittest, pushwithoutafacedoesnothing)
{
    addentity(entlight, vec3(10, 10, 10));
    entadd(0);
    entorient = -1;
    run("entpush 1");
    EXPECT_EQ(ent(0).entpos, vec3(10, 10, 10));
}

TEST_F(entedittest, entitysurfmovestheplayer)
{
    addentity(entlight, vec3(10, 10, 10));
    entadd(0);
    entorient = 4; // -z face: pushing moves along +z
    entitysurf = 1;
    run("entpush 2");
    entitysurf = 0;
    EXPECT_EQ(ent(0).entpos.z, 26);
    EXPECT_EQ(player.pos.z, 66);
}

TEST_F(entedittest, entloopsetseachonce)
{
    for(int i = 0; i < 3; i++) addentity(entlight, vec3(10 + 10 * i, 10, 10));
    for(int i = 0; i < 3; i++) entadd(i);
    client.entities.changed.shrink(0);
    run("entloop [entset sound 7 8 0 0]");
    for(int i = 0; i < 3; i++)
    {
        EXPECT_EQ(ent(i).entkind, entsound) << i;
        EXPECT_EQ(ent(i).entattrs[0], 7) << i;
        EXPECT_EQ(ent(i).entlinked, 1) << i;
        // the inner set and the loop's own bracket each report once
        EXPECT_EQ(client.entities.changed.find(i) >= 0, true) << i;
    }
    EXPECT_EQ(client.entities.changed.length, 6);
    EXPECT_EQ(undochain.count(), 1);
    // listed once in the octree even though two brackets relinked it
    for(int i = 0; i < 3; i++) EXPECT_EQ(listings(octroot, i), 1) << i;
    run("undo");
    EXPECT_EQ(ent(2).entkind, entlight);
}

TEST_F(entedittest, copyandpastescalebythegrid)
{
    addentity(entlight, vec3(36, 40, 2), 11);
    addentity(entsound, vec3(34, 33, 1), 12);
    entadd(0);
    entadd(1);
    selectcells(ivec3(32, 32, 0), ivec3(2, 2, 1), 8, 5);
    run("entcopy");
    selectcells(ivec3(64, 64, 16), ivec3(2, 2, 1), 16, 5);
    nextstep();
    run("entpaste");
    ASSERT_EQ(mapentities().length, 4);
    EXPECT_EQ(ent(2).entpos, vec3(64 + 8, 64 + 16, 16 + 4));
    EXPECT_EQ(ent(3).entpos, vec3(64 + 4, 64 + 2, 16 + 2));
    EXPECT_EQ(ent(2).entkind, entlight);
    EXPECT_EQ(ent(3).entkind, entsound);
    EXPECT_EQ(ent(3).entattrs[0], 12);
    EXPECT_EQ(selectedents.length, 2);
    EXPECT_EQ(selectedents[0], 2);
    // undoing the paste deletes what it made
    run("undo");
    EXPECT_EQ(ent(2).entkind, entnone);
    EXPECT_EQ(ent(3).entkind, entnone);
}

TEST_F(entedittest, flipandrotatereturn)
{
    vec3 start[3] = {vec3(33, 35, 1), vec3(40, 47, 3), vec3(45, 32, 8)};
    for(vec3 p : start) addentity(entlight, p);
    for(int i = 0; i < 3; i++) entadd(i);
    for(int facing : {0, 3, 4, 5})
    {
        selectcells(ivec3(32, 32, 0), ivec3(2, 2, 2), 8, facing);
        run("entflip");
        EXPECT_NE(ent(0).entpos, start[0]) << facing;
        run("entflip");
        for(int i = 0; i < 3; i++) EXPECT_EQ(ent(i).entpos, start[i]) << facing << " flip " << i;
        run("entrotate 1");
        vec3 turned = ent(1).entpos;
        EXPECT_NE(turned, start[1]) << facing;
        for(int k = 0; k < 3; k++)
        {
            EXPECT_GE(turned[k], cursel.boxorigin[k]) << facing; // turned within the box
            EXPECT_LE(turned[k], cursel.boxorigin[k] + 16) << facing;
        }
        for(int k = 0; k < 3; k++) run("entrotate 1");
        for(int i = 0; i < 3; i++) EXPECT_EQ(ent(i).entpos, start[i]) << facing << " rotate " << i;
        run("entrotate -1");
        run("entrotate 1");
        for(int i = 0; i < 3; i++) EXPECT_EQ(ent(i).entpos, start[i]) << facing << " back " << i;
    }
}

TEST_F(entedittest, entselectandentget)
{
    addentity(entlight, vec3(10, 10, 10), 1);
    addentity(entsound, vec3(20, 10, 10), 2);
    addentity(entlight, vec3(30, 10, 10), 3);
    run("entselect 1");
    EXPECT_EQ(selectedents.length, 3);
    EXPECT_STREQ(run("entget"), "light 3 0 0 0"); // the last entity of the vector
    entcancel();
    run("entselect [strcmp (at (entget) 0) sound]");
    ASSERT_EQ(selectedents.length, 1);
    EXPECT_EQ(selectedents[0], 1);
}

TEST_F(entedittest, entgetandinselneedanentity)
{
    addentity(entlight, vec3(48, 48, 8));
    efocus = 5; // stale: past the vector
    EXPECT_STREQ(run("entget"), "");
    EXPECT_STREQ(run("insel"), "");
    efocus = -1;
    EXPECT_STREQ(run("entget"), "");
    EXPECT_STREQ(run("insel"), "");
    efocus = 0;
    EXPECT_STREQ(run("insel"), "1"); // on the far corner of the box: inside
    ent(0).entpos.x = 48.5f;
    EXPECT_STREQ(run("insel"), "0");
    // entget and insel work outside edit mode
    ineditmode = false;
    EXPECT_STREQ(run("entget"), "light 0 0 0 0");
}

TEST_F(entedittest, networkedits)
{
    for(int i = 0; i < 7; i++) addentity(entlight, vec3(float(i), 0, 0));
    applyentedit(10, vec3(1, 2, 3), entsound, 4, 5, 0, 0, false);
    ASSERT_EQ(mapentities().length, 11);
    for(int i = 7; i < 10; i++) EXPECT_EQ(ent(i).entkind, entnone) << i;
    EXPECT_EQ(ent(10).entkind, entsound);
    EXPECT_EQ(ent(10).entpos, vec3(1, 2, 3));
    EXPECT_EQ(ent(10).entlinked, 1);
    // in the vector: kind and place change through the bracket, not reported
    client.entities.changed.shrink(0);
    applyentedit(3, vec3(9, 9, 9), entspotlight, 30, 0, 0, 0, false);
    EXPECT_EQ(ent(3).entkind, entspotlight);
    EXPECT_NE(ent(3).entattached, nullptr);
    EXPECT_EQ(client.entities.changed.length, 0);
    // negative, and growing past the cap, are refused
    struct
    {
        int index;
    } refused[] = {{-1}, {maxnetentindex}, {1 << 30}};
    for(auto &r : refused)
    {
        maptest::alllines().shrink(0);
        applyentedit(r.index, vec3(0, 0, 0), entlight, 0, 0, 0, 0, false);
        EXPECT_EQ(mapentities().length, 11) << r.index;
        EXPECT_TRUE(maptest::printed("entity edit refused")) << r.index;
    }
}

TEST_F(entedittest, deletedropsselectionandattachment)
{
    addentity(entlight, vec3(10, 10, 10));
    addentity(entspotlight, vec3(12, 10, 10));
    attachtonearest(ent(1));
    ASSERT_EQ(ent(0).entattached, &ent(1));
    entadd(0);
    run("delent");
    EXPECT_EQ(ent(0).entkind, entnone);
    EXPECT_EQ(ent(1).entattached, nullptr);
    EXPECT_TRUE(selectedents.empty());
    run("undo");
    EXPECT_EQ(ent(0).entkind, entlight);
}

TEST_F(entedittest, undobudgetandchains)
{
    addentity(entlight, vec3(10, 10, 10));
    entadd(0);
    run("undo");
    EXPECT_TRUE(maptest::printed("nothing more to undo"));
    run("entset light 1 0 0 0");
    nextstep();
    reselect(0); // a selection change asks for a new snapshot
    run("entset light 2 0 0 0");
    EXPECT_EQ(undochain.count(), 2);
    EXPECT_EQ(undobytes, 2 * 28);
    run("undo");
    EXPECT_EQ(ent(0).entattrs[0], 1);
    EXPECT_EQ(redochain.count(), 1);
    EXPECT_EQ(undobytes, 2 * 28);
    run("redo");
    EXPECT_EQ(ent(0).entattrs[0], 2);
    run("undo");
    // a new edit leaves nothing to redo
    nextstep();
    reselect(0);
    run("entset light 3 0 0 0");
    EXPECT_EQ(redochain.count(), 0);
    maptest::alllines().shrink(0);
    run("redo");
    EXPECT_TRUE(maptest::printed("nothing more to redo"));
    // with no budget every record goes at once
    int old = undomegs;
    undomegs = 0;
    nextstep();
    reselect(0);
    run("entset light 4 0 0 0");
    EXPECT_EQ(undochain.count(), 0);
    EXPECT_EQ(undobytes, 0);
    undomegs = old;
    // the world reset empties both chains and the selection
    nextstep();
    reselect(0);
    run("entset light 5 0 0 0");
    clearmap();
    EXPECT_EQ(undochain.count(), 0);
    EXPECT_EQ(undobytes, 0);
    EXPECT_TRUE(selectedents.empty());
}

TEST_F(entedittest, editsofonestepundotogether)
{
    addentity(entlight, vec3(10, 10, 10));
    entadd(0);
    run("entset light 1 0 0 0");
    reselect(0);
    run("entset light 2 0 0 0"); // same realclock: the same step
    EXPECT_EQ(undochain.count(), 2);
    run("undo");
    EXPECT_EQ(ent(0).entattrs[0], 0);
    EXPECT_EQ(undochain.count(), 0);
    run("redo");
    EXPECT_EQ(ent(0).entattrs[0], 2);
}

TEST_F(entedittest, entmovinghook)
{
    addentity(entlight, vec3(10, 10, 10));
    enthover = -1;
    run("entmoving 1");
    EXPECT_EQ(entmoving, 0); // nothing hovered
    enthover = 0;
    run("entmoving 1");
    EXPECT_EQ(entmoving, 1);
    EXPECT_EQ(selectedents.length, 1);
    run("entmoving 1");
    EXPECT_EQ(entmoving, 0); // selected before: deselected
    EXPECT_TRUE(selectedents.empty());
    entadd(0);
    entdragstart = false;
    run("entmoving 2");
    EXPECT_EQ(entmoving, 2);
    EXPECT_EQ(selectedents.length, 1); // a drag of the selection as it is
    EXPECT_TRUE(entdragstart);
    ineditmode = false;
    run("entmoving 2");
    EXPECT_EQ(entmoving, 0);
    EXPECT_TRUE(maptest::printed("operation only allowed in edit mode"));
}

TEST_F(entedittest, setentfocus)
{
    addentity(entlight, vec3(10, 10, 10));
    addentity(entlight, vec3(20, 10, 10));
    EXPECT_TRUE(setentfocus(1, 3));
    EXPECT_EQ(enthover, 1);
    EXPECT_EQ(efocus, 1);
    EXPECT_EQ(entorient, 3);
    entadd(0);
    EXPECT_FALSE(setentfocus(-1, 2));
    EXPECT_EQ(enthover, -1);
    EXPECT_EQ(efocus, 0); // the last selected one
    entediting = 0;
    EXPECT_FALSE(setentfocus(1, 3));
    EXPECT_EQ(enthover, -1);
}

TEST_F(entedittest, dragmovesthewholeselectionwithonesnapshot)
{
    // eye at (100, 100, 50) looking down onto the +z faces of the boxes
    for(int i = 0; i < 3; i++) addentity(entlight, vec3(10 + 10 * i, 10, 10));
    for(int i = 0; i < 3; i++) entadd(i);
    entorient = 5;
    entdragstart = true;
    undonext = true;
    entmoving = 2;
    // first step: the grab offset; the ray goes through the last entity's top face
    vec3 top = vec3(30, 10, 12);
    vec3 ray = (top - player.pos);
    ray.makeunit();
    dragentities(ray);
    EXPECT_EQ(undochain.count(), 1);
    EXPECT_FALSE(entdragstart);
    for(int i = 0; i < 3; i++) EXPECT_NEAR(ent(i).entpos.x, 10 + 10 * i, 1e-3) << i;
    // the ray moves 6 units along x and 4 along y on the plane: everyone follows
    ray = vec3(36, 14, 12) - player.pos;
    ray.makeunit();
    nextstep();
    dragentities(ray);
    for(int i = 0; i < 3; i++)
    {
        EXPECT_NEAR(ent(i).entpos.x, 16 + 10 * i, 1e-3) << i;
        EXPECT_NEAR(ent(i).entpos.y, 14, 1e-3) << i;
        EXPECT_EQ(ent(i).entpos.z, 10) << i;
    }
    EXPECT_EQ(undochain.count(), 1);
    entmoving = 0;
}

TEST_F(entedittest, dragsnapstothegrid)
{
    addentity(entlight, vec3(8, 8, 10));
    entadd(0);
    entorient = 5;
    entselsnap = 1;
    struct
    {
        float x, snapped;
    } cases[] = {{13.9f, 16}, {11.9f, 8}};
    for(auto &c : cases)
    {
        ent(0).entpos = vec3(8, 8, 10);
        entdragstart = true;
        vec3 at(8, 8, 12), ray = at - player.pos;
        ray.makeunit();
        dragentities(ray); // the grab: no offset between hit and the entity along the plane
        entdragstart = false;
        at = vec3(c.x, 8, 12);
        ray = at - player.pos;
        ray.makeunit();
        dragentities(ray);
        EXPECT_NEAR(ent(0).entpos.x, c.snapped, 1e-3) << c.x;
    }
    entselsnap = 0;
}

TEST_F(entedittest, pickentitytakesthenearestbox)
{
    addentity(entlight, vec3(50, 100, 50));
    addentity(entlight, vec3(20, 100, 50));
    addentity(entnone, vec3(80, 100, 50));
    float dist = 0;
    int face = -1;
    EXPECT_EQ(pickentity(player.pos, vec3(-1, 0, 0), dist, face), 0);
    EXPECT_EQ(face, 1); // entered through its +x face
    EXPECT_NEAR(dist, 100 - 52, 1e-3);
    EXPECT_EQ(pickentity(player.pos, vec3(1, 0, 0), dist, face), -1);
}

TEST_F(entedittest, edittoggle)
{
    ineditmode = false;
    entediting = 0;
    entadd(3);
    player.pos.z = 600; // in the open, where the spawn search takes the spot as it is
    run("edittoggle");
    EXPECT_TRUE(ineditmode);
    EXPECT_EQ(entediting, 1);
    EXPECT_TRUE(selectedents.empty());
    EXPECT_EQ(player.lifestate, lifeediting);
    ASSERT_EQ(com.changes.length, 1);
    EXPECT_EQ(com.changes[0], 1);
    run("edittoggle");
    EXPECT_FALSE(ineditmode);
    EXPECT_EQ(entediting, 0);
    EXPECT_EQ(player.lifestate, lifealive);
    // lowered to the feet, then raised by the spawn search, which finds the spot free
    EXPECT_EQ(player.pos.z, 600);
    // a module that refuses keeps the player out of edit mode, even when forced
    com.allow = false;
    switcheditmode(true);
    EXPECT_FALSE(ineditmode);
    // a spectator never switches
    com.allow = true;
    player.lifestate = lifespectator;
    run("edittoggle");
    EXPECT_FALSE(ineditmode);
}

TEST_F(entedittest, loopbodythatreplacesthemap)
{
    for(int i = 0; i < 3; i++) addentity(entlight, vec3(10 + 10 * i, 10, 10));
    for(int i = 0; i < 3; i++) entadd(i);
    run("entloop [testnewmap]");
    EXPECT_EQ(mapentities().length, 0);
    EXPECT_TRUE(selectedents.empty());
    EXPECT_EQ(entloopdepth, 0);
}

typedef maptest::mapfixture entitybracket;

TEST_F(entitybracket, kindchangedetachesandreattaches)
{
    mapentity &l = addentity(entlight, vec3(10, 10, 600));
    mapentity &s = addentity(entspotlight, vec3(12, 10, 600));
    attachallents();
    ASSERT_EQ(s.entattached, &l);
    setentitykind(1, entlight, true);
    EXPECT_EQ(s.entattached, nullptr);
    EXPECT_EQ(l.entattached, nullptr);
    EXPECT_EQ(s.entlinked, 1);
    setentitykind(1, entspotlight, true);
    EXPECT_EQ(s.entattached, &l);
    setentitykind(1, entnone, true);
    EXPECT_EQ(s.entlinked, 0);
    EXPECT_EQ(l.entattached, nullptr);
    ASSERT_EQ(client.entities.changed.length, 3);
    EXPECT_EQ(client.entities.changed[2], 1);
}
