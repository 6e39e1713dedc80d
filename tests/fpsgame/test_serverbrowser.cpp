// The shooter's server browser columns: their titles and the cells of
// servers of this protocol, of other protocols and not yet answering, drawn
// into a window that writes down every item.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "tests/fpsgame/clientfixture.h"
#include "engine/ui/ui.h"

using namespace fps;

namespace
{
// Drives the client's server list code against a fake window and compares what it draws.
// recordinggui turns texts, buttons, list bounds and hit sharing into strings in items, in call
// order, so a test can check a whole drawing with one comparison; the other calls leave no trace
// and are not covered. Every button returns answer, which lets a test play the part of the mouse.
// row draws one server's cells into a new window, and attributes builds the integer list those
// cells are decoded from.
struct recordinggui : g3d_gui
{
    std::vector<std::string> items;
    int answer = 0; // the hit flags every button gets
    // Formats one item as kind, quoted text, hex colour padded to six digits and, if icon is not
    // null, a space and the icon, as in text 'ping ' FFFF80 server. The quotes keep trailing
    // spaces visible in a failed comparison.
    void note(const char *kind, const char *text, int colour, const char *icon)
    {
        char c[16];
        snprintf(c, sizeof(c), "%06X", colour);
        items.push_back(std::string(kind) + " '" + text + "' " + c + (icon ? std::string(" ") + icon : ""));
    }
    void beginwindow(int, float, int *, bool) override {}
    void endwindow() override {}
    int addtext(const char *text, int colour, const char *icon) override
    {
        note("text", text, colour, icon);
        return 0;
    }
    int addbutton(const char *text, int colour, const char *icon) override
    {
        note("button", text, colour, icon);
        return answer;
    }
    void fillbox(int, int, int) override {}
    void openlist() override { items.push_back("open"); }
    void closelist() override { items.push_back("close"); }
    void setautotab(bool) override {}
    void addtab(const char *, int) override {}
    int addtitle(const char *, int, const char *) override { return 0; }
    int addimage(gltexture *, float, bool) override { return 0; }
    int addslotpreview(gltexture *, float, int, int, int, gltexture *, const vec3 &) override { return 0; }
    void addslider(int &, int, int, int, const char *) override {}
    void addseparator() override {}
    void addmeter(float) override {}
    void minacross(int) override {}
    void gap(int) override {}
    const char *addfield(const char *, int, int, int, const char *, int) override { return nullptr; }
    // Both directions leave an item because their place matters: sharing is expected to start
    // after the title and to end before the list closes.
    void sharehits(bool on) override { items.push_back(on ? "share" : "unshare"); }
};

dynarray<int> attributes(std::initializer_list<int> v)
{
    dynarray<int> a;
    for(int x : v) a.append(x);
    return a;
}

// the seven cells of one server, each a button's text
std::vector<std::string> row(const char *desc, const char *map, int ping, const dynarray<int> &attrs, int players)
{
    // A new window for each server keeps the items of different cases apart, and its answer stays
    // 0, so no cell sees a click.
    recordinggui gui;
    for(int column = 0; column < 7; column++)
        client().serverlistcell(&gui, column, "host.example", desc, map, ping, attrs, players);
    return gui.items;
}
}

TEST(serverbrowser, columntitles)
{
    recordinggui gui;
    for(int column = 0; column < 8; column++)
    {
        // Column 7 is one past the last. It has to be refused, and because items is compared whole
        // below, the refusal must not draw anything either. The end call is made only for a column
        // that did open.
        bool open = client().serverlistcolumnbegin(&gui, column);
        EXPECT_EQ(open, column < 7) << column;
        if(open) client().serverlistcolumnend(&gui, column);
    }
    std::vector<std::string> expected;
    const char *titles[] = { "ping ", "players ", "map ", "mode ", "master ", "host ", "description " };
    for(int i = 0; i < 7; i++)
    {
        std::string icon = i == 0 ? " server" : "";
        expected.insert(expected.end(), { "open", std::string("text '") + titles[i] + "' FFFF80" + icon, "share", "unshare",
                                          "close" });
    }
    EXPECT_EQ(gui.items, expected);
}

