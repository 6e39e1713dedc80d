// The progress report of long operations: the shell only knows when a report
// may be shown; the progress screen above it registers to draw it.
#include "engine/shell/shell.h"

eventlist<void(float bar1, const char *text1, float bar2, const char *text2, unsigned int tex)> progressreports;

void showprogress(float bar1, const char *text1, float bar2, const char *text2, unsigned int tex)
{
    if(!outsideframe || !videosurface) return;
    progressreports.tell(bar1, text1, bar2, text2, tex);
}
