// The text editor: growth and edits of rows, the keys on the focused editor
// with its selection and limits, the text commands, files, and how a field
// draws an editor.  Rows are written "|"-separated; the test font has lines
// of 20 and characters 10 across.
#include "tests/ui/guitest.h"
#include <climits>
#include <fstream>
#include <sstream>
#include "util/files.h"

using namespace guitest;

namespace
{
    struct editortest : guifixture
    {
        static texteditor &make(const char *rows, const char *name = "t")
        {
            texteditor &e = *findeditor(name, editorpermanent, true);
            e.reset();
            std::stringstream in(rows);
            std::string row;
            while(std::getline(in, row, '|')) e.addrow(row.c_str());
            if(e.rows.empty()) e.addrow("");
            return e;
        }
        static std::string readall(const std::string &path)
        {
            std::ifstream in(path);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        static std::string rowsof(const texteditor &e)
        {
            std::string out;
            for(int i = 0; i < e.rows.length; i++) out += (i ? "|" : "") + std::string(e.rows[i].str());
            return out;
        }
        // characters, or <name> for a key; <cut> deletes the selection alone
        static void press(texteditor &e, const std::string &keys)
        {
            static const std::map<std::string, int> names = {
                { "bs", 8 },      { "del", 127 },  { "up", 273 },   { "down", 274 }, { "right", 275 },
                { "left", 276 },  { "home", 278 }, { "end", 279 },  { "pgup", 280 }, { "pgdn", 281 },
                { "ret", 13 },    { "wup", -4 },   { "wdn", -5 },
            };
            for(size_t i = 0; i < keys.size(); i++)
            {
                if(keys[i] != '<')
                {
                    e.key(keys[i], keys[i]);
                    continue;
                }
                size_t close = keys.find('>', i);
                std::string name = keys.substr(i + 1, close - i - 1);
                i = close;
                if(name == "cut") e.deleteselection();
                else e.key(names.at(name), names.at(name) == 13 ? 13 : 0);
            }
        }
    };
}

TEST(textline, growsinstepsof256abovetheneededlength)
{
    struct row
    {
        int need, capacity;
    } rows[] = { { 0, 256 }, { 255, 256 }, { 256, 512 }, { 300, 512 }, { 511, 512 }, { 512, 768 } };
    for(const row &r : rows)
    {
        textline t;
        t.assign("ab");
        t.reserve(r.need);
        EXPECT_EQ(t.capacity, r.need < 256 ? 256 : r.capacity) << r.need;
        EXPECT_STREQ(t.str(), "ab") << "the text moves along";
        t.clear();
    }
    // nothing while the capacity exceeds the need
    textline t;
    t.reserve(300);
    char *buffer = t.text;
    t.reserve(511);
    EXPECT_EQ(t.text, buffer);
    EXPECT_EQ(t.capacity, 512);
    t.clear();
}

TEST(textline, cutinsertandassign)
{
    struct row
    {
        const char *op;
        int a, b;
        const char *text, *expected;
    } rows[] = {
        { "cut", 2, 2, "abcdef", "abef" },
        { "cut", -2, 3, "abcdef", "bcdef" }, // a negative position shortens the count
        { "cut", -3, 3, "abcdef", "abcdef" },
        { "cut", 6, 1, "abcdef", "abcdef" },
        { "cut", 2, 0, "abcdef", "abcdef" },
        { "cut", 4, 10, "abcdef", "abcd" },
        { "insert", 10, 0, "xyz", "abcdefxyz" }, // count 0: all of it, at the clamped end
        { "insert", -3, 2, "xyz", "xyabcdef" },
        { "insert", 3, 9, "xyz", "abcxyzdef" },
        { "assign", 3, 0, "hello", "hel" },
        { "assign", -1, 0, "hello", "hello" },
        { "append", 0, 0, "gh", "abcdefgh" },
    };
    for(const row &r : rows)
    {
        textline t;
        t.assign("abcdef");
        std::string op = r.op;
        if(op == "cut") t.cut(r.a, r.b);
        else if(op == "insert") t.inserttext(r.text, r.a, r.b);
        else if(op == "assign") t.assign(r.text, r.a);
        else t.appendtext(r.text);
        EXPECT_STREQ(t.str(), r.expected) << op << " " << r.a << " " << r.b;
        EXPECT_EQ(t.length, int(strlen(r.expected)));
        t.clear();
    }
    textline empty;
    empty.cut(0, 3);
    EXPECT_EQ(empty.text, nullptr);
}

TEST_F(editortest, keysonthefocusededitor)
{
    struct row
    {
        const char *rows;
        int col, row, markcol, markrow, maxcols, maxrows;
        const char *keys, *expected;
        int endcol, endrow;
    } rows[] = {
        // typing over a selection replaces it; Backspace takes the selection and a character
        { "abcdef", 1, 0, 4, 0, -1, -1, "X", "aXef", 2, 0 },
        { "abcdef", 4, 0, 2, 0, -1, -1, "<bs>", "aef", 1, 0 },
        // from (2, 0) to (3, 2): the head and the tail stay rows of their own
        { "abcdef|ghij|klmnop", 3, 2, 2, 0, -1, -1, "<cut>", "ab|nop", 2, 0 },
        { "abcdef|ghij|klmnop", 0, 0, 6, 2, -1, -1, "<cut>", "", 0, 0 },
        // a whole one-row text and a character typed
        { "hello", 0, 0, 5, 0, -1, -1, "z", "z", 1, 0 },
        // a full row of a 12-column field takes nothing, at its end or inside
        { "abcdefghijkl", 12, 0, -1, 0, 12, 1, "m", "abcdefghijkl", 12, 0 },
        { "abcdefghijkl", 3, 0, -1, 0, 12, 1, "m", "abcdefghijkl", 3, 0 },
        { "abcdefghijk", 11, 0, -1, 0, 12, 1, "lm", "abcdefghijkl", 12, 0 },
        // Return splits the row; at the row limit the tail is dropped
        { "abcd", 2, 0, -1, 0, -1, -1, "<ret>", "ab|cd", 0, 1 },
        { "ab|cdef", 2, 1, -1, 0, -1, 2, "<ret>", "ab|cd", 0, 1 },
        { "abcd", 1, 0, -1, 0, -1, 1, "<ret>x", "xa", 1, 0 },
        // Backspace and Delete join rows at their ends
        { "ab|cd", 0, 1, -1, 0, -1, -1, "<bs>", "abcd", 2, 0 },
        { "ab|cd", 2, 0, -1, 0, -1, -1, "<del>", "abcd", 2, 0 },
        { "ab|cd", 1, 0, -1, 0, -1, -1, "<del>", "a|cd", 1, 0 },
        { "ab", 0, 0, -1, 0, -1, -1, "<bs>", "ab", 0, 0 },
        // moves: no wrapping to other rows; a cursor pushed out comes back first
        { "ab|cd|ef", 1, 1, -1, 0, -1, -1, "<up>", "ab|cd|ef", 1, 0 },
        { "ab|cd|ef", 1, 0, -1, 0, -1, -1, "<up><up><up><down>", "ab|cd|ef", 1, 1 },
        { "ab|cd|ef", 2, 0, -1, 0, -1, -1, "<right><right><left>", "ab|cd|ef", 1, 0 },
        { "ab|cd|ef", 1, 1, -1, 0, -1, -1, "<end>Z", "ab|cd|efZ", 3, 2 },
        { "ab|cd|ef", 1, 1, -1, 0, -1, -1, "<home>Z", "Zab|cd|ef", 1, 0 },
        { "ab|cd|ef", 0, 0, -1, 0, -1, -1, "<wdn><wdn><wup>", "ab|cd|ef", 0, 1 },
    };
    for(const row &r : rows)
    {
        texteditor &e = make(r.rows);
        e.cursorcol = r.col;
        e.cursorrow = r.row;
        e.markcol = r.markcol;
        e.markrow = r.markrow;
        e.maxcols = r.maxcols;
        e.maxrows = r.maxrows;
        press(e, r.keys);
        e.currentrow();
        EXPECT_EQ(rowsof(e), r.expected) << r.rows << " " << r.keys;
        EXPECT_EQ(e.cursorcol, r.endcol) << r.rows << " " << r.keys;
        EXPECT_EQ(e.cursorrow, r.endrow) << r.rows << " " << r.keys;
    }
}

TEST_F(editortest, pagesandwrappedrows)
{
    // Page Up and Down move by the box height in lines
    texteditor &e = make("a|b|c|d|e|f");
    e.boxheight = 45;
    press(e, "<pgdn>");
    EXPECT_EQ(e.cursorrow, 2);
    press(e, "<pgdn><pgdn><pgup>");
    EXPECT_EQ(e.currentrow().str(), std::string("d"));

    // "aaaa bbbb" wraps at 60 before the second word; Up and Down walk its lines
    texteditor &w = make("aaaa bbbb|next");
    w.wraps = true;
    w.boxwidth = 60;
    w.cursorcol = 7;
    press(w, "<up>");
    EXPECT_EQ(w.cursorrow, 0);
    EXPECT_EQ(w.cursorcol, 2) << "under the character after the cursor";
    press(w, "<down>");
    EXPECT_EQ(w.cursorrow, 0);
    EXPECT_EQ(w.cursorcol, 6);
    press(w, "<down>");
    EXPECT_EQ(w.cursorrow, 1) << "from the last line of a row to the next row";
    press(w, "<up>");
    EXPECT_EQ(w.cursorrow, 0) << "from the first line of a row to the one before";
}

TEST_F(editortest, commandsonthefocusededitor)
{
    const scriptcase cases[] = {
        // nothing happens without an editor, but the list answers
        { "textshow; textcurrentline; textmode 0; textfocus; textmark 0; textexec; textload \"\"", "(none)", "" },
        { "textlist", "", "" },
        { "textfocus a; textfocus b; textfocus; ", "b", "" },
        { "textfocus a; textfocus b 2; textmode 0", "2", "" },
        { "textfocus a; textmode 0", "3", "" },
        { "textfocus a; textfocus b; textfocus a; textlist", "b, a", "" },
        { "textfocus a; textfocus b; textfocus c; textprev; textlist", "c, a, b", "" },
        { "textfocus a; textmark 0", "2", "" },
        { "textfocus a; textselectall; textmark 0", "2", "" },
        { "textfocus a; textmark 1; textmark 0", "2", "" },
        { "textfocus a; textcopy; textfocus b; textpaste; textshow", "", "" },
        { "textfocus a; textexec; textcurrentline", "", "" },
    };
    for(const scriptcase &c : cases)
    {
        freeeditors();
        EXPECT_STREQ(run(c.script), c.result) << c.script;
        EXPECT_STREQ(takelines(), c.lines) << c.script;
    }

    // with text: marks, show, the current line, clearing, running
    freeeditors();
    make("echo one|echo two|echo three", "a");
    EXPECT_STREQ(run("textshow"), "echo one\necho two\necho three");
    EXPECT_STREQ(run("textcurrentline"), "echo one");
    run("textselectall");
    EXPECT_STREQ(run("textmark 0"), "1");
    run("textmark 2");
    EXPECT_STREQ(run("textmark 0"), "2");
    run("textexec");
    EXPECT_STREQ(takelines(), "\f1one|\f1two|\f1three");
    texteditor &a = *focusededitor();
    a.cursorcol = 0;
    a.cursorrow = 1;
    a.markcol = 8;
    a.markrow = 1;
    run("textexec 1");
    EXPECT_STREQ(takelines(), "\f1two") << "only the selection";
    EXPECT_STREQ(run("textclear; textshow"), "");
    EXPECT_EQ(a.rows.length, 1);
    EXPECT_EQ(a.markcol, -1);
}

TEST_F(editortest, copyandpastethroughthepastebuffer)
{
    texteditor &from = make("abc|def|ghi", "from");
    from.cursorcol = 1;
    from.markcol = 2;
    from.markrow = 2;
    run("textcopy");
    texteditor &buffer = pastebuffer();
    EXPECT_EQ(rowsof(buffer), "bc|def|gh");
    EXPECT_EQ(buffer.mode, int(editorpermanent));
    EXPECT_EQ(editorlist[0], &buffer) << "made without the focus";
    EXPECT_EQ(focusededitor(), &from);

    struct row
    {
        const char *copied, *into;
        int col, maxcols, maxrows;
        const char *expected;
        int endcol, endrow;
    } rows[] = {
        // several rows: the first joins the end of the cursor's row, the others follow it
        { "12|34|56", "ab", 1, -1, -1, "ab12|34|56", 1, 3 },
        { "12|34|56", "ab|cd", 1, -1, 2, "ab12|cd", 1, 1 },
        // one row goes in at the cursor, cut to the row limit
        { "xyz", "abc", 1, -1, -1, "axyzbc", 4, 0 },
        { "xyz", "abc", 3, 5, 1, "abcxy", 5, 0 },
        { "xyz", "abcde", 5, 5, 1, "abcde", 5, 0 },
        { "xyz", "abcdef", 6, 5, 1, "abcdef", 6, 0 },
        { "12|34", "abc", 1, -1, 1, "a12bc", 3, 0 },
    };
    for(const row &r : rows)
    {
        texteditor &source = make(r.copied, "source");
        source.markcol = source.markrow = INT_MAX;
        run("textcopy");
        texteditor &into = make(r.into, "into");
        into.cursorcol = r.col;
        into.maxcols = r.maxcols;
        into.maxrows = r.maxrows;
        run("textpaste");
        EXPECT_EQ(rowsof(into), r.expected) << r.copied << " into " << r.into;
        EXPECT_EQ(into.cursorcol, r.endcol) << r.copied << " into " << r.into;
        EXPECT_EQ(into.cursorrow, r.endrow) << r.copied << " into " << r.into;
    }

    // nothing marked copies one empty row; the paste buffer never copies into itself
    make("abc", "plain");
    run("textcopy");
    EXPECT_EQ(rowsof(pastebuffer()), "");
    run("textfocus #pastebuffer");
    pastebuffer().markcol = 1;
    run("textcopy; textpaste");
    EXPECT_EQ(rowsof(pastebuffer()), "");
}

TEST_F(editortest, filesoftheeditors)
{
    char dir[] = "/tmp/texteditorXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string outside = std::string(dir) + "/", home = outside + "home/";
    makedirectory(home.c_str());
    fixedstring oldhome;
    copyfixed(oldhome, homepath);
    sethomepath(home.c_str());
    std::ofstream(home + "in.txt") << "abcdef\ngh\nij";

    // the last line without a line break is kept, and written with one
    texteditor &e = make("", "files");
    run("textload in.txt");
    EXPECT_EQ(rowsof(e), "abcdef|gh|ij");
    EXPECT_STREQ(run("textload \"\""), "in.txt");
    run("textsave out.txt");
    EXPECT_EQ(readall(home + "out.txt"), "abcdef\ngh\nij\n");
    run("textload out.txt");
    EXPECT_EQ(rowsof(e), "abcdef|gh|ij");

    // the limits cut long lines and stop after the last row
    e.maxcols = 3;
    e.maxrows = 2;
    run("textload in.txt");
    EXPECT_EQ(rowsof(e), "abc|gh");
    e.maxcols = e.maxrows = -1;

    // a missing file leaves one empty row; names that climb out open nothing
    run("textload missing.txt");
    EXPECT_EQ(rowsof(e), "");
    make("secret", "files");
    std::string absolute = outside + "absolute.txt";
    for(const char *name : { "../escaped.txt", "sub/../../escaped.txt", absolute.c_str() })
    {
        run((std::string("textsave ") + name).c_str());
        run("textsave");
    }
    EXPECT_FALSE(pathexists((outside + "escaped.txt").c_str()));
    EXPECT_FALSE(pathexists(absolute.c_str()));
    std::ofstream(outside + "outside.txt") << "outside";
    run("textload ../outside.txt");
    EXPECT_EQ(rowsof(e), "");
    // a path that stays inside after normalising is fine
    run("textsave sub/../inside.txt");
    EXPECT_EQ(readall(home + "inside.txt"), "\n");
    sethomepath(oldhome);
}

TEST_F(editortest, drawingscrollsandhighlights)
{
    // a box of three lines, 100 across, at (50, 70)
    texteditor &e = make("r0|r1|r2|r3|r4|r5");
    e.boxwidth = 100;
    e.boxheight = 60;
    e.cursorrow = 4;
    e.cursorcol = 1;
    e.draw(50, 70, 0x112233, true);
    EXPECT_EQ(e.toprow, 2) << "the cursor's row is the last one seen";
    ASSERT_EQ(rec.texts.size(), 3u);
    EXPECT_EQ(rec.texts[0].text, "r2");
    EXPECT_EQ(rec.texts[2].y, 70 + 40);
    EXPECT_EQ(rec.texts[2].cursor, 1);
    EXPECT_EQ(rec.texts[0].cursor, -1);
    EXPECT_EQ(rec.texts[0].r, 0x11);
    EXPECT_EQ(rec.texts[0].a, 255);

    // from (1, row 1) above the box to (1, row 3): from the top left to row 3's first character
    rec.clear();
    e.markcol = 1;
    e.markrow = 1;
    e.cursorrow = 3;
    e.draw(50, 70, 0xFFFFFF, false);
    EXPECT_EQ(e.toprow, 2);
    std::vector<drawnquad> lit = rec.quadsof("");
    ASSERT_EQ(lit.size(), 2u) << "no block between two neighbouring lines";
    EXPECT_NEAR(lit[0].colour[0], 160 / 255.0f, 1e-4);
    EXPECT_NEAR(lit[0].colour[1], 128 / 255.0f, 1e-4);
    EXPECT_FLOAT_EQ(lit[0].x, 50);
    EXPECT_FLOAT_EQ(lit[0].y, 70);
    EXPECT_FLOAT_EQ(lit[0].w, 100) << "the first line to the box's right";
    EXPECT_FLOAT_EQ(lit[1].x, 50);
    EXPECT_FLOAT_EQ(lit[1].y, 90);
    EXPECT_FLOAT_EQ(lit[1].w, 10);
    EXPECT_FLOAT_EQ(lit[1].h, 20);

    // over three lines the block fills the one between
    rec.clear();
    e.cursorrow = 4;
    e.markrow = 2;
    e.draw(50, 70, 0xFFFFFF, false);
    lit = rec.quadsof("");
    ASSERT_EQ(lit.size(), 3u);
    EXPECT_FLOAT_EQ(lit[0].x, 60);
    EXPECT_FLOAT_EQ(lit[0].w, 90);
    EXPECT_FLOAT_EQ(lit[1].y, 90);
    EXPECT_FLOAT_EQ(lit[1].h, 20);
    EXPECT_FLOAT_EQ(lit[2].y, 110);
    for(const drawntext &t : rec.texts) EXPECT_EQ(t.cursor, -1);

    // a wrapping row taller than a line gets the marker beside its continuation
    rec.clear();
    texteditor &w = make("aaaa bbbb cccc");
    w.wraps = true;
    w.boxwidth = 60;
    w.boxheight = 60;
    w.draw(50, 70, 0xFFFFFF, false);
    lit = rec.quadsof("");
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_NEAR(lit[0].colour[1], 160 / 255.0f, 1e-4);
    EXPECT_FLOAT_EQ(lit[0].x, 45);
    EXPECT_FLOAT_EQ(lit[0].y, 90);
    EXPECT_FLOAT_EQ(lit[0].w, 5);
    EXPECT_FLOAT_EQ(lit[0].h, 40);
    EXPECT_EQ(rec.texts[0].maxwidth, 60);
}
