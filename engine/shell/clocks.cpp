// The clocks every floor reads, the quit signals and the poll of long
// operations: a key looked for meanwhile is taken, every other event is held
// for the main loop in the order it arrived.
#include <signal.h>
#include <string.h>
#include <SDL.h>
#include "engine/shell/shell.h"
#include "engine/core/core.h"

int gameclock = 0, framestep = 0, framecount = 0;
bool outsideframe = false;

static dynarray<SDL_Event> eventqueue;

// set by SIGINT and SIGTERM; a window closed during a long operation sets quitasked
static volatile sig_atomic_t quitsignalled = 0;
static bool quitasked = false;

static void onquitsignal(int) { quitsignalled = 1; }

void catchquitsignals()
{
    struct sigaction a;
    memset(&a, 0, sizeof(a));
    a.sa_handler = onquitsignal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(SIGINT, &a, nullptr);
    sigaction(SIGTERM, &a, nullptr);
}

bool quitrequested() { return quitsignalled || quitasked; }

bool pollforkey(int key)
{
    SDL_Event e;
    while(SDL_PollEvent(&e))
    {
        if(e.type == SDL_KEYDOWN && e.key.keysym.sym == key) return true;
        // the queued quit still ends the main loop once the operation is over
        if(e.type == SDL_QUIT) quitasked = true;
        eventqueue.append(e);
    }
    return false;
}

int heldeventcount() { return eventqueue.length; }
const SDL_Event &heldevent(int i) { return eventqueue[i]; }
void clearheldevents() { eventqueue.shrink(0); }

bool pollabort() { return pollforkey(SDLK_ESCAPE) || quitrequested(); }

// a frozen script loop can be ended as a long operation can
[[maybe_unused]] static bool scriptpollset = (scriptabortpoll = pollabort, true);
