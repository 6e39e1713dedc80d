// The command line: a one-line editor with a history of entered lines and
// Tab completion of identifiers, file names and per-command word lists.
#include "engine/driver/cmdline.h"
#include "engine/driver/keys.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/editor/editor.h"
#include "util/containers.h"
#include "util/text.h"
#include "util/files.h"
#include <SDL.h>
#include <string.h>

namespace
{
    // ---- the line ----------------------------------------------------------

    fixedstring line = "";
    // A cursor that is not -1 is a valid index into the line: the keys that could carry it to the
    // terminator put it back to -1.
    int cursor = -1; // -1: at the end, else the index typed text goes before
    bool lineopen = false;
    char *lineaction = nullptr; // owned, from inputcommand
    char *lineprompt = nullptr; // owned

    int linelength() { return (int)strlen(line); }

    // Null and empty text both end up as null, so callers test only the pointer. The old buffer
    // goes first, so text must not point into it.
    void replacetext(char *&owned, const char *text)
    {
        delete[] owned;
        owned = text && text[0] ? dupstring(text) : nullptr;
    }

    // ---- history -------------------------------------------------------------

    struct historyrecord
    {
        char *text;   // owned
        char *action; // owned or null
        char *prompt; // owned or null
    };
    // records are on the heap so a running record stays put while the list grows
    dynarray<historyrecord *> history;
    // The record Up and Down stand on; history.length means a fresh line, one past the newest.
    int historypos = 0;
    bool inhistory = false;

    // Two nulls are equal, a null and a text are not.
    bool sametext(const char *a, const char *b)
    {
        if(!a || !b) return a == b;
        return !strcmp(a, b);
    }

    // An action gets the text through the alias commandbuf and decides alone what becomes of it.
    // Without one, "/foo 1" runs "foo 1" as script and a line without the slash goes out as chat.
    void runrecord(const historyrecord &r)
    {
        if(r.action)
        {
            definealias("commandbuf", dupstring(r.text));
            runscriptint(r.action);
        }
        else if(r.text[0] == '/') runscriptint(r.text + 1);
        else if(gameclientcom) gameclientcom->sendchat(r.text);
    }

    // n must be a valid index. The line becomes a copy, so editing it leaves the record alone, and
    // the cursor keeps its place if the new text is long enough.
    void loadhistory(int n)
    {
        const historyrecord &r = *history[n];
        copyfixed(line, r.text);
        if(cursor >= linelength()) cursor = -1;
        replacetext(lineaction, r.action);
        replacetext(lineprompt, r.prompt);
    }

    void enterline()
    {
        historyrecord *r = nullptr;
        if(line[0])
        {
            // Only the newest record is compared: entering a line twice in a row stores it once,
            // while an older duplicate is stored again. Prompt and action count too, as the same
            // text may mean something else under them.
            historyrecord *newest = history.empty() ? nullptr : history.last();
            if(newest && !strcmp(newest->text, line) && sametext(newest->action, lineaction) && sametext(newest->prompt, lineprompt))
                r = newest;
            else
            {
                r = new historyrecord;
                r->text = dupstring(line);
                r->action = lineaction ? dupstring(lineaction) : nullptr;
                r->prompt = lineprompt ? dupstring(lineprompt) : nullptr;
                history.append(r);
            }
        }
        historypos = history.length;
        // Closing wipes line, action and prompt, so the record must be made before it. It must
        // also come before the run: a record that opens the line itself, through saycommand say,
        // would otherwise be closed again at once.
        opencommandline(nullptr);
        if(r) runrecord(*r);
    }

    // ---- completion ----------------------------------------------------------

    enum { completefiles = 0, completelist = 1 };

    // Only borrows its strings; a key that stays in the table has to point at the record's own
    // copies.
    struct completionkey
    {
        int kind;
        const char *text;
        const char *ext; // null: any extension
    };

    // Shared by every command registered with the same kind, text and extension, so a directory is
    // listed once for all of them.
    struct completionrecord
    {
        int kind;
        char *text; // owned: the directory, or the list as given
        char *ext;  // owned or null
        dynarray<char *> entries;
        bool scanned; // files are listed once, on first use
    };

