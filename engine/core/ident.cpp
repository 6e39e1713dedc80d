// The identifier table, registration, lookups by name, aliases and overrides.
#include "engine/core/ident.h"
#include "engine/core/console.h"
#include "util/containers.h"
#include "util/text.h"
#include <cstdio>

// Maps names to ident records and manages the memory those records own. The registrars build a
// record and hand it to place, which enters it or swaps it for the previous one; lookups, setters
// and alias functions start from findident. Alias texts move between the current body, a stack of
// pushed bodies and the recycled text pool, and a body that is being run is not released here. The
// executor calls beginoverride before it stores a value, so that revertoverrides can later bring
// the earlier one back.
int identsreplaced = 0;
int identchanges = 0;
bool overridemode = false;
bool persistmode = true;
int numargs = 0;

// ---- recycled texts -------------------------------------------------------

textpool freetexts;

// Rounds need up to a power of two, so that the buffer fits a pool class exactly when it is given
// back. 17 bytes give 32 - clz(16) = 5, hence 32 bytes; 16 bytes or fewer give 16. Above 1 <<
// maxtextclass the size is exact, since freetext pools nothing of a larger class.
char *newheaptext(int need, int &size)
{
    if(need < 1) need = 1;
    int c = need > 1 ? 32 - __builtin_clz(unsigned(need - 1)) : 0;
    if(c < mintextclass) c = mintextclass;
    size = c > maxtextclass ? need : 1 << c;
    return new char[size];
}

// ---- the table ------------------------------------------------------------

typedef hashmap<const char *, ident *> identmap;

identmap &identtable()
{
    // made by whichever registration runs first, before main
    static identmap *t = new identmap(1024);
    return *t;
}

namespace
{
// Records replaced by a later registration stay alive until freeidents: a
// running alias or a caller may still hold them.
dynarray<ident *> *replacedlist()
{
    // On the heap and made at first use, because a registration in another unit's static
    // initialiser may need it before this unit's globals are constructed.
    static dynarray<ident *> *l = new dynarray<ident *>;
    return l;
}

stackedvalue *freenodes = nullptr;

stackedvalue *newnode()
{
    stackedvalue *n = freenodes;
    if(n) freenodes = n->next;
    else n = new stackedvalue;
    return n;
}

void freenode(stackedvalue *n)
{
    n->next = freenodes;
    freenodes = n;
}

// Puts a record under its name; an existing entry keeps its place in the chain.
void place(const char *name, ident *record)
{
    // The lookup with true adds a missing name; the slot is null for a new entry, which tells it
    // from a replacement below.
    ident **slot = identtable().lookup(name, true);
    identchanges++;
    if(*slot && *slot != record)
    {
        replacedlist()->append(*slot);
        // argalias in the executor compares this count with its own copy to know when its cached
        // arg records must be looked up again.
        identsreplaced++;
    }
    *slot = record;
}

char *emptytext(int &size)
{
    // A heap buffer rather than a literal, because the text becomes an alias body that is later
    // freed or rewritten in place.
    char *p = newtext(1, size);
    p[0] = '\0';
    return p;
}
}

ident *findident(const char *name)
{
    ident **slot = identtable().lookup(name, false);
    return slot ? *slot : nullptr;
}

bool identknown(const char *name)
{
    return findident(name) != nullptr;
}

int identcount()
{
    return identtable().entrycount;
}

void enumerateidents(void (*fn)(ident &id, void *context), void *context)
{
    identmap &t = identtable();
    for(int b = 0; b < t.bucketcount; b++)
        for(identmap::entry *e = t.buckets[b]; e; e = e->next)
            fn(*e->value, context);
}

// ---- registration ---------------------------------------------------------

namespace
{
ident *newvariable(const char *name, int kind, identfn hook, void *storage, int flags)
{
    ident *id = new ident;
    id->kind = kind;
    id->label = name;
    id->handler = hook;
    id->valueptr = storage;
    id->flagbits = flags;
    id->tableowned = true;
    return id;
}
}

