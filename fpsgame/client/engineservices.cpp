// The engine's side of the client's services: each call goes to the engine
// subsystem that owns it.
#include "fpsgame/client/engineservices.h"
#include "engine/render/render.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/fx/fx.h"
#include "engine/sound/sound.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"
#include "engine/shell/gamemodule.h"
#include "engine/driver/driver.h"
#include "fpsgame/server/fpsserver.h"

namespace fps
{
    // The leading colons matter throughout this class: without them the name would find the member
    // itself, and the call would recurse without end.
    bool engineservices::isviewthirdperson() { return ::isviewthirdperson(); }
    // This reads an engine variable, not a function, so the caller gets its value at the time of
    // the call.
    int engineservices::thirdperson() { return ::thirdperson; }
    // Returned by value, so the result does not follow later turns of the view.
    vec3 engineservices::viewup() { return ::viewup; }
    vec3 engineservices::viewside() { return ::viewside; }
    void engineservices::adddamageblend(int amount) { ::adddamageblend(amount); }
    void engineservices::adddamagecompass(int damage, const vec3 &source) { ::adddamagecompass(damage, source); }

    void engineservices::lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, float floor)
    {
        ::lightatpoint(p, colour, dir, nullptr, floor);
    }

    // Callers choose the distance and mode; the last two engine arguments are fixed here.
    float engineservices::raycast(const vec3 &o, const vec3 &dir, float maxdist, int mode)
    {
        return ::raycast(o, dir, maxdist, mode, 0, nullptr);
    }
    // Also fills hit, which the caller must supply, besides returning the distance.
    float engineservices::raycasthit(const vec3 &o, const vec3 &dir, vec3 &hit, float maxdist, int mode)
    {
        return ::raycasthit(o, dir, hit, maxdist, mode, 0);
    }
    bool engineservices::bouncestep(dynent *d, float seconds, float elasticity, float liquidfriction)
    {
        return ::bouncestep(d, seconds, elasticity, liquidfriction);
    }
    bool engineservices::bounceframe(dynent *d, float elasticity, float liquidfriction)
    {
        return ::bounceframe(d, elasticity, liquidfriction);
    }

    void engineservices::emitsplash(int kind, int count, int fade, const vec3 &p) { ::emitsplash(kind, count, fade, p); }
    void engineservices::emitsplashtimed(int kind, int count, int fade, const vec3 &p, int chance)
    {
        ::emitsplashtimed(kind, count, fade, p, chance);
    }
    void engineservices::emittrail(int kind, int fade, const vec3 &from, const vec3 &to) { ::emittrail(kind, fade, from, to); }
    // Here fade comes before kind, while emittrail and emitsplash take the kind first. Both are
    // plain integers, so swapped values would compile without a warning.
    void engineservices::emitflare(const vec3 &from, const vec3 &to, int fade, int kind, dynent *owner)
    {
        ::emitflare(from, to, fade, kind, owner);
    }
    void engineservices::emitfireball(const vec3 &p, float maxsize, int kind, int fade)
    {
        ::emitfireball(p, maxsize, kind, fade);
    }
    void engineservices::emittext(const vec3 &p, const char *text, int kind, int fade) { ::emittext(p, text, kind, fade); }
    // The array bound on colour is not enforced by the language. The caller must pass a pointer to
    // at least three bytes.
    void engineservices::spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius,
                                    const uint8_t colour[3], int info)
    {
        ::spawndecal(type, centre, surface, radius, colour, info);
    }
    void engineservices::spawndynlight(const vec3 &origin, float radius, const vec3 &colour, int fade, int peak, int flags,
                                       float startradius, const vec3 &startcolour)
    {
        ::spawndynlight(origin, radius, colour, fade, peak, flags, startradius, startcolour);
    }

    // A null position is passed on as it is; physicsevent uses it for the local player's own
    // sounds.
    void engineservices::startsound(int n, const vec3 *position) { ::startsound(n, position, nullptr); }

    // Wraps raw bytes in an ENet packet. ENet copies the data with these flags, so the caller may
    // reuse its buffer after the call. The length must not be negative, because the cast would
    // turn it into a huge size.
    void engineservices::sendtoserver(int channel, const unsigned char *data, int length, bool reliable)
    {
        ENetPacket *packet = enet_packet_create(data, (size_t)length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        // ENet returns null when it cannot allocate the packet, and the message is then dropped,
        // even one marked reliable.
        if(packet) ::sendtoserver(packet, channel);
    }
    // The same engine call as sendclientupdate, but with an interval of 0 in place of the
    // caller's.
    void engineservices::flushtoserver(dynent *player) { ::sendclientupdate(player, 0); }
    void engineservices::serviceclient() { ::serviceclient(); }
    void engineservices::sendclientupdate(dynent *player, int interval) { ::sendclientupdate(player, interval); }
    void engineservices::badmessage(const char *text) { ::badmessage(text); }
    void engineservices::leaveserver() { ::leaveserver(false, false); }
    void engineservices::enddemoplayback()
    {
        // Does nothing when no game server exists in this process. The cast is not checked at run
        // time, so it relies on gameserver being an fpsserver.
        if(gameserver) static_cast<fpsserver *>(gameserver)->enddemoplayback();
    }

    void engineservices::moveentityframe(dynent *d, int substeps, bool interpolated)
    {
        ::moveentityframe(d, substeps, interpolated);
    }
    void engineservices::refreshphysstate(dynent *d) { ::refreshphysstate(d); }
    void engineservices::pickspawnpoint(dynent *d, int index, int tag) { ::pickspawnpoint(d, index, tag); }
    // The point is passed by reference, and the result says whether a place was found; placedrop
    // gives the flag no position when it is false.
    bool engineservices::dropposition(vec3 &p) { return ::dropposition(p, 1, 0); }
    // Reads the engine's clock variable, so two calls may give different values.
    int engineservices::realclock() { return ::realclock; }
    bool engineservices::lineofsight(const vec3 &from, const vec3 &to, vec3 &reached)
    {
        return ::lineofsight(from, to, reached);
    }
    bool engineservices::findspawnspot(dynent *d, bool avoidothers) { return ::findspawnspot(d, avoidothers); }
    void engineservices::adddynenttocache(dynent *d) { ::adddynenttocache(d); }
    void engineservices::invalidatedynentcache() { ::invalidatedynentcache(); }
    void engineservices::dropownerparticles(dynent *owner) { ::dropownerparticles(owner); }

    bool engineservices::loadmap(const char *name, const char *displayname) { return ::loadmap(name, displayname); }
    // The engine's result is handed back, so callers can tell a refused map from a created one.
    bool engineservices::createemptymap(int sizeexponent, bool force, const char *name)
    {
        return ::createemptymap(sizeexponent, force, name);
    }
    bool engineservices::enlargeworld(bool force) { return ::enlargeworld(force); }
    void engineservices::remipworld(bool notify) { ::remipworld(notify); }
    // The trailing false is fixed here, so users of this interface cannot choose that engine
    // option.
    void engineservices::applyentedit(int index, const vec3 &pos, int kind, int a0, int a1, int a2, int a3)
    {
        ::applyentedit(index, pos, kind, a0, a1, a2, a3, false);
    }
    void engineservices::switcheditmode(bool force) { ::switcheditmode(force); }

    // Gives access to one shared object, built on the first call. Being local to the function, it
    // exists whenever it is asked for, even during the start-up of other static objects, and C++
    // guarantees that it is built once.
    engineservices &theengine()
    {
        static engineservices engine;
        return engine;
    }
}