    // beside the key type, where the table finds them
    unsigned int hashkey(const completionkey &k)
    {
        // Must use no more than keysequal compares, or equal keys would miss each other. The
        // factor keeps a text and an equal extension from cancelling out in the xor.
        return stringhash(k.text) ^ (k.ext ? stringhash(k.ext) * 31 : 0) ^ (unsigned int)k.kind;
    }
    bool keysequal(const completionkey &a, const completionkey &b)
    {
        return a.kind == b.kind && !strcmp(a.text, b.text) && sametext(a.ext, b.ext);
    }

    hashmap<completionkey, completionrecord *> completionrecords(1024);
    hashmap<const char *, completionrecord *> completions(1024); // command -> record, null once removed

    // Otherwise the number of characters after the slash when Tab was first pressed: 2 for "/ma".
    // It stays fixed while further Tabs replace the line, so they all match the same typed part.
    int completesize = 0; // 0: no completion in progress
    // The candidate shown last; the next Tab looks for the one sorting right after it.
    fixedstring lastcomplete = "";

    void resetcomplete() { completesize = 0; }

    void addcompletion(const char *command, int kind, const char *text, const char *ext)
    {
        if(overridemode)
        {
            consoleprint(lineerror, "cannot override complete %s", command);
            return;
        }
        completionrecord **entry = completions.lookup(command);
        if(!text[0])
        {
            // Removal leaves the command in the table with a null record, which completeline and
            // savecompletions both check for.
            if(entry) *entry = nullptr;
            return;
        }
        fixedstring dir;
        copyfixed(dir, text);
        if(kind == completefiles)
        {
            // "maps/" and "maps" become the same key, and so share one record and one listing.
            int len = (int)strlen(dir);
            while(len > 0 && (dir[len - 1] == '/' || dir[len - 1] == '\\')) dir[--len] = '\0';
            // An empty extension or one with a star means any file, kept as null.
            if(ext && (!ext[0] || strchr(ext, '*'))) ext = nullptr;
        }
        else ext = nullptr;
        // A list is keyed by the caller's text, not by the fixed-size copy, so a long one is not
        // cut.
        completionkey key = { kind, kind == completefiles ? dir : text, ext };
        completionrecord **found = completionrecords.lookup(key);
        completionrecord *r;
        if(found) r = *found;
        else
        {
            r = new completionrecord;
            r->kind = kind;
            r->text = dupstring(key.text);
            r->ext = ext ? dupstring(ext) : nullptr;
            r->scanned = false;
            if(kind == completelist)
            {
                int n = listlength(text);
                for(int i = 0; i < n; i++) r->entries.append(listelement(text, i));
            }
            // The lookup key points at the local dir and the caller's strings, which do not last;
            // the stored one points into the record.
            completionkey stored = { kind, r->text, r->ext };
            *completionrecords.lookup(stored, true) = r;
        }
        // The name is copied only for a command new to the table. A known one keeps its key and is
        // merely pointed at the new record.
        if(!entry) entry = completions.lookup(dupstring(command), true);
        *entry = r;
    }

    // the smallest candidate that sorts after the last one shown
    void consider(const char *candidate, const char *&best)
    {
        // One pass finds the next in order without sorting. With "map" shown last, "mapname" wins
        // over "maxfps", and "map" itself is passed over.
        if(strcmp(candidate, lastcomplete) > 0 && (!best || strcmp(candidate, best) < 0)) best = candidate;
    }