// Nothing is written to storage here: the returned default is what the macros initialise the
// variable with.
int registerintvar(const char *name, int minv, int def, int maxv, int *storage, identfn hook, int flags)
{
    ident *id = newvariable(name, kindint, hook, storage, flags);
    id->rangemin = minv;
    id->rangemax = maxv;
    id->initialvalue.i = def;
    place(name, id);
    return def;
}

float registerfloatvar(const char *name, float def, float *storage, identfn hook, int flags)
{
    ident *id = newvariable(name, kindfloat, hook, storage, flags);
    id->initialvalue.f = def;
    place(name, id);
    return def;
}

char *registerstringvar(const char *name, const char *def, char **storage, identfn hook, int flags)
{
    ident *id = newvariable(name, kindstring, hook, storage, flags);
    // Two separate copies are made, one for the record and one returned as the variable's first
    // value. Sharing one would leave initialvalue dangling once an assignment frees the old value.
    int size;
    // the record keeps a default of its own: the value's copy goes at the first assignment
    id->initialvalue.s = copytext(def, size);
    place(name, id);
    return copytext(def, size);
}

bool registercommand(const char *name, identfn handler, commandcaller caller, const char *signature)
{
    ident *id = new ident;
    id->kind = kindcommand;
    id->label = name;
    id->overridestate = 0;
    id->handler = handler;
    id->caller = caller;
    id->signature = signature;
    id->boundobject = nullptr;
    id->tableowned = true;
    place(name, id);
    // The value carries no meaning; it gives SCRIPTCOMMANDN's static bool an initialiser, which
    // makes the registration run.
    return false;
}

// tableowned is left as the caller set it, normally false, so freeidents drops such a record from
// the table without deleting it.
void registerident(const char *name, ident *record)
{
    if(!record) return;
    place(name, record);
}

// ---- queries and setters --------------------------------------------------

const char *aliasvalue(const char *name)
{
    ident *id = findident(name);
    // This is the live body, not a copy: the pointer must not be kept across anything that
    // redefines, pushes or pops the alias.
    return id && id->kind == kindalias ? id->body : "";
}

int getintvar(const char *name)
{
    ident *id = findident(name);
    return id && id->kind == kindint ? *id->intstorage : 0;
}

int getintvarmin(const char *name)
{
    ident *id = findident(name);
    return id && id->kind == kindint ? id->rangemin : 0;
}

int getintvarmax(const char *name)
{
    ident *id = findident(name);
    return id && id->kind == kindint ? id->rangemax : 0;
}

void setintvar(const char *name, int value, bool notify)
{
    ident *id = findident(name);
    if(!id || id->kind != kindint) return;
    // The lower bound is applied last and therefore wins for a read-only variable, whose maximum
    // is below its minimum: with a range of 1..0, a value of 5 becomes 0 and then 1. Neither the
    // read-only state nor overrides are checked here, unlike in the executor's assignments.
    if(value > id->rangemax) value = id->rangemax;
    if(value < id->rangemin) value = id->rangemin;
    *id->intstorage = value;
    if(notify) id->onchange();
}

void setfloatvar(const char *name, float value, bool notify)
{
    ident *id = findident(name);
    if(!id || id->kind != kindfloat) return;
    *id->floatstorage = value;
    if(notify) id->onchange();
}

void setstringvar(const char *name, const char *text, bool notify)
{
    ident *id = findident(name);
    if(!id || id->kind != kindstring) return;
    int size;
    // Copied before the old value is freed, so text may point into the variable's current value.
    char *copy = copytext(text, size);
    // an override's saved text must survive until revertoverrides
    if(!id->overridden() || *id->stringstorage != id->savedvalue.s) freetext(*id->stringstorage);
    *id->stringstorage = copy;
    if(notify) id->onchange();
}

