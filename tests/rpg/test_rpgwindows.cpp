// The object and player windows built into a recording GUI: what each page
// lists, and what a click on one of its buttons trades, takes or uses.
#include "tests/rpg/rpgfixture.h"
#include "tests/ui/quietwindow.h"

namespace
{
    // One text, title or button as the window asked for it. Titles are recorded with button false,
    // so only addbutton() makes an entry that can be clicked.
    struct line
    {
        bool button;
        int tab; // how many tabs came before
        std::string text;
        int colour;
        std::string icon;
    };

    // records the items of a draw pass; a button whose text is `click` reports a release
    struct recordinggui : quietwindow
    {
        std::vector<line> lines;
        std::vector<std::string> tabs;
        // Compared with the whole label, so a price in it must match too: "sword" does not click
        // "sword (10)".
        std::string click;

        // Stores the item first and then answers for the GUI: guireleased for a button with the
        // wanted label, 0 for anything else. A null icon becomes an empty string, because a
        // std::string cannot be built from a null pointer. A text or title with the same label
        // gives no click.
        int add(bool button, const char *text, int colour, const char *icon)
        {
            // The number of tabs is taken at the moment of the call: an item before the first
            // addtab() gets 0, one after it gets 1.
            lines.push_back({ button, int(tabs.size()), text, colour, icon ? icon : "" });
            return button && click == text ? guireleased : 0;
        }
        int addtext(const char *t, int c, const char *i) override { return add(false, t, c, i); }
        int addbutton(const char *t, int c, const char *i) override { return add(true, t, c, i); }
        void addtab(const char *name, int) override { tabs.push_back(name); }
        int addtitle(const char *t, int c, const char *i) override { return add(false, t, c, i); }

        // The first item with exactly this text, button or not, or null. The pointer leads into
        // lines and dies with the recorder, so a result used beyond one expression needs a
        // recorder kept in a variable.
        const line *find(const std::string &text) const
        {
            for(const line &l : lines) if(l.text == text) return &l;
            return nullptr;
        }
    };

    struct windowtest : rpgtest
    {
        // one draw pass of a window, clicking the button of that text
        recordinggui build(g3d_callback *window, const std::string &click = "")
        {
            // Items drawn before the clicked button were copied before the click took effect. To
            // see the result of a trade or an action, most tests build the page a second time.
            recordinggui g;
            g.click = click;
            window->buildgui(&g, false);
            return g;
        }
        // A trader with 100 gold and one sword for sale. The commands act on the object on top of
        // the set's stack: r_gold still reaches the trader, while worth and maxhp go to the sword
        // that r_spawn has put above it. The closing r_pop takes the trader off as well.
        rpgobj *trader()
        {
            rpgobj *t = placed("trader", vec3(520, 500, 526), 1);
            run("r_gold 100; r_spawn sword; r_worth 10; r_maxhp 5; r_contain 4; r_pop");
            return t;
        }
        // an item in the player's inventory, counting toward its stats
        rpgobj *owned(const char *name, int worth)
        {
            // The spawned item lies on the stack until the pop below, which leaves the stack as it
            // was for scripts run later.
            rpgobj *i = set.spawn(name);
            i->worth = worth;
            set.pop();
            player()->putinto(i, holdcounts);
            return i;
        }
    };
}

