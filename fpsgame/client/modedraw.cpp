// What the capture and capture-the-flag modes show: the bases with their
// ammunition, labels and the tethers of the players standing in them, the
// flags where they lie or ride, and the radar of either mode in the HUD.
#include <math.h>
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/huddraw.h"
#include "fpsgame/client/entities.h"
#include "fpsgame/gamemodes.h"
#include "engine/models/models.h"
#include "engine/geometry/geometry.h"
#include "engine/render/render.h"
#include "engine/fx/fx.h"

namespace fps
{
    // Draws the capture and flag modes from the client's copies of bases and flags, both in the
    // world and on the HUD radar. Colours are relative: blue stands for the player's own team and
    // red for the other, whatever the teams are called. The radar code shares radarframe, which
    // fixes the square, range and viewpoint once and then maps world points to blips. Besides
    // drawing, the tethers keep each player's capturebase, which lets the next call notice a step
    // in or out. drawmodedisplay sets the 1800-high space and picks the radar by mode.
    enum { animbase = 279, basemodelflags = 21, animmapmodel = 0x117 };

    // Callers rely on this range before using the type to index the item model names.
    static bool isammotype(int t) { return t >= gunshotgun && t <= gunpistol; }

    // ---------------------------------------------------------------------
    // Bases in the world

    // the line from a base to a player standing in it, and a flash as it steps in or out
    static void tether(const captureclient &cc, fpsplayer &d, const char *mine)
    {
        vec3 at = d.pos;
        // Moves the point to the middle of the body: with 2 above and 14 below the position, it
        // drops by 6.
        at.z += (d.heightabove - d.heightbelow) / 2;
        bool own = !strcmp(d.teamname, mine);
        int inside = -1;
        // A player without a team is left out, since an empty team name would match a base whose
        // owner or enemy is empty.
        if(d.lifestate == lifealive && d.teamname[0])
            for(int i = 0; i < cc.bases.length && inside < 0; i++)
            {
                const clientbase &b = cc.bases[i];
                // A base counts if the player's team owns it or is attacking it; the first match
                // ends the loop.
                if((strcmp(b.owner, d.teamname) && strcmp(b.enemy, d.teamname)) || !insidebase(b.position, d.pos)) continue;
                inside = i;
                emitflare(b.labelpos, at, 0, own ? 30 : 29, nullptr);
            }
        // Only a change between inside and outside flashes; going straight from one base to
        // another does not.
        if((inside >= 0) != (d.capturebase >= 0))
        {
            emitfireball(at, 4, own ? 32 : 31, 250);
            emitsplash(0, 50, 250, at);
        }
        d.capturebase = inside;
    }

    static void drawbaseammo(const fpsclient &cl, const clientbase &b)
    {
        // The item models follow gun order from the shells on, so a shotgun base takes the first
        // one.
        const char *name = itemmodelnames[itemshells + b.ammotype - gunshotgun];
        // In modes without items one turning model bobs near the label instead of a ring of
        // ammunition.
        if(isnoitems(cl.playmode))
        {
            vec3 p = b.labelpos, top(0, 0, 0);
            raisetomodeltop(top, name);
            p.z -= sinf(cl.clienttime / 100.0f) / 20 + top.z / 2;
            drawmodel(nullptr, name, animmapmodel, p, cl.clienttime / 10.0f, 0, basemodelflags, nullptr, nullptr, 0, 0);
            return;
        }
        for(int k = 0; k < b.ammo; k++)
        {
            // Up to five pieces sit 72 degrees apart on a circle of radius 10, and the ring turns
            // once in 4000 ms.
            float angle = 2 * float(M_PI) * (k / 5.0f + cl.clienttime / 4000.0f);
            vec3 p(b.position.x + 10 * cosf(angle), b.position.y + 10 * sinf(angle), b.position.z + 4);
            drawmodel(nullptr, name, animmapmodel, p, 0, 0, basemodelflags, nullptr, nullptr, 0, 0);
        }
    }

    // the owner's or attacker's name over the base, with the conversion meter
    static void drawbaselabel(const clientbase &b, const char *mine)
    {
        vec3 text = b.labelpos, meter = b.labelpos;
        text.z += 6;
        meter.z += 9;
        if(!b.owner[0] && !b.enemy[0])
        {
            emittext(text, "", 11, 1);
            return;
        }
        // An owner's name takes precedence over the attacker's, so the attacker is named only on a
        // neutral base.
        const char *shown = b.owner[0] ? b.owner : b.enemy;
        emittext(text, shown, strcmp(shown, mine) ? 13 : 16, 1);
        if(!b.enemy[0]) return;
        // An owned base fills its meter over 200 points and a neutral one over 100: a converted
        // value of 50 shows a quarter on the first and half on the second.
        if(b.owner[0]) emitmeter(meter, b.converted / 200.0f, strcmp(b.owner, mine) ? 20 : 19, 1);
        else emitmeter(meter, b.converted / 100.0f, strcmp(b.enemy, mine) ? 17 : 18, 1);
    }

