// The role-playing objects and their set, driven as the game drives them:
// through the script commands on the object stack and the client's own
// operations, over a small world with a floor.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/rpg/rpgfixture.h"

// The expected numbers follow 100 + multiplier * ln(1 + value / divisor), with a whole-number
// quotient and the result cut to an integer. For 10 / 10 that is 100 + 100 * ln 2 = 169, for 90 /
// 10 it is 100 + 100 * ln 10 = 330, and 9 / 10 is 0 and gives 100. A divisor of zero or below, or
// a logarithm without a finite value, also gives 100.
TEST(rpgcurve, effectivevaluesreadaspercentages)
{
    struct
    {
        int divisor, multiplier, value, expected;
    } cases[] = {
        { 10, 100, 0, 100 }, { 10, 100, 9, 100 }, { 10, 100, 10, 169 }, { 10, 100, 90, 330 },
        { 10, 100, -5, 100 },  // -5 / 10 is 0
        { 10, 100, -10, 100 }, // the logarithm of 0
        { 10, 100, -25, 100 }, // of a negative number
        { 0, 100, 10, 100 },   // no curve set yet
        { -3, 100, 10, 100 },
        { 1, 50, 1, 134 },
    };
    for(auto &k : cases)
    {
        // The curve is shared by all objects and stays as the last row left it; tests on the
        // rpgtest fixture set every curve again in SetUp.
        setstatcurve(statmaxhp, k.divisor, k.multiplier);
        EXPECT_EQ(effectivevalue(statmaxhp, k.value), k.expected) << k.divisor << " " << k.value;
    }
}

// One call makes at most one step of 2 hp and 3 mana and moves regenclock on by 1000, however late
// the frame is. At clock 3500 three calls bring it to 3000, and the fourth changes nothing because
// the next step is due at 4000.
TEST_F(rpgtest, regenerationstepsoncepersecondandcatchesupaframeatatime)
{
    rpgobj *p = player();
    c.clientclock = 10;
    p->regenerate();
    EXPECT_EQ(p->hp, 0);
    c.clientclock = 3500;
    int hp[] = { 2, 4, 6, 6 }, clocks[] = { 1000, 2000, 3000, 3000 };
    for(int i = 0; i < 4; i++)
    {
        p->regenerate();
        EXPECT_EQ(p->hp, hp[i]) << i;
        EXPECT_EQ(p->mana, 3 * (hp[i] / 2)) << i;
        EXPECT_EQ(p->regenclock, clocks[i]) << i;
    }
    // above the effective maxima the values are cut; below, they only grow by the step
    struct
    {
        int hp, mana, maxhp, wanthp, wantmana;
    } caps[] = { { 150, 150, 0, 100, 100 }, { 50, 99, 0, 52, 100 }, { 300, 0, 10, 169, 3 } };
    for(auto &k : caps)
    {
        p->hp = k.hp;
        p->mana = k.mana;
        p->maxhp = k.maxhp;
        // Places the clock just past one full second since the last step, so exactly one step is
        // due in each row. In the second row mana goes 99 + 3 = 102 and is cut to 100; in the
        // third a maxhp of 10 raises the limit to 169.
        c.clientclock = p->regenclock + 1001;
        p->regenerate();
        EXPECT_EQ(p->hp, k.wanthp) << k.hp;
        EXPECT_EQ(p->mana, k.wantmana) << k.mana;
    }
}

TEST_F(rpgtest, onlycountingitemsreplacetheholdersstats)
{
    // r_contain puts the top object into the one below it with the given flags and leaves both on
    // the stack, which is why they can be fetched with top and second.
    run("r_spawn holder; r_maxhp 7; r_melee 1; r_spawn item; r_maxhp 3; r_magic 2; r_contain 0");
    rpgobj *item = set.top(), *holder = set.second();
    ASSERT_EQ(item->holder, holder);
    EXPECT_EQ(holder->maxhp, 7) << "flags 0 leave the holder alone";
    item->takeout();
    EXPECT_EQ(holder->maxhp, 7);
    EXPECT_EQ(holder->melee, 1);
    holder->putinto(item, holdcounts);
    EXPECT_EQ(holder->maxhp, 3);
    EXPECT_EQ(holder->magic, 2);
    EXPECT_EQ(holder->melee, 0) << "its own stats give way to the sum";
    item->takeout();
    // With the last counting item gone the sum runs over nothing, so every stat ends at 0; the 7
    // and 1 set at the start do not come back.
    for(int i = 0; i < statcount; i++) EXPECT_EQ(holder->statarray()[i], 0) << statnames[i];
    EXPECT_EQ(holder->firstitem, nullptr);
    delete item;
    delete holder;
    // The stack is reset after the deletes so that no slot can be read that still names a deleted
    // object.
    set.resetstack();
}