void notifyvar(const char *name)
{
    ident *id = findident(name);
    if(id && id->isvariable()) id->onchange();
}

// ---- aliases --------------------------------------------------------------

namespace
{
// A running body is still being read by callalias, which frees it itself when the run ends and
// finds that the body has changed.
void releasebody(ident &alias)
{
    if(alias.body != alias.runningbody) freetext(alias.body, alias.bodysize);
}

ident *newalias(const char *name, char *body, int bodysize)
{
    ident *id = new ident;
    int size;
    id->kind = kindalias;
    // The label is a copy because name may be a word buffer that is freed after the statement;
    // freeidents deletes it.
    id->label = copytext(name, size);
    id->valuestack = nullptr;
    id->body = body;
    id->bodysize = bodysize;
    id->runningbody = nullptr;
    id->flagbits = persistmode ? bitpersistent : 0;
    id->tableowned = true;
    return id;
}
}

void definealiastext(const char *name, char *body, int bodysize)
{
    definealiasin(findident(name), name, body, bodysize);
}

// Takes ownership of body on every path: it is stored, or freed when the name belongs to a
// builtin.
void definealiasin(ident *id, const char *name, char *body, int bodysize)
{
    if(!id)
    {
        id = newalias(name, body, bodysize);
        id->overridestate = overridemode ? 0 : int(notoverridden);
        // Keyed by the record's own label, since the table keeps the pointer and name may not live
        // long enough.
        place(id->label, id);
        return;
    }
    if(id->kind != kindalias)
    {
        consoleprint(lineerror, "cannot redefine builtin %s with an alias", name);
        freetext(body, bodysize);
        return;
    }
    releasebody(*id);
    id->body = body;
    id->bodysize = bodysize;
    // No earlier text is saved for an alias: the mark only tells revertoverrides to empty it.
    if(overridemode) id->overridestate = 0;
    else
    {
        id->overridestate = notoverridden;
        if(persistmode) id->flagbits |= bitpersistent;
        else id->flagbits &= ~bitpersistent;
    }
}

void definealias(const char *name, char *body)
{
    // The true allocation is unknown, so the smallest certain size is given. "abc" counts as 4
    // bytes, class 2, which is below mintextclass, so freetext deletes it instead of pooling it.
    definealiastext(name, body, (int)strlen(body) + 1);
}

// The result can be a variable or command of that name, so callers must check the kind before
// touching alias fields.
ident *findoraddalias(const char *name)
{
    ident *id = findident(name);
    if(id) return id;
    int size;
    char *body = emptytext(size);
    id = newalias(name, body, size);
    place(id->label, id);
    return id;
}

void pushaliastext(ident &alias, char *text, int size)
{
    stackedvalue *n = newnode();
    // The stack gets a copy of a running body, because callalias frees the running buffer at the
    // end once it is no longer the current body; a pushed original would then dangle.
    if(alias.body == alias.runningbody) n->text = copytext(alias.body, n->size);
    else
    {
        n->text = alias.body;
        n->size = alias.bodysize;
    }
    n->next = alias.valuestack;
    alias.valuestack = n;
    alias.body = text;
    alias.bodysize = size;
}

void popaliastext(ident &alias)
{
    stackedvalue *n = alias.valuestack;
    // The kind is tested before n is followed: valuestack shares its storage with the handler of
    // variables and commands.
    if(alias.kind != kindalias || !n) return;
    releasebody(alias);
    alias.body = n->text;
    alias.bodysize = n->size;
    alias.valuestack = n->next;
    freenode(n);
}

void pushalias(const char *name, const char *value)
{
    ident *id = findoraddalias(name);
    if(id->kind != kindalias) return;
    int size;
    char *copy = copytext(value, size);
    pushaliastext(*id, copy, size);
}

void popalias(const char *name)
{
    ident *id = findident(name);
    if(id) popaliastext(*id);
}

