// Privileges and what they allow: claiming, approving and giving up master
// or admin, the master modes, kicks and bans, spectators and team orders.
// A privilege never acts on a higher one. The administrator password is
// compared in constant time, and an address that keeps guessing it is not
// heard for a while; the password itself is never printed or sent.
#include <string.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"

namespace fps
{
    // Times are in milliseconds: the fifth wrong password within a minute of the first locks the
    // address for a minute.
    enum { passwordtries = 5, passwordwindow = 60000, passwordlockout = 60000 };
    enum { approvalfree = 1 << 12 }; // the mask bit that grants master without approval

    // the time taken depends on the secret's length only
    static bool samesecret(const char *given, const char *secret)
    {
        size_t n = strlen(given), m = strlen(secret);
        // The lengths go into the result as well, because the loop ends with the secret. A guess
        // that is the secret plus one more letter matches at each compared byte, and only this
        // difference refuses it.
        unsigned int diff = (unsigned int)(n ^ m);
        // Differences are gathered with | and the loop does not stop at the first one. Past the
        // end of the guess a 0 stands in, so a short guess is not read beyond its terminator.
        for(size_t i = 0; i < m; i++) diff |= (unsigned char)(i < n ? given[i] : 0) ^ (unsigned char)secret[i];
        return diff == 0;
    }

    // The result points at the entry in the list itself, so counting through it changes the stored
    // record.
    static passwordfailures *failuresof(dynarray<passwordfailures> &list, unsigned int host)
    {
        for(passwordfailures &f : list) if(f.host == host) return &f;
        return nullptr;
    }

    // A lock that ends exactly now no longer holds, so a new entry, whose lockeduntil is the
    // current time, starts unlocked.
    static bool locked(const passwordfailures &f, int now) { return clockminus(f.lockeduntil, now) > 0; }

    // Many guessing addresses cannot grow the list without bound: when it is
    // full the oldest entry that holds no lock-out makes room, so that other
    // addresses never flush a lock away. -1 when the list is full of locks.
    static int evictable(const dynarray<passwordfailures> &list, int now)
    {
        for(int i = 0; i < list.length; i++) if(!locked(list[i], now)) return i;
        return -1;
    }

    // Counts wrong passwords by address before changeprivilege judges the claim. An empty
    // password, or a client whose address is 0, skips the counting and goes straight on.
    void fpsserver::claimprivilege(servclient &ci, bool claim, char *password)
    {
        unsigned int host = clientaddress(ci.clientnumber);
        if(password[0] && host)
        {
            passwordfailures *f = failuresof(wrongpasswords, host);
            // This comes before the comparison, so during a lock-out even the right password is
            // ignored, without an answer.
            if(f && locked(*f, lastrealclock)) return;
            // an address whose guesses could not be counted is not heard until a lock-out ends
            bool full = wrongpasswords.length >= maxpasswordhosts;
            // room is an index only for a new address that meets a full list. The entry there is
            // removed only once the password has proved wrong, so a right one costs no other
            // address its record.
            int room = f || !full ? -1 : evictable(wrongpasswords, lastrealclock);
            if(!f && full && room < 0) return;
            if(adminpassword[0] && !samesecret(password, adminpassword))
            {
                if(!f)
                {
                    if(room >= 0) wrongpasswords.removeat(room);
                    f = &wrongpasswords.append({ host, 0, lastrealclock, lastrealclock });
                }
                // The window is fixed at its first wrong guess and does not slide. Guesses at 0,
                // 10, 20, 30 and 40 seconds lock the address until second 100, but if the fifth
                // comes at 61 seconds, it is counted as the first of a new window.
                if(clockminus(lastrealclock, f->firsttime) > passwordwindow)
                {
                    f->count = 0;
                    f->firsttime = lastrealclock;
                }
                if(++f->count >= passwordtries)
                {
                    // The count starts again from 0, so after the lock-out the address has five
                    // tries once more.
                    f->count = 0;
                    f->lockeduntil = clockplus(lastrealclock, passwordlockout);
                }
            }
        }
        // A wrong password gets here too. It is compared again there, and then neither grants
        // admin nor takes a privilege from others.
        changeprivilege(ci, claim, password, false);
    }