// Mana equal to the cost is enough: 5 - 5 leaves 0. The next paid use is refused with a message
// and takes nothing. The wand's script is empty but still counts as a use script, unlike the
// stone, which was given none and refuses even an unpaid use.
TEST_F(rpgtest, usingpaysexactlythemanacostorfails)
{
    run("r_spawn wand; r_manacost 5; r_action_use []");
    rpgobj *wand = set.top(), *p = player();
    p->mana = 5;
    EXPECT_TRUE(wand->useitem(p, &c.player, true));
    EXPECT_EQ(p->mana, 0);
    EXPECT_FALSE(wand->useitem(p, &c.player, true));
    EXPECT_EQ(p->mana, 0);
    EXPECT_TRUE(said("\f2not enough mana"));
    EXPECT_TRUE(wand->useitem(p, &c.player, false)) << "unpaid uses cost nothing";
    run("r_spawn stone");
    EXPECT_FALSE(set.top()->useitem(p, &c.player, false)) << "no use script";
    delete set.top();
    delete wand;
    set.resetstack();
}

TEST_F(rpgtest, anitemofonelastuseisgoneafteritanditsstackholdsonlytheplayer)
{
    // The stack is fresh, so the player lies under the potion and becomes its holder. When the
    // script runs, the potion is on top with its target beneath; r_pop uncovers the target, and
    // r_gold then writes to the player.
    run("r_spawn potion; r_useamount 1; r_action_use [r_pop; r_gold 7]; r_contain 1");
    rpgobj *potion = set.top();
    ASSERT_EQ(player()->firstitem, potion);
    set.activeitem = potion;
    // The use takes the amount from 1 to 0 and destroys the potion, so the local pointer must not
    // be followed after this line. The holder's item list, activeitem and the stack have to let go
    // of it too.
    potion->activate(); // a usetype of 0 uses it on the player
    EXPECT_EQ(player()->gold, 7) << "the script ran on the target";
    EXPECT_EQ(player()->firstitem, nullptr);
    EXPECT_EQ(set.activeitem, nullptr);
    for(rpgobj *o : set.objstack) EXPECT_EQ(o, player());
    // The stack keeps a fixed number of slots; entries are replaced by the player, not removed.
    EXPECT_EQ(set.objstack.length, int(stackdepth));
}

TEST_F(rpgtest, adyingcharacterdropsitsdropflaggeditemswhereitlies)
{
    vec3 at(300, 300, 520);
    rpgobj *wolf = placed("wolf", at, 2);
    // A copy of the position, taken before the death, to measure the dropped items against.
    vec3 lying = wolf->body->pos;
    // Each r_pop after r_contain brings the wolf back to the top, so the next object is spawned
    // above it and goes into it as well. Flag 2 marks ring, fang and pelt to be dropped; the
    // collar with flag 1 stays with the body.
    run("r_spawn ring; r_contain 2; r_pop; r_spawn fang; r_contain 2; r_pop; r_spawn pelt; r_contain 2; r_pop;"
        "r_spawn collar; r_contain 1; r_pop");
    ASSERT_EQ(set.top(), wolf);
    // One point more than the wolf has: hp must stop at 0 and not become -1.
    wolf->hurt(wolf->hp + 1, player());
    EXPECT_TRUE(said("player killed: wolf"));
    EXPECT_EQ(wolf->hp, 0);
    EXPECT_EQ(wolf->body->lifestate, lifedead);
    ASSERT_EQ(set.objects.length, 4);
    // Entry 0 is the wolf, which stays in the world as a corpse; the three dropped items follow
    // it.
    for(int i = 1; i < 4; i++)
    {
        rpgobj *o = set.objects[i];
        EXPECT_EQ(o->holder, nullptr);
        ASSERT_NE(o->body, nullptr);
        EXPECT_LT(o->body->pos.distanceto(lying), 40) << o->name;
        EXPECT_STREQ(o->model, "kolvas/moneybag");
    }
    ASSERT_NE(wolf->firstitem, nullptr);
    EXPECT_STREQ(wolf->firstitem->name, "collar");
    EXPECT_EQ(wolf->firstitem->nextitem, nullptr);
}

