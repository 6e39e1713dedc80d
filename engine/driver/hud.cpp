// The HUD.  Most text lives in a space three times the text screen, so it is
// drawn at a third of the font's size.
#include <math.h>
#include <string.h>
#include "engine/driver/driver.h"
#include "engine/render/render.h"
#include "engine/physics/physics.h"
#include "engine/geometry/geometry.h"
#include "engine/fx/fx.h"
#include "engine/ui/ui.h"
#include "engine/editor/editor.h"
#include "engine/world/world.h"
#include "engine/shell/shell.h"
#include "engine/core/core.h"

float damageblendlevel = 0;
// Each level stays within 0 to 1: adddamagecompass caps it and fadedamagecompass stops it at zero.
float damagecompassdirs[4] = { 0, 0, 0, 0 };
// A null slot has not been loaded yet; drawcrosshair fills it when it first needs it.
gltexture *crosshairs[crosshairslots] = { nullptr, nullptr, nullptr, nullptr };
gltexture *guicursortex = nullptr;
// The snapshot holds what was shown when the current period began; refreshhudstats compares the
// two to see which values have already changed in it.
int statsshown[hudstatcount], statssnapshot[hudstatcount], laststatupdate = 0;

INTVAR(damagecompass, 0, 1, 1, bitpersistent);
INTVAR(damagecompassfade, 1, 1000, 10000, bitpersistent);
INTVAR(damagecompasssize, 1, 30, 100, bitpersistent);
INTVAR(damagecompassalpha, 1, 25, 100, bitpersistent);
INTVAR(damagecompassmin, 1, 25, 1000, bitpersistent);
INTVAR(damagecompassmax, 1, 200, 1000, bitpersistent);
INTVAR(damageblend, 0, 1, 1, bitpersistent);
INTVAR(damageblendfactor, 1, 300, 1000, bitpersistent);
INTVAR(hidestats, 0, 0, 1, bitpersistent);
INTVAR(hidehud, 0, 0, 1, bitpersistent);
INTVAR(crosshairsize, 0, 15, 50, bitpersistent);
INTVAR(cursorsize, 0, 30, 50, bitpersistent);
INTVAR(crosshairfx, 0, 1, 1, bitpersistent);
INTVAR(showfpsrange, 0, 0, 1, bitpersistent);
INTVAR(showeditstats, 0, 0, 1, 0);
INTVAR(statrate, 0, 200, 1000, 0);

// ---------------------------------------------------------------------------
// Damage feedback

void adddamageblend(int amount)
{
    if(damageblend) damageblendlevel += amount;
}

void fadedamageblend(int step)
{
    // damageblendfactor is the time in which 100 points fade: at the default 300, a step of 30
    // takes off 10.
    damageblendlevel -= 100.0f * step / damageblendfactor;
    if(damageblendlevel < 0) damageblendlevel = 0;
}

// Adding 45 centres each quarter turn on its arrow: 350 gives 395 % 360 / 90 = 0, the front, and
// 90 gives 135 / 90 = 1, the right. The yaw must not be negative, or the result could be too,
// which is why adddamagecompass first adds a full turn to a negative difference.
int damagecompassarrow(float relyaw) { return (int(relyaw) + 45) % 360 / 90; }

void adddamagecompass(int damage, const vec3 &source)
{
    if(!damagecompass || !cameraent) return;
    vec3 d = source - cameraent->pos;
    float yaw = cameraent->yaw, pitch;
    // A source closer than 4 units gives no useful direction, so the yaw stays the camera's and
    // the hit counts as coming from the front.
    if(d.length() >= 4) dirtoyawpitch(d, yaw, pitch);
    float r = yaw - cameraent->yaw;
    if(r < 0) r += 360;
    float &level = damagecompassdirs[damagecompassarrow(r)];
    // Weak hits are raised to damagecompassmin so that they still show. With the defaults, 10
    // damage adds 25 / 200 = 0.125 and 100 adds 0.5; repeated hits add up to the cap.
    level += float(damage > damagecompassmin ? damage : damagecompassmin) / damagecompassmax;
    if(level > 1) level = 1;
}

// the arrows fade on a logarithmic scale: a full one in damagecompassfade ms
static float compassscale(float level) { return logf(1 + 31 * level) / logf(32); }

