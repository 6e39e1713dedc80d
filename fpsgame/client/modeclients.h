// The client sides of the capture, assassin and capture-the-flag modes: the
// copies of the bases and flags the server keeps, their drawing, radar and
// spawn choice, and the reading of the modes' messages.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "fpsgame/capturerules.h"
#include "util/containers.h"
#include "util/geom.h"
#include "util/text.h"

struct mapentity;
struct bytebuffer;
struct dynent;

namespace fps
{
    struct fpsclient;
    struct fpsplayer;
    struct packetreader;

    enum { basekind = 24, flagkind = 30 };

    // one entry of the base or flag list the client reports: a value and a point in 1/16
    void writemodelistentry(bytebuffer &p, int value, const vec3 &pos);

    // twice the largest distance of the records' points from their mean; 0 without any
    template<class T> float spreadrange(const dynarray<T> &list, vec3 T::*pos)
    {
        vec3 centre(0, 0, 0);
        for(const T &r : list) centre += r.*pos;
        if(list.length) centre = centre * (1.0f / list.length);
        float range = 0;
        for(const T &r : list)
        {
            float d = 2 * (r.*pos).distanceto(centre);
            if(d > range) range = d;
        }
        return range;
    }

    struct clientbase
    {
        vec3 position, labelpos;
        fixedstring owner, enemy, name, label;
        int ammogroup = 0, ammotype = 0, ammo = 0, owners = 0, enemies = 0, converted = 0, capturetime = -1;
        mapentity *entity = nullptr;
    };

    struct clientteamscore
    {
        fixedstring team;
        int score = 0;
    };

    struct captureclient
    {
        fpsclient &cl;
        dynarray<clientbase> bases;
        dynarray<clientteamscore> scores;
        float radarrange = 0;
        int lastammobase = -1; // where the last automatic ammunition request was made
        intsetting capturetether{ "capturetether", 0, 1, 1, bitpersistent };
        intsetting autorepammo{ "autorepammo", 0, 1, 1, bitpersistent };
        commandobject repammocmd{ "repammo", repammo, "", this };

        explicit captureclient(fpsclient &cl) : cl(cl) {}

        static void repammo(captureclient *cc);

        // the bases of the map just loaded, in entity order
        void setupbases();
        // the base list the client reports after a map load
        void writebaselist(bytebuffer &p) const;
        // the score of a team, added with 0 when missing
        clientteamscore &findscore(const char *team);
        // messages 57 to 59; false for another type
        bool readmessage(int type, bytebuffer &p);
        // the team's base nearest to (or farthest from) other owners' bases, or its
        // least attacked one; -1 when it has none
        int pickbase(const char *team, bool unattacked, bool farthest) const;
        // a player start near a base of the team, -1 leaves the choice to the engine
        int pickspawn(const char *team) const;
        // the frame update's automatic ammunition request
        void checkammo();

        void renderbases();
        void drawradar(const fpsplayer &d, int w, int h);
    };

    // the players the local one hunts and the ones that hunt it, as the
    // server tells them, and the radar that shows both; see assassinclient.cpp
    struct assassinmodeclient
    {
        fpsclient &cl;
        dynarray<fpsplayer *> targets, hunters; // each player at most once
        float radarrange = 0;
        explicit assassinmodeclient(fpsclient &cl) : cl(cl) {}

        bool istarget(fpsplayer *d) const { return targets.find(d) >= 0; }
        bool ishunter(fpsplayer *d) const { return hunters.find(d) >= 0; }

        // a fresh map: empty lists, and a range that spans its spawn points and items
        void setupmap();
        // the server's target and hunter messages; false for another type
        bool readmessage(int type, bytebuffer &p);
        // a player about to be freed leaves both lists
        void removeplayer(fpsplayer *d);
        // the range the radar shows: its own, within the player's cap
        float shownrange() const;
        // one blip per player of the list on the radar square at x, y
        void drawblips(const dynarray<fpsplayer *> &list, float x, float y, float size, float range) const;
        // one square of the bound texture
        static void drawsquare(float x, float y, float size);
    };

    struct clientflag
    {
        vec3 droploc, spawnloc;
        int team = 0, score = 0, droptime = 0;
        uint8_t pickuplatch = 0;
        fpsplayer *owner = nullptr;
        mapentity *entity = nullptr;
        vec3 interppos;
        float interpyaw = 0;
        int interptime = 0; // 0: no interpolation
    };

    struct ctfmodeclient
    {
        fpsclient &cl;
        dynarray<clientflag> flags;
        float radarrange = 0;
        explicit ctfmodeclient(fpsclient &cl) : cl(cl) {}

        // the flags of the map just loaded, at most maxflags
        void setupflags();
        void writeflaglist(bytebuffer &p) const;
        // messages 78 to 83; false for another type
        bool readmessage(packetreader &r, int type, bytebuffer &p);
        // where the flag is shown and how it turns; x below 0: nowhere
        vec3 flagposition(const clientflag &f, float &yaw) const;
        void flageffect(const clientflag &f, const vec3 &from, const vec3 &to);
        // the frame update's flag touching
        void checkflags();
        // a player who leaves carries no flag any more
        void forgetcarrier(const fpsplayer *d);
        void renderflags();
        void drawradar(const fpsplayer &d, int w, int h);

    private:
        void startinterpolation(clientflag &f);
        // lifted by 4 and dropped to the floor, (-1, -1, -1) without one
        void placedrop(clientflag &f, const vec3 &at);
        void readscore(packetreader &r, bytebuffer &p);
        void readlist(bytebuffer &p);
        // "You" or the player's name
        const char *whose(const fpsplayer *d) const;
    };
}
