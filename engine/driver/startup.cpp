// Program entry: the command line, the start-up sequence with its progress
// lines, and the orderly shutdown.
#include <SDL.h>
#include <enet/enet.h>
#include <stdio.h>
#include <stdlib.h>
#include "engine/driver/driver.h"
#include "engine/world/world.h"
#include "engine/driver/driver.h"
#include "engine/net/net.h"
#include "engine/sound/sound.h"
#include "engine/core/core.h"
#include "engine/render/render.h"
#include "engine/models/models.h"
#include "engine/fx/fx.h"

bool initcfgrestored = false;

// ---------------------------------------------------------------------------
// Command line

static bool anyargumentstarts(int argc, char **argv, const char *prefix)
{
    for(int i = 1; i < argc; i++) if(!strncmp(argv[i], prefix, strlen(prefix))) return true;
    return false;
}

// "-l": a path below "packages/" names the map by the rest
static const char *firstmapname(char *value)
{
    normalisepath(value);
    fixedstring packages;
    copyfixed(packages, "packages/");
    normalisepath(packages);
    const char *at = strstr(value, packages);
    return at ? at + strlen(packages) : value;
}

static int shaderlevel(int n) { return n < 1 ? 0 : (n > 3 ? 2 : n - 1); }

// false when the letter is not one of the shell's own
static bool shelloption(const char *arg, int argc, char **argv, startoptions &opts)
{
    char *value = const_cast<char *>(arg + 2);
    int n = atoi(value);
    switch(arg[1])
    {
        case 'q':
            printf("Using home directory: %s\n", value);
            sethomepath(value);
            break;
        case 'k':
            printf("Adding package directory: %s\n", value);
            addsearchdir(value);
            break;
        case 'r':
            runscriptfile(*value ? value : "init.cfg");
            initcfgrestored = true;
            break;
        case 'd': opts.dedicated = true; break;
        case 'w':
            scr_w = n < 320 ? 320 : n;
            if(!anyargumentstarts(argc, argv, "-h")) scr_h = scr_w * 3 / 4;
            break;
        case 'h':
            scr_h = n < 200 ? 200 : n;
            if(!anyargumentstarts(argc, argv, "-w")) scr_w = scr_h * 4 / 3;
            break;
        case 'z': depthbits = n; break;
        case 'b': colorbits = n; break;
        case 'a': fsaa = n; break;
        case 'v': vsync = n; break;
        case 't': fullscreen = n; break;
        case 's': stencilbits = n; break;
        case 'f':
            shaders = n ? 1 : 0;
            shaderprecision = n ? shaderlevel(n) : 0;
            break;
        case 'l': opts.firstmap = firstmapname(value); break;
        case 'x': opts.script = value; break;
        default: return false;
    }
    return true;
}

void readcommandline(int argc, char **argv, startoptions &opts)
{
    for(int i = 1; i < argc; i++)
    {
        char *arg = argv[i];
        if(arg[0] != '-')
        {
            pendingoptions.append(arg);
            continue;
        }
        if(arg[1] >= 'a' && arg[1] <= 'z' && shelloption(arg, argc, argv, opts)) continue;
        if(parseserveroption(arg))
        {
            if(arg[1] == 'g') opts.modulename = arg + 2;
            continue;
        }
        pendingoptions.append(arg);
    }
}

// ---------------------------------------------------------------------------
// Shutdown

static const char *const initcfgsettings[] = {
    "fullscreen", "scr_w", "scr_h", "colorbits", "depthbits", "stencilbits", "fsaa", "vsync",
    "shaders", "shaderprecision", "soundchans", "soundfreq", "soundbufferlen"
};

void saveinitcfg()
{
    if(!initcfgrestored) return;
    fixedstring target, temp;
    copyfixed(target, locatefile("init.cfg", "w"));
    // written beside the old file and renamed over it, so a failed write keeps it
    if(formatfixed(temp, "%s.tmp", target) >= fixedstringsize) return;
    FILE *f = fopen(temp, "w");
    if(!f) return;
    fprintf(f, "// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n");
    for(const char *name : initcfgsettings)
    {
        // a setting of a subsystem that is not there would read back as an error
        ident *id = findident(name);
        if(id && id->kind == kindint) fprintf(f, "%s %d\n", name, *id->intstorage);
    }
    bool failed = ferror(f) != 0;
    if(fclose(f) != 0) failed = true;
    if(failed || rename(temp, target) != 0) remove(temp);
}