// An object that was spawned but not placed has no body. Such an object can neither be harmed nor
// do harm: the ghost keeps its 10 hp, and its blow leaves the wolf as it was.
TEST_F(rpgtest, harmneedsbodiesonbothsides)
{
    rpgobj *ghost = set.spawn("ghost");
    ghost->hp = 10;
    ghost->hurt(5, player());
    EXPECT_EQ(ghost->hp, 10);
    rpgobj *wolf = placed("wolf", vec3(300, 300, 520));
    int hp = wolf->hp;
    wolf->hurt(5, ghost);
    EXPECT_EQ(wolf->hp, hp);
    wolf->hurt(5, player());
    EXPECT_EQ(wolf->hp, hp - 5);
    // The victim keeps the address of its attacker's position, not a copy, so the chase follows
    // the attacker as it moves.
    EXPECT_EQ(wolf->body->chasepoint, &c.player.pos);
    delete ghost;
    set.resetstack();
}

// Since chasepoint points into the attacker's body, taking that body out of the world would leave
// it dangling. removeobject turns such hunters to the player's position instead, and leaves the
// object itself for the caller to delete.
TEST_F(rpgtest, nohuntfollowsabodythatisgone)
{
    rpgobj *a = placed("a", vec3(300, 300, 520)), *b = placed("b", vec3(400, 300, 520));
    b->hurt(1, a);
    ASSERT_EQ(b->body->chasepoint, &a->body->pos);
    set.removeobject(a);
    EXPECT_EQ(b->body->chasepoint, &c.player.pos);
    delete a;
    set.resetstack();
}

// The distances of a row are one walk, with the window's state carried from step to step. Opening
// needs a shorter distance than staying open: with ai 1 the window is shut at 41, opens at 39,
// holds at 96 and closes at 97. The gap keeps it from flickering when the player stands near the
// limit.
TEST_F(rpgtest, windowsopennearandclosefartheroffandthehostilenevertalk)
{
    struct
    {
        int ai;
        std::vector<float> distances;
        std::vector<bool> open;
    } cases[] = {
        { 0, { 30, 20, 40, 48, 49 }, { false, true, true, true, false } },
        { 1, { 41, 39, 90, 96, 97 }, { false, true, true, true, false } },
        { 2, { 10, 0 }, { false, false } },
    };
    // A windowopened of 0 means closed, so the clock is given a value other than 0 before anything
    // opens.
    realclock = 1234;
    for(auto &k : cases)
    {
        rpgobj *o = placed("someone", vec3(300, 300, 520), k.ai);
        for(size_t i = 0; i < k.distances.size(); i++)
        {
            c.updatewindow(o, k.distances[i]);
            EXPECT_EQ(o->windowopened != 0, k.open[i]) << k.ai << " at " << k.distances[i];
        }
    }
    // A distance of 5 would open the window of a living character of this kind, so the refusal
    // comes from lifestate.
    rpgobj *dead = placed("dead", vec3(300, 300, 520));
    dead->body->lifestate = lifedead;
    c.updatewindow(dead, 5);
    EXPECT_EQ(dead->windowopened, 0);
}

// Asking for the page on show closes the window, asking for another page switches to it without
// closing, and page 0 closes it. Closing keeps the last page number, as the final step shows: the
// window is shut but the page is still 3.
TEST_F(rpgtest, theplayerwindowtogglesbypage)
{
    dynent *camera = cameraent;
    // The camera is a global that outlives the test, so it is borrowed here and put back at the
    // end.
    cameraent = &c.player;
    realclock = 500;
    struct
    {
        int page;
        bool open;
        int shown;
    } steps[] = { { 0, false, 0 }, { 2, true, 2 }, { 2, false, 2 }, { 2, true, 2 }, { 3, true, 3 }, { 0, false, 3 } };
    for(auto &s : steps)
    {
        // Moves the player away from where page 2 was opened; otherwise the old and new places
        // would agree and the check below would prove nothing.
        if(s.page == 3) c.player.pos.x += 100;
        c.showplayergui(s.page);
        EXPECT_EQ(c.playerwindowopened != 0, s.open) << s.page;
        EXPECT_EQ(c.playerwindowpage, s.shown) << s.page;
        if(s.page == 3)
        {
            vec3 there;
            menuorigin(there);
            EXPECT_EQ(c.playerwindowspot, there) << "the window moves to the menu's place";
        }
    }
    EXPECT_EQ(c.playerwindowtab, 1);
    cameraent = camera;
}

