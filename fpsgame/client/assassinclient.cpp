// The assassin client: the targets and hunters the server names, kept free of
// doubles and of players that have left, and the radar's blips of both.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/huddraw.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/render/render.h"
#include "engine/world/world.h"

namespace fps
{
    // Keeps two lists of players, targets and hunters, which grow only through the server's
    // messages, and turns them into radar blips. The lists hold plain pointers, so removeplayer
    // must take a player out of both before that player is freed. setupmap empties them and
    // measures the map's spread, which shownrange limits for display.
    static bool spansradar(const mapentity &e) { return e.entkind == entplayerstart || e.entkind >= enginekinds; }

    void assassinmodeclient::setupmap()
    {
        targets.shrink(0);
        hunters.shrink(0);
        vec3 mean(0, 0, 0);
        int count = 0;
        const dynarray<mapentity *> &ents = cl.ents.entitylist();
        for(const mapentity *e : ents) if(spansradar(*e))
        {
            mean += e->entpos;
            count++;
        }
        // Zero stands for a map without a counted entity, and shownrange then answers with the
        // cap.
        radarrange = 0;
        if(!count) return;
        mean = mean * (1.0f / count);
        for(const mapentity *e : ents)
        {
            if(!spansradar(*e)) continue;
            float d = e->entpos.distanceto(mean);
            // Twice the greatest distance from the mean, so entities at x 0 and x 300 have their
            // mean at 150 and give a range of 300.
            if(2 * d > radarrange) radarrange = 2 * d;
        }
    }

    static void addonce(dynarray<fpsplayer *> &list, fpsplayer *d)
    {
        if(d && list.find(d) < 0) list.append(d);
    }

    bool assassinmodeclient::readmessage(int type, bytebuffer &p)
    {
        if(type == msgtargetsclear || type == msghuntersclear)
        {
            if(isassassin(cl.playmode)) (type == msgtargetsclear ? targets : hunters).shrink(0);
            return true;
        }
        if(type != msgtargetadd && type != msgtargetdrop && type != msghunteradd && type != msghunterdrop) return false;
        // The number is read before the mode test, so a message ignored in another mode still
        // leaves the buffer at the next one.
        int n = unpackint(p);
        if(!isassassin(cl.playmode)) return true;
        dynarray<fpsplayer *> &list = type == msgtargetadd || type == msgtargetdrop ? targets : hunters;
        if(type == msgtargetadd || type == msghunteradd) addonce(list, cl.getremoteplayer(n));
        else if(n >= 0 && n < cl.remoteplayers.length && cl.remoteplayers[n]) list.removeall(cl.remoteplayers[n]);
        return true;
    }

    void assassinmodeclient::removeplayer(fpsplayer *d)
    {
        targets.removeall(d);
        hunters.removeall(d);
    }

    float assassinmodeclient::shownrange() const
    {
        float cap = (float)cl.maxradarscale;
        return radarrange > 0 && radarrange <= cap ? radarrange : cap;
    }

    void assassinmodeclient::drawsquare(float x, float y, float size) { texturedquad(x, y, x + size, y + size, 0, 0, 1, 1); }

    void assassinmodeclient::drawblips(const dynarray<fpsplayer *> &list, float x, float y, float size, float range) const
    {
        // a radar without range shows nothing rather than divide by it
        if(range <= 0) return;
        const fpsplayer &me = *cl.localplayer;
        for(const fpsplayer *d : list)
        {
            vec3 offset = d->pos - me.pos;
            offset.z = 0;
            float dist = offset.length();
            // A player beyond the range is pulled in to the rim: at range 100 an offset 200 long
            // is halved.
            if(dist > range) offset = offset * (range / dist);
            offset.rotatez(-me.yaw * 0.017453292f);
            // The factor 0.95 leaves room for the square's own 0.05. With size 200 a player at the
            // same spot gets a square from 95 to 105, centred on 100, and one at the right rim
            // gets 190 to 200.
            drawsquare(x + (offset.x / range + 1) * size * 0.5f * 0.95f, y + (offset.y / range + 1) * size * 0.5f * 0.95f,
                       0.05f * size);
        }
    }
}