// A replacement buffer does not carry over the old text, so the caller must write the whole new
// one. bodysize is updated through newtext's reference parameter.
char *aliasbuffer(ident &alias, int need)
{
    // the common case of loop counters: the body is rewritten where it lies
    if(alias.body == alias.runningbody || need > alias.bodysize)
    {
        releasebody(alias);
        alias.body = newtext(need, alias.bodysize);
    }
    return alias.body;
}

// ---- overrides ------------------------------------------------------------

bool beginoverride(ident &id)
{
    if(overridemode || id.flagbits & bitoverrideonly)
    {
        if(id.flagbits & bitpersistent)
        {
            consoleprint(lineerror, "cannot override persistent variable %s", id.label);
            return false;
        }
        // Only the first override saves. If 10 is overridden with 20 and then 30, the saved value
        // stays 10 and that is what a revert restores.
        if(!id.overridden())
        {
            switch(id.kind)
            {
                case kindint: id.savedvalue.i = *id.intstorage; break;
                case kindfloat: id.savedvalue.f = *id.floatstorage; break;
                // The pointer is saved, not the text, so storage and savedvalue share one buffer
                // until the caller assigns. That is why string setters compare the two before
                // freeing.
                case kindstring: id.savedvalue.s = *id.stringstorage; break;
            }
            id.overridestate = 0;
        }
    }
    else if(id.overridden())
    {
        // An ordinary assignment ends the override for good, so the saved text is dropped. If
        // storage still points at it, it is left for the caller, which frees it as the old value.
        if(id.kind == kindstring)
        {
            if(id.savedvalue.s != *id.stringstorage) freetext(id.savedvalue.s);
            id.savedvalue.s = nullptr;
        }
        id.overridestate = notoverridden;
    }
    return true;
}

void revertoverrides()
{
    forallidents([](ident &id) {
        if(!id.overridden()) return;
        switch(id.kind)
        {
            case kindint:
                *id.intstorage = id.savedvalue.i;
                if(id.handler) id.handler();
                break;
            case kindfloat:
                *id.floatstorage = id.savedvalue.f;
                if(id.handler) id.handler();
                break;
            case kindstring:
                // Both pointers are equal when nothing was assigned after the save; freeing then
                // would destroy the text about to be restored.
                if(*id.stringstorage != id.savedvalue.s) freetext(*id.stringstorage);
                *id.stringstorage = id.savedvalue.s;
                if(id.handler) id.handler();
                break;
            case kindalias:
                if(id.body[0])
                {
                    releasebody(id);
                    id.body = emptytext(id.bodysize);
                }
                break;
        }
        id.overridestate = notoverridden;
    });
}

void freeidents()
{
    // Records are collected first and deleted after the table is cleared, because enumeration
    // walks the records and alias keys point into labels freed below.
    dynarray<ident *> owned;
    forallidents([&](ident &id) {
        if(id.tableowned) owned.append(&id);
    });
    dynarray<ident *> &replaced = *replacedlist();
    for(int i = 0; i < replaced.length; i++)
        if(replaced[i]->tableowned) owned.append(replaced[i]);
    replaced.shrink(0);
    identtable().clear();
    identchanges++;
    for(int i = 0; i < owned.length; i++)
    {
        ident *id = owned[i];
        if(id->kind == kindalias)
        {
            while(id->valuestack)
            {
                stackedvalue *n = id->valuestack;
                id->valuestack = n->next;
                freetext(n->text, n->size);
                delete n;
            }
            if(id->body != id->runningbody) freetext(id->body, id->bodysize);
            // Only an alias owns its label; the other kinds point at names that outlive the
            // record.
            delete[] const_cast<char *>(id->label);
        }
        else if(id->kind == kindstring) freetext(id->initialvalue.s);
        // For a string variable only the default went above; the current value belongs to the
        // variable's storage and stays.
        delete id;
    }
    while(freenodes)
    {
        stackedvalue *n = freenodes;
        freenodes = n->next;
        delete n;
    }
}