TEST(serverbrowser, cellsbyprotocolandattributes)
{
    // The tail of every expected button, closing quote and colour; an icon, where there is one,
    // follows it.
    const std::string c = "' FFFFDD";
    // The attributes are read by position. In the first case 256 is this protocol, 5 names the
    // mode instagib team, 16 turns 3 players into 3/16 and 2 reads locked. With fewer values the
    // limit and the master mode drop out, and mode 19 has no name. Ping 0 still counts as an
    // answer, while -1 blanks everything but host and description.
    const struct
    {
        const char *name;
        int ping;
        dynarray<int> attrs;
        const char *map;
        // In column order: ping, players, map, mode, master, host, description. The 30 character
        // map name is expected cut to its first 25.
        std::vector<std::string> cells;
    } cases[] = {
        { "full", 12, attributes({ 256, 5, 7, 16, 2 }), "metl4",
          { "button '12 " + c + " server", "button '3/16 " + c, "button 'metl4 " + c, "button 'instagib team " + c,
            "button 'locked " + c, "button 'host.example " + c, "button 'a server" + c } },
        { "three attributes, mode 19", 40, attributes({ 256, 19, 7 }), "abcdefghijklmnopqrstuvwxyz0123",
          { "button '40 " + c + " server", "button '3 " + c, "button 'abcdefghijklmnopqrstuvwxy " + c, "button ' " + c,
            "button ' " + c, "button 'host.example " + c, "button 'a server" + c } },
        { "mode -5", 0, attributes({ 256, -5 }), "m",
          { "button '0 " + c + " server", "button '3 " + c, "button 'm " + c, "button 'slowmo SP " + c, "button ' " + c,
            "button 'host.example " + c, "button 'a server" + c } },
        { "protocol 255", 30, attributes({ 255, 0, 7, 16, 0 }), "m",
          { "button ' " + c + " server", "button ' " + c, "button ' " + c, "button ' " + c, "button ' " + c,
            "button 'host.example " + c, "button '[older protocol] " + c } },
        { "protocol 257", 30, attributes({ 257 }), "m",
          { "button ' " + c + " server", "button ' " + c, "button ' " + c, "button ' " + c, "button ' " + c,
            "button 'host.example " + c, "button '[newer protocol] " + c } },
        { "no attributes", 30, attributes({}), "m",
          { "button ' " + c + " server", "button ' " + c, "button ' " + c, "button ' " + c, "button ' " + c,
            "button 'host.example " + c, "button '[unknown protocol] " + c } },
        { "waiting", -1, attributes({ 256 }), "m",
          { "button ' " + c + " server", "button ' " + c, "button ' " + c, "button ' " + c, "button ' " + c,
            "button 'host.example " + c, "button 'a server" + c } },
    };
    for(const auto &k : cases) EXPECT_EQ(row("a server", k.map, k.ping, k.attrs, 3), k.cells) << k.name;
}

TEST(serverbrowser, onlyareleasedbuttonconnects)
{
    recordinggui gui;
    dynarray<int> attrs = attributes({ 256 });
    const struct
    {
        int flags;
        bool connects;
    } cases[] = { { 0, false }, { guihover, false }, { guihover | guipressed | guiheld, false },
                  { guihover | guireleased, true } };
    for(const auto &k : cases)
    {
        // The window reports these flags for the button drawn next, so hovering or holding it down
        // must not connect; only the release does.
        gui.answer = k.flags;
        EXPECT_EQ(client().serverlistcell(&gui, 2, "h", "d", "m", 5, attrs, 1), k.connects) << k.flags;
    }
    // The last case left a released button in answer, so this false comes from the column being
    // out of range and not from a missing click.
    EXPECT_FALSE(client().serverlistcell(&gui, 7, "h", "d", "m", 5, attrs, 1));
}
