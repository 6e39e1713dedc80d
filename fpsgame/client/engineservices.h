// What the client's game rules ask of the engine's camera, HUD, light,
// physics rays, bouncing bodies, effects and sound, gathered in one object.
// The game calls the engine through it, and a test puts a recording object
// of its own in its place to see every effect, sound and ray of a shot.
#pragma once
#include <stdint.h>
#include "util/geom.h"

struct dynent;

namespace fps
{
    struct engineservices
    {
        virtual ~engineservices() {}

        // the camera and the HUD
        virtual bool isviewthirdperson();
        virtual int thirdperson();         // the setting: 0 first person
        virtual vec3 viewup();
        virtual vec3 viewside();
        virtual void adddamageblend(int amount);
        virtual void adddamagecompass(int damage, const vec3 &source);

        // the static light reaching a point
        virtual void lightatpoint(const vec3 &p, vec3 &colour, vec3 &dir, float floor);

        // world rays and bouncing bodies
        virtual float raycast(const vec3 &o, const vec3 &dir, float maxdist, int mode);
        virtual float raycasthit(const vec3 &o, const vec3 &dir, vec3 &hit, float maxdist, int mode);
        virtual bool bouncestep(dynent *d, float seconds, float elasticity, float liquidfriction);
        virtual bool bounceframe(dynent *d, float elasticity, float liquidfriction);

        // particles, decals and dynamic lights
        virtual void emitsplash(int kind, int count, int fade, const vec3 &p);
        virtual void emitsplashtimed(int kind, int count, int fade, const vec3 &p, int chance);
        virtual void emittrail(int kind, int fade, const vec3 &from, const vec3 &to);
        virtual void emitflare(const vec3 &from, const vec3 &to, int fade, int kind, dynent *owner);
        virtual void emitfireball(const vec3 &p, float maxsize, int kind, int fade);
        virtual void emittext(const vec3 &p, const char *text, int kind, int fade);
        virtual void spawndecal(int type, const vec3 &centre, const vec3 &surface, float radius, const uint8_t colour[3],
                                int info);
        virtual void spawndynlight(const vec3 &origin, float radius, const vec3 &colour, int fade, int peak, int flags,
                                   float startradius, const vec3 &startcolour);

        // a game sound at a position, or at the listener without one
        virtual void startsound(int n, const vec3 *position);

        // the connection: a packet of the client's own to the server, the
        // packet of a client update at once, a fault in what the server sent
        virtual void sendtoserver(int channel, const unsigned char *data, int length, bool reliable);
        virtual void flushtoserver(dynent *player);
        virtual void serviceclient();
        virtual void sendclientupdate(dynent *player, int interval);
        virtual void badmessage(const char *text);
        virtual void leaveserver();
        // the in-process server stops playing its demo
        virtual void enddemoplayback();

        // bodies
        virtual void moveentityframe(dynent *d, int substeps, bool interpolated);
        virtual void refreshphysstate(dynent *d);
        virtual void pickspawnpoint(dynent *d, int index, int tag);
        // the point dropped to the floor below it; false without one in the world
        virtual bool dropposition(vec3 &p);
        virtual int realclock();
        // sight between two points, with the point a blocked ray reached
        virtual bool lineofsight(const vec3 &from, const vec3 &to, vec3 &reached);
        virtual bool findspawnspot(dynent *d, bool avoidothers);
        virtual void adddynenttocache(dynent *d);
        virtual void invalidatedynentcache();
        // the particles tied to an owner, null for every owner
        virtual void dropownerparticles(dynent *owner);

        // maps and edit mode
        virtual bool loadmap(const char *name, const char *displayname);
        virtual bool createemptymap(int sizeexponent, bool force, const char *name);
        virtual bool enlargeworld(bool force);
        virtual void remipworld(bool notify);
        virtual void applyentedit(int index, const vec3 &pos, int kind, int a0, int a1, int a2, int a3);
        virtual void switcheditmode(bool force);
    };

    // the engine itself, the object the client starts with
    engineservices &theengine();
}