    // Each Tab shows the next match in alphabetical order. A command with a record completes its
    // argument from the record's entries; otherwise the identifiers are searched.
    void completeline()
    {
        if(line[0] != '/')
        {
            fixedstring t;
            copyfixed(t, line);
            copyfixed(line, "/");
            appendfixed(line, t);
        }
        if(!line[1]) return;
        if(!completesize)
        {
            // The first Tab of a completion fixes what was typed; the slash is not counted.
            completesize = linelength() - 1;
            lastcomplete[0] = '\0';
        }
        const char *best = nullptr;
        fixedstring prefix;
        completionrecord *r = nullptr;
        const char *blank = strchr(line, ' ');
        if(blank)
        {
            fixedstring command;
            // The bound includes the terminator: in "/map de" the blank is at 4, which copies the
            // three letters "map".
            copybounded(command, line + 1, int(blank - line));
            completionrecord **entry = completions.lookup(command);
            if(entry) r = *entry;
        }
        if(r)
        {
            int prefixlen = int(blank - line) + 1;
            copybounded(prefix, line, prefixlen + 1);
            // The flag keeps a directory that yielded no files from being searched again at each
            // Tab.
            if(r->kind == completefiles && !r->scanned && r->entries.empty())
            {
                collectfiles(r->text, r->ext, r->entries);
                r->scanned = true;
            }
            if(r->entries.empty())
            {
                lastcomplete[0] = '\0';
                return;
            }
            // For "/map de" completesize is 6 and prefixlen 5, so two characters, "de", must
            // match. A history line loaded in mid-completion can make this negative; 0 then
            // matches every entry.
            int typed = completesize + 1 - prefixlen;
            if(typed < 0) typed = 0;
            const char *arg = line + prefixlen;
            for(int i = 0; i < r->entries.length; i++)
                if(!strncmp(r->entries[i], arg, typed)) consider(r->entries[i], best);
        }
        else
        {
            copyfixed(prefix, "/");
            const char *typedtext = line + 1;
            int typed = completesize;
            // A line with a blank but no record comes here too, and its blank is part of what a
            // label must match.
            forallidents([&](ident &id) {
                if(!strncmp(id.label, typedtext, typed)) consider(id.label, best);
            });
        }
        // With no candidate left the line stays as it is, and the emptied lastcomplete makes the
        // next Tab start over from the first match.
        if(best)
        {
            // best may point into the line itself only through lastcomplete; copy first
            fixedstring chosen;
            copyfixed(chosen, best);
            copyfixed(line, prefix);
            appendfixed(line, chosen);
            copyfixed(lastcomplete, chosen);
        }
        else lastcomplete[0] = '\0';
    }

    // ---- editing -------------------------------------------------------------

    void insertchar(int c)
    {
        int len = linelength();
        if(len >= maxcommandline) return;
        if(cursor < 0)
        {
            line[len] = char(c);
            line[len + 1] = '\0';
        }
        else
        {
            // The count takes the terminator along: inserting at 2 in "abd" moves two bytes, "d"
            // and the zero, and the cursor goes on to 3.
            memmove(&line[cursor + 1], &line[cursor], len - cursor + 1);
            line[cursor++] = char(c);
        }
    }

    void pasteclipboard()
    {
        fixedstring pasted;
        clipboardsource(pasted, sizeof(pasted));
        // Pasted text goes to the end of the line, wherever the cursor is.
        appendfixed(line, pasted);
    }

    void presskey(int code, int unicode)
    {
        int len = linelength();
        switch(code)
        {
        case SDLK_BACKSPACE:
        {
            // The character before the cursor goes: at the end of "abc" that is index 2, and with
            // the cursor at 0 there is none, so at is -1.
            int at = cursor < 0 ? len - 1 : cursor - 1;
            if(at >= 0) memmove(&line[at], &line[at + 1], len - at);
            if(cursor > 0) cursor--;
            resetcomplete();
            break;
        }
        case SDLK_TAB:
            // Tab leaves completesize alone so that repeated presses step through the matches.
            // Lines with an action are not completed.
            if(!lineaction)
            {
                completeline();
                if(cursor >= linelength()) cursor = -1;
            }
            break;
        // Enter acts on release; catching the press here keeps its character out of the line.
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            break;
        case SDLK_DELETE:
            if(cursor >= 0 && cursor < len)
            {
                memmove(&line[cursor], &line[cursor + 1], len - cursor);
                resetcomplete();
                if(cursor >= len - 1) cursor = -1;
            }
            break;
        case SDLK_UP:
            if(historypos > 0) loadhistory(--historypos);
            break;
        case SDLK_DOWN:
            // Down stops at the newest record and does not go on to an empty line.
            if(historypos + 1 < history.length) loadhistory(++historypos);
            break;
        case SDLK_RIGHT:
            if(cursor >= 0 && ++cursor >= len) cursor = -1;
            break;
        case SDLK_LEFT:
            if(cursor < 0) { if(len > 0) cursor = len - 1; }
            else if(cursor > 0) cursor--;
            break;
        case SDLK_HOME:
            if(len > 0) cursor = 0;
            break;
        case SDLK_END:
            cursor = -1;
            break;
        default:
            if(code == SDLK_v && (SDL_GetModState() & KMOD_CTRL))
            {
                pasteclipboard();
                break;
            }
            // Any other key ends the completion, even one that types nothing and comes with
            // unicode 0.
            resetcomplete();
            if(unicode) insertchar(unicode);
            break;
        }
    }

