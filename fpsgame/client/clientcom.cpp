// The client's message writer, the packet of each client update and the
// connection's own events.
#include <stdarg.h>
#include <string.h>
#include "fpsgame/client/clientcom.h"
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"

namespace fps
{
    // Encodes the client's messages into a queue and builds from it the packet for each client
    // update. sendgamemessage frames each message with its length and reliable bit in outqueue;
    // buildpacket later sends the position on its own channel, then writes the pending lists, the
    // player info, as much of the queue as fits, and a ping. One reliable part makes the whole
    // packet reliable. disconnected clears the queue and the per-connection flags, so the next
    // connection introduces the player again.
    enum { scratchsize = 5000, positionroom = 100, pinginterval = 250, pingroom = 10 };

    // what a spectator on a remote server may still send without a privilege
    static bool spectatormaysend(int type, int privilege)
    {
        switch(type)
        {
            case msgchat: case msgsuggestmap: case msggetmap: case msgsetmaster: return true;
            // Relies on the numeric order of the message types: a privilege opens just those
            // numbered above msgmapfile.
            default: return privilege != 0 && type > msgmapfile;
        }
    }

    clientcom::~clientcom() {}

    void clientcom::sendgamemessage(int type, const char *format, ...)
    {
        if(isremote && isspectator && !spectatormaysend(type, cl.localplayer->privilegelevel)) return;
        // Shared by all calls, which is fine because the bytes are copied into outqueue before the
        // call returns.
        static unsigned char scratch[scratchsize];
        bytebuffer p(scratch, sizeof(scratch));
        packint(p, type);
        bool reliable = false;
        // The type itself is the first int, so "ri" with one value ends at a count of 2.
        int count = 1;
        if(format)
        {
            va_list args;
            va_start(args, format);
            for(const char *f = format; *f; f++) switch(*f)
            {
                case 'r': reliable = true; break;
                case 'i':
                {
                    int n = 1;
                    // Steps over the digit as well, so the loop does not meet it as a letter. One
                    // digit is read, which limits this form to 9 ints; v takes longer runs.
                    if(f[1] >= '0' && f[1] <= '9') n = *++f - '0';
                    for(int i = 0; i < n; i++) packint(p, va_arg(args, int));
                    count += n;
                    break;
                }
                case 's': packstring(va_arg(args, const char *), p); break;
                case 'v':
                {
                    int n = va_arg(args, int);
                    const int *values = va_arg(args, const int *);
                    for(int i = 0; i < n; i++) packint(p, values[i]);
                    count += n;
                    break;
                }
            }
            va_end(args);
            // a text makes any count meaningless
            if(strchr(format, 's')) count = 0;
        }
        int size = messagesize(type);
        // A negative size is fatal whatever was written, and a size of 0 turns the count test off.
        // As a text has set the count to 0, a type with a fixed size cannot carry one.
        if(size < 0 || (size && count != size)) fatalerror("inconsistent msg size for %d (%d != %d)", type, count, size);
        int length = p.length();
        // A reliable message of 300 bytes (0x12C) gets the header bytes 0x2C and 0x81. The 15
        // length bits reach 32767, well above what scratch can hold.
        outqueue.append((unsigned char)(length & 0xFF));
        outqueue.append((unsigned char)(((length >> 8) & 0x7F) | (reliable ? 0x80 : 0)));
        outqueue.appendn(scratch, length);
    }

    void clientcom::sendposition(const fpsplayer &d)
    {
        unsigned char buf[positionroom];
        bytebuffer q(buf, sizeof(buf));
        packposition(q, makeposition(d, d.clientnumber, d.lifenumber));
        cl.engine->sendtoserver(channelpositions, buf, q.length(), false);
    }

    void clientcom::writelists(bytebuffer &p, bool &reliable)
    {
        int mode = cl.playmode;
        // In the modes named here the lists do not force a reliable packet, though another part
        // still may. The flag is only ever raised, so an earlier part's demand survives.
        if(!((mode >= 4 && mode <= 11) || mode == 16 || mode == -3)) reliable = true;
        if(!isnoitems(mode))
        {
            packint(p, msgmapitems);
            const dynarray<mapentity *> &ents = cl.ents.entitylist();
            int first = mode == 12 ? itemhealth : firstitemtype;
            for(int i = 0; i < ents.length; i++)
            {
                int kind = ents[i]->entkind;
                if(kind < first || kind > lastitemtype) continue;
                packint(p, i);
                packint(p, kind);
            }
            // The list has no count in front, so -1 ends it; an entity index is never negative and
            // cannot be mistaken for it.
            packint(p, -1);
        }
        if(iscapture(mode)) cl.capture.writebaselist(p);
        else if(isctf(mode)) cl.ctf.writeflaglist(p);
        sendlists = false;
    }

