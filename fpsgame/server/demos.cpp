// Demos: a match recorded as everything the server broadcast with its match
// time, the newest few kept in memory for clients to list and fetch, and a
// demo file played back to every client in the demo mode. A demo file is
// outside input: every record is checked before it goes out, and one that the
// clients would refuse is skipped.
#include <string.h>
#include <time.h>
#include <unistd.h>
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "util/files.h"

namespace fps
{
    static const char demomagic[16] = { 'T', 'O', 'R', 'M', 'A', 'Q', 'U', 'E', 'L', 'I', 'N', '_', 'D', 'E', 'M', 'O' };
    enum { demoversion = 1 };

    static void putint32(unsigned char *out, int v)
    {
        unsigned int u = (unsigned int)v;
        for(int i = 0; i < 4; i++) out[i] = (unsigned char)(u >> (8 * i));
    }
    static int getint32(const unsigned char *in)
    {
        unsigned int u = 0;
        for(int i = 0; i < 4; i++) u |= (unsigned int)in[i] << (8 * i);
        return (int)u;
    }
    // false on a short read
    static bool readint32(gzFile f, int &v)
    {
        unsigned char b[4];
        if(gzread(f, b, 4) != 4) return false;
        v = getint32(b);
        return true;
    }

    void demoinfotext(fixedstring &info, const char *when, const char *mode, const char *map, int length)
    {
        bool small = length <= 1048576;
        formatfixed(info, "%s: %s, %s, %.2f%s", when, mode, map, length / (small ? 1024.0 : 1048576.0), small ? "kB" : "MB");
    }

    // the C library's time text without its line end
    static void timetext(fixedstring &out)
    {
        time_t now = time(nullptr);
        const char *t = ctime(&now);
        copyfixed(out, t ? t : "");
        for(int n = (int)strlen(out); n > 0 && (out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '\t'); n--)
            out[n - 1] = 0;
    }

    static void writerecord(fpsserver &s, int channel, const void *data, int length)
    {
        unsigned char head[12];
        putint32(head, s.matchtime);
        putint32(head + 4, channel);
        putint32(head + 8, length);
        gzwrite(s.demorecorder, head, sizeof(head));
        if(length > 0) gzwrite(s.demorecorder, data, length);
        s.demorecorded += (int)sizeof(head) + length;
    }

    void fpsserver::demopacket(int channel, const void *data, int len)
    {
        if(!demorecorder || demofull || len < 0) return;
        // a recording that reached its bound keeps what it has
        if(len > maxdemorecording - 12 - demorecorded)
        {
            demofull = true;
            return;
        }
        writerecord(*this, channel, data, len);
    }

    void fpsserver::setupdemorecord()
    {
        if(anylocalclients() || currentmode < 0 || currentmode > 18 || iscoopedit(currentmode)) return;
        FILE *temp = tmpfile();
        if(!temp) return;
        int fd = dup(fileno(temp));
        gzFile out = fd >= 0 ? gzdopen(fd, "wb9") : nullptr;
        if(!out)
        {
            if(fd >= 0) close(fd);
            fclose(temp);
            return;
        }
        // said before the recorder opens, so that the welcome is the first record
        broadcasttext("recording demo");
        demotemp = temp;
        demorecorder = out;
        demorecorded = 0;
        demofull = false;
        unsigned char header[demoheadersize];
        memcpy(header, demomagic, sizeof(demomagic));
        putint32(header + 16, demoversion);
        putint32(header + 20, protocolversion);
        gzwrite(demorecorder, header, sizeof(header));

        // the welcome grows as a live one does
        ENetPacket *packet = enet_packet_create(nullptr, 5000, 0);
        if(packet)
        {
            bytebuffer p(packet->data, 5000);
            writewelcome(p, -1, packet);
            demopacket(channelmessages, p.data, p.length());
            enet_packet_destroy(packet);
        }
        for(const servclient *ci : clients)
        {
            unsigned char block[4984], whole[5000];
            bytebuffer b(block, sizeof(block));
            packint(b, msgplayerinfo);
            packstring(ci->playername, b);
            packstring(ci->teamname, b);
            bytebuffer w(whole, sizeof(whole));
            packforward(w, ci->clientnumber, block, b.length());
            demopacket(channelmessages, whole, w.length());
        }
    }

    void fpsserver::enddemorecord()
    {
        if(!demorecorder) return;
        gzclose(demorecorder);
        demorecorder = nullptr;
        FILE *f = demotemp;
        demotemp = nullptr;
        if(!f) return;
        long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
        unsigned char *data = length > 0 && length < 0x7FFFFFFF ? new unsigned char[length] : nullptr;
        rewind(f);
        if(data && fread(data, 1, length, f) != (size_t)length)
        {
            delete[] data;
            data = nullptr;
        }
        fclose(f);
        if(!data) return;
        if(demostore.length >= maxdemos)
        {
            delete[] demostore[0].data;
            demostore.removeat(0);
        }
        demoentry &d = demostore.appendnew();
        fixedstring when;
        timetext(when);
        demoinfotext(d.info, when, modename(currentmode), servermapname, (int)length);
        d.data = data;
        d.length = (int)length;
        fixedstring text;
        formatfixed(text, "demo \"%s\" recorded", d.info);
        broadcasttext(text);
    }

