// The text commands: list, show, focus and cycle the editors, set their
// mode, load and save their files, copy and paste through "#pastebuffer",
// mark, clear and run them.  All but textfocus and textlist work on the
// focused editor and do nothing while there is none.
#include "engine/ui/texteditorinternal.h"
#include "engine/core/core.h"
#include <climits>

// ---------------------------------------------------------------------------
// Files

// Map and menu scripts can name these files, so a name that is absolute or
// climbs out with ".." opens nothing.
static FILE *openeditorfile(const char *path, const char *mode)
{
    if(!path || !path[0] || !issafename(path)) return nullptr;
    return fopenlocated(path, mode);
}

// one line into a row: at most maxcols characters, the rest of the line skipped
static void readrow(FILE *f, int c, int maxcols, textline &row)
{
    // Gives even an empty row a buffer with its terminator. The caller has already read c, so a
    // line break there makes an empty row.
    row.reserve(0);
    for(; c != EOF && c != '\n'; c = getc(f))
    {
        // a NUL would end the row's text early
        if(c == '\0' || (maxcols >= 0 && row.length >= maxcols)) continue;
        row.reserve(row.length + 1);
        row.text[row.length++] = char(c);
        row.text[row.length] = '\0';
    }
}

// Returns whether the file could be opened. The old rows go before the file is tried, so a failed
// load leaves one empty row, not the earlier text. A negative maxrows means no limit; rows beyond
// a limit stay unread.
bool loadeditorfile(texteditor &e, const char *path)
{
    e.reset();
    FILE *f = openeditorfile(path, "r");
    if(f)
    {
        while(e.maxrows < 0 || e.rows.length < e.maxrows)
        {
            // Reading one character ahead tells an empty row from the end of the file: "a\n\n"
            // gives the rows "a" and "", and the final line break adds no third.
            int c = getc(f);
            if(c == EOF) break;
            readrow(f, c, e.maxcols, e.rows.appendnew());
        }
        fclose(f);
    }
    if(e.rows.empty()) e.addrow("");
    return f != nullptr;
}

// Each row is written with its own line break, so loading the file again gives the same rows
// within the editor's limits. Returns false if path is empty or openforwrite fails, otherwise what
// finishwrite reports.
bool saveeditorfile(const texteditor &e, const char *path)
{
    if(!path || !path[0]) return false;
    filereplacement w;
    if(!openforwrite(w, path, "w")) return false;
    for(const textline &row : e.rows)
    {
        fputs(row.str(), w.file);
        fputc('\n', w.file);
    }
    return finishwrite(w, path);
}

// ---------------------------------------------------------------------------
// The command objects

struct cmd_textlist : ident
{
    // Like the command objects below, this hands its static run to ident with one format letter
    // per argument, s for a string and i for a pointer to an int, then registers itself under its
    // name.
    cmd_textlist() : ident(kindcommand, "textlist", run, "") { registerident("textlist", this); }
    static void run()
    {
        fixedstring names;
        names[0] = '\0';
        for(int i = 0; i < editorlist.length; i++)
        {
            if(i) appendfixed(names, ", ");
            appendfixed(names, editorlist[i]->name);
        }
        result(names);
    }
};

struct cmd_textshow : ident
{
    cmd_textshow() : ident(kindcommand, "textshow", run, "") { registerident("textshow", this); }
    static void run()
    {
        texteditor *e = focusededitor();
        if(!e) return;
        char *all = e->text(false);
        // rows are joined by line breaks, with none after the last
        int len = int(strlen(all));
        if(len > 0) all[len - 1] = '\0';
        result(all);
        delete[] all;
    }
};

struct cmd_textfocus : ident
{
    cmd_textfocus() : ident(kindcommand, "textfocus", run, "si") { registerident("textfocus", this); }
    static void run(const char *name, int *mode)
    {
        // A mode of zero or less asks for a permanent editor. The mode counts only when the name
        // is new, as findeditor leaves an existing editor's mode alone.
        if(name[0]) findeditor(name, *mode <= 0 ? int(editorpermanent) : *mode, true);
        else if(texteditor *e = focusededitor()) result(e->name);
    }
};

struct cmd_textprev : ident
{
    cmd_textprev() : ident(kindcommand, "textprev", run, "") { registerident("textprev", this); }
    static void run()
    {
        if(editorlist.empty()) return;
        // The focus belongs to the end of the list, so moving the last editor to the front focuses
        // the one before it: a, b, c becomes c, a, b.
        texteditor *e = editorlist.pop();
        editorlist.insertat(0, e);
    }
};

struct cmd_textmode : ident
{
    cmd_textmode() : ident(kindcommand, "textmode", run, "i") { registerident("textmode", this); }
    static void run(int *mode)
    {
        texteditor *e = focusededitor();
        if(!e) return;
        if(*mode) e->mode = *mode;
        else returnint(e->mode);
    }
};

