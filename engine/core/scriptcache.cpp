// Parsed forms of the texts that run again and again: loop bodies, alias
// bodies, the blocks of if and while.  A text run inside another run is
// remembered the first time and parsed the second, by the interpreter's own
// scanner, into statements of words: literals lent to the commands as they
// stand, $ lookups and first words with their identifiers resolved until the
// table changes, parenthesised blocks as forms of their own, and '[' blocks
// with "@" in them as the pieces their expansion joins.  Two statements have
// a shorter way that ends as the words would: a command taking only numbers,
// read where its words stand, and "name = (block)".  A form is found by its
// text, so a changed text is a new form; one that cannot be kept (too long,
// too deep) is simply interpreted.  The forms kept are bounded in number and
// bytes; one still running when it is dropped lives until it ends.
#include "engine/core/scriptinternal.h"
#include "util/numbers.h"
#include <stdint.h>

bool scriptparsing = true;

namespace
{
enum opkind : unsigned char
{
    opliteral,   // a plain or quoted word, lent as it stands
    oplookup,    // a plain word beginning with '$'
    opparen,     // a '(' block: first = its first statement
    opblocktext, // a '[' block without expansions, lent as it stands
    opbracket,   // a '[' block with expansions: first = its first piece, count = the pieces
    optext,      // a piece of a '[' block: text as it stands
    opalias,     // a piece: the body of the alias named
    opblock      // a piece: the result of a '(' block (first = its first statement)
};

struct scriptop
{
    opkind kind = opliteral;
    bool missing = false;   // blocks: the text ends before the block closes
    bool emptyrest = false; // blocks: the text ends right after the opening character
    bool endsafter = false; // expansion pieces: the text ends right after them
    int text = 0, len = 0;  // in chars: a literal, a name, or a block's first characters for its line
    int first = -1, count = 0;
    int number = 0; // literals and lookups: the word read as a number (a failed lookup reads 0)
    identref ref;   // first words, lookups and alias pieces
    // first words: how many numbers the command takes when it takes nothing
    // else (-1: it does not), as found when the table last changed
    int numbers = -1, numbersgeneration = -1;
};

// A statement's words are ops[words ..]; lits[lits ..] holds them as they
// stand, null for the words found as it runs, whose places are found[found ..].
struct formstatement
{
    int next; // the statement after it, -1 at the end
    int words, count, lits, found, foundcount;
    bool assigns;      // a named first word and "=" as the second
    bool assignsblock; // and a '(' block as the third and last
    bool plain;        // no assignment: a named first word, only literals and lookups after it
};

enum { nestedforms = 32, blocklinechars = 40 };
}

struct parsedform
{
    int holds = 0; // the keeper's, every holder's and every run in progress
    long bytes = 0;
    int first = -1; // the first statement
    dynarray<formstatement> statements;
    dynarray<scriptop> ops;
    dynarray<char *> lits;
    dynarray<unsigned char> found;
    dynarray<char> chars; // the text itself, then the literals and names, each terminated
};

namespace
{
void unhold(parsedform *f)
{
    if(!--f->holds) delete f;
}

// ---- parsing --------------------------------------------------------------------

struct formbuilder
{
    parsedform &form;
    int nesting = 0;
    bool refused = false; // nested too deep to keep

    int addchars(const char *s, int n)
    {
        int at = form.chars.length;
        form.chars.appendn(s, n);
        form.chars.append('\0');
        return at;
    }
    int statements(const char *p);
    scriptop block(const char *&p, char close);
};

// records the "@" expansions of a '[' block as pieces between its texts
struct formexpander
{
    static constexpr bool unwinds = false;
    formbuilder &builder;
    dynarray<scriptop> &pieces;
    int flushed = 0;