TEST_F(windowtest, buyingneedsthewholepriceandcountstheitematonce)
{
    rpgobj *t = trader();
    EXPECT_TRUE(build(t).find("buy")) << "it has something for sale";
    // Page 1 is the buying page, page 2 the selling page and page 0 the conversation.
    t->windowpage = 1;
    // One gold short, then exactly enough: 10 gold fails at a price of 11 and buys at 10, leaving
    // the player 0 and the trader 100 + 10 = 110. The refused case has to come first, since the
    // purchase takes the sword out of t->firstitem, which the loop reads.
    struct
    {
        int gold, worth;
        bool bought;
    } cases[] = { { 10, 11, false }, { 10, 10, true } };
    for(auto &k : cases)
    {
        t->firstitem->worth = k.worth;
        player()->gold = k.gold;
        // Without this the refusal from the first case would still be found in the second.
        printed.clear();
        std::string label = "sword (" + std::to_string(k.worth) + ")";
        // A click on a label that is not there does nothing and reports nothing, so the label is
        // checked before it is clicked.
        ASSERT_TRUE(build(t).find(label)) << label;
        build(t, label);
        EXPECT_EQ(said("\f2you cannot afford this item!"), !k.bought) << k.worth;
        EXPECT_EQ(said("\f2you bought sword for 10 gold"), k.bought) << k.worth;
        EXPECT_EQ(player()->gold, k.bought ? 0 : 10);
        EXPECT_EQ(t->gold, k.bought ? 110 : 100);
    }
    rpgobj *sword = player()->firstitem;
    ASSERT_TRUE(sword && !strcmp(sword->name, "sword"));
    // The flag for sale is gone and the sword counts for its new owner. It gives 5 maxhp, so
    // counting it twice would show as 10.
    EXPECT_EQ(sword->holdflags, holdcounts);
    EXPECT_EQ(player()->maxhp, 5);
    EXPECT_EQ(t->firstitem, nullptr);
    EXPECT_TRUE(build(t).find("you have 0 gold"));
    build(t, "done buying");
    EXPECT_EQ(t->windowpage, 0);
}

TEST_F(windowtest, sellingpaysthehalfpriceandthetraderoffersitback)
{
    rpgobj *t = trader();
    // The selling page offers half the worth, rounded down: 1 / 2 = 0 for the rag, 7 / 2 = 3 for
    // the ring and 40 / 2 = 20 for the gem.
    owned("rag", 1);
    owned("ring", 7);
    player()->gold = 0;
    t->windowpage = 2;
    recordinggui page = build(t);
    EXPECT_EQ(page.tabs, std::vector<std::string>{ "selling to: trader" });
    ASSERT_TRUE(page.find("ring (3)"));
    EXPECT_TRUE(page.find("rag (0)"));
    // A price of 0 is refused instead of giving the item away.
    build(t, "rag (0)");
    EXPECT_TRUE(said("\f2you cannot sell rag"));
    build(t, "ring (3)");
    EXPECT_TRUE(said("\f2you sold ring for 3 gold"));
    EXPECT_EQ(player()->gold, 3);
    EXPECT_EQ(t->gold, 97);
    // The ring now stands before the sword in the trader's list and carries the sale flag, which
    // is what puts it on the buying page below.
    EXPECT_EQ(t->firstitem->holdflags, holdforsale);
    t->windowpage = 1;
    EXPECT_TRUE(build(t).find("ring (7)")) << "offered back at its worth";
    // a poor buyer refuses; gold never falls below 0
    t->gold = 0;
    owned("gem", 40);
    t->windowpage = 2;
    build(t, "gem (20)");
    EXPECT_TRUE(said("\f2trader cannot afford to buy gem from you!"));
    EXPECT_EQ(t->gold, 0);
    // New items go to the head of the list, so the gem being first shows that it did not leave the
    // player.
    EXPECT_STREQ(player()->firstitem->name, "gem");
}

TEST_F(windowtest, theconversationpageliststalkinorderandtradeonlywithwares)
{
    rpgobj *o = placed("elder", vec3(520, 500, 526), 1);
    // The first action has an empty script. The second pops the elder off the stack, which
    // uncovers the player, so the 4 gold goes there.
    run("r_say [welcome]; r_action first []; r_action second [r_pop; r_gold 4]");
    o->windowpage = 0;
    recordinggui g = build(o);
    EXPECT_EQ(g.tabs, std::vector<std::string>{ "elder" });
    ASSERT_EQ(g.lines.size(), 3u) << "neither buy nor sell without wares";
    EXPECT_EQ(g.lines[0].text, "welcome");
    EXPECT_EQ(g.lines[0].colour, 0xDDFFDD);
    EXPECT_EQ(g.lines[1].text, "first");
    EXPECT_EQ(g.lines[2].text, "second");
    EXPECT_EQ(g.lines[2].icon, "chat");
    // One pass clicks one label, so two actions take two passes.
    build(o, "first");
    build(o, "second");
    g = build(o);
    EXPECT_EQ(g.lines[1].colour, 0xFFFFFF) << "an empty script never turns grey";
    EXPECT_EQ(g.lines[2].colour, 0xAAAAAA);
    EXPECT_EQ(player()->gold, 4);
}

