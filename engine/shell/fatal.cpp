// The way out for unrecoverable failures.
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include "engine/shell/shell.h"
#include "util/text.h"

int fatalcount = 0;

void platformmessagebox(const char *title, const char *text)
{
    // no dialog toolkit is linked: the line already printed is the notice,
    // and a headless run must never wait for an answer
}

void fatalerror(const char *fmt, ...)
{
    // a failure while the first one is handled must not loop or box again
    if(++fatalcount > 2) exit(1);
    fixedstring msg;
    va_list args;
    va_start(args, fmt);
    formatfixedv(msg, fmt, args);
    va_end(args);
    printf("%s\n", msg);
    fflush(stdout);
    if(fatalcount > 1) exit(1);
    SDL_ShowCursor(1);
    platformmessagebox("tormaquelin fatal error", msg);
    SDL_Quit();
    exit(1);
}
