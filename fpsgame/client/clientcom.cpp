// The client's message writer and connection state.
#include <stdarg.h>
#include <string.h>
#include "fpsgame/client/clientcom.h"
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"

namespace fps
{
    // what a spectator on a remote server may still send without a privilege
    static bool spectatormayssend(int type, int privilege)
    {
        switch(type)
        {
            case msgchat: case msgsuggestmap: case msggetmap: case msgsetmaster: return true;
            default: return privilege != 0 && type > msgmapfile;
        }
    }

    void clientcom::sendgamemessage(int type, const char *format, ...)
    {
        if(isremote && isspectator && !spectatormayssend(type, cl.localplayer->privilegelevel)) return;
        static unsigned char scratch[5000];
        bytebuffer p(scratch, sizeof(scratch));
        packint(p, type);
        bool reliable = false;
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
        if(size < 0 || (size && count != size)) fatalerror("inconsistent msg size for %d (%d != %d)", type, count, size);
        int length = p.length();
        outqueue.append((unsigned char)(length & 0xFF));
        outqueue.append((unsigned char)(((length >> 8) & 0x7F) | (reliable ? 0x80 : 0)));
        outqueue.appendn(scratch, length);
    }

    void clientcom::disconnected()
    {
        isconnected = isremote = false;
        sentplayerinfo = false;
    }

    void clientcom::connected(bool remote)
    {
        isconnected = true;
        isremote = remote;
    }

    void clientcom::requestmap(const char *name) { loadmap(name, nullptr); }

    int clientcom::channelcount() const { return protocolchannels; }
}
