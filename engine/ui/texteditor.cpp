// Named multi-row text buffers: their rows, the cursor and the selection,
// what the keys do to the focused one, and how a field draws one with its
// scrolling, selection highlight and wrap markers.  drawguis keeps the
// editors that a window asked for in the frame and frees the others.
#include "engine/ui/texteditorinternal.h"
#include "engine/render/render.h"
#include <climits>

// The order carries the focus: findeditor puts an editor asked for with focus at the end, and one
// created without it at the front.
dynarray<texteditor *> editorlist;

static int clampto(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// ---------------------------------------------------------------------------
// Rows

void textline::reserve(int n)
{
    // capacity includes the terminator, so it must exceed n, not just equal it. Sizes go up in
    // steps of 256: an n of 255 gives 256 and an n of 256 gives 512.
    if(capacity > n) return;
    int grown = n + 256 - n % 256;
    char *buf = new char[grown];
    if(text) memcpy(buf, text, length + 1);
    else buf[0] = '\0';
    delete[] text;
    text = buf;
    capacity = grown;
}

void textline::assign(const char *s, int len)
{
    if(len < 0) len = int(strlen(s));
    // reserve could free the very bytes that s points to, so text taken from this row is moved
    // within it; memmove copes with the overlap.
    if(text && s >= text && s < text + capacity)
    {
        // a part of this row: it fits where it is
        memmove(text, s, len);
        text[len] = '\0';
        length = len;
        return;
    }
    reserve(len);
    memcpy(text, s, len);
    text[len] = '\0';
    length = len;
}

void textline::appendtext(const char *s)
{
    int len = int(strlen(s));
    reserve(length + len);
    memcpy(text + length, s, len + 1);
    length += len;
}

// A count of zero or less, or beyond the end of s, means all of s. The tail moves together with
// its terminator: "abcd" with "XY" put in at 1 becomes "aXYbcd".
void textline::inserttext(const char *s, int pos, int count)
{
    int len = int(strlen(s));
    if(count <= 0 || count > len) count = len;
    pos = clampto(pos, 0, length);
    reserve(length + count);
    memmove(text + pos + count, text + pos, length - pos + 1);
    memcpy(text + pos, s, count);
    length += count;
}

// Cuts only what lies inside the row: a pos of -2 with a count of 5 removes the first three
// characters, and a count past the end stops there.
void textline::cut(int pos, int count)
{
    if(!text || count <= 0) return;
    if(pos < 0)
    {
        count += pos;
        pos = 0;
    }
    if(count <= 0 || pos >= length) return;
    if(count > length - pos) count = length - pos;
    memmove(text + pos, text + pos + count, length - pos - count + 1);
    length -= count;
}

// ---------------------------------------------------------------------------
// Cursor, selection and deletion

void texteditor::setfilepath(const char *path)
{
    delete[] filepath;
    filepath = dupstring(path);
}

// Adds a row if there is none and pulls the cursor back inside the text, so commands and keys may
// move it freely, even to INT_MAX. The reference holds only until rows are added or removed.
textline &texteditor::currentrow()
{
    if(rows.empty()) addrow("");
    cursorrow = clampto(cursorrow, 0, rows.length - 1);
    textline &r = rows[cursorrow];
    cursorcol = clampto(cursorcol, 0, r.length);
    return r;
}

// Puts cursor and mark in reading order, with the end column itself not included. A negative
// markcol means no mark. The mark is clamped here too: after textselectall on rows "ab" and "cde",
// the region runs from column 0 of row 0 to column 3 of row 1. Returns false for an empty region,
// with the bounds set even then.
bool texteditor::selectionbounds(int &sx, int &sy, int &ex, int &ey)
{
    currentrow();
    sx = ex = cursorcol;
    sy = ey = cursorrow;
    if(markcol < 0) return false;
    markrow = clampto(markrow, 0, rows.length - 1);
    markcol = clampto(markcol, 0, rows[markrow].length);
    if(markrow < cursorrow || (markrow == cursorrow && markcol < cursorcol))
    {
        sx = markcol;
        sy = markrow;
    }
    else
    {
        ex = markcol;
        ey = markrow;
    }
    return sx != ex || sy != ey;
}

void texteditor::removerows(int first, int count)
{
    first = clampto(first, 0, rows.length);
    count = clampto(count, 0, rows.length - first);
    for(int i = 0; i < count; i++)
    {
        rows[first].clear();
        rows.removeat(first);
    }
}

void texteditor::deleteselection()
{
    int sx, sy, ex, ey;
    if(!selectionbounds(sx, sy, ex, ey)) return;
    int oldrow = cursorrow;
    if(sy == ey)
    {
        if(sx == 0 && ex == rows[sy].length) removerows(sy, 1);
        else rows[sy].cut(sx, ex - sx);
    }
    else
    {
        // the head of the first row and the tail of the last stay rows of their own
        removerows(sy + 1, ey - sy - 1);
        // The rows between are gone, so the last row now follows the first. With "abc", "def" and
        // "ghi" marked from column 1 of the first to column 2 of the third, "def" goes, "ghi"
        // becomes "i" and "abc" becomes "a".
        ey = sy + 1;
        if(ex == rows[ey].length) removerows(ey, 1);
        else rows[ey].cut(0, ex);
        // The first row comes after the last one, because removing it would shift the row that ey
        // names.
        if(sx == 0) removerows(sy, 1);
        else rows[sy].cut(sx, rows[sy].length - sx);
    }
    if(rows.empty()) addrow("");
    markcol = -1;
    markrow = oldrow;
    cursorcol = sx;
    cursorrow = sy;
}

// ---------------------------------------------------------------------------
// Typing

void texteditor::insertchar(int c)
{
    deleteselection();
    textline &r = currentrow();
    if(c == '\n')
    {
        if(maxrows < 0 || cursorrow < maxrows - 1)
        {
            // The tail is copied out before r is cut. insertat may move the rows, so r is not used
            // after it.
            textline tail;
            tail.assign(r.str() + cursorcol);
            r.cut(cursorcol, r.length - cursorcol);
            rows.insertat(cursorrow + 1, tail);
            cursorrow++;
        }
        else r.cut(cursorcol, r.length - cursorcol); // at the row limit the tail goes
        cursorcol = 0;
        return;
    }
    // rows hold bytes; a full row takes nothing more, wherever the cursor is
    if(c <= 0 || c > 255) return;
    if(maxcols >= 0 && r.length >= maxcols) return;
    char s[2] = { char(c), '\0' };
    r.inserttext(s, cursorcol, 1);
    cursorcol++;
}

// Up and Down walk the lines of a wrapped row before they leave it
void texteditor::moveup(const textline &r)
{
    if(!wraps)
    {
        cursorrow--;
        return;
    }
    int x, y;
    textcursorxy(r.str(), cursorcol + 1, x, y, boxwidth);
    if(y <= 0) cursorrow--;
    else cursorcol = textindexat(r.str(), x, y - guilineheight(), boxwidth);
}

void texteditor::movedown(const textline &r)
{
    if(!wraps)
    {
        cursorrow++;
        return;
    }
    int x, y, w, h, lh = guilineheight();
    textcursorxy(r.str(), cursorcol, x, y, boxwidth);
    measuretext(r.str(), w, h, boxwidth);
    if(y + lh < h) cursorcol = textindexat(r.str(), x, y + lh, boxwidth);
    else cursorrow++;
}

void texteditor::key(int code, int character)
{
    // a cursor left outside by earlier moves comes back first, so every key
    // moves from where the cursor is seen
    textline &r = currentrow();
    int lh = guilineheight();
    switch(code)
    {
        case 8: // Backspace
        {
            deleteselection();
            // Taken again because deleteselection may have removed or moved rows, which leaves r
            // out of date.
            textline &row = currentrow();
            if(cursorcol > 0)
            {
                row.cut(cursorcol - 1, 1);
                cursorcol--;
            }
            else if(cursorrow > 0)
            {
                textline &prev = rows[cursorrow - 1];
                cursorcol = prev.length;
                prev.appendtext(row.str());
                removerows(cursorrow, 1);
                cursorrow--;
            }
            break;
        }
        case 127: // Delete
        {
            deleteselection();
            textline &row = currentrow();
            if(cursorcol < row.length) row.cut(cursorcol, 1);
            else if(cursorrow < rows.length - 1)
            {
                row.appendtext(rows[cursorrow + 1].str());
                removerows(cursorrow + 1, 1);
            }
            break;
        }
        case 273: moveup(r); break;
        case 274: movedown(r); break;
        case -4: cursorrow--; break;
        case -5: cursorrow++; break;
        case 275: cursorcol++; break;
        case 276: cursorcol--; break;
        case 278: cursorcol = cursorrow = 0; break;
        case 279: cursorcol = cursorrow = INT_MAX; break;
        // A page is the number of lines that fit the box, counted in rows: a box of 95 with lines
        // of 20 moves by 4. The test keeps a zero line height out of the division.
        case 280: if(lh > 0) cursorrow -= boxheight / lh; break;
        case 281: if(lh > 0) cursorrow += boxheight / lh; break;
        case 13: insertchar('\n'); break;
        default: insertchar(character); break;
    }
}

// ---------------------------------------------------------------------------
// Drawing

int texteditor::rowheight(int row) const
{
    int w, h;
    measuretext(rows[row].str(), w, h, wraps ? boxwidth : -1);
    return h;
}

// the top row that keeps the cursor's row the last one seen
static void scrolltocursor(texteditor &e)
{
    if(e.cursorrow < e.toprow)
    {
        e.toprow = e.cursorrow;
        return;
    }
    // Heights are added from the cursor's row upwards until the box overflows. With rows of 10, a
    // box of 30, the top at 0 and the cursor in row 5, rows 5, 4 and 3 fit and row 2 does not, so
    // the top becomes 3. The cursor must already be clamped, since its row is measured.
    int sum = 0;
    for(int i = e.cursorrow; i >= e.toprow; i--)
    {
        sum += e.rowheight(i);
        if(sum > e.boxheight)
        {
            // a single row taller than the box still stays on top
            e.toprow = i < e.cursorrow ? i + 1 : i;
            return;
        }
    }
}

static void highlight(int x, int y, int x0, int y0, int x1, int y1)
{
    if(x1 <= x0 || y1 <= y0) return;
    drawuntexturedrect(float(x + x0), float(y + y0), float(x1 - x0), float(y1 - y0), 160 / 255.0f, 128 / 255.0f,
                       128 / 255.0f, 1);
}

// the highlight of the region over the visible rows toprow .. lastrow
static void drawselection(texteditor &e, int x, int y, int lastrow)
{
    int sx, sy, ex, ey;
    if(!e.selectionbounds(sx, sy, ex, ey)) return;
    if(ey < e.toprow || sy > lastrow) return;
    int lh = guilineheight(), wrapwidth = e.wraps ? e.boxwidth : -1;
    // These values stand for a region that runs past the box: from the top left corner when it
    // starts above, to the end of the bottom line when it ends below.
    int psx = 0, psy = 0, pex = e.boxwidth, pey = e.boxheight - lh;
    if(sy >= e.toprow) textcursorxy(e.rows[sy].str(), sx, psx, psy, wrapwidth);
    if(ey <= lastrow) textcursorxy(e.rows[ey].str(), ex, pex, pey, wrapwidth);
    int above = 0;
    for(int i = e.toprow; i <= lastrow && i <= ey; i++)
    {
        // psy and pey were measured inside their own rows; the heights of the visible rows above
        // turn them into positions in the box.
        if(i == sy) psy += above;
        if(i == ey) pey += above;
        above += e.rowheight(i);
    }
    // On a single line one rectangle is enough. Otherwise there are three: the first line from the
    // start to the box edge, the full lines between, and the last line up to the end.
    if(psy == pey) highlight(x, y, psx, psy, pex, psy + lh);
    else
    {
        highlight(x, y, psx, psy, e.boxwidth, psy + lh);
        highlight(x, y, 0, psy + lh, e.boxwidth, pey);
        highlight(x, y, 0, pey, pex, pey + lh);
    }
}

void texteditor::draw(int x, int y, int colour, bool showcursor)
{
    // The clamped cursor is what scrolltocursor reads, and toprow must be settled before the
    // visible rows are counted, so these two calls come first.
    currentrow();
    scrolltocursor(*this);
    int lh = guilineheight(), cw = guicellwidth(), wrapwidth = wraps ? boxwidth : -1;
    // the rows that fit in the box
    int lastrow = toprow - 1, sum = 0;
    for(int i = toprow; i < rows.length; i++)
    {
        int h = rowheight(i);
        if(sum + h > boxheight) break;
        sum += h;
        lastrow = i;
    }
    drawselection(*this, x, y, lastrow);
    int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    int top = 0;
    for(int i = toprow; i <= lastrow; i++)
    {
        int h = rowheight(i);
        int cursor = showcursor && i == cursorrow ? cursorcol : -1;
        guidraw().editortext(rows[i].str(), x, y + top, r, g, b, 255, cursor, wrapwidth);
        // Marks the continuation lines of a wrapped row with a strip to their left: three lines of
        // 10 give a strip 20 high that starts below the first.
        if(wraps && h > lh)
            drawuntexturedrect(float(x - cw / 2), float(y + top + lh), float(cw / 2), float(h - lh), 128 / 255.0f,
                               160 / 255.0f, 128 / 255.0f, 1);
        top += h;
    }
}

void texteditor::settext(const char *text)
{
    reset();
    if(text) addrow(text);
}

// ---------------------------------------------------------------------------
// Text out of an editor and into another

// the part of row i that a region from (sx, sy) to (ex, ey) covers
static void regionpart(const texteditor &e, int i, int sx, int sy, int ex, int ey, int &from, int &to)
{
    from = i == sy ? sx : 0;
    to = i == ey ? ex : e.rows[i].length;
}

// Returns a new string that the caller frees with delete[]. Every row, the last too, ends with a
// line break, so rows "a" and "b" give "a\nb\n". No rows, or no selection when one is asked for,
// gives an empty string.
char *texteditor::text(bool selectiononly)
{
    int sx = 0, sy = 0, ex = 0, ey = rows.length - 1;
    if(selectiononly)
    {
        if(!selectionbounds(sx, sy, ex, ey)) return dupstring("");
    }
    else if(!rows.empty()) ex = rows.last().length;
    int total = 0;
    for(int i = sy; i <= ey; i++) total += rows[i].length + 1;
    char *out = new char[total + 1], *p = out;
    for(int i = sy; i <= ey; i++)
    {
        int from, to;
        regionpart(*this, i, sx, sy, ex, ey, from, to);
        memcpy(p, rows[i].str() + from, to - from);
        p += to - from;
        *p++ = '\n';
    }
    *p = '\0';
    return out;
}

// The target must be another editor, since it is emptied before the selection is read. Rows past
// its limit are dropped, and it ends with at least one row even when nothing was selected.
void texteditor::copyselection(texteditor &to)
{
    to.reset();
    int sx, sy, ex, ey;
    if(selectionbounds(sx, sy, ex, ey))
        for(int i = sy; i <= ey; i++)
        {
            if(to.maxrows >= 0 && to.rows.length >= to.maxrows) break;
            int from, upto;
            regionpart(*this, i, sx, sy, ex, ey, from, upto);
            to.rows.appendnew().assign(rows[i].str() + from, upto - from);
        }
    if(to.rows.empty()) to.addrow("");
}

void texteditor::paste(const texteditor &from)
{
    deleteselection();
    textline &r = currentrow();
    if(from.rows.empty()) return;
    if(from.rows.length == 1 || maxrows == 1)
    {
        const textline &p = from.rows[0];
        int n = p.length;
        if(maxcols >= 0 && cursorcol + n > maxcols) n = maxcols - cursorcol;
        // at or past the row limit nothing goes in
        if(n <= 0) return;
        // n is above zero here, as it must be: inserttext takes zero or less to mean the whole
        // string.
        r.inserttext(p.str(), cursorcol, n);
        cursorcol += n;
        return;
    }
    r.appendtext(from.rows[0].str());
    cursorrow++;
    for(int i = 1; i < from.rows.length; i++)
    {
        if(maxrows >= 0 && rows.length >= maxrows) break;
        textline row;
        row.assign(from.rows[i].str());
        rows.insertat(cursorrow, row);
        cursorrow++;
    }
}

// ---------------------------------------------------------------------------
// The list of editors

texteditor *findeditor(const char *name, int mode, bool focus, const char *initial)
{
    // An editor that is found is marked as in use, which keeps freeunusedguieditors from deleting
    // it this frame. mode and initial count only for a new one.
    for(int i = 0; i < editorlist.length; i++)
    {
        texteditor *e = editorlist[i];
        if(strcmp(e->name, name)) continue;
        if(focus && i != editorlist.length - 1)
        {
            editorlist.removeat(i);
            editorlist.append(e);
        }
        e->inuse = true;
        return e;
    }
    texteditor *e = new texteditor;
    e->mode = mode;
    e->name = dupstring(name);
    e->addrow(initial ? initial : "");
    if(focus) editorlist.append(e);
    else editorlist.insertat(0, e);
    return e;
}

texteditor &pastebuffer() { return *findeditor("#pastebuffer", editorpermanent, false); }

// Has to run before the windows are built: findeditor then sets inuse again for each editor found,
// and freeunusedguieditors deletes those still unmarked. Permanent ones stay without being asked
// for.
void markguieditors()
{
    for(texteditor *e : editorlist) e->inuse = e->mode == editorpermanent;
}

void freeunusedguieditors()
{
    // Goes from the end, so that removing an entry does not shift those still to be visited.
    for(int i = editorlist.length - 1; i >= 0; i--)
    {
        texteditor *e = editorlist[i];
        if(e->inuse) continue;
        editorlist.removeat(i);
        delete e;
    }
}

static void commitfield() { guis.textinputstate = inputcommit; }

// Returns false only when no field is taking input. A key without text sets consumed to false
// although the result is still true. Releases are answered like presses but change nothing.
bool guieditorkey(int code, bool pressed, int unicode, bool &consumed)
{
    texteditor *e = focusededitor();
    if(guis.textinputstate == inputidle || !e) return false;
    consumed = true;
    switch(code)
    {
        case 27: // Escape
            if(pressed) guis.textinputstate = inputcancel;
            return true;
        case 271: // keypad Enter commits even where Return breaks the line
            if(pressed) commitfield();
            return true;
        case 9:
        case 13:
            // In a one-row editor these two keys finish the input. With more rows they go on to
            // key as text, unless they carry no character.
            if(!unicode || e->maxrows == 1)
            {
                if(pressed) commitfield();
                return true;
            }
            break;
        case 8: case 127: case 273: case 274: case 275: case 276:
        case 278: case 279: case 280: case 281: case -4: case -5:
            break;
        default:
            if(!unicode || code <= 31)
            {
                consumed = false;
                return true;
            }
            break;
    }
    if(pressed) e->key(code, unicode);
    return true;
}
