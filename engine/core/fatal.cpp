// The way out for unrecoverable failures.  The core prints the message and
// ends the program; what must be undone on the way (the window, the cursor)
// the shell hands in as the clean-up.
#include <stdio.h>
#include <stdlib.h>
#include "engine/core/ident.h"
#include "util/text.h"

int fatalcount = 0;
void (*fatalcleanup)(const char *message) = nullptr;

void fatalerror(const char *fmt, ...)
{
    // a failure while the first one is handled must not loop or clean up again
    if(++fatalcount > 2) exit(1);
    fixedstring msg;
    va_list args;
    va_start(args, fmt);
    formatfixedv(msg, fmt, args);
    va_end(args);
    printf("%s\n", msg);
    fflush(stdout);
    if(fatalcount == 1 && fatalcleanup) fatalcleanup(msg);
    exit(1);
}