    void flush(const dynarray<char> &b)
    {
        if(b.length == flushed) return;
        scriptop &t = pieces.appendnew();
        t.kind = optext;
        t.len = b.length - flushed;
        t.text = builder.addchars(b.data + flushed, t.len);
        flushed = b.length;
    }
    void expandblock(const char *&p, dynarray<char> &b)
    {
        flush(b);
        scriptop o = builder.block(p, ')');
        o.kind = opblock;
        o.endsafter = !*p;
        pieces.append(o);
    }
    void expandname(const char *start, int len, dynarray<char> &b)
    {
        flush(b);
        scriptop &o = pieces.appendnew();
        o.kind = opalias;
        o.text = builder.addchars(start, len);
        o.len = len;
        o.endsafter = !start[len];
    }
};

// the block at the cursor, which passes it as the interpreter's would
scriptop formbuilder::block(const char *&p, char close)
{
    scriptop o;
    o.emptyrest = !p[1];
    dynarray<char> b;
    dynarray<scriptop> pieces;
    formexpander expander{ *this, pieces };
    o.missing = scanblock(p, close, b, expander) != blockclosed;
    if(close == ')')
    {
        o.kind = opparen;
        if(o.missing) return o;
        b.append('\0');
        o.text = addchars(b.data, b.length - 1 < blocklinechars ? b.length - 1 : blocklinechars);
        o.first = statements(b.data);
        return o;
    }
    expander.flush(b);
    if(!o.missing && pieces.length <= 1 && (!pieces.length || pieces[0].kind == optext))
    {
        o.kind = opblocktext;
        o.text = pieces.length ? pieces[0].text : addchars("", 0);
        return o;
    }
    o.kind = opbracket;
    o.first = form.ops.length;
    o.count = pieces.length;
    form.ops.appendn(pieces.data, pieces.length);
    return o;
}

// the statements of a text; the first one's index, -1 for none
int formbuilder::statements(const char *p)
{
    if(++nesting > nestedforms) refused = true;
    int first = -1, last = -1;
    while(!refused)
    {
        scriptop words[maxscriptwords];
        int count = 0;
        while(count < maxscriptwords)
        {
            const char *start;
            int len;
            scriptwordkind kind = nextscriptword(p, start, len);
            if(kind == wordend) break;
            scriptop &o = words[count++];
            if(kind == wordquoted || kind == wordplain)
            {
                o.kind = kind == wordplain && *start == '$' ? oplookup : opliteral;
                o.text = addchars(start, len);
                o.len = len;
                continue;
            }
            o = block(p, kind == wordparen ? ')' : ']');
            if(o.missing) break; // the word list ends where the text does
        }
        p += strcspn(p, ";\n");
        bool ended = !*p;
        if(!ended) p++;
        if(count)
        {
            formstatement s = { -1, form.ops.length, count, 0, 0, 0, false, false, false };
            form.ops.appendn(words, count);
            if(last >= 0) form.statements[last].next = form.statements.length;
            else first = form.statements.length;
            last = form.statements.length;
            form.statements.append(s);
        }
        if(ended) break;
    }
    nesting--;
    return first;
}

// the words that stand as they are, once the literals have their final place
void placeliterals(parsedform &f)
{
    for(formstatement &s : f.statements)
    {
        s.lits = f.lits.length;
        s.found = f.found.length;
        for(int i = 0; i < s.count; i++)
        {
            const scriptop &o = f.ops[s.words + i];
            f.lits.append(o.kind == opliteral ? f.chars.data + o.text : nullptr);
            if(o.kind != opliteral) f.found.append((unsigned char)i);
        }
        s.foundcount = f.found.length - s.found;
        const scriptop &first = f.ops[s.words];
        bool named = first.kind == opliteral && first.len > 0;
        s.assigns = named && s.count > 1 && f.ops[s.words + 1].kind == opliteral &&
                    !strcmp(f.chars.data + f.ops[s.words + 1].text, "=");
        s.assignsblock = s.assigns && s.count == 3 && f.ops[s.words + 2].kind == opparen && !f.ops[s.words + 2].missing;
        s.plain = named && !s.assigns;
        for(int i = 0; i < s.count; i++)
        {
            scriptop &o = f.ops[s.words + i];
            if(o.kind != opliteral && o.kind != oplookup) s.plain = false;
            else o.number = parseint(f.chars.data + o.text);
        }
    }
}

parsedform *parseform(const char *text, int len)
{
    parsedform *f = new parsedform;
    f->chars.appendn(text, len);
    f->chars.append('\0');
    formbuilder builder{ *f };
    f->first = builder.statements(text);
    placeliterals(*f);
    f->bytes = long(sizeof(parsedform)) + long(f->statements.capacity) * long(sizeof(formstatement)) +
               long(f->ops.capacity) * long(sizeof(scriptop)) + long(f->lits.capacity) * long(sizeof(char *)) +
               f->found.capacity + f->chars.capacity;
    if(builder.refused || f->bytes > maxparsedbytes / 8)
    {
        delete f;
        return nullptr;
    }
    f->holds = 1;
    return f;
}

// ---- running ----------------------------------------------------------------------

void runform(parsedform &f, int statement, scripttext &res);

// what the interpreter checks at a block's first character
bool blockstarts(const scriptop &o, char close)
{
    if(o.emptyrest)
    {
        missingclose(close);
        return false;
    }
    return !scriptunwinding;
}

// a '(' block's result, "" when it gave none
void runblock(parsedform &f, const scriptop &o, scripttext &w)
{
    w = scripttext();
    if(enterscriptlevel("block", f.chars.data + o.text))
    {
        runform(f, o.first, w);
        leavescriptlevel();
    }
    if(!w.s) setemptytext(w);
}

// a '[' block with expansions, joined into the level's buffer
bool expandbracket(parsedform &f, const scriptop &o, scripttext &w)
{
    if(!blockstarts(o, ']')) return false;
    int level = scriptblockdepth++;
    dynarray<char> &b = scriptlevelbuffer(level);
    bool closed = true;
    for(int i = 0; i < o.count && closed; i++)
    {
        scriptop &piece = f.ops[o.first + i];
        if(piece.kind == optext)
        {
            b.appendn(f.chars.data + piece.text, piece.len);
            continue;
        }
        if(piece.kind == opalias)
        {
            ident *id = piece.ref.resolve(f.chars.data + piece.text);
            if(id && id->kind == kindalias) appendbounded(b, id->body, strlen(id->body));
        }
        else if(piece.missing) missingclose(')');
        else
        {
            scripttext r;
            runblock(f, piece, r);
            appendbounded(b, r.s, strlen(r.s));
            r.release();
        }
        if(piece.endsafter)
        {
            missingclose(']');
            closed = false;
        }
        else if(scriptunwinding) closed = false;
    }
    if(closed && o.missing)
    {
        missingclose(']');
        closed = false;
    }
    if(closed)
    {
        b.append('\0');
        setscripttext(w, b.data, b.length - 1);
    }
    leavescriptblocklevel(level);
    return closed;
}

// a word found as the statement runs; false ends the statement's words
bool formword(parsedform &f, scriptop &o, char *&s, int &size)
{
    scripttext w;
    switch(o.kind)
    {
        case oplookup:
            s = f.chars.data + o.text;
            if(identtext(o.ref.resolve(s + 1), w)) break;
            consoleprint(lineerror, "unknown alias lookup: %s", s + 1);
            return true;
        case opparen:
            if(!blockstarts(o, ')')) return false;
            if(o.missing)
            {
                missingclose(')');
                return false;
            }
            runblock(f, o, w);
            break;
        case opblocktext:
            if(scriptunwinding) return false;
            s = f.chars.data + o.text;
            return true;
        case opbracket:
            if(!expandbracket(f, o, w)) return false;
            break;
        default: return false;
    }
    s = w.s;
    size = w.size;
    return true;
}

// A word read as a number where it stands: a literal read once, a variable's
// value, an alias's body; a lookup that fails prints as the interpreter's does.
int wordnumber(parsedform &f, scriptop &o)
{
    if(o.kind == opliteral) return o.number;
    const char *name = f.chars.data + o.text + 1;
    const ident *id = o.ref.resolve(name);
    if(id) switch(id->kind)
    {
        case kindint: return *id->intstorage;
        case kindstring: return parseint(*id->stringstorage);
        case kindalias: return parseint(id->body);
        case kindfloat:
        {
            scripttext w;
            identtext(id, w);
            int n = parseint(w.s);
            w.release();
            return n;
        }
    }
    consoleprint(lineerror, "unknown alias lookup: %s", name);
    return o.number;
}

// how many numbers a command takes when it takes nothing else, -1 for any other
int numberstaken(const ident *id)
{
    if(!id || (id->kind != kindcommand && id->kind != kindbound)) return -1;
    int n = id->kind == kindbound ? 1 : 0, letters = 0;
    for(const char *s = id->signature; *s; s++, letters++)
        if(*s != 'i' || n + letters >= maxscriptslots) return -1;
    return letters;
}

// A plain statement calling a command that takes numbers only: the numbers
// are read from the words where they stand, none is copied.  False, before
// anything ran, for any other statement.
bool runnumbers(parsedform &f, const formstatement &st, scripttext &res)
{
    scriptop *ops = f.ops.data + st.words;
    ident *id = ops[0].ref.resolve(f.chars.data + ops[0].text);
    if(ops[0].numbersgeneration != identchanges)
    {
        ops[0].numbers = numberstaken(id);
        ops[0].numbersgeneration = identchanges;
    }
    int letters = ops[0].numbers;
    if(letters < 0) return false;
    // a second word that reads "=" makes the statement an assignment
    if(st.count > 1 && ops[1].kind == oplookup)
    {
        const ident *v = ops[1].ref.resolve(f.chars.data + ops[1].text + 1);
        const char *text = !v ? nullptr : v->kind == kindalias ? v->body : v->kind == kindstring ? *v->stringstorage : nullptr;
        if(text && text[0] == '=' && !text[1]) return false;
    }
    int n = id->kind == kindbound ? 1 : 0;
    void *slots[maxscriptslots] = {};
    int ints[maxscriptslots];
    if(n) slots[0] = id->boundobject;
    for(int i = 1; i < st.count; i++)
    {
        int v = wordnumber(f, ops[i]);
        if(i <= letters) ints[n + i - 1] = v;
    }
    for(int i = 0; i < letters; i++)
    {
        if(i + 1 >= st.count) ints[n + i] = 0; // a missing word reads as ""
        slots[n + i] = &ints[n + i];
    }
    res.release();
    callhandler(*id, slots, res);
    return true;
}

// the words of any other statement, found in their order, then executed
// (apart, so that the word lists stay off the frames of the other statements)
__attribute__((noinline)) void runwords(parsedform &f, const formstatement &st, scripttext &res)
{
    char *words[maxscriptwords];
    int sizes[maxscriptwords];
    int count = st.count;
    char *const *lits = f.lits.data + st.lits;
    for(int i = 0; i < count; i++)
    {
        words[i] = lits[i];
        sizes[i] = 0;
    }
    scriptop *ops = f.ops.data + st.words;
    const unsigned char *found = f.found.data + st.found;
    int foundcount = st.foundcount;
    for(int i = 0; i < foundcount; i++)
    {
        int at = found[i];
        if(formword(f, ops[at], words[at], sizes[at])) continue;
        count = at;
        foundcount = i;
        break;
    }
    if(count && words[0][0] && !scriptunwinding)
    {
        res.release();
        identref *first = ops[0].kind == opliteral ? &ops[0].ref : nullptr;
        if(st.assigns && count > 1) assignwords(words, sizes, count, first->resolve(words[0]));
        else executestatement(words, sizes, count, res, first);
    }
    for(int i = 0; i < foundcount; i++)
    {
        int at = found[i];
        if(sizes[at]) freetext(words[at], sizes[at]);
    }
}

// "name = (block)": the block's result becomes the alias's body, as the
// interpreter would assign it, without the statement's word list
void assignblock(parsedform &f, const formstatement &st, scripttext &res)
{
    scriptop *ops = f.ops.data + st.words;
    scripttext w;
    runblock(f, ops[2], w);
    if(scriptunwinding)
    {
        w.release();
        return;
    }
    res.release();
    const char *name = f.chars.data + ops[0].text;
    definealiasin(ops[0].ref.resolve(name), name, w.s, w.size);
}

void runform(parsedform &f, int statement, scripttext &res)
{
    res = scripttext();
    while(statement >= 0)
    {
        if(scriptunwinding) return;
        const formstatement &st = f.statements[statement];
        statement = st.next;
        if(st.assignsblock) assignblock(f, st, res);
        else if(!st.plain || !runnumbers(f, st, res)) runwords(f, st, res);
    }
}

// ---- the keeper ---------------------------------------------------------------------

// Two ways per set; a text seen once holds a way with its hash alone.  The
// forms found lately are also kept by the address of their text, which a
// loop runs again and again: found there, a text is compared, not hashed.
enum { formsets = 1024, recentforms = 64 };
struct formslot
{
    unsigned hash;
    int length;
    parsedform *form;
    unsigned lastused;
    bool used, refused;
};
struct recentform
{
    const char *text;
    formslot *slot;
};
struct formkeeper
{
    formslot slots[formsets][2];
    recentform recent[recentforms];
    unsigned tick;
    parsedstats stats;
    ~formkeeper() { dropparsedforms(); }
};
formkeeper keeper;

void dropslot(formslot &s)
{
    if(s.form)
    {
        for(recentform &r : keeper.recent)
            if(r.slot == &s) r = recentform();
        keeper.stats.forms--;
        keeper.stats.bytes -= s.form->bytes;
        unhold(s.form);
    }
    s = formslot();
}

unsigned hashtext(const char *p, int len)
{
    const uint64_t k = 0xff51afd7ed558ccdull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(len);
    for(; len >= 8; p += 8, len -= 8)
    {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    if(len)
    {
        uint64_t w = 0;
        memcpy(&w, p, len);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    return unsigned(h ^ (h >> 29));
}

// the kept slot of the text, or null; a text seen the second time is parsed now
formslot *findslot(const char *text)
{
    int len = (int)strnlen(text, maxparsedtext + 1);
    if(len > maxparsedtext) return nullptr;
    unsigned hash = hashtext(text, len);
    formslot *set = keeper.slots[hash & (formsets - 1)];
    for(int way = 0; way < 2; way++)
    {
        formslot &s = set[way];
        if(!s.used || s.hash != hash || s.length != len) continue;
        if(s.form)
        {
            if(memcmp(s.form->chars.data, text, len)) continue;
            return &s;
        }
        if(s.refused) return nullptr;
        // seen once before: worth parsing
        parsedform *f = parseform(text, len);
        if(!f)
        {
            s.refused = true;
            return nullptr;
        }
        keeper.stats.parses++;
        if(keeper.stats.bytes + f->bytes > maxparsedbytes) dropparsedforms();
        s = formslot{ hash, len, f, 0, true, false };
        keeper.stats.forms++;
        keeper.stats.bytes += f->bytes;
        return &s;
    }
    // first sight: remembered in the way used least lately
    formslot &victim = !set[0].used || (set[1].used && set[0].lastused <= set[1].lastused) ? set[0] : set[1];
    dropslot(victim);
    victim = formslot{ hash, len, nullptr, keeper.tick, true, false };
    return nullptr;
}

__attribute__((noinline)) parsedform *findform(const char *text)
{
    recentform &r = keeper.recent[(uintptr_t(text) >> 3) & (recentforms - 1)];
    keeper.tick++;
    if(r.text != text || strcmp(r.slot->form->chars.data, text))
    {
        formslot *s = findslot(text);
        if(!s) return nullptr;
        r = recentform{ text, s };
    }
    r.slot->lastused = keeper.tick;
    return r.slot->form;
}
}

bool runparsed(const char *text, scripttext &res, heldform *held)
{
    if(!scriptparsing) return false;
    parsedform *f = held ? held->form : nullptr;
    if(!f)
    {
        f = findform(text);
        if(!f) return false;
        if(held)
        {
            held->form = f;
            f->holds++;
        }
    }
    f->holds++;
    keeper.stats.runs++;
    runform(*f, f->first, res);
    unhold(f);
    return true;
}

heldform::~heldform()
{
    if(form) unhold(form);
}

parsedstats parsedformstats()
{
    return keeper.stats;
}

void dropparsedforms()
{
    for(auto &set : keeper.slots)
        for(formslot &s : set) dropslot(s);
}