    // the message of a refused demo file, null when it may be played
    static const char *refusal(gzFile f, const char *file, fixedstring &text)
    {
        unsigned char header[demoheadersize];
        if(!f)
        {
            formatfixed(text, "could not read demo \"%s\"", file);
            return text;
        }
        if(gzread(f, header, sizeof(header)) != (int)sizeof(header) || memcmp(header, demomagic, sizeof(demomagic)))
        {
            formatfixed(text, "\"%s\" is not a demo file", file);
            return text;
        }
        int version = getint32(header + 16), protocol = getint32(header + 20);
        if(version == demoversion && protocol == protocolversion) return nullptr;
        bool older = version < demoversion || (version == demoversion && protocol < protocolversion);
        formatfixed(text, "demo \"%s\" requires an %s version of Tormaquelin", file, older ? "older" : "newer");
        return text;
    }

    // ---- the check of a record before it goes out

    static void skiptext(bytebuffer &p)
    {
        char none[1];
        unpackstring(none, p, sizeof(none));
    }
    static void skipints(bytebuffer &p, int n)
    {
        for(int i = 0; i < n && !p.overread(); i++) unpackint(p);
    }

    // what only clients write: every client's reader refuses these
    static const int clientonlymsgs[] = {
        msgselfkill, msgspawnrequest, msgitemgrab, msgreserved24, msgpingout, msggetmap, msgmastermode, msgkick,
        msgclearbans, msgapprove, msgendlevel, msglistdemos, msggetdemo, msgrecorddemo, msgstopdemo, msgcleardemos
    };

    // Steps over the fields of one message as the server writes it (its
    // relayed copies of clients' messages too): the size table's where the
    // server's form is the clients' own, else the server's layout. False for
    // a type the server never writes; the caller tests p for a message cut short.
    static bool skipfields(int type, bytebuffer &p)
    {
        switch(type)
        {
            case msgplayerinfo: skiptext(p); skiptext(p); return true;
            case msgchat: case msgservertext: skiptext(p); return true;
            case msgsetteam: case msgteamchat: unpackint(p); skiptext(p); return true;
            case msgloadmap: skiptext(p); skipints(p, 2); return true;
            case msgrespawned: skipints(p, stateblockints); return true;
            case msgrepammo: unpackint(p); return true;
            case msgflagtake: skipints(p, 2); return true;
            case msgbasestate: unpackint(p); skiptext(p); skiptext(p); skipints(p, 2); return true;
            case msgteamscore: skiptext(p); unpackint(p); return true;
            // lists end at a negative number
            case msgmapitems:
                while(p.remaining() > 0 && !p.overread() && unpackint(p) >= 0) unpackint(p);
                return true;
            case msgplayerstates:
                while(p.remaining() > 0 && !p.overread() && unpackint(p) >= 0) skipints(p, resumedstateints);
                return true;
            // lists of a count, which the packet's end may cut as the reader's do
            case msgbaselist:
                for(int i = 0, n = unpackint(p); i < n && p.remaining() > 0 && !p.overread(); i++)
                {
                    unpackint(p);
                    skiptext(p);
                    skiptext(p);
                    skipints(p, 2);
                }
                return true;
            case msgflaglist:
                for(int i = 0, n = unpackint(p); i < n && p.remaining() > 0 && !p.overread(); i++)
                {
                    unpackint(p);
                    if(unpackint(p) < 0 && unpackint(p)) skipints(p, 3); // dropped where it lies
                }
                return true;
            case msgdemolist:
                for(int i = 0, n = unpackint(p); i < n && p.remaining() > 0 && !p.overread(); i++) skiptext(p);
                return true;
        }
        for(int t : clientonlymsgs) if(t == type) return false;
        int size = messagesize(type);
        if(size <= 0) return false;
        skipints(p, size - 1);
        return true;
    }

    // A record holds what the recorded server sent to everyone: its own
    // messages, among them the leaving and welcome of the recorded clients,
    // and blocks of what each client sent as it relayed them. The file may be
    // anybody's, so a record goes out only when every client's reader takes
    // it: no type the server never writes, no message cut short, no block in
    // a block, and in a block only what the dispatcher takes from a client.
    // The reason of a refusal goes into why.
    bool fpsserver::demorecordrefused(int channel, const unsigned char *data, int length, fixedstring &why) const
    {
        bytebuffer p((void *)data, length);
        if(channel == channelfiles) return false;
        if(channel == channelpositions)
        {
            while(p.remaining() > 0)
            {
                int type = unpackint(p);
                if(type == msgposition) unpackposition(p);
                if(type != msgposition || p.overread())
                {
                    formatfixed(why, "message %d among the positions", type);
                    return true;
                }
            }
            return false;
        }
        static const servclient recorded{}; // a remote client, as each block's sender was
        while(p.remaining() > 0)
        {
            int type = unpackint(p);
            if(type != msgforward)
            {
                if(skipfields(type, p) && !p.overread()) continue;
                formatfixed(why, "message %d", type);
                return true;
            }
            int sender = 0;
            bytebuffer block = unpackforward(p, sender);
            if(p.overread())
            {
                formatfixed(why, "message %d", type);
                return true;
            }
            while(block.remaining() > 0)
            {
                int relayed = unpackint(block);
                if(acceptsmessage(relayed, &recorded) >= 0 && skipfields(relayed, block) && !block.overread()) continue;
                formatfixed(why, "message %d in the block of client %d", relayed, sender);
                return true;
            }
        }
        return false;
    }

