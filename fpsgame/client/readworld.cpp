// The reader's messages that change the world: map changes and items, the
// edits of other players in cooperative editing, and the messages of the
// capture, capture-the-flag, assassin and demo modes, read so that the parse
// stays in step until those modes act on them.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/driver/driver.h"

namespace fps
{
    // Entity numbers come from the server; one outside the list gives null, which callers must
    // check.
    static mapentity *entityat(fpsclient &cl, int i)
    {
        dynarray<mapentity *> &ents = cl.ents.entitylist();
        return i >= 0 && i < ents.length ? ents[i] : nullptr;
    }

    // Both ends are included. A kind that passes can be used as itemtable[kind - firstitemtype].
    static bool isitem(int kind) { return kind >= firstitemtype && kind <= lastitemtype; }

    // which items a fresh map shows at once
    static void spawnitems(fpsclient &cl, int mode)
    {
        if(isnoitems(mode)) return;
        for(mapentity *e : cl.ents.entitylist())
        {
            int kind = e->entkind;
            // Entities that are not items keep their state, and mode 12 also skips the kinds below
            // itemhealth.
            if(!isitem(kind) || (mode == 12 && kind < itemhealth)) continue;
            // Outside single player modes these two start absent and turn up when a later message
            // marks them as spawned.
            bool later = !issingleplayermode(mode) && (kind == itemquaddamage || kind == itemhealthboost);
            e->entspawned = later ? 0 : 1;
        }
    }

    // Applies a map change: mode first, then the map, then its items and the mode's own setup,
    // which must find the new map in place.
    void packetreader::loadmap(bytebuffer &p)
    {
        fixedstring name;
        // Copied out of the scratch buffer because the name is needed throughout and may be
        // blanked below.
        copyfixed(name, readtext(p));
        int newmode = unpackint(p), items = unpackint(p);
        // A remote server can't put the client into a mode that is not for multiplayer; mode 0 is
        // used instead.
        if(cl.com.isremote && !ismultiplayermode(newmode)) newmode = 0;
        cl.playmode = cl.pendingmode = newmode;
        cl.minutesleft = -1;
        // Edit mode is left before the world it works on is replaced.
        if(ineditmode) cl.engine->switcheditmode(true);
        if(isdemoplayback(newmode))
        {
            // Demo playback loads no map here; it only marks the entities as not spawned.
            for(mapentity *e : cl.ents.entitylist()) e->entspawned = 0;
        }
        else
        {
            // a map name from the server names a file under the map folder, nothing else
            bool safe = ::safemapname(name) && !strstr(name, "..") && !strpbrk(name, "\\:");
            if(!safe)
            {
                consoleprint(lineerror, "refused map name from the server: %s", name);
                // Blanked so that the refused name is not handed on to createemptymap.
                name[0] = 0;
            }
            // An empty map is made when cooperative editing names none or when the name was
            // refused.
            bool empty = (iscoopedit(newmode) && !name[0]) || !safe;
            // Raised just around the load or creation and lowered again after it, so it must not
            // be left set by an early return.
            cl.serverloadsmap = true;
            // A map already decided to be empty is not loaded. If a load fails, only a client of a
            // remote server falls back to an empty map.
            if(!empty && !cl.engine->loadmap(name, nullptr) && cl.com.isremote) empty = true;
            if(empty)
            {
                cl.engine->createemptymap(0, true, name);
                cl.com.sendlists = false;
            }
            cl.serverloadsmap = false;
        }
        if(!items) cl.com.sendlists = false;
        else spawnitems(cl, newmode);
        if(iscapture(newmode)) cl.capture.setupbases();
        else if(isctf(newmode)) cl.ctf.setupflags();
        // Lets a msgmapitems later in the same packet mark its items as spawned.
        maploaded = true;
        mode = newmode;
        if(isassassin(newmode)) cl.assassin.setupmap();
    }

    // Removes the item from the map and gives it to the taker. The item vanishes even if the taker
    // is unknown, so the map stays in step with the server.
    void packetreader::itemtaken(bytebuffer &p)
    {
        int i = unpackint(p), tcn = unpackint(p);
        fpsplayer *d = existing(tcn);
        mapentity *e = entityat(cl, i);
        if(!e || !isitem(e->entkind)) return;
        int kind = e->entkind;
        e->entspawned = 0;
        if(!d) return;
        const itemrow &row = itemtable[kind - firstitemtype];
        bool me = d == cl.localplayer;
        // The item's name floats over other players; over the local one it shows only in third
        // person view.
        if(!me || cl.engine->isviewthirdperson())
            cl.engine->emittext(vec3(d->pos.x, d->pos.y, d->pos.z + d->heightabove + 4), row.shortname, 15, 2000);
        cl.engine->startsound(row.sound, me ? nullptr : &d->pos);
        // Applied before the messages below, so the health limit they print is read after the
        // pickup.
        applyitempickup(*d, kind);
        if(!me) return;
        if(kind == itemhealthboost)
        {
            consoleprint(linegameinfo, "\f2you have a permanent +10 health bonus! (%d)", d->healthlimit);
            cl.engine->startsound(55, nullptr);
        }
        else if(kind == itemquaddamage)
        {
            consoleprint(linegameinfo, "\f2you got the quad!");
            cl.engine->startsound(57, nullptr);
        }
    }

