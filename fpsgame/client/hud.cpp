// The shooter's own HUD after the engine's: the spectator label, health,
// armour and ammunition with their icons, the assassin radar; the crosshair
// chosen for each frame, and the first-person gun with its sway. All of it
// shows the viewed player: the local one, or the one it follows.
#include <math.h>
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/huddraw.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "engine/editor/editor.h"
#include "engine/shell/shell.h"
#include "engine/models/models.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"

namespace fps
{
    // Turns the viewed player's state into the HUD, crosshair and first-person gun. planhud and
    // pickcrosshair decide what to show without drawing, and drawhud then draws the plan in two
    // coordinate spaces, numbers in a 900-high one and icons in an 1800-high one. Switching space
    // resets the matrices, so each drawing step depends on the last hudspace call before it. The
    // gun is placed from the sway that the frame update gathers.
    enum { animgunshoot = 18, animgunidleloop = 275, iconsize = 120 };

    // The result can be null for a spectator who follows nobody, so callers test it before use.
    fpsplayer *fpsclient::hudplayer() const
    {
        if(engine->thirdperson()) return localplayer;
        if(localplayer->lifestate == lifespectator) return followed();
        return localplayer;
    }

    void fpsclient::planhud(hudplan &plan) const
    {
        plan = hudplan();
        plan.spectatorlabel = localplayer->lifestate == lifespectator;
        fpsplayer *d = hudplayer();
        plan.modedisplay = iscapture(playmode) || isctf(playmode);
        if(!d || d->lifestate == lifespectator || d->lifestate == lifeediting)
        {
            // An editing player hides the mode display too, while a spectator with nobody to show
            // keeps it.
            if(d && d->lifestate == lifeediting) plan.modedisplay = false;
            return;
        }
        plan.shown = d;
        bool dead = d->lifestate == lifedead;
        plan.health = true;
        // A dead player shows 0, whatever number the health field was left with.
        plan.healthvalue = dead ? 0 : d->health;
        plan.armour = !dead && d->armour != 0;
        plan.ammo = !dead;
        // The target and hunter lists belong to the local player, so the radar is not shown for a
        // followed one.
        plan.radar = isassassin(playmode) && d == localplayer;
    }

    // Returns the slot for crosshairfile, or -1 for no crosshair. The colour is both input and
    // output: it arrives as the user's choice and is changed only where the state calls for it.
    int fpsclient::pickcrosshair(float &r, float &g, float &b) const
    {
        fpsplayer *d = hudplayer();
        if(!d || d->lifestate == lifespectator || d->lifestate == lifedead) return -1;
        if(d->lifestate != lifealive) return 0;
        // A lasthittime of 0 means no hit yet. The hit mark returns early and so keeps its colour,
        // without the dimming for a reloading gun.
        if(lasthittime && clienttime - lasthittime < hitcrosshair) return 2;
        int slot = 0;
        if(teamcrosshair && isteammode(playmode))
        {
            dynent *o = const_cast<weaponstate &>(weapons).closesthit(d->pos, aimpoint, d);
            if(o && o->kind == dynplayer && !strcmp(static_cast<fpsplayer *>(o)->teamname, d->teamname))
            {
                slot = 1;
                // Clearing red and green leaves the blue part of the given colour for a teammate.
                r = g = 0;
            }
        }
        // Health colours replace only pure white, so a colour the user picked survives: 26 to 50
        // health gives orange (1, 0.5, 0), below 26 gives red.
        if(slot == 0 && r == 1 && g == 1 && b == 1 && !ineditmode && !isinstagib(playmode))
        {
            if(d->health < 26) g = b = 0;
            else if(d->health <= 50)
            {
                g = 0.5f;
                b = 0;
            }
        }
        // a reloading gun dims whatever colour the state gave
        if(d->gunwaittime)
        {
            r /= 2;
            g /= 2;
            b /= 2;
        }
        return slot;
    }

    const char *fpsclient::crosshairfile(int slot) const
    {
        if(slot == 1) return "data/teammate.png";
        if(slot == 2) return "data/hit.png";
        return "data/crosshair.png";
    }