// The length is 193 * value / maximum cut to an integer, so 50 of 100 gives 96 and not 96.5. A
// maximum of 0 gives an empty bar instead of a division by zero.
TEST(rpghud, barsrunto193atfullvalue)
{
    EXPECT_EQ(hudbarlength(100, 100), 193);
    EXPECT_EQ(hudbarlength(0, 100), 0);
    EXPECT_EQ(hudbarlength(50, 100), 96);
    EXPECT_EQ(hudbarlength(10, 0), 0);
}

// r_pop does not discard: it moves the top object to the far end, where b is found after one pop.
// On a fresh stack every slot is the player, so popping and swapping change nothing.
TEST_F(rpgtest, thestackrotatesandswaps)
{
    run("r_pop; r_swap");
    for(rpgobj *o : set.objstack) EXPECT_EQ(o, player());
    run("r_spawn a; r_spawn b; r_pop");
    EXPECT_STREQ(set.top()->name, "a");
    EXPECT_STREQ(set.objstack.last()->name, "b");
    run("r_swap");
    EXPECT_EQ(set.top(), player());
    EXPECT_STREQ(set.second()->name, "a");
    // Both sides are character pointers, so this compares addresses and not letters.
    EXPECT_EQ(set.intern("a"), set.second()->name) << "one pooled copy of a text";
}

// Each r_contain from here on is one that must be refused, except the box into the bag. After the
// swap the bag is on top and the box it holds is below, so obeying would close a ring of holders
// that any walk up or down would follow forever.
TEST_F(rpgtest, containmentneverloops)
{
    rpgobj *p = player();
    run("r_contain 1");
    EXPECT_EQ(p->firstitem, nullptr) << "the player into itself";
    run("r_spawn bag; r_spawn box; r_contain 1; r_swap");
    rpgobj *bag = set.top(), *box = set.second();
    ASSERT_EQ(box->holder, bag);
    run("r_contain 1");
    EXPECT_EQ(bag->holder, nullptr) << "the bag into the box it holds";
    rpgobj *crate = set.spawn("crate");
    set.push(p);
    run("r_contain 1");
    EXPECT_EQ(p->holder, nullptr) << "the player is never held";
    EXPECT_EQ(crate->firstitem, nullptr);
    rpgobj *wolf = placed("wolf", vec3(300, 300, 520));
    run("r_spawn pack; r_swap; r_contain 1");
    rpgobj *pack = set.second();
    EXPECT_EQ(wolf->holder, nullptr) << "an object in the world stays there";
    delete bag;
    delete crate;
    delete pack;
    set.resetstack();
}

// A script's result is that of its last command, so every row ends in a command that reads a value
// back from the object it has just spawned.
TEST_F(rpgtest, commandsreadandwritethetop)
{
    struct
    {
        const char *script;
        int expected;
    } cases[] = {
        { "r_spawn a; r_get_gold", 0 },
        { "r_spawn a; r_maxhp 10; r_eff_maxhp", 169 },
        { "r_spawn a; r_maxhp 90; r_eff_maxhp", 330 },
        { "r_spawn a; r_maxhp 5; r_eff_maxhp", 100 },
        { "r_spawn a; r_usesound 3; r_get_usesound", 3 },
        { "r_spawn a; r_statc -4; r_get_statc", -4 },
        { "r_def_maxhp 0 100; r_spawn a; r_maxhp 10; r_eff_maxhp", 100 },
    };
    for(auto &k : cases)
    {
        EXPECT_EQ(run(k.script), k.expected) << k.script;
        // The last row sets a divisor of 0 through r_def_maxhp; putting the curve back after each
        // row keeps the rows independent of their order.
        setstatcurve(statmaxhp, 10, 100);
    }
}