    void releasekey(int code)
    {
        switch(code)
        {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            enterline();
            break;
        case SDLK_ESCAPE:
            // Escape drops the line without recording it.
            historypos = history.length;
            opencommandline(nullptr);
            break;
        }
    }

    // ---- commands ------------------------------------------------------------

    void saycommand(const char *text) { opencommandline(text); }
    SCRIPTCOMMAND(saycommand, "C");

    void inputcommand(const char *text, const char *action, const char *prompt) { opencommandline(text, action, prompt); }
    SCRIPTCOMMAND(inputcommand, "sss");

    void historycommand(int *n)
    {
        // The flag stops a record that itself says "/history 0" from running itself without end.
        if(inhistory || *n < 0 || *n >= history.length) return;
        inhistory = true;
        // 0 is the newest: with five records, 1 picks index 3.
        runrecord(*history[history.length - 1 - *n]);
        inhistory = false;
    }
    SCRIPTCOMMANDN("history", historycommand, "i");

    void complete(const char *command, const char *dir, const char *ext) { addcompletion(command, completefiles, dir, ext); }
    SCRIPTCOMMAND(complete, "sss");

    void listcomplete(const char *command, const char *list) { addcompletion(command, completelist, list, nullptr); }
    SCRIPTCOMMAND(listcomplete, "ss");
}

// A null text closes the line, an empty one opens it blank. Both clear what the previous line left
// behind.
void opencommandline(const char *text, const char *action, const char *prompt)
{
    lineopen = text != nullptr;
    // a completion belongs to the line it started on
    resetcomplete();
    // SDL fills in the typed character of a key event only while this is on.
    SDL_EnableUNICODE(lineopen ? 1 : 0);
    // In edit mode the key repeat is left as it stands.
    if(!ineditmode) setkeyrepeat(lineopen);
    copyfixed(line, text ? text : "");
    replacetext(lineaction, nullptr);
    replacetext(lineprompt, nullptr);
    cursor = -1;
    if(text)
    {
        replacetext(lineaction, action);
        replacetext(lineprompt, prompt);
    }
}

bool commandlineopen()
{
    return lineopen;
}

const char *commandlinetext()
{
    return line;
}

int commandlinecursor()
{
    return cursor;
}

void editcommandline(int code, bool pressed, int unicode)
{
    if(pressed) presskey(code, unicode);
    else releasekey(code);
}

int drawcommandline(int x, int y, int width)
{
    if(!lineopen || !currentfont) return 0;
    fixedstring text;
    formatfixed(text, "%s %s", lineprompt ? lineprompt : ">", line);
    // What precedes the line in text: 2 for the default "> ", so a cursor at 3 is drawn at 5.
    int promptlength = (int)strlen(text) - linelength();
    int w = 0, h = 0;
    measuretext(text, w, h, width);
    // the line grows upwards from its last row
    int at = cursor >= 0 ? promptlength + cursor : (int)strlen(text);
    // h covers all wrapped rows: one row starts at y, two start a line height above it.
    drawtextat(text, x, y + currentfont->lineheight - h, 255, 255, 255, 255, at, width);
    return h;
}

// Writes script commands that register the same completions when run. A null extension is written
// as "*", which addcompletion turns back into null.
void savecompletions(FILE *f)
{
    enumeratehashmap(completions, command, r, {
        if(!r) continue;
        if(r->kind == completelist) fprintf(f, "listcomplete \"%s\" [%s]\n", command, r->text);
        else fprintf(f, "complete \"%s\" \"%s\" \"%s\"\n", command, r->text, r->ext ? r->ext : "*");
    });
}