    bool fpsclient::hudgunname(const fpsplayer &d, fixedstring &out) const
    {
        // Without a player gun, out is left unset, so the name may be used only after a true
        // result.
        if(!isplayergun(d.selectedgun)) return false;
        formatfixed(out, "hudguns/%s", guntable[d.selectedgun].modelfolder);
        int m = playmode;
        // Within 3 to 11 the odd modes count, so 5 is coloured and 6 is not; from 12 to 18 all of
        // them are.
        bool colouredmode = (m >= 3 && m <= 11 && (m & 1)) || (m >= 12 && m <= 18) || render.teamskins;
        if(colouredmode && teamhudguns)
        {
            // The local player's own gun is blue in any coloured mode; another player's is blue
            // only in a team mode with the same team name.
            bool own = &d == localplayer || (isteammode(m) && !strcmp(d.teamname, localplayer->teamname));
            appendfixed(out, own ? "/blue" : "/red");
        }
        return true;
    }

    vec3 fpsclient::hudgunposition(const fpsplayer &d) const
    {
        if(!hudgunsway) return d.pos;
        vec3 f;
        yawpitchdir(d.yaw, d.pitch, 1, 0, f);
        float k = sqrtf(d.velocity.x * d.velocity.x + d.velocity.y * d.velocity.y);
        // The bob grows with horizontal speed up to 4, which limits the sideways swing to 0.04
        // units.
        if(k > 4) k = 4;
        // One full swing takes about 723 ms (2 pi x 115). The vertical part uses the absolute
        // cosine, so the gun dips twice per swing.
        float s = sinf(swaytime / 115.0f) / 100, c = cosf(swaytime / 115.0f);
        return d.pos + vec3(swayvector.x - s * k * f.y, swayvector.y + s * k * f.x, swayvector.z - fabsf(c / 100 * k));
    }

    void fpsclient::drawhudgun(fpsplayer *d, int anim, float speed, int start)
    {
        fixedstring name;
        if(!hudgunname(*d, name)) return;
        drawmodel(nullptr, name, anim, hudgunposition(*d), d->yaw + 90, d->pitch, updatelight, nullptr, nullptr, start,
                  speed);
    }

    void fpsclient::drawviewmodel()
    {
        if(!hudgun || ineditmode) return;
        fpsplayer *d = localplayer;
        if(d->lifestate == lifespectator && !engine->thirdperson()) d = followed();
        if(!d || d->lifestate == lifeediting || d->lifestate == lifespectator) return;
        // For anything but a player gun the delay is 0, which makes the test below fail and
        // selects the idle animation.
        int delay = isplayergun(d->lastshotgun) ? guntable[d->lastshotgun].attackdelay : 0;
        // Requiring the selected gun to be the one last fired ends the shooting animation as soon
        // as the player switches guns.
        if(d->lastshottime && d->selectedgun == d->lastshotgun && clienttime - d->lastshottime < delay)
            drawhudgun(d, animgunshoot, delay / 17.0f, d->lastshottime);
        else drawhudgun(d, animgunidleloop, 0, 0);
    }

    // ---------------------------------------------------------------------
    // Drawing in the HUD's two spaces