void fadedamagecompass(int step)
{
    for(float &level : damagecompassdirs)
    {
        if(level <= 0) continue;
        // The step is taken on the scale's value, and the next line applies the inverse of
        // compassscale. With a fade of 1000, a full level after 500 ms has p = 0.5 and becomes
        // about 0.15, although its arrow is still drawn at half size.
        float p = compassscale(level) - float(step) / damagecompassfade;
        level = p > 0 ? (powf(32, p) - 1) / 31 : 0;
    }
}

static void drawdamagecompass(int w, int h)
{
    int m = w < h ? w : h;
    // The size is a percentage of half the shorter side: 30 with m = 1000 gives 150.
    float size = damagecompasssize / 100.0f * m * 0.5f;
    bool begun = false;
    for(int k = 0; k < 4; k++)
    {
        float level = damagecompassdirs[k];
        if(level <= 0) continue;
        // Blending and colour are set once, by the first arrow that shows, and not at all when
        // none does.
        if(!begun)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 0, 0, damagecompassalpha / 100.0f);
            begun = true;
        }
        float p = compassscale(level);
        glPushMatrix();
        glTranslatef(float(w / 2), float(h / 2), 0);
        // With y pointing down, a positive angle turns clockwise on the screen, so k = 1 moves the
        // front arrow to the right, matching the order of the levels.
        glRotatef(90.0f * k, 0, 0, 1);
        // The triangle's tip is its origin, so scaling by p leaves the tip in place and only draws
        // the base closer to it or further away.
        glTranslatef(0, -size / 2 - m / 4.0f, 0);
        glScalef(size * p, size * p, 1);
        glBegin(GL_TRIANGLES);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glVertex2f(0, 0);
        glEnd();
        glPopMatrix();
    }
    // Fading after drawing shows a new hit at its full level for one frame.
    fadedamagecompass(framestep);
}

// ---------------------------------------------------------------------------
// Crosshairs

static gltexture *loadhudpicture(const char *file) { return texturebyname(file, clamps | clampt, true, true); }

void setcrosshair(const char *file, int slot)
{
    if(slot < 0 || slot >= crosshairslots) return;
    if(file)
    {
        crosshairs[slot] = loadhudpicture(file);
        // The placeholder means that the file could not be loaded, so the slot goes on to the
        // fallback below.
        if(crosshairs[slot] != placeholdertex) return;
    }
    else crosshairs[slot] = placeholdertex;
    const char *fallback = gameclient ? gameclient->crosshairfile(slot) : nullptr;
    // The result is kept even if it is the placeholder: the slot is then no longer null, and
    // drawcrosshair does not try the load again every frame.
    crosshairs[slot] = loadhudpicture(fallback ? fallback : "data/crosshair.png");
}

static void loadcrosshair(const char *file, int *slot) { setcrosshair(file, *slot); }
SCRIPTCOMMAND(loadcrosshair, "si");

void savecrosshairs(FILE *f)
{
    for(int i = 0; i < crosshairslots; i++)
    {
        const gltexture *t = crosshairs[i];
        // Slots that were never loaded or that hold the placeholder have no file worth naming, so
        // they get no line.
        if(!t || t == placeholdertex || !t->texname) continue;
        // a name the script reader would end early would run the rest as commands
        if(strpbrk(t->texname, "\"\r\n")) continue;
        fprintf(f, "loadcrosshair \"%s\" %d\n", t->texname, i);
    }
    fprintf(f, "\n");
}

static void drawpicture(const gltexture *t, float x, float y, float s, float r, float g, float b)
{
    // A picture with alpha is blended by it; one without is added to the screen, so its black
    // parts leave the screen unchanged.
    if(t->texbpp == 32) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, t->texid);
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0); glVertex2f(x, y);
    glTexCoord2f(1, 0); glVertex2f(x + s, y);
    glTexCoord2f(1, 1); glVertex2f(x + s, y + s);
    glTexCoord2f(0, 1); glVertex2f(x, y + s);
    glEnd();
}