    void fpsserver::setupdemoplayback()
    {
        fixedstring file, text;
        formatfixed(file, "%s.dmo", (const char *)servermapname);
        // the name comes from a client: a map name's rules
        gzFile f = servermapname[0] && issafename(servermapname) ? gzopenlocated(file, "rb") : nullptr;
        if(const char *refused = refusal(f, file, text))
        {
            if(f) gzclose(f);
            broadcasttext(refused);
            return;
        }
        demoplayer = f;
        formatfixed(text, "playing demo \"%s\"", (const char *)file);
        broadcasttext(text);
        sendformatted(-1, channelmessages, "ri2", msgreplaymode, 1);
        if(!readint32(demoplayer, nextdemopacket)) enddemoplayback();
    }

    void fpsserver::playdemopackets()
    {
        while(demoplayer && matchtime >= nextdemopacket)
        {
            int channel = -1, length = -1;
            if(!readint32(demoplayer, channel) || !readint32(demoplayer, length) || channel < 0 ||
               channel >= protocolchannels || length < 0 || length > maxdemorecord)
            {
                enddemoplayback();
                return;
            }
            ENetPacket *packet = enet_packet_create(nullptr, length ? length : 1, 0);
            if(!packet || (length && gzread(demoplayer, packet->data, length) != length))
            {
                if(packet) enet_packet_destroy(packet);
                enddemoplayback();
                return;
            }
            enet_packet_resize(packet, length);
            fixedstring why;
            if(demorecordrefused(channel, packet->data, length, why))
                consoleprint(lineerror, "skipped a record of demo \"%s.dmo\" at %d ms: %s", (const char *)servermapname,
                             nextdemopacket, (const char *)why);
            else serversend(-1, channel, packet);
            if(!packet->referenceCount) enet_packet_destroy(packet);
            if(!readint32(demoplayer, nextdemopacket))
            {
                enddemoplayback();
                return;
            }
        }
    }

    void fpsserver::enddemoplayback()
    {
        if(!demoplayer) return;
        gzclose(demoplayer);
        demoplayer = nullptr;
        sendformatted(-1, channelmessages, "ri2", msgreplaymode, 0);
        broadcasttext("demo playback finished");
        for(const servclient *ci : clients) sendwelcomepacket(ci->clientnumber);
    }

    void fpsserver::listdemos(servclient &ci)
    {
        ENetPacket *packet = enet_packet_create(nullptr, 5000, ENET_PACKET_FLAG_RELIABLE);
        if(!packet) return;
        bytebuffer p(packet->data, 5000);
        packint(p, msgdemolist);
        packint(p, demostore.length);
        for(const demoentry &d : demostore) packstring(d.info, p);
        enet_packet_resize(packet, p.length());
        serversend(ci.clientnumber, channelmessages, packet);
        if(!packet->referenceCount) enet_packet_destroy(packet);
    }

    void fpsserver::senddemo(servclient &ci, int n)
    {
        if(!n) n = demostore.length;
        if(n < 1 || n > demostore.length) return;
        const demoentry &d = demostore[n - 1];
        ENetPacket *packet = enet_packet_create(nullptr, d.length + 16, ENET_PACKET_FLAG_RELIABLE);
        if(!packet) return;
        bytebuffer p(packet->data, 16);
        packint(p, msgdemofile);
        memcpy(packet->data + p.length(), d.data, d.length);
        enet_packet_resize(packet, p.length() + d.length);
        serversend(ci.clientnumber, channelfiles, packet);
        if(!packet->referenceCount) enet_packet_destroy(packet);
    }

    void fpsserver::cleardemos(int n)
    {
        fixedstring text;
        if(!n)
        {
            freedemos();
            broadcasttext("cleared all demos");
            return;
        }
        if(n < 1 || n > demostore.length) return;
        delete[] demostore[n - 1].data;
        demostore.removeat(n - 1);
        formatfixed(text, "cleared demo %d", n);
        broadcasttext(text);
    }

    void fpsserver::freedemos()
    {
        for(demoentry &d : demostore) delete[] d.data;
        demostore.shrink(0);
    }

    bool fpsserver::mayrequestfile(servclient &ci)
    {
        // the gap keeps remote clients from asking for megabytes in a loop
        if(ci.islocal) return true;
        // one file on its way at a time
        if(filetransferpending(ci.clientnumber)) return false;
        if(ci.lastfilerequest && (int)((unsigned int)lastrealclock - (unsigned int)ci.lastfilerequest) < filerequestgap)
            return false;
        ci.lastfilerequest = lastrealclock ? lastrealclock : 1;
        return true;
    }
}