    void hudspace(int w, int h, int height)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is height and top is 0, so y grows downwards. The width keeps the screen's shape:
        // 1600 x 1200 with height 1800 gives 2400.
        glOrtho(0, w * height / h, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    void texturedquad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
    {
        glBegin(GL_QUADS);
        glTexCoord2f(s0, t0); glVertex2f(x0, y0);
        glTexCoord2f(s1, t0); glVertex2f(x1, y0);
        glTexCoord2f(s1, t1); glVertex2f(x1, y1);
        glTexCoord2f(s0, t1); glVertex2f(x0, y1);
        glEnd();
    }

    void fpsclient::drawicon(float atlasx, float atlasy, float x, float y)
    {
        bindtexturebyname("packages/hud/items.png", 3);
        // Texture coordinates assume a 384 x 128 atlas with 64-pixel cells, each drawn 120 units
        // wide.
        texturedquad(x, y, x + iconsize, y + iconsize, atlasx / 384, atlasy / 128, (atlasx + 64) / 384,
                     (atlasy + 64) / 128);
    }

    static void gunicon(int gun, float &x, float &y)
    {
        // The pistol's cell is in the top row at (256, 0); the others lie in the second row by gun
        // number, so gun 2 is at (128, 64).
        x = gun == gunpistol ? 256 : gun * 64;
        y = gun == gunpistol ? 0 : 64;
    }

    static void drawspectatorlabel(const char *name, int spacewidth)
    {
        int gw, gh, sw, sh, nw, nh;
        measuretext("  ", gw, gh, -1);
        measuretext("SPECTATOR", sw, sh, -1);
        measuretext(name, nw, nh, -1);
        // The line height has a minimum from the blank text, so SPECTATOR stays above the name
        // line even when the name is short.
        int nameline = nh > gh ? nh : gh;
        drawtextat("SPECTATOR", spacewidth - sw - gw, 1650 - (sh > gh ? sh : gh) - nameline, 255, 255, 255, 255, -1, -1);
        // A single space is the caller's mark for nobody followed, and nothing is drawn for it.
        if(strcmp(name, " ")) drawtextat(name, spacewidth - nw - gw, 1650 - nameline, 255, 255, 255, 255, -1, -1);
    }

    void fpsclient::drawhud(int w, int h)
    {
        hudplan plan;
        planhud(plan);
        int large = w * 1800 / h;
        if(plan.spectatorlabel)
        {
            hudspace(w, h, 1800);
            fpsplayer *f = followed();
            fixedstring name;
            copyfixed(name, f ? displayname(f, nullptr, "") : " ");
            drawspectatorlabel(name, large);
        }
        const fpsplayer *d = plan.shown;
        if(!d)
        {
            if(plan.modedisplay) drawmodedisplay(w, h);
            return;
        }
        // These coordinates are half of those used for the icons: x 90 here equals 180 below, just
        // right of the health icon that spans 20 to 140.
        hudspace(w, h, 900);
        drawtextatf("%d", 90, 822, plan.healthvalue);
        if(plan.armour) drawtextatf("%d", 390, 822, d->armour);
        // The isgun test guards the index into the ammo array; any other selection shows 0.
        if(plan.ammo) drawtextatf("%d", 690, 822, isgun(d->selectedgun) ? d->ammo[d->selectedgun] : 0);
        hudspace(w, h, 1800);
        // Blending is off just for the icons and must be back on before the mode display and
        // radar, which set a blend function.
        glDisable(GL_BLEND);
        glColor4f(1, 1, 1, 1);
        drawicon(192, 0, 20, 1650);
        if(plan.armour) drawicon(float(d->armourkind * 64), 0, 620, 1650);
        if(plan.ammo && isplayergun(d->selectedgun))
        {
            float x, y;
            gunicon(d->selectedgun, x, y);
            drawicon(x, y, 1220, 1650);
        }
        glEnable(GL_BLEND);
        if(plan.modedisplay) drawmodedisplay(w, h);
        if(plan.radar) drawradar(w, h, large);
    }

    void fpsclient::drawradar(int w, int h, int large)
    {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        float x = large * 34 / 40.0f, y = 45, size = w * 225.0f / h;
        bindtexturebyname("packages/hud/radar.png", 3);
        assassin.drawsquare(x, y, size);
        float range = assassin.shownrange();
        if(!assassin.hunters.empty())
        {
            bindtexturebyname("packages/hud/blip_grey.png", 3);
            assassin.drawblips(assassin.hunters, x, y, size, range);
        }
        // Targets come after hunters, so a red blip covers a grey one at the same spot.
        if(!assassin.targets.empty())
        {
            bindtexturebyname("packages/hud/blip_red.png", 3);
            assassin.drawblips(assassin.targets, x, y, size, range);
        }
        if(localplayer->lifestate != lifedead) return;
        // Counts down from 10 whole seconds: 3400 ms after death it shows 7, and it stays at 0
        // once the time is over.
        int s = 10 - (clienttime - localplayer->deathtime) / 1000;
        if(s < 0) s = 0;
        hudspace(w, h, 900);
        // The radar's place was worked out in the 1800-high space and is halved for this one; the
        // shift of 28 or 16 centres two digits or one.
        drawtextatf("%d", int((x + size / 2) / 2) - (s >= 10 ? 28 : 16), int((45 + size / 2) / 2) - 32, s);
    }
}