TEST_F(windowtest, aquestwhosescripttakestheitemiscompleted)
{
    rpgobj *o = placed("elder", vec3(520, 500, 526), 1);
    // The quest's label equals the name of the item that r_take looks for, so "cup" below is the
    // button and the item.
    run("r_say [bring my cup]; r_quest cup [r_take cup [] []]");
    owned("cup", 2);
    c.playerwindowpage = 3;
    recordinggui before = build(&c);
    EXPECT_EQ(before.tabs, (std::vector<std::string>{ "active quests", "completed quests" }));
    ASSERT_FALSE(before.lines.empty());
    EXPECT_EQ(before.lines[0].text, "elder: bring my cup") << "newest first";
    // Tab 1 means that one tab had been added, so the line stands under "active quests"; 2 further
    // down means "completed quests".
    EXPECT_EQ(before.lines[0].tab, 1);
    build(o, "cup");
    EXPECT_EQ(player()->firstitem, nullptr);
    EXPECT_TRUE(set.questlog->done);
    EXPECT_EQ(set.runningquest, nullptr);
    // Kept in a variable because the pointer from find() leads into its lines.
    recordinggui later = build(&c);
    const line *after = later.find("elder: bring my cup");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->tab, 2);
}

TEST_F(windowtest, takingremovesthebodyandusingupdestroystheitem)
{
    rpgobj *o = placed("potion", vec3(520, 500, 526), 0);
    // The potion gets worth 5, the tonic worth 2 and a single use. The use script pops twice
    // before it gives gold, and the 6 gold reaches the player.
    run("r_worth 5; r_spawn tonic; r_worth 2; r_useamount 1; r_action_use [r_pop; r_pop; r_gold 6]");
    // Fetched while the tonic is on top of the stack; its window is opened through this pointer
    // later.
    rpgobj *tonic = set.top();
    set.placeobject(vec3(510, 500, 526), 0);
    recordinggui g = build(o);
    EXPECT_TRUE(g.find("worth 5"));
    EXPECT_TRUE(g.find("use")) << "usetype 0";
    build(o, "take");
    EXPECT_TRUE(said("\f2you take a potion (worth 5 gold)"));
    EXPECT_EQ(o->body, nullptr);
    EXPECT_EQ(player()->firstitem, o);
    // A taken item is carried but does not count toward the stats, unlike one from owned().
    EXPECT_EQ(o->holdflags, 0);
    ASSERT_EQ(set.objects.length, 1);
    // This uses the tonic up and destroys it, so the pointer must not be followed after this line.
    build(tonic, "use");
    EXPECT_EQ(set.objects.length, 0) << "used up";
    EXPECT_EQ(player()->gold, 6);
}

TEST_F(windowtest, thestatspagelistsonlythevaluesthatarenotzero)
{
    player()->melee = 10;
    player()->gold = 3;
    // Zeroed so that melee and gold are the only values left to list; the comparison covers the
    // whole page and fails on any extra line.
    player()->hp = 0;
    player()->mana = 0;
    c.playerwindowpage = 2;
    recordinggui g = build(&c);
    std::vector<std::string> texts;
    for(const line &l : g.lines) texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{ "melee: 10 => 169%", "gold: 3" }));
    EXPECT_EQ(g.lines[1].colour, 0xFFAAAA);
    // the inventory tab: using an item without a use type there is the same as its use button
    c.playerwindowpage = 0;
    owned("charm", 4);
    run("r_spawn wand; r_usetype 3; r_contain 1");
    g = build(&c, "wand (0)");
    EXPECT_TRUE(said("\f2using: wand"));
    EXPECT_STREQ(set.activeitem->name, "wand");
    // The inventory label shows the halved worth: 4 / 2 = 2.
    EXPECT_TRUE(g.find("charm (2)"));
}