// in the 3w x 3h space
static void drawcrosshair(int w, int h)
{
    if(guimousebutton(true, false))
    {
        if(!guicursortex) guicursortex = loadhudpicture("data/guicursor.png");
        if(!guicursortex) return;
        float cx, cy;
        guicursorpos(cx, cy);
        // The cursor position is a fraction of the screen, scaled here to the tripled space. It
        // places the picture's top left corner, whereas the crosshair is centred.
        drawpicture(guicursortex, cx * 3 * w, cy * 3 * h, float(w * cursorsize / 300), 1, 1, 1);
        return;
    }
    if(hidehud) return;
    float r = 1, g = 1, b = 1;
    int i = gameclient ? gameclient->pickcrosshair(r, g, b) : 0;
    // A negative slot means no crosshair. It is tested before crosshairfx, so switching the
    // effects off does not bring a hidden crosshair back.
    if(i < 0) return;
    if(!crosshairfx)
    {
        r = g = b = 1;
        i = 0;
    }
    if(i >= crosshairslots) return;
    if(!crosshairs[i]) setcrosshair(nullptr, i);
    if(!crosshairs[i]) return;
    // The centre of the tripled space is at 1.5w, 1.5h. With w = 1200 and a size of 15, s is 60
    // and the picture spans x from 1770 to 1830.
    int s = w * crosshairsize / 300;
    drawpicture(crosshairs[i], 1.5f * w - s / 2.0f, 1.5f * h - s / 2.0f, float(s), r, g, b);
}

// ---------------------------------------------------------------------------
// Statistics

void refreshhudstats(const int current[hudstatcount])
{
    if(realclock - laststatupdate >= statrate)
    {
        // Making the snapshot equal to the shown values lets each of them change once more.
        memcpy(statssnapshot, statsshown, sizeof(statssnapshot));
        // The time is rounded down to a multiple of statrate, so periods keep to a fixed grid: at
        // 1234 with a rate of 200 it becomes 1200, and the next one starts at 1400. A rate of 0
        // skips the modulo, which would divide by zero, and refreshes on every call.
        laststatupdate = statrate > 0 ? realclock - realclock % statrate : realclock;
    }
    // A value is open while it equals its snapshot. If 5 is shown and 7 arrives, 7 is shown and
    // then holds, even if 9 follows, until the next snapshot.
    for(int i = 0; i < hudstatcount; i++)
        if(statsshown[i] == statssnapshot[i]) statsshown[i] = current[i];
}

static int percentof(int part, int total) { return part * 100 / (total > 0 ? total : 1); }

// the three lines above y; returns the y of the top one
static int drawstats(int y, int fh, int planetclock)
{
    const worldstats &ws = worldstatcounters;
    // The order matters: the lines below print these values by their index in statsshown, so an
    // entry moved here must be moved there as well.
    int current[hudstatcount] = {
        percentof(ws.visibletris, ws.worldtris), percentof(ws.visibleverts, ws.worldverts),
        extravertcount / 1024, extravavertcount / 1024, drawcallcount, texbatchcount, queriesused(),
        reflectionpasscount,
    };
    refreshhudstats(current);
    vec3 pos = playerent ? playerent->pos : vec3(0, 0, 0);
    int x = fh / 2;
    drawtextatf("wtr:%dk(%d%%) wvt:%dk(%d%%) evt:%dk eva:%dk", x, y - 3 * fh, ws.worldtris / 1024, statsshown[0],
                ws.worldverts / 1024, statsshown[1], statsshown[2], statsshown[3]);
    drawtextatf("ond:%d va:%d gl:%d(%d) oq:%d lm:%d rp:%d pvs:%d", x, y - 2 * fh, cubearrays * 8, ws.vacount,
                statsshown[4], statsshown[5], statsshown[6], lmpages.length, statsshown[7], viewcellcount());
    drawtextatf("pozz: x:%g y:%g z:%g %d/%d-%d-%d", x, y - fh, pos.x, pos.y, pos.z, planetclock, framestep, realclock,
                gameclock);
    return y - 3 * fh;
}

// the alias "edithud" may give a line of its own
static void drawedithudline(int &y, int fh)
{
    ident *id = findident("edithud");
    // Only an alias is run; any other kind of identifier with this name is ignored.
    if(!id || id->kind != kindalias) return;
    char *text = runscript("edithud");
    if(text)
    {
        // The line takes up space only when there is text, and the lowered y also moves the
        // command line up.
        y -= fh;
        drawtextat(text, fh / 2, y, 255, 255, 255, 255, -1, -1);
    }
    delete[] text;
}

// ---------------------------------------------------------------------------