    void captureclient::renderbases()
    {
        const char *mine = cl.localplayer->teamname;
        // The shadow pass is skipped, so effects are not emitted there and capturebase is not
        // updated. With the setting off, capturebase keeps its last value.
        if(capturetether && !inshadowpass)
        {
            for(fpsplayer *d : cl.remoteplayers) if(d) tether(*this, *d, mine);
            tether(*this, *cl.localplayer, mine);
        }
        for(const clientbase &b : bases)
        {
            bool neutral = !b.owner[0], own = !neutral && !strcmp(b.owner, mine);
            const char *model = neutral ? "base/neutral" : own ? "base/blue" : "base/red";
            drawmodel(nullptr, model, animbase, b.position, 0, 0, basemodelflags, nullptr, nullptr, 0, 0);
            emitfireball(b.labelpos, 5, neutral ? 33 : own ? 32 : 31, 0);
            if(!isinstagib(cl.playmode) && isammotype(b.ammotype)) drawbaseammo(cl, b);
            drawbaselabel(b, mine);
        }
    }

    // ---------------------------------------------------------------------
    // Flags in the world

    void ctfmodeclient::renderflags()
    {
        int mine = cl.localteamindex();
        for(const clientflag &f : flags)
        {
            if(!f.entity) continue;
            float yaw;
            vec3 at = flagposition(f, yaw);
            // A negative x means the flag has no place to be shown, but one with a carrier is
            // drawn regardless.
            if(at.x < 0 && !f.owner) continue;
            // Home means neither carried nor dropped; away from home the model gets the extra flag
            // bit 0x40.
            bool home = !f.owner && !f.droptime;
            drawmodel(nullptr, f.team == mine ? "flags/blue" : "flags/red", animmapmodel, at, yaw, 0, home ? 0x25 : 0x65, nullptr,
                      nullptr, 0, 0);
        }
    }

    // ---------------------------------------------------------------------
    // The radar of both modes

    namespace
    {
        // the radar square in the 1800-high space and its range
        struct radarframe
        {
            float x, y, s, range;
            float yaw;
            vec3 centre;

            radarframe(const fpsclient &cl, const fpsplayer &d, int w, int h, float ownrange)
            {
                // Integer arithmetic places the square: at 1600 x 1200 the space is 2400 wide, so
                // x is 2040 and the side 300.
                x = float((w * 1800 / h) * 34 / 40);
                y = 45;
                s = float(w * 225 / h);
                float limit = float(cl.maxradarscale);
                // A mode's own range is used only when positive and below the user's cap; an empty
                // map's range of 0 falls back to the cap.
                range = ownrange > 0 && ownrange < limit ? ownrange : limit;
                yaw = d.yaw;
                centre = d.pos;
            }
            // where a point of the world lies on the radar
            void place(const vec3 &p, float &cx, float &cy) const
            {
                float dx = p.x - centre.x, dy = p.y - centre.y, len = sqrtf(dx * dx + dy * dy);
                // Far points are pulled in to 95 percent of the range, keeping their direction:
                // with a range of 1000, a base 2000 away appears at 950.
                if(len > range * 0.95f)
                {
                    dx *= range * 0.95f / len;
                    dy *= range * 0.95f / len;
                }
                // Turning by minus the yaw makes the map rotate around the viewer. With yaw 90, a
                // point 10 units along x comes out at (0, -10), above the centre since y grows
                // downwards.
                float a = -yaw * float(M_PI) / 180, c = cosf(a), sn = sinf(a);
                float rx = dx * c - dy * sn, ry = dx * sn + dy * c;
                cx = x + s / 2 + (s / 2) * rx / range;
                cy = y + s / 2 + (s / 2) * ry / range;
            }
            void blip(const vec3 &p, const char *picture) const
            {
                // Half a blip is 2.5 percent of the side, so on a 300-unit radar the blip is 15
                // wide.
                float cx, cy, half = 0.025f * s;
                place(p, cx, cy);
                bindtexturebyname(picture, 3);
                texturedquad(cx - half, cy - half, cx + half, cy + half, 0, 0, 1, 1);
            }
            // the flag-shaped blip stands beside the plain one's corner
            void flagblip(const vec3 &p, const char *picture) const
            {
                float cx, cy, half = 0.025f * s;
                place(p, cx, cy);
                // With a side of 320, the picture is 32 wide, starts 2 left of the point and spans
                // from 34 to 2 above it, so its lower left corner marks the place.
                float left = cx - half + 0.01875f * s, top = cy - half - 0.18125f * s + 0.1f * s;
                bindtexturebyname(picture, 3);
                texturedquad(left, top, left + 0.1f * s, top + 0.1f * s, 0, 0, 1, 1);
            }
        };