    // Carries out a claim, a surrender or an approval. Each early return leaves the master mode,
    // the address list and the announced master as they were; only a completed change reaches the
    // common end.
    void fpsserver::changeprivilege(servclient &ci, bool claim, const char *password, bool approved)
    {
        if(approved)
        {
            // An approval answers a pending request only. Any completed change clears all
            // requests, so one that arrives later does nothing.
            if(!ci.wantsmaster) return;
            claim = true;
        }
        const char *privname;
        if(!claim)
        {
            if(!ci.privilegelevel) return;
            // The name is taken before the level is cleared, since the message at the end tells
            // which privilege was given up.
            privname = privilegename(ci.privilegelevel);
            ci.privilegelevel = privnone;
        }
        else
        {
            bool given = password && password[0];
            bool correct = given && adminpassword[0] && samesecret(password, adminpassword);
            // a master may rise with the password, an admin step down without it
            if(ci.privilegelevel && (!adminpassword[0] || (ci.privilegelevel == privmaster) != given)) return;
            // This holds for approvals as well: somebody who asked for master and then became a
            // spectator cannot be approved.
            if(!ci.privilegelevel && ci.isspectator() && !correct) return;
            bool othersprivileged = false;
            for(servclient *other : clients)
            {
                if(other == &ci || !other->privilegelevel) continue;
                // The right password strips all other holders, while without it a single other
                // holder blocks the claim. Either way at most one client comes out of this
                // privileged.
                if(correct) other->privilegelevel = privnone;
                else othersprivileged = true;
            }
            if(othersprivileged) return;
            if(correct) ci.privilegelevel = privadmin;
            else if(approved || (allowedmastermodes & approvalfree) || ci.privilegelevel) ci.privilegelevel = privmaster;
            else
            {
                // Only the wish is recorded here. The privilege waits until approve is called for
                // this client number by somebody else.
                ci.wantsmaster = true;
                fixedstring text;
                formatfixed(text, "%s wants master. Type \"/approve %d\" to approve.", displayname(ci), ci.clientnumber);
                broadcasttext(text);
                return;
            }
            privname = privilegename(ci.privilegelevel);
        }
        // Each change of hands, a surrender included, reopens the server, so a mode or address
        // list set by one holder does not outlast that holder's turn.
        currentmastermode = mmopen;
        allowedaddresses.shrink(0);
        fixedstring text;
        formatfixed(text, "%s %s %s", displayname(ci), claim ? (approved ? "approved for" : "claimed") : "relinquished",
                    privname);
        broadcasttext(text);
        masterclient = claim ? ci.clientnumber : -1;
        // The clients are told by the next tick, which sends masterclient with its level and
        // clears this flag.
        masterchanged = true;
        for(servclient *other : clients) other->wantsmaster = false;
    }

    void fpsserver::approve(servclient &ci, int n)
    {
        // The approver needs no privilege, but must not be a spectator. When master is free for
        // the taking there is nothing to approve.
        if((allowedmastermodes & approvalfree) || ci.isspectator()) return;
        servclient *other = clientrecord(n);
        if(!other || !other->wantsmaster || other == &ci) return;
        // an approval must come from somebody else, not another window of the same machine
        if(clientaddress(n) == clientaddress(ci.clientnumber)) return;
        // The empty password keeps this path from leading to admin: an approval can give master
        // and no more.
        changeprivilege(*other, true, "", true);
    }

