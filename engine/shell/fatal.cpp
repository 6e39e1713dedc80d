// What a fatal error undoes of the shell before the program ends: the cursor
// comes back, the notice is shown and SDL is shut down.
#include <SDL.h>
#include "engine/shell/shell.h"

void platformmessagebox(const char *title, const char *text)
{
    // no dialog toolkit is linked: the line already printed is the notice,
    // and a headless run must never wait for an answer
}

static void shellfatalcleanup(const char *message)
{
    SDL_ShowCursor(1);
    platformmessagebox("tormaquelin fatal error", message);
    SDL_Quit();
}
[[maybe_unused]] static bool fatalcleanupset = (fatalcleanup = shellfatalcleanup, true);