static void hudortho(int w, int h)
{
    // The origin is the top left corner with y pointing down. The modelview matrix is left
    // selected, which the transforms of drawdamagecompass rely on.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// This maps a height in the tripled space to -1 to 1: y = 0 gives -1, 1.5h gives 0 and 3h gives 1.
static void guiheightlimit(int y, int h) { setguiheightlimit(float(2 * y - 3 * h) / (3 * h)); }

void renderhud(int w, int h, int fogmat, float fogblend, int abovemat)
{
    if(ineditmode && !hidehud)
    {
        // The selection is drawn as lines before hudortho replaces the matrices and while depth
        // testing is still on, so it appears in the scene; it writes no depth of its own.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDepthMask(GL_FALSE);
        draweditselection();
        glDepthMask(GL_TRUE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    glDisable(GL_DEPTH_TEST);
    int windoww = w, windowh = h;
    textscreensize(w, h);
    hudortho(w, h);
    glColor3f(1, 1, 1);

    if(debugsm) showshadowmapdebug();
    if(debugglare) showglaredebug();
    if(debugdepthfx) showdepthfxdebug();

    glEnable(GL_BLEND);
    if(damageblendlevel != 0 || fogmat == materialwater || fogmat == materiallava)
    {
        vec3 tint(1, 0.1f, 0.1f);
        // Damage takes precedence over the liquid tint. Its colour is constant, so the level
        // decides how long the tint lasts and not how strong it is.
        if(damageblendlevel != 0) fadedamageblend(framestep);
        else
        {
            tint = vec3(0, 0, 0);
            // The two materials share the tint by weight: a fogblend of 0.75 leaves 0.25 for
            // abovemat.
            addliquidtint(fogmat, tint, fogblend);
            addliquidtint(abovemat, tint, 1 - fogblend);
        }
        // the screen is multiplied by the tint
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        // The damage tint keeps red as it is and leaves a tenth of green and blue.
        glColor3f(tint.x, tint.y, tint.z);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(w, 0);
        glVertex2i(w, h);
        glVertex2i(0, h);
        glEnd();
    }
    // The arrows are plain coloured triangles, so they are drawn before texturing is enabled.
    drawdamagecompass(windoww, windowh);

    glEnable(GL_TEXTURE_2D);
    shader::activate(stdshaders[stddefault]);
    hudortho(3 * w, 3 * h);
    drawcrosshair(w, h);

    int fh = currentfont ? currentfont->lineheight : 0;
    // From here on, y is the top of what occupies the bottom of the screen; each block moves it
    // up, and the command line is placed above it.
    int y = 3 * h - fh;
    if(hidehud) guiheightlimit(y, h);
    else
    {
        drawconsole(w, h);
        bool stats = ineditmode || showeditstats;
        if(!hidestats)
        {
            int fps, best, worst;
            fpsstats(fps, best, worst);
            if(showfpsrange) drawtextatf("fps %d+%d-%d", 3 * w - 7 * fh, 3 * h - 100, fps, best, worst);
            else drawtextatf("fps %d", 3 * w - 5 * fh, 3 * h - 100, fps);
            int planetclock = gameclient ? gameclient->planetrefreshclock() : 0;
            if(stats)
            {
                y = drawstats(y, fh, planetclock);
                guiheightlimit(y, h);
                if(ineditmode)
                {
                    y -= fh;
                    int n = selcubecount;
                    // A negative count is printed as a fraction: -8 reads "cube 1/8".
                    drawtextatf("cube %s%d", fh / 2, y, n < 0 ? "1/" : "", n < 0 ? -n : n);
                    drawedithudline(y, fh);
                }
            }
        }
        // In edit mode or with showeditstats the game's HUD gives way, even when hidestats keeps
        // the statistics from being drawn.
        if(!stats && gameclient)
        {
            gameclient->drawhud(w, h);
            y = int(gameclient->hudheightfraction() * 3 * h);
            guiheightlimit(y, h);
        }
        drawtexturestrip(w, h);
    }

    // The projection is set again so that the command line does not depend on matrices left by the
    // drawing before it.
    hudortho(3 * w, 3 * h);
    // Starting half a line in with a width of 3w - fh leaves the same margin on both sides.
    drawcommandline(fh / 2, y - 3 * fh / 2, 3 * w - fh);

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
}
