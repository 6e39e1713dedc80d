// libFuzzer target of the shooter client's reader. The input is cut into
// packets from the server on channels 0, 1 and 2, each read by a client
// object in a world without GL; its engine is a stand-in that keeps the
// connection (a fault only ends the packet) and loads no file.  There is no
// GL context either: the target runs in an empty home of its own, where no
// packages/ gives a picture to upload (an edit that makes water asks for the
// caustics).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "engine/shell/gamemodule.h"
#include "fpsgame/client/fpsclient.h"
#include "util/files.h"

namespace
{
struct fakeengine : fps::engineservices
{
    bool isviewthirdperson() override { return false; }
    int thirdperson() override { return 0; }
    vec3 viewup() override { return vec3(0, 0, 1); }
    vec3 viewside() override { return vec3(0, -1, 0); }
    void adddamageblend(int) override {}
    void adddamagecompass(int, const vec3 &) override {}
    void lightatpoint(const vec3 &, vec3 &colour, vec3 &dir, float) override
    {
        colour = vec3(1, 1, 1);
        dir = vec3(0, 0, 1);
    }
    float raycast(const vec3 &, const vec3 &, float maxdist, int) override { return maxdist; }
    float raycasthit(const vec3 &o, const vec3 &dir, vec3 &hit, float maxdist, int) override
    {
        hit = o + dir * maxdist;
        return maxdist;
    }
    bool bouncestep(dynent *, float, float, float) override { return false; }
    bool bounceframe(dynent *, float, float) override { return false; }
    void emitsplash(int, int, int, const vec3 &) override {}
    void emitsplashtimed(int, int, int, const vec3 &, int) override {}
    void emittrail(int, int, const vec3 &, const vec3 &) override {}
    void emitflare(const vec3 &, const vec3 &, int, int, dynent *) override {}
    void emitfireball(const vec3 &, float, int, int) override {}
    void emittext(const vec3 &, const char *text, int, int) override
    {
        if(strlen(text) > 300) abort();
    }
    void spawndecal(int, const vec3 &, const vec3 &, float, const uint8_t[3], int) override {}
    void spawndynlight(const vec3 &, float, const vec3 &, int, int, int, float, const vec3 &) override {}
    void startsound(int, const vec3 *) override {}
    void sendtoserver(int, const unsigned char *, int, bool) override {}
    void flushtoserver(dynent *) override {}
    void serviceclient() override {}
    void sendclientupdate(dynent *, int) override {}
    void badmessage(const char *) override {}
    void leaveserver() override {}
    void enddemoplayback() override {}
    void moveentityframe(dynent *, int, bool) override {}
    void refreshphysstate(dynent *) override {}
    void pickspawnpoint(dynent *, int, int) override {}
    bool dropposition(vec3 &) override { return false; }
    int realclock() override { return 0; }
    bool loadmap(const char *, const char *) override { return false; }
    bool createemptymap(int, bool, const char *) override { return true; }
    void switcheditmode(bool) override {}
    bool enlargeworld(bool) override { return true; }
    void remipworld(bool) override {}
    void applyentedit(int, const vec3 &, int, int, int, int, int) override {}
};
}

// each packet: a control byte (bits 0-1 the channel, 3 meaning 1; bit 2 the
// server is remote), a 16-bit length, the bytes
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fps::fpsclient *cl = nullptr;
    static fakeengine engine;
    if(!cl)
    {
        // after libFuzzer has read the first input by its path
        static char home[] = "/tmp/tmfuzzclientXXXXXX";
        if(!mkdtemp(home) || chdir(home)) abort();
        fixedstring dir;
        formatfixed(dir, "%s/", home);
        sethomepath(dir);
        igame *module = *gamemodules->lookup("fps");
        cl = static_cast<fps::fpsclient *>(module->createclient());
        cl->setup();
        cl->engine = &engine;
    }
    size_t pos = 0;
    while(pos < size)
    {
        int control = data[pos++];
        int length = pos < size ? data[pos++] : 0;
        if(pos < size) length |= data[pos++] << 8;
        if((size_t)length > size - pos) length = (int)(size - pos);
        // a copy of its own size, so that a read past the packet is seen
        uint8_t *packet = (uint8_t *)malloc(length ? length : 1);
        memcpy(packet, data + pos, length);
        pos += length;
        cl->com.isremote = (control & 4) != 0;
        int channel = control & 3;
        bytebuffer p(packet, length);
        cl->com.readpacket(channel == 3 ? 1 : channel, p);
        if(p.pos > p.limit) abort();
        free(packet);
    }
    cl->com.disconnected();
    cl->com.outqueue.shrink(0);
    return 0;
}
