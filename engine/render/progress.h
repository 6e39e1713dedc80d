// The background and progress screens, drawn outside a frame.
#pragma once

struct gltexture;

// a core texture: a GL reset must bring it back
extern const char *const backgroundlogo;

void showbackground(const char *caption, gltexture *picture, const char *mapname);
// At most one progress screen per interval (milliseconds), the latest report
// drawn; true when one is due at now, which then becomes the last drawn.
enum { progressinterval = 33, noprogressyet = -2147483647 - 1 };
bool progressredrawdue(int now, int &lastdrawn);