void shutdownengine()
{
    destroyserverhost();
    SDL_ShowCursor(1);
    freecubearray(octroot);
    octroot = nullptr;
    freeidents();
    releasekeymap();
    freeallmodels();
    closeaudio();
    SDL_Quit();
}

void quit()
{
    saveinitcfg();
    saveserverlist();
    cancelconnect();
    leaveserver(true, false);
    writecfg();
    shutdownengine();
    exit(0);
}
SCRIPTCOMMAND(quit, "");

// ---------------------------------------------------------------------------
// Start-up

static void initline(const char *what) { printf("init: %s\n", what); }

static void initvideo()
{
    initline("video: mode");
    int usedcolorbits = 0, useddepthbits = 0, usedsamples = 0;
    openwindow(usedcolorbits, useddepthbits, usedsamples);

    initline("video: misc");
    SDL_WM_SetCaption("tormaquelin engine", nullptr);
    SDL_EnableKeyRepeat(0, 30);
    SDL_ShowCursor(0);

    initline("gl");
    probeglextensions();
    setupgl(scr_w, scr_h, usedcolorbits, useddepthbits, usedsamples);
    placeholdertex = texturebyname("data/notexture.png", 0, true, true);
    if(!placeholdertex) fatalerror("could not find core textures");
}

static void initconsole()
{
    initline("console");
    persistmode = false;
    if(!runscriptfile("data/stdlib.cfg"))
        fatalerror("cannot find data files (you are running from the wrong folder, try .bat file in the main folder)");
    if(!runscriptfile("data/font.cfg")) fatalerror("cannot find font definitions");
    if(!selectfont("default")) fatalerror("no default font specified");
    showbackground("initializing...", nullptr, nullptr);
    outsideframe = true;
}

static void initconfig()
{
    initline("cfg");
    exec("data/keymap.cfg");
    exec("data/stdedit.cfg");
    exec("data/menus.cfg");
    exec("data/sounds.cfg");
    exec("data/brush.cfg");
    runscriptfile("mybrushes.cfg");
    if(const char *servers = gameclient->serverlistfile()) runscriptfile(servers);

    persistmode = true;
    initphase = phaseconfig;
    if(!runscriptfile(gameclient->configfile())) exec(gameclient->defaultsfile());
    runscriptfile(gameclient->autoexecfile());

    initphase = phaserunning;
    persistmode = false;
    fixedstring gamecfg;
    formatfixed(gamecfg, "data/game_%s.cfg", gameclient->modulename());
    exec(gamecfg);
    persistmode = true;
}

int shellmain(int argc, char **argv)
{
    // a log read by other programs must not lose lines when the process dies
    setvbuf(stdout, nullptr, _IOLBF, 0);

    initphase = phaseoptions;
    startoptions opts;
    readcommandline(argc, argv, opts);
    initphase = phaserunning;

    initline("sdl");
    // a dedicated server has no display and no sound card to ask for
    Uint32 sdlparts = opts.dedicated ? SDL_INIT_TIMER : SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO;
    if(SDL_Init(sdlparts) < 0) fatalerror("Unable to initialize SDL: %s", SDL_GetError());
    // after SDL's own handlers, which a long operation would leave unread until its end
    catchquitsignals();

    initline("enet");
    if(enet_initialize() < 0) fatalerror("Unable to initialise network module");

    startserver(opts.dedicated);
    // a module without a client half can only serve
    if(!gameclient) fatalerror("cannot start game module: %s", opts.modulename);

    initvideo();
    initconsole();

    initline("gl: effects");
    loadstdshaders();
    setupparticles();
    loaddecals();

    initline("world");
    playerent = cameraent = gameclient->dynentat(0);
    createemptymap(0, true, "");

    initline("sound");
    openaudio();

    initconfig();

    initline("localconnect");
    attachlocalclient();
    gameclientcom->connected(false);
    // a first map that is not there leaves the game on its own start map, not on an empty
    // plain; an empty name asks for no map and keeps the plain
    const char *first = opts.firstmap ? opts.firstmap : gameclient->startmapname();
    if(first[0] && !mapfilefound(first)) first = gameclient->startmapname();
    gameclientcom->requestmap(first);
    if(opts.script) runscriptint(opts.script);

    initline("mainloop");
    openmumblelink();
    frametimes.clear();
    mainloop();
    return 0;
}