    bool packetreader::readmapitems(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msgloadmap: loadmap(p); return true;
            case msgasknextmap:
            {
                // On a map called abc the alias is nextmap_capture_abc in capture, nextmap_ctf_abc
                // in capture the flag and nextmap_abc elsewhere.
                const char *prefix = iscapture(cl.playmode) ? "capture_" : isctf(cl.playmode) ? "ctf_" : "";
                fixedstring alias;
                formatfixed(alias, "nextmap_%s%s", prefix, cl.currentmapname);
                const char *next = aliasvalue(alias);
                // With no alias, or an empty one, the current map is asked for again. The mode
                // sent is the pending one, not the one being played.
                cl.com.sendgamemessage(msgloadmap, "rsi", next && next[0] ? next : cl.currentmapname, cl.pendingmode);
                return true;
            }
            case msgtimeleft:
            {
                int minutes = unpackint(p);
                cl.minutesleft = minutes;
                // Zero starts the intermission; a negative count is stored without a message.
                if(minutes > 0) consoleprint(linegameinfo, "\f2time remaining: %d %s", minutes, minutes == 1 ? "minute" : "minutes");
                else if(!minutes) cl.startintermission();
                return true;
            }
            case msgitemappear:
            {
                mapentity *e = entityat(cl, unpackint(p));
                if(!e) return true;
                e->entspawned = 1;
                cl.engine->startsound(13, &e->entpos);
                // The sound plays for any entity, but only item kinds have a row in the table to
                // take a name from.
                if(isitem(e->entkind)) cl.engine->emittext(e->entpos, itemtable[e->entkind - firstitemtype].shortname, 9, 2000);
                return true;
            }
            case msgitemtaken: itemtaken(p); return true;
            case msgmapitems:
                // Pairs of an entity number and a second int, ended by a negative number or the
                // packet's end.
                while(moreinlist(p))
                {
                    int i = unpackint(p);
                    if(i < 0 || p.overread()) break;
                    // The second int has no use here but must be consumed, or it would be taken
                    // for the next entity number.
                    unpackint(p);
                    mapentity *e = entityat(cl, i);
                    // Without a map load earlier in this packet the list is read through and
                    // changes nothing.
                    if(maploaded && e) e->entspawned = 1;
                }
                return true;
            case msgnewmap:
            {
                int size = unpackint(p);
                // A negative size means the present world grows; otherwise a new empty one
                // replaces it.
                if(size < 0) cl.engine->enlargeworld(true);
                else cl.engine->createemptymap(size, true, "");
                if(d && d != cl.localplayer)
                {
                    // Turns the world's span into its power of two: 1024 gives 10. The limit of 30
                    // keeps the shift within an int.
                    int n = 0;
                    while((1 << n) < queryworldspan() && n < 30) n++;
                    consoleinfo(size < 0 ? "%s enlarged the map to size %d" : "%s started a new map of size %d",
                                cl.displayname(d, nullptr, ""), n);
                }
                return true;
            }
        }
        return false;
    }

    // edit messages from others: the selection in wire order, then the operation's own ints
    static int editargs(int type)
    {
        // These counts must match the arguments applyedit uses, since readedits consumes exactly
        // this many ints after the selection.
        switch(type)
        {
            case msgeditface: case msgedittexture: case msgeditreplace: return 2;
            case msgeditmaterial: case msgeditrotate: return 1;
            default: return 0;
        }
    }

    // Expects fields that readedits has already checked. The selection fills the first
    // selectionints entries, and a points at the operation's arguments behind it.
    static void applyedit(int type, const int *f, fpsplayer &d)
    {
        selection sel;
        selectionfromwire(f, sel);
        const int *a = f + selectionints;
        switch(type)
        {
            case msgeditface: applyeditface(a[0], a[1], sel, false); break;
            case msgedittexture: applyedittex(a[0], a[1] != 0, sel, false); break;
            case msgeditmaterial: applyeditmat(a[0], sel, false); break;
            case msgeditflip: applyflip(sel, false); break;
            // Copy and paste work on the sender's own clipboard, so several editors don't
            // overwrite each other's copies.
            case msgeditcopy: applycopy(d.editclipboard, sel, false); break;
            case msgeditpaste: applypaste(d.editclipboard, sel, false); break;
            case msgeditrotate: applyrotate(a[0], sel, false); break;
            case msgeditreplace: applyreplace(a[0], a[1], sel, false); break;
            case msgeditdelete: applydelcube(sel, false); break;
        }
    }

    // The switch handles the messages that carry no selection; the other edit types fall through
    // to the common path below it.
    bool packetreader::readedits(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        switch(type)
        {
            case msgedittoggle:
            {
                int on = unpackint(p);
                if(!d) return false;
                if(on)
                {
                    // The state before editing is kept so that switching off can restore it; a
                    // player who was dead is then shown dead again.
                    d->preeditstate = d->lifestate;
                    d->lifestate = lifeediting;
                }
                else
                {
                    d->lifestate = d->preeditstate;
                    if(d->lifestate == lifedead) cl.showdeath(d, true);
                }
                return true;
            }
            case msgentityedit:
            {
                int f[9];
                for(int &v : f) v = unpackint(p);
                if(!d) return false;
                // All nine ints have been read, so a bad edit is dropped and the packet goes on.
                if(p.overread() || !editfieldsvalid(type, f)) return true;
                // The position arrives in sixteenths of a unit, so 24 is 1.5.
                cl.engine->applyentedit(f[0], vec3(f[1] / 16.0f, f[2] / 16.0f, f[3] / 16.0f), f[4], f[5], f[6], f[7], f[8]);
                return true;
            }
            case msgremip:
                if(!d) return false;
                consoleinfo("%s remipped", cl.displayname(d, nullptr, ""));
                cl.engine->remipworld(false);
                return true;
        }
        // Room for the selection and the two arguments an operation has at most; those it doesn't
        // send stay zero.
        int f[selectionints + 2] = { 0 };
        int n = selectionints + editargs(type);
        // Everything is read before any check, so a dropped edit leaves the parse at the next
        // message.
        for(int i = 0; i < n; i++) f[i] = unpackint(p);
        if(!d) return false;
        // what lies outside this world or the editor's ranges is dropped, and so is
        // a selection the editor refuses (off its grid, or a copy or paste past
        // its cell limit): the operations are numbered as the wire's edit types
        if(p.overread() || !editfieldsvalid(type, f, queryworldspan())) return true;
        selection sel;
        selectionfromwire(f, sel);
        // The subtraction gives the operation's number, 0 for msgeditface, so the order of the
        // wire's edit types must keep matching the editor's.
        if(!selectionvalid(sel, type - msgeditface))
        {
            consoleprint(linedebug, "dropped an edit of %s outside the editor's bounds", cl.displayname(d, nullptr, ""));
            return true;
        }
        applyedit(type, f, *d);
        return true;
    }

    bool packetreader::readmodes(int type, int cn, fpsplayer *d, bytebuffer &p)
    {
        fpsplayer &me = *cl.localplayer;
        switch(type)
        {
            // The mode's own code reads the arguments and decides whether the packet goes on.
            case msgbaselist: case msgbasestate: case msgteamscore: return cl.capture.readmessage(type, p);
            case msgrepammo:
            {
                int ammotype = unpackint(p);
                // The range test guards both the ammo index and the table row below.
                if(!iscapture(cl.playmode) || ammotype < gunshotgun || ammotype > gunpistol) return true;
                // The first rows must be the ammo items in gun order: the shotgun maps to row 0.
                const itemrow &row = itemtable[ammotype - gunshotgun];
                // Adds one pickup's worth up to the row's maximum: 25 plus 10 with a maximum of 30
                // gives 30.
                me.ammo[ammotype] = me.ammo[ammotype] + row.amount < row.maximum ? me.ammo[ammotype] + row.amount : row.maximum;
                cl.playgamesound(row.sound, &me);
                return true;
            }
            case msgbaseheal:
            {
                int health = unpackint(p), armour = unpackint(p), ammotype = unpackint(p), ammo = unpackint(p);
                // Checked only after all four ints are read, so the message is skipped whole in
                // other modes.
                if(!iscapture(cl.playmode)) return true;
                me.health = health;
                me.armour = armour;
                // An ammo type out of range drops only the ammo; health and armour are already
                // set.
                if(ammotype >= gunshotgun && ammotype <= gunpistol) me.ammo[ammotype] = ammo;
                return true;
            }
            case msgtargetsclear: case msghuntersclear: case msgtargetadd: case msgtargetdrop: case msghunteradd:
            case msghunterdrop:
                return cl.assassin.readmessage(type, p);
            case msgdemolist:
            {
                int count = unpackint(p);
                if(count <= 0) consoleinfo("no demos available");
                // The count is the server's word, so the loop also stops when the packet runs out.
                for(int i = 0; i < count && moreinlist(p); i++) consoleinfo("%d. %s", i + 1, readtext(p));
                return true;
            }
            case msgreplaymode:
            {
                int on = unpackint(p);
                if(on)
                {
                    me.lifestate = lifespectator;
                    cl.com.demoplaying = true;
                    // The script runs only if it is defined, and its result belongs to the caller,
                    // who frees it here.
                    if(identknown("demostart")) delete[] runscript("demostart");
                }
                else
                {
                    // The demo is stopped while demoplaying is still set; the flag is cleared
                    // afterwards and the end script runs last.
                    cl.com.stopdemo(&cl.com);
                    cl.com.demoplaying = false;
                    if(identknown("demoend")) delete[] runscript("demoend");
                }
                return true;
            }
            case msgflagtake: case msgflagreturn: case msgflagreset: case msgflagdrop: case msgflagscore:
            case msgflaglist: return cl.ctf.readmessage(*this, type, p);
        }
        return false;
    }
}