// A label names one option per character. The second r_action for "ask" neither adds an option nor
// replaces the script, so running it gives 1 gold and not 2. A repeated r_quest likewise leaves
// the log alone and prints no second message. The quest takes its text from the last r_say.
TEST_F(rpgtest, talkoptionsandquestsareofferedoncealabel)
{
    run("r_spawn elder; r_say [my ring]; r_action ask [r_gold 1]; r_action ask [r_gold 2]");
    rpgobj *elder = set.top();
    ASSERT_NE(elder->talkoptions, nullptr);
    EXPECT_EQ(elder->talkoptions->next, nullptr);
    set.runtalkoption(*elder->talkoptions, elder, player(), elder);
    EXPECT_EQ(elder->gold, 1);
    EXPECT_TRUE(elder->talkoptions->chosen);
    run("r_quest ring [echo done]; r_quest ring [echo again]");
    int accepted = 0;
    for(const std::string &p : printed) accepted += p == "\f2you have accepted a quest for elder";
    EXPECT_EQ(accepted, 1);
    ASSERT_NE(set.questlog, nullptr);
    EXPECT_STREQ(set.questlog->giver, "elder");
    EXPECT_STREQ(set.questlog->text, "my ring");
    EXPECT_EQ(elder->findoption("ring")->quest, set.questlog);
}

// r_take looks for the item with the player and runs its first script if it is there, the second
// if not. The missing cup gives 2 gold without a message; the ring moves to the elder and gives 3.
// r_give goes the other way, and asking for an item the elder lacks does nothing.
TEST_F(rpgtest, handingoverandreceivingitems)
{
    run("r_spawn ring; r_contain 0; r_pop; r_spawn elder; r_spawn potion; r_contain 0; r_pop");
    rpgobj *elder = set.top();
    printed.clear();
    run("r_take cup [r_gold 1] [r_gold 2]");
    EXPECT_EQ(elder->gold, 2);
    EXPECT_TRUE(printed.empty()) << printed[0];
    questentry quest;
    quest.giver = "elder";
    set.runningquest = &quest;
    run("r_take ring [r_gold 3] [r_gold 4]");
    // The quest is a local variable, so the set must drop its pointer before the test ends, and
    // before an ASSERT can leave early.
    set.runningquest = nullptr;
    EXPECT_EQ(elder->gold, 3);
    EXPECT_TRUE(said("\f2you hand over a ring"));
    EXPECT_TRUE(said("\f2you finish a quest for elder"));
    EXPECT_TRUE(quest.done);
    ASSERT_NE(elder->finditem("ring"), nullptr);
    EXPECT_EQ(player()->finditem("ring"), nullptr);
    run("r_give potion; r_give cup");
    EXPECT_TRUE(said("\f2you receive a potion"));
    ASSERT_NE(player()->finditem("potion"), nullptr);
    EXPECT_EQ(player()->finditem("potion")->holdflags, 0);
    delete elder;
    set.resetstack();
}

TEST_F(rpgtest, spawnentitiesnamekindsandkeeptheirtemplatenames)
{
    rpgentities &ents = c.entities;
    EXPECT_STREQ(ents.entitytypename(8), "spawn");
    EXPECT_STREQ(ents.entitytypename(9), "");
    EXPECT_STREQ(ents.entitytypename(-1), "");
    EXPECT_EQ(ents.extradatasize(), 64);
    rpgentity *e = static_cast<rpgentity *>(ents.createentity());
    for(char ch : e->templatename) EXPECT_EQ(ch, 0);
    e->entkind = entspawn;
    // The fraction is there to show that the player's yaw is cut, not rounded, when it becomes the
    // entity's first attribute.
    c.player.yaw = 123.7f;
    ents.fixupentity(*e);
    EXPECT_EQ(e->entattrs[0], 123);
    EXPECT_EQ(ents.editedspawn, e);
    EXPECT_EQ(ents.dropoffset(*e), 4.0f);
    // bytes from a file end inside the name even when they hold no terminator
    char bytes[64];
    // All 64 bytes are filled, so loading has to overwrite the last one with the terminator, which
    // leaves a name of 63 letters.
    memset(bytes, 'x', sizeof(bytes));
    ents.loadextradata(*e, bytes);
    EXPECT_EQ(std::string(ents.entityinfotext(*e)), std::string(63, 'x'));
    char out[64];
    ents.saveextradata(*e, out);
    EXPECT_EQ(memcmp(out, e->templatename, 64), 0);
    // The client lives for the whole run, so its entities would go on pointing at the deleted
    // entity.
    ents.editedspawn = nullptr;
    delete e;
}
