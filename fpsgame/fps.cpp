// The shooter module's entry into the engine: the "togpshade" command and the
// module object registered under "fps", which builds the server object first
// and then the client object.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/planetaccess.h"
#include "fpsgame/server/fpsserver.h"
#include "engine/core/core.h"

namespace fps
{
    // the one client of the run once the module started; the planet flags live in it
    static fpsclient *theclient = nullptr;

    bool planetvertexscattering() { return theclient && theclient->planetvertexscattering; }
    bool planetscatteringshaders() { return theclient && theclient->planetscatteringshaders; }

    // 1 plain fixed-function planets, 2 with per-vertex scattering, anything else the scattering shaders
    static void togpshade(int *n)
    {
        if(!theclient) return;
        theclient->planetscatteringshaders = *n != 1 && *n != 2;
        theclient->planetvertexscattering = *n == 2;
        consoleinfo("togpshade:%d (%d/%d)", *n, theclient->planetscatteringshaders ? 1 : 0,
                    theclient->planetvertexscattering ? 1 : 0);
    }
    static bool togpshaderegistered = registercommand("togpshade", togpshade, "i");

    struct fpsgame : igame
    {
        igameclient *createclient() override { return theclient = new fpsclient; }
        igameserver *createserver() override { return new fpsserver; }
    };

    static fpsgame module;
    static gamemoduleregistration registration("fps", &module);
}
