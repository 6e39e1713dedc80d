// What the executor's two runners share: the interpreter, which reads a text
// as it runs it (script.cpp), and the runner of the parsed forms kept for
// blocks that run again and again (scriptcache.cpp).  One scanner finds the
// words and the bounds of blocks for both, so a parsed form reads a text the
// way the interpreter does, and one statement executor serves both.
#pragma once
#include "engine/core/script.h"
#include "engine/core/console.h"
#include "util/containers.h"
#include <cctype>

enum { maxscriptwords = 25, maxscriptslots = 8 };

// A text of the executor: a recycled buffer of known size.  Size 0 marks a
// word lent by a parsed form, which stays the form's and is never released.
struct scripttext
{
    char *s = nullptr;
    int size = 0;
    void release()
    {
        if(size) freetext(s, size);
        s = nullptr;
        size = 0;
    }
};

void setscripttext(scripttext &w, const char *text, int len);
void setemptytext(scripttext &w);

// ---- depth, block buffers and the abandoned statement ------------------------

extern int scriptdepth;
extern bool scriptunwinding; // the running top-level statement is being abandoned
extern int scriptblockdepth; // nesting level of the block buffers in use

// A run inside another enters a level of the one depth; false when it would
// go too deep (the line is printed and the statement abandoned).
bool enterfirstortoodeep(const char *kind, const char *name);
inline bool enterscriptlevel(const char *kind, const char *name)
{
    if(!scriptdepth || scriptdepth >= maxscriptdepth) return enterfirstortoodeep(kind, name);
    scriptdepth++;
    return true;
}
inline void leavescriptlevel()
{
    if(!--scriptdepth) scriptunwinding = false;
}
dynarray<char> &scriptlevelbuffer(int level); // empty
void leavescriptblocklevel(int level);
bool appendbounded(dynarray<char> &b, const char *text, size_t n);
void missingclose(char close); // the line of a block the text never closed

// ---- identifiers named by a parsed form -----------------------------------------

// A name looked up once, and again only after the table changed.
struct identref
{
    ident *id = nullptr;
    int generation = -1;
    ident *resolve(const char *name)
    {
        if(generation != identchanges)
        {
            id = findident(name);
            generation = identchanges;
        }
        return id;
    }
};

// the value a $ word reads from an identifier; false for a name without one
bool identtext(const ident *id, scripttext &value);

// hands word i of a statement over as an owned text; a lent word is copied first
inline char *takeword(char **words, int *sizes, int i, int &size)
{
    char *s = words[i];
    size = sizes[i];
    if(!size) s = copytext(s, size);
    words[i] = nullptr;
    return s;
}

// the statement "name = value": the alias of that name (id, null when there
// is none) gets the third word, or an empty body without one
inline void assignwords(char **words, int *sizes, int count, ident *id)
{
    scripttext body;
    if(count > 2) body.s = takeword(words, sizes, 2, body.size);
    else setemptytext(body);
    definealiasin(id, words[0], body.s, body.size);
}

// Calls a command's handler with its slots filled; the result it hands back
// becomes res.
void callhandler(ident &id, void **slots, scripttext &res);

// Executes one statement's words (sizes 0 for lent words); the first word's
// identifier comes from first when the caller keeps it resolved, else from
// the table.
void executestatement(char **words, int *sizes, int count, scripttext &res, identref *first);

// ---- the scanner ------------------------------------------------------------------

enum scriptwordkind { wordend, wordquoted, wordplain, wordparen, wordbracket };

// Skips blanks and comments to the next word of a statement.  A quoted or
// plain word gives its span and the cursor passes it; at a block the cursor
// stays on the opening character.
scriptwordkind nextscriptword(const char *&p, const char *&start, int &len);

enum blockscan { blockclosed, blockmissing, blockunwound };

// An "@" run inside a '[' block at bracket depth `depth`: a run shorter than
// the depth is left for the inner block, else the expander substitutes the
// parenthesised block or the name that follows.
template<class E> void scanat(const char *&p, int depth, dynarray<char> &b, E &expander)
{
    int n = 0;
    while(*p == '@')
    {
        n++;
        p++;
    }
    if(n < depth)
    {
        while(n--) b.append('@');
        return;
    }
    if(*p == '(')
    {
        expander.expandblock(p, b);
        return;
    }
    const char *start = p;
    while(isalnum((unsigned char)*p) || *p == '_') p++;
    if(p > start) expander.expandname(start, int(p - start), b);
}

// Reads a block from its opening character into b without its closing one:
// carriage returns and comments dropped, quoted text kept as it is, and in a
// '[' block the "@" runs handed to the expander.  E::unwinds says whether an
// abandoned statement stops the scan, as it does the interpreter's.
template<class E> blockscan scanblock(const char *&p, char close, dynarray<char> &b, E &expander)
{
    char open = *p++;
    int depth = 1;
    for(;;)
    {
        char c = *p;
        if(!c) return blockmissing;
        if(E::unwinds && scriptunwinding) return blockunwound;
        if(c == '\r')
        {
            p++;
            continue;
        }
        if(c == '@' && close == ']')
        {
            scanat(p, depth, b, expander);
            continue;
        }
        if(c == '"')
        {
            const char *start = p++;
            p += strcspn(p, "\"\r\n");
            if(*p == '"') p++;
            b.appendn(start, int(p - start));
            continue;
        }
        if(c == '/' && p[1] == '/')
        {
            p += strcspn(p, "\n");
            continue;
        }
        if(c == open) depth++;
        else if(c == close && !--depth)
        {
            p++;
            return blockclosed;
        }
        b.append(c);
        p++;
    }
}

// ---- parsed forms -----------------------------------------------------------------

// What a command that runs one text again and again (loop, while) holds of it
// between the runs: the text's parsed form, once found.
struct parsedform;
struct heldform
{
    parsedform *form = nullptr;
    heldform() {}
    heldform(const heldform &) = delete;
    ~heldform();
};

// Runs text from the parsed form kept for it, parsing it now when it was seen
// before; false when no form is kept (the caller interprets the text).  Only
// runs inside another run may use it.  A holder's form is found once.
bool runparsed(const char *text, scripttext &res, heldform *held);

// runscriptsized for such a command: the text's form is held between the runs
// (null: none held)
char *runscriptheld(const char *text, int &size, heldform *held);

// The form keeper's switch and counts (tests compare runs with and without).
extern bool scriptparsing;
struct parsedstats
{
    int forms;   // parsed forms kept
    long bytes;  // their memory
    long runs;   // runs from a parsed form
    long parses; // forms made
};
parsedstats parsedformstats();
void dropparsedforms();
enum : long { maxparsedbytes = 2L << 20 };
enum { maxparsedtext = 16 << 10 };
