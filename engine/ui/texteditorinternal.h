// The text editor's records: rows of text that grow in steps of 256 bytes,
// and named editors with a cursor, a selection mark, size limits and the box
// a field shows them in.  The editors live in editorlist, the last of which
// has the focus; fields, keys and the text commands all work on them.
#pragma once
#include "engine/ui/uiinternal.h"

// One row.  A plain record: the rows of an editor are moved around by value
// and freed explicitly (clear), never by a destructor.
struct textline
{
    char *text = nullptr; // owned and terminated, or null
    int length = 0;       // characters
    int capacity = 0;     // bytes of the buffer

    const char *str() const { return text ? text : ""; }
    // room for n characters and the terminator, in multiples of 256
    void reserve(int n);
    void clear()
    {
        delete[] text;
        text = nullptr;
        length = capacity = 0;
    }
    // len -1 takes the whole string
    void assign(const char *s, int len = -1);
    void appendtext(const char *s);
    // count 0 or less inserts the whole string; the position is clamped
    void inserttext(const char *s, int pos, int count = 0);
    // a negative position shortens the count
    void cut(int pos, int count);
};

enum { editorfield = 1, editorshown = 2, editorpermanent = 3 };

struct texteditor
{
    int mode = editorpermanent;
    bool inuse = true;          // asked for this frame (or permanent)
    char *name = nullptr;       // owned
    char *filepath = nullptr;   // owned, or null
    int cursorcol = 0, cursorrow = 0; // may lie outside the text; clamped when used
    int markcol = -1, markrow = -1;   // markcol -1: no mark
    int maxcols = -1, maxrows = -1;   // -1: no limit
    int toprow = 0;
    bool wraps = false;
    int boxwidth = -1, boxheight = -1; // font pixels, set by the fields
    dynarray<textline> rows;

    texteditor() {}
    texteditor(const texteditor &) = delete;
    texteditor &operator=(const texteditor &) = delete;
    ~texteditor()
    {
        clearrows();
        delete[] name;
        delete[] filepath;
    }

    void clearrows()
    {
        for(textline &r : rows) r.clear();
        rows.shrink(0);
    }
    // cursor (0, 0), no mark, no rows
    void reset()
    {
        cursorcol = cursorrow = 0;
        markcol = -1;
        markrow = 0;
        clearrows();
    }
    void addrow(const char *text) { rows.appendnew().assign(text); }
    void setfilepath(const char *path);

    // the cursor clamped into the text, and its row
    textline &currentrow();
    // the region between cursor and mark, start first; false when it is empty
    bool selectionbounds(int &sx, int &sy, int &ex, int &ey);
    void removerows(int first, int count);
    void deleteselection();
    void insertchar(int c);
    void moveup(const textline &r);
    void movedown(const textline &r);
    void key(int code, int character);
    // one row's height, wrapped at the box width when the editor wraps
    int rowheight(int row) const;
    void draw(int x, int y, int colour, bool showcursor);
    void settext(const char *text);
    // the region (or everything) with a line break after each row, owned
    char *text(bool selectiononly);
    // the selected part of each row of the region into another editor
    void copyselection(texteditor &to);
    void paste(const texteditor &from);
};

// Every named editor; the last has the focus.
extern dynarray<texteditor *> editorlist;

// The editor of that name (marked in use), focused first when asked; a new
// one holds the initial text and goes to the end with focus, else to the front.
texteditor *findeditor(const char *name, int mode, bool focus, const char *initial = nullptr);
inline texteditor *focusededitor() { return editorlist.empty() ? nullptr : editorlist.last(); }
// "#pastebuffer", made on first use without focus
texteditor &pastebuffer();

// Reading and writing an editor's file; names that leave the data directories
// are refused like a file that cannot be opened.
bool loadeditorfile(texteditor &e, const char *path);
bool saveeditorfile(const texteditor &e, const char *path);