    void fpsserver::setmastermode(servclient &ci, int mode)
    {
        // The range test must come first, as mode is used below both as a shift count and as an
        // index into mastermodenames.
        if(!ci.privilegelevel || mode < mmopen || mode > mmprivate) return;
        fixedstring text;
        // The mask binds masters only; an admin may set any mode in range. Mode 2, for example,
        // needs the bit 1 << 2 = 4.
        if(ci.privilegelevel == privmaster && !(allowedmastermodes & (1 << mode)))
        {
            formatfixed(text, "mastermode %d is disabled on this server", mode);
            sendformatted(ci.clientnumber, channelmessages, "ris", msgservertext, text);
            return;
        }
        currentmastermode = mode;
        allowedaddresses.shrink(0);
        // The list is a snapshot of the addresses connected now, one entry per client, so clients
        // sharing an address put it in more than once.
        if(mode == mmprivate) for(const servclient *other : clients) allowedaddresses.append(clientaddress(other->clientnumber));
        formatfixed(text, "mastermode is now %s (%d)", mastermodenames[mode], mode);
        broadcasttext(text);
    }

    void fpsserver::kick(servclient &ci, int n)
    {
        if(!ci.privilegelevel) return;
        servclient *victim = clientrecord(n);
        // Equals may kick each other; only a higher privilege protects.
        if(!victim || victim == &ci || victim->privilegelevel > ci.privilegelevel) return;
        // The address is read while the client is still connected, because the ban and the list
        // below need it after the drop is decided.
        unsigned int host = clientaddress(n);
        // Bans are appended with the current time, which keeps the oldest in front. The tick
        // relies on that order and looks only at the first entry when it expires them.
        bans.append({ lastrealclock, host });
        allowedaddresses.removeall(host);
        dropclient(n, 3);
    }

    void fpsserver::clearbans(servclient &ci)
    {
        if(!ci.privilegelevel) return;
        bans.shrink(0);
        broadcasttext("cleared all bans");
    }

    void fpsserver::setspectator(servclient &ci, int n, bool on)
    {
        // Without a privilege a client can turn only itself into a spectator, and cannot come back
        // by itself, since a spectator's own request is refused here.
        if(!ci.privilegelevel && (n != ci.clientnumber || ci.isspectator())) return;
        servclient *target = clientrecord(n);
        if(!target || target->privilegelevel > ci.privilegelevel) return;
        sendformatted(-1, channelmessages, "ri3", msgspectator, n, on ? 1 : 0);
        // Marks a spectator put there by somebody else. The idle check spares such a client, but
        // not one who chose to watch.
        target->heldbymaster = on && target != &ci;
        if(target->isspectator() && !on)
        {
            // The client returns as dead with a fresh life, and spawns at once unless the mode
            // forbids it.
            target->lifestate = clientdead;
            resetlife(*target);
            if(!activemode || activemode->mayspawn(*target, false)) givespawn(*target);
            target->playtimemark = lastgameclock;
        }
        else if(!target->isspectator() && on)
        {
            // The mode is told before lifestate changes, so it still sees the player as it was.
            if(activemode) activemode->playerleft(*target, false);
            target->lifestate = clientspectator;
            // Time as a spectator does not count: with the mark at 10000 and the clock at 70000,
            // 60000 is added, and the mark is set anew on return.
            target->playtime += lastgameclock - target->playtimemark;
        }
    }

    void fpsserver::setteam(servclient &ci, int n, const char *team)
    {
        // Room for four characters and the terminator, matching the limit passed below.
        char name[5];
        sanitizetext(name, team, false, 4);
        if(!ci.privilegelevel) return;
        servclient *target = clientrecord(n);
        if(!target) return;
        if(!activemode || activemode->mayswitchteam(*target, target->teamname, name))
        {
            // This must run before the copy, while teamname still holds the old team. Dead players
            // and unchanged names cause no switch.
            if(activemode && target->lifestate == clientalive && strcmp(name, target->teamname))
                activemode->teamswitched(*target, target->teamname, name);
            copyfixed(target->teamname, name);
        }
        // The name sent is the one now in force, so after a refusal by the mode the sender gets
        // the old team back.
        sendformatted(ci.clientnumber, channelmessages, "riis", msgsetteam, n, target->teamname);
        unsigned char bytes[32];
        bytebuffer b(bytes, sizeof(bytes));
        packint(b, msgsetteam);
        packint(b, n);
        packstring(target->teamname, b);
        relay(ci, bytes, b.length());
    }
}