// ---- the platform clipboard ---------------------------------------------------
// Read from the X11 CLIPBOARD selection of SDL's own display connection. The
// X library is already loaded by SDL; it is reached through dlsym so that no
// link change is needed.

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace
{
    struct xfunctions
    {
        Atom (*internatom)(Display *, const char *, Bool);
        Window (*getselectionowner)(Display *, Atom);
        int (*convertselection)(Display *, Atom, Atom, Atom, Window, Time);
        Bool (*checktypedwindowevent)(Display *, Window, int, XEvent *);
        int (*getwindowproperty)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                 unsigned long *, unsigned char **);
        int (*deleteproperty)(Display *, Window, Atom);
        int (*flush)(Display *);
        int (*xfree)(void *);

        bool load()
        {
            // RTLD_NOLOAD gives a handle only if the library is already in the process. It is
            // never closed, so the pointers stay valid.
            void *lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
            if(!lib) return false;
            internatom = (Atom(*)(Display *, const char *, Bool))dlsym(lib, "XInternAtom");
            getselectionowner = (Window(*)(Display *, Atom))dlsym(lib, "XGetSelectionOwner");
            convertselection = (int (*)(Display *, Atom, Atom, Atom, Window, Time))dlsym(lib, "XConvertSelection");
            checktypedwindowevent = (Bool(*)(Display *, Window, int, XEvent *))dlsym(lib, "XCheckTypedWindowEvent");
            getwindowproperty = (int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                                         unsigned long *, unsigned char **))dlsym(lib, "XGetWindowProperty");
            deleteproperty = (int (*)(Display *, Window, Atom))dlsym(lib, "XDeleteProperty");
            flush = (int (*)(Display *))dlsym(lib, "XFlush");
            xfree = (int (*)(void *))dlsym(lib, "XFree");
            return internatom && getselectionowner && convertselection && checktypedwindowevent && getwindowproperty &&
                   deleteproperty && flush && xfree;
        }
    };

    // the line holds plain printable text: line breaks and tabs become blanks
    void keepprintable(char *buf, int size, const unsigned char *text, unsigned long n)
    {
        // Bytes outside printable ASCII are dropped, so a UTF-8 letter of two bytes vanishes
        // whole, while "a\tb" becomes "a b". One byte of buf is kept for the terminator.
        int out = 0;
        for(unsigned long i = 0; i < n && out < size - 1; i++)
        {
            unsigned char c = text[i];
            if(c == '\n' || c == '\r' || c == '\t') c = ' ';
            if(c >= 32 && c < 127) buf[out++] = char(c);
        }
        buf[out] = '\0';
    }
}

// Asks the selection's owner for its text and waits for the answer, holding up the caller for
// about half a second at worst.
void clipboardtext(char *buf, int size)
{
    if(size <= 0) return;
    // Emptied first, so every early return leaves an empty string.
    buf[0] = '\0';
    SDL_SysWMinfo info;
    // SDL_GetWMInfo needs the version filled in by the caller.
    SDL_VERSION(&info.version);
    if(SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return;
    static xfunctions x;
    static int loaded = -1;
    // Tried once; a failure is remembered as well.
    if(loaded < 0) loaded = x.load() ? 1 : 0;
    if(!loaded) return;
    Display *d = info.info.x11.display;
    Window w = info.info.x11.window;
    // SDL's lock guards its display connection; no path may return between lock and unlock.
    info.info.x11.lock_func();
    Atom selection = x.internatom(d, "CLIPBOARD", False);
    Atom utf8 = x.internatom(d, "UTF8_STRING", False);
    Atom target = x.internatom(d, "TORMAQUELIN_PASTE", False);
    bool asked = false;
    if(x.getselectionowner(d, selection) != None)
    {
        x.convertselection(d, selection, utf8, target, w, CurrentTime);
        // Without the flush the request could sit in Xlib's buffer while the loop below waits for
        // its answer.
        x.flush(d);
        asked = true;
    }
    info.info.x11.unlock_func();
    if(!asked) return;
    // the owner answers with a SelectionNotify; a silent owner gives nothing
    XEvent e;
    bool answered = false;
    for(int waited = 0; waited < 500 && !answered; waited += 10)
    {
        // The lock is held only for the check, not through the delay. The check takes just a
        // SelectionNotify for this window and leaves other events queued.
        info.info.x11.lock_func();
        answered = x.checktypedwindowevent(d, w, SelectionNotify, &e);
        info.info.x11.unlock_func();
        if(!answered) SDL_Delay(10);
    }
    // An owner that cannot give the text as UTF-8 answers with no property.
    if(!answered || e.xselection.property == None) return;
    info.info.x11.lock_func();
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so more than size bytes may arrive; keepprintable cuts them
    // to the buffer.
    if(x.getwindowproperty(d, w, target, 0, size, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success && data)
    {
        if(format == 8) keepprintable(buf, size, data, count);
        x.xfree(data);
    }
    // The read was told not to delete the property, so it is removed here.
    x.deleteproperty(d, w, target);
    info.info.x11.unlock_func();
}

// pasteclipboard reads through this pointer, so another source can take the clipboard's place. It
// must leave a terminated string within size.
void (*clipboardsource)(char *buf, int size) = clipboardtext;
