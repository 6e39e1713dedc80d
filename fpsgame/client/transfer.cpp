// Map and demo transfer on the client: the upload of the map being edited
// together, and the maps and demos that arrive on the file channel. What
// arrives is outside input: a map is loaded in the mode where a corrupt one
// is an error and an empty world, and its file never stays behind.
#include <stdio.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"
#include "util/files.h"

namespace fps
{
    static void removelocated(const char *file)
    {
        const char *path = locatefile(file, "rb");
        if(pathexists(path)) remove(path);
    }

    // the map file's bytes go to the server when it is small enough
    static void sendmapfile(const char *file)
    {
        FILE *f = fopenlocated(file, "rb");
        if(!f)
        {
            consoleprint(lineerror, "could not read map");
            return;
        }
        long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
        if(length > maxmapupload) consoleprint(lineerror, "map is too large");
        else if(length <= 0) consoleprint(lineerror, "could not read map");
        else sendfiledata(-1, channelfiles, f, "");
        fclose(f);
    }

    void clientcom::sendmap(clientcom *cc)
    {
        fpsclient &cl = cc->cl;
        if(!iscoopedit(cl.playmode) || (cc->isspectator && !cl.localplayer->privilegelevel))
        {
            consoleprint(lineerror, "\"sendmap\" only works in coopedit mode");
            return;
        }
        consoleinfo("sending map...");
        fixedstring name, file;
        formatfixed(name, "sendmap_%d", cl.clienttime);
        formatfixed(file, "packages/base/%s.ogz", name);
        if(writemapfile(name, true)) sendmapfile(file);
        else consoleprint(lineerror, "could not read map");
        removelocated(file);
    }

    static void receivemap(fpsclient &cl, const unsigned char *data, int length)
    {
        if(!iscoopedit(cl.playmode)) return;
        fixedstring shown, name, file;
        copyfixed(shown, cl.currentmapname);
        formatfixed(name, "getmap_%d", cl.clienttime);
        formatfixed(file, "packages/base/%s.ogz", name);
        filereplacement w;
        if(!openforwrite(w, file, "wb")) return;
        fwrite(data, 1, length, w.file);
        consoleinfo("received map");
        if(finishwrite(w, file)) loadoutsidemap(name, shown[0] ? shown : nullptr);
        removelocated(file);
    }

    static void receivedemo(const fpsclient &cl, const unsigned char *data, int length)
    {
        fixedstring file;
        formatfixed(file, "%d.dmo", cl.clienttime);
        filereplacement w;
        if(!openforwrite(w, file, "wb")) return;
        fwrite(data, 1, length, w.file);
        if(finishwrite(w, file)) consoleinfo("received demo \"%s\"", file);
    }

    void fpsclient::receivegamefile(const unsigned char *data, int length)
    {
        if(!data || length <= 0) return;
        bytebuffer p((void *)data, length);
        int type = unpackint(p);
        if(p.overread()) return;
        if(type == msgmapfile) receivemap(*this, data + p.pos, length - p.pos);
        else if(type == msgdemofile) receivedemo(*this, data + p.pos, length - p.pos);
    }
}