struct cmd_textsave : ident
{
    cmd_textsave() : ident(kindcommand, "textsave", run, "s") { registerident("textsave", this); }
    static void run(const char *name)
    {
        texteditor *e = focusededitor();
        if(!e) return;
        // The name is remembered, so a later save without one writes to the same path. With no
        // path from either, nothing is written.
        if(name[0]) e->setfilepath(normalisedpath(name));
        if(e->filepath) saveeditorfile(*e, e->filepath);
    }
};

struct cmd_textload : ident
{
    cmd_textload() : ident(kindcommand, "textload", run, "s") { registerident("textload", this); }
    static void run(const char *name)
    {
        texteditor *e = focusededitor();
        if(!e) return;
        if(name[0])
        {
            // The path is kept even if the load fails, so a later textsave without a name writes
            // there.
            e->setfilepath(normalisedpath(name));
            loadeditorfile(*e, e->filepath);
        }
        else if(e->filepath) result(e->filepath);
    }
};

struct cmd_textcopy : ident
{
    cmd_textcopy() : ident(kindcommand, "textcopy", run, "") { registerident("textcopy", this); }
    static void run()
    {
        texteditor *e = focusededitor();
        if(!e) return;
        texteditor &buffer = pastebuffer();
        // copyselection empties its target first, so copying the buffer onto itself would lose the
        // text.
        if(e != &buffer) e->copyselection(buffer);
    }
};

struct cmd_textpaste : ident
{
    cmd_textpaste() : ident(kindcommand, "textpaste", run, "") { registerident("textpaste", this); }
    static void run()
    {
        texteditor *e = focusededitor();
        if(!e) return;
        texteditor &buffer = pastebuffer();
        if(e != &buffer) e->paste(buffer);
    }
};

struct cmd_textmark : ident
{
    cmd_textmark() : ident(kindcommand, "textmark", run, "i") { registerident("textmark", this); }
    static void run(int *how)
    {
        texteditor *e = focusededitor();
        if(!e) return;
        // Zero only asks: the answer is 1 when at least one character or line break is selected,
        // otherwise 2.
        if(!*how)
        {
            int sx, sy, ex, ey;
            result(e->selectionbounds(sx, sy, ex, ey) ? "1" : "2");
            return;
        }
        // Clamps the cursor before it is recorded, since keys can leave it outside the text. Any
        // value but 1 drops the mark, as a column below zero means no selection.
        e->currentrow();
        e->markcol = *how == 1 ? e->cursorcol : -1;
        e->markrow = e->cursorrow;
    }
};

struct cmd_textselectall : ident
{
    cmd_textselectall() : ident(kindcommand, "textselectall", run, "") { registerident("textselectall", this); }
    static void run()
    {
        texteditor *e = focusededitor();
        if(!e) return;
        e->cursorcol = e->cursorrow = 0;
        // the end of the text, once clamped
        e->markcol = e->markrow = INT_MAX;
    }
};

struct cmd_textclear : ident
{
    cmd_textclear() : ident(kindcommand, "textclear", run, "") { registerident("textclear", this); }
    static void run()
    {
        texteditor *e = focusededitor();
        if(!e) return;
        e->reset();
        e->addrow("");
    }
};

struct cmd_textcurrentline : ident
{
    cmd_textcurrentline() : ident(kindcommand, "textcurrentline", run, "") { registerident("textcurrentline", this); }
    static void run()
    {
        if(texteditor *e = focusededitor()) result(e->currentrow().str());
    }
};

struct cmd_textexec : ident
{
    cmd_textexec() : ident(kindcommand, "textexec", run, "i") { registerident("textexec", this); }
    static void run(int *selection)
    {
        texteditor *e = focusededitor();
        if(!e) return;
        // The script runs from a copy, so it may edit, clear or even free this editor; e is not
        // touched afterwards.
        char *script = e->text(*selection != 0);
        runscriptint(script);
        delete[] script;
    }
};

// Constructing these objects at program start is what registers the commands, so a new command
// needs its own object here too.
static cmd_textlist textlistcommand;
static cmd_textshow textshowcommand;
static cmd_textfocus textfocuscommand;
static cmd_textprev textprevcommand;
static cmd_textmode textmodecommand;
static cmd_textsave textsavecommand;
static cmd_textload textloadcommand;
static cmd_textcopy textcopycommand;
static cmd_textpaste textpastecommand;
static cmd_textmark textmarkcommand;
static cmd_textselectall textselectallcommand;
static cmd_textclear textclearcommand;
static cmd_textcurrentline textcurrentlinecommand;
static cmd_textexec textexeccommand;