        void drawradarsquare(const radarframe &r)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glColor4f(1, 1, 1, 1);
            bindtexturebyname("packages/hud/radar.png", 3);
            texturedquad(r.x, r.y, r.x + r.s, r.y + r.s, 0, 0, 1, 1);
        }

        // the seconds until the dead local player may come back, on the radar
        void drawcountdown(const fpsclient &cl, const radarframe &r, int w, int h, int wait)
        {
            const fpsplayer &me = *cl.localplayer;
            int seconds = wait - (cl.clienttime - me.deathtime) / 1000;
            if(seconds < 0) seconds = 0;
            // For 99 ms after a refused respawn the number takes another colour; a refusal from
            // before this death does not count.
            bool refused = cl.respawnrefusedtime >= me.deathtime && cl.clienttime - cl.respawnrefusedtime <= 99;
            hudspace(w, h, 900);
            // Positions are halved because the radar frame is in 1800-high units while this text
            // is drawn in a 900-high space.
            drawtextatf("%s%d", int((r.x + r.s / 2) / 2) - (seconds > 9 ? 28 : 16), int((r.s / 2 + 45) / 2) - 32,
                        refused ? "\f3" : "", seconds);
            // Restores the space the callers draw in.
            hudspace(w, h, 1800);
        }
    }

    void captureclient::drawradar(const fpsplayer &d, int w, int h)
    {
        radarframe r(cl, d, w, h, radarrange);
        drawradarsquare(r);
        bool blink = cl.clienttime % 1000 >= 500;
        const char *mine = d.teamname;
        const char *pictures[3] = { "packages/hud/blip_blue.png", "packages/hud/blip_grey.png", "packages/hud/blip_red.png" };
        // One pass per colour fixes the stacking: own bases first, then neutral, then enemy ones
        // on top.
        for(int pass = 0; pass < 3; pass++)
            for(const clientbase &b : bases)
            {
                int kind = !b.owner[0] ? 1 : strcmp(b.owner, mine) ? 2 : 0;
                // A base under attack is left out during the second half of each second, which
                // makes it blink.
                if(kind != pass || (b.enemy[0] && blink)) continue;
                r.blip(b.position, pictures[pass]);
            }
        // In that half, bases attacked by another team show red instead, so an own base under
        // attack alternates blue and red, while one attacked by the player's team just disappears.
        if(blink)
            for(const clientbase &b : bases)
                if(b.enemy[0] && strcmp(b.enemy, mine)) r.blip(b.position, pictures[2]);
        // The wait shown is 5 seconds in instagib and 10 otherwise; regenerating capture shows
        // none.
        if(cl.localplayer->lifestate == lifedead && !isregencapture(cl.playmode))
            drawcountdown(cl, r, w, h, isinstagib(cl.playmode) ? 5 : 10);
    }

    void ctfmodeclient::drawradar(const fpsplayer &d, int w, int h)
    {
        const fpsplayer &me = *cl.localplayer;
        // The carried-flag icon depends on the local player, even when the radar is centred on
        // someone else.
        if(me.lifestate == lifealive)
            for(const clientflag &f : flags)
                if(f.owner == &me)
                {
                    cl.drawicon(320, 0, 1820, 1650);
                    break;
                }
        radarframe r(cl, d, w, h, radarrange);
        drawradarsquare(r);
        int mine = cl.localteamindex();
        for(const clientflag &f : flags)
        {
            if(f.team != 1 && f.team != 2) continue;
            bool own = f.team == mine;
            // The flag's home is marked even while the flag is away.
            r.blip(f.spawnloc, own ? "packages/hud/blip_blue.png" : "packages/hud/blip_red.png");
            if(!f.entity) continue;
            const char *picture = own ? "packages/hud/blip_blue_flag.png" : "packages/hud/blip_red_flag.png";
            if(f.owner)
            {
                // A carried flag blinks slowly at its carrier, 500 ms on and 500 off; a dropped
                // one blinks faster, 150 and 150.
                if(cl.clienttime % 1000 < 500) r.flagblip(f.owner->pos, picture);
            }
            else if(f.droptime)
            {
                // A drop point with negative x found no floor, so there is nowhere to mark.
                if(f.droploc.x >= 0 && cl.clienttime % 300 < 150) r.flagblip(f.droploc, picture);
            }
            else r.flagblip(f.spawnloc, picture);
        }
        if(me.lifestate == lifedead) drawcountdown(cl, r, w, h, 5);
    }

    void fpsclient::drawmodedisplay(int w, int h)
    {
        const fpsplayer *d = hudplayer();
        // A spectator who follows nobody still needs a centre for the radar, so the local player
        // stands in.
        if(!d) d = localplayer;
        hudspace(w, h, 1800);
        if(iscapture(playmode)) capture.drawradar(*d, w, h);
        else if(isctf(playmode)) ctf.drawradar(*d, w, h);
    }
}
