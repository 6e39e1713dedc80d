// The view state of the pass being drawn and the pass flags, kept apart from
// the frame and the captures that set them so that every floor that draws can
// read them.
#include "engine/render/view.h"
#include "engine/core/core.h"
#include "engine/shell/gamemodule.h"

viewmatrixset viewmatrices;
float viewaspect = 1, viewfovy = 90;
int viewfar = 2048;
bool rttearlyok = false;
bool particlesuppressed = false;
int extravertcount = 0, extravavertcount = 0;
INTVAR(wireframe, 0, 0, 1, 0);

bool inglarepass = false, incubemappass = false, inreflectpass = false;
int refractmode = 0;
bool waterfogpass = false, refractfadepass = false;
bool inshadowpass = false;

void rendergameobjects()
{
    if(gameclient) gameclient->drawgameobjects();
    if(!inshadowpass) particlesuppressed = true;
}

void skiprttpasses() { rttearlyok = false; }

// ---------------------------------------------------------------------------
// View matrices

static void multiplymatrix(const float *a, const float *b, float *out)
{
    for(int col = 0; col < 4; col++)
        for(int row = 0; row < 4; row++)
        {
            float sum = 0;
            for(int k = 0; k < 4; k++) sum += a[k * 4 + row] * b[col * 4 + k];
            out[col * 4 + row] = sum;
        }
}

void computeviewmatrices(viewmatrixset &v)
{
    multiplymatrix(v.projection, v.modelview, v.mvp);
    const float *m = v.modelview;
    float *inv = v.invmodelview;
    // the modelview is rigid (a turn, perhaps a mirror, and a move): its
    // inverse is the transposed turn and the move turned back
    for(int i = 0; i < 3; i++)
    {
        for(int j = 0; j < 3; j++) inv[j * 4 + i] = m[i * 4 + j];
        inv[i * 4 + 3] = 0;
        inv[12 + i] = -(m[i * 4] * m[12] + m[i * 4 + 1] * m[13] + m[i * 4 + 2] * m[14]);
    }
    inv[15] = 1;
}