    void clientcom::movequeued(bytebuffer &p, bool &reliable)
    {
        int i = 0;
        while(i + 2 <= outqueue.length)
        {
            int length = outqueue[i] | ((outqueue[i + 1] & 0x7F) << 8);
            // Messages move whole or not at all, and stopping at the first that does not fit keeps
            // their order, even if a shorter one behind it would fit.
            if(p.remaining() < length) break;
            if(outqueue[i + 1] & 0x80) reliable = true;
            // The two header bytes stay behind; they serve the queue alone and are not sent.
            p.put(&outqueue[i + 2], length);
            i += 2 + length;
        }
        // what did not fit waits at the front for the next packet
        if(i > 0)
        {
            // Source and target may overlap, which memmove allows and memcpy does not.
            memmove(outqueue.data, outqueue.data + i, size_t(outqueue.length - i));
            outqueue.length -= i;
        }
    }

    int clientcom::buildpacket(bytebuffer &p, bool &reliable, dynent *player)
    {
        fpsplayer &d = *cl.localplayer;
        if(d.lifestate == lifealive || d.lifestate == lifeediting) sendposition(d);
        // Lists and player info go in ahead of the queue, so messages queued earlier still follow
        // them in the packet.
        if(sendlists) writelists(p, reliable);
        if(!sentplayerinfo)
        {
            reliable = true;
            sentplayerinfo = true;
            packint(p, msgplayerinfo);
            packstring(d.playername, p);
            packstring(d.teamname, p);
        }
        movequeued(p, reliable);
        // Checked after the queue has taken its space. A full packet skips the ping without
        // touching lastpingtime, so the next update tries again.
        if(d.lifestate != lifespectator && p.remaining() >= pingroom && cl.clienttime - lastpingtime > pinginterval)
        {
            packint(p, msgpingout);
            packint(p, cl.clienttime);
            lastpingtime = cl.clienttime;
        }
        return channelmessages;
    }

    void clientcom::disconnected()
    {
        // Has to read isremote before the next line clears it.
        if(isremote) cl.stopfollowing();
        isconnected = isremote = false;
        fpsplayer &d = *cl.localplayer;
        d.clientnumber = -1;
        d.lifenumber = 0;
        d.privilegelevel = 0;
        sentplayerinfo = false;
        isspectator = false;
        // what was queued for that server must not reach the next one
        outqueue.shrink(0);
        for(int i = 0; i < cl.remoteplayers.length; i++) cl.removeremoteplayer(i, false);
    }

    void clientcom::connected(bool remote)
    {
        isconnected = true;
        isremote = remote;
        if(ineditmode) cl.engine->switcheditmode(true);
    }

    bool clientcom::edittoggleallowed() const
    {
        // The mode matters only on a remote server; offline or on the local one just the spectator
        // flag decides.
        if(isconnected && isremote && !iscoopedit(cl.playmode))
        {
            consoleprint(lineerror, "editing in multiplayer requires coopedit mode (1)");
            return false;
        }
        return !isspectator;
    }

    void clientcom::editmodechanged(bool on)
    {
        sendgamemessage(msgedittoggle, "ri", on ? 1 : 0);
        fpsplayer &d = *cl.localplayer;
        if(d.lifestate == lifedead) cl.showdeath(&d, true);
        else if(d.lifestate == lifeediting && d.preeditstate == lifedead) cl.scores.hide();
        setintvar("zoom", -1, true);
    }

    void clientcom::saveplayersettings(FILE *f)
    {
        fprintf(f, "name \"%s\"\nteam \"%s\"\n", cl.localplayer->playername, cl.localplayer->teamname);
    }

    void clientcom::sendchat(const char *text)
    {
        consoleprint(linechat, "%s:\f0 %s", cl.displayname(cl.localplayer, nullptr, ""), text);
        sendgamemessage(msgchat, "rs", text);
    }

    void clientcom::endlocaldemo()
    {
        for(int i = 0; i < cl.remoteplayers.length; i++) cl.removeremoteplayer(i, true);
        cl.engine->enddemoplayback();
    }

    void clientcom::requestmap(const char *name)
    {
        fpsplayer &d = *cl.localplayer;
        if(isspectator && !d.privilegelevel) return;
        if(!isremote)
        {
            endlocaldemo();
            // The queue is filled first and flushed second, since a flush before this line would
            // leave the request waiting for a later update, as it does on a remote server.
            sendgamemessage(msgsuggestmap, "rsi", name, cl.pendingmode);
            // the in-process server answers at once, so the map runs before the next command
            cl.engine->flushtoserver(&d);
            return;
        }
        sendgamemessage(msgsuggestmap, "rsi", name, cl.pendingmode);
    }

    int clientcom::channelcount() const { return protocolchannels; }
}
