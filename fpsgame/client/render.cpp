// The shooter's dynamic objects in the 3D scene: players with their held
// guns, power-up and armour attachments, team colours and overhead names;
// the local player in third person; movables, item models, bouncers, rockets
// and at last the planets. Every model goes through the engine's batches.
#include <math.h>
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "engine/fx/fx.h"
#include "engine/geometry/geometry.h"
#include "engine/world/world.h"

namespace fps
{
    // Turns the state of the game into model draws for one frame. rendergame opens the batches,
    // calls the draw methods in turn, flushes, and only then starts the planets' pass. For a
    // player, planplayer works out model, animation and attachments in a playerdraw without
    // drawing, and renderplayer hands that plan to drawcharacter. At intermission findwinners has
    // to run before the players are drawn, because planplayer looks in bestteams and bestplayers
    // to choose between the winning and the losing animation.
    const playermodelinfo playermodels[playermodelrows] = {
        { "mrfixit", "mrfixit/blue", "mrfixit/red", nullptr, "mrfixit/horns",
          { "mrfixit/armor/blue", "mrfixit/armor/green", "mrfixit/armor/yellow" }, "mrfixit", "mrfixit_blue", "mrfixit_red" },
        { "ironsnout", "ironsnout/blue", "ironsnout/red", nullptr, "quadspheres",
          { "shield/blue", "shield/green", "shield/yellow" }, "ironsnout", "ironsnout_blue", "ironsnout_red" },
        { "monster/ogro", "monster/ogro/blue", "monster/ogro/red", "monster/ogro/vwep", nullptr,
          { nullptr, nullptr, nullptr }, "ogro", "ogro", "ogro" },
    };

    // Indexed directly by selectedgun, so the order of the names has to follow the gun numbers.
    // planplayer reads it only after isplayergun has accepted the gun.
    const char *const vwepnames[7] = { "vwep/fist", "vwep/shotg", "vwep/chaing", "vwep/rocket", "vwep/rifle", "vwep/gl", "vwep/pistol" };

    enum
    {
        animdead = 0, animpunch = 7, animshoot = 8, animtaunt = 15,
        animwin = 0x110, animlose = 0x111, animvwep = 0x114, animshield = 0x115, animpowerup = 0x116, animmapmodel = 0x117
    };

    // Appends at attachmentcount with no bound of its own, so the array needs room for everything
    // a caller attaches plus the blank end entry. planplayer can need four places: gun, quad,
    // armour and the end.
    static void attach(playerdraw &out, const char *name, const char *tag, int anim)
    {
        modelattachment &a = out.attachments[out.attachmentcount++];
        a.name = name;
        a.tag = tag;
        a.anim = anim;
        a.basetime = 0;
    }

    // Compares the text, not the pointers, since the winners' names may point into another
    // player's teamname or at a literal.
    static bool inlist(const dynarray<const char *> &teams, const char *name)
    {
        for(const char *t : teams) if(!strcmp(t, name)) return true;
        return false;
    }

    // Starts from the plain shooting or punching animation and lets intermission or a taunt
    // replace it. It only reads the player, so the caller decides the colour and does the drawing.
    void fpsrender::planplayer(const fpsplayer &d, const playermodelinfo &row, int colour, playerdraw &out) const
    {
        int now = cl.clienttime;
        bool gun = isplayergun(d.selectedgun);
        out.attack = d.selectedgun == gunfist ? animpunch : animshoot;
        // The 50 is added only for rows without their own vwep: those rows get a flat 300, while a
        // table delay of 100 becomes 150. A gun outside the players' never indexes guntable and
        // gets 50.
        out.attackdelay = row.vwep ? 300 : (gun ? guntable[d.selectedgun].attackdelay : 0) + 50;
        out.lastaction = d.lastshottime;
        out.lastpain = cl.inintermission ? 0 : d.deathtime;
        // Dead players keep their death through intermission. For the others lastaction is set to
        // the current time in each frame, so the winning or losing animation never ages past its
        // delay.
        if(cl.inintermission && d.lifestate != lifedead)
        {
            out.lastaction = now;
            // In a team mode the whole team wins or loses by name; otherwise the player must be in
            // bestplayers himself. The cast only lets find compare pointers with a list of
            // non-const players.
            bool won = isteammode(cl.playmode) ? inlist(bestteams, d.teamname)
                                               : bestplayers.find(const_cast<fpsplayer *>(&d)) >= 0;
            out.attack = won ? animwin : animlose;
            out.attackdelay = 1000;
        }
        else if(!cl.inintermission && d.lifestate == lifealive && d.lasttaunttime &&
                now - d.lasttaunttime < 1000 && now - d.lastshottime > out.attackdelay)
        {
            // The test above still uses the gun's own delay, so a recent shot wins over a taunt:
            // with a delay of 300, a shot 200 ms old keeps the shooting animation, and from 301 ms
            // the taunt may show until it is 1000 ms old.
            out.attack = animtaunt;
            out.attackdelay = 1000;
            out.lastaction = d.lasttaunttime;
        }
        out.attachmentcount = 0;
        // a gun outside the players' draws nothing in the hand
        if(gun)
        {
            // A row with its own vwep holds that one model for every gun but the fist, which
            // leaves the hand empty. Other rows pick by gun number, fist included.
            const char *held = row.vwep ? (d.selectedgun == gunfist ? nullptr : row.vwep) : vwepnames[d.selectedgun];
            if(held) attach(out, held, "tag_weapon", animvwep);
        }
        bool alive = d.lifestate == lifealive;
        // The test setting shows the attachment without the power-up, but a dead player or a row
        // without a quad model still gets none.
        if(alive && (testquad || d.quadtimeleft > 0) && row.quad) attach(out, row.quad, "tag_powerup", animpowerup);
        if(alive && (testarmour || d.armour > 0))
        {
            // Clamps the kind to the three armour models of a row, so -1 reads entry 0 and 5 reads
            // entry 2. A row may still hold null there, hence the next test.
            int k = d.armourkind < 0 ? 0 : (d.armourkind > 2 ? 2 : d.armourkind);
            if(row.armour[k]) attach(out, row.armour[k], "tag_shield", animshield);
        }
        // A blank entry ends the list. It is not counted, so attachmentcount still tells
        // renderplayer whether there is anything to attach.
        out.attachments[out.attachmentcount] = modelattachment();
        out.model = colour == colourblue ? row.bluemodel : (colour == colourred ? row.redmodel : row.model);
    }

    void fpsrender::renderplayer(fpsplayer *d, const playermodelinfo &row, int colour)
    {
        playerdraw p;
        planplayer(*d, row, colour, p);
        drawcharacter(d, p.model, p.attachmentcount ? p.attachments : nullptr, p.attack, p.attackdelay, p.lastaction,
                      p.lastpain, 0);
    }

    // The order of the tests matters: assassin mode colours by role before teams are looked at.
    // Elsewhere red means another team than the local player's, or everybody when teamskins is on
    // without teams. The result also indexes textkinds in drawremoteplayers, so a new colour needs
    // an entry there.
    int fpsrender::remotecolour(fpsplayer *d, int mode) const
    {
        if(isassassin(mode)) return cl.assassin.istarget(d) ? colourred : (cl.assassin.ishunter(d) ? colourplain : colourblue);
        if(isteammode(mode)) return strcmp(d->teamname, cl.localplayer->teamname) ? colourred : colourblue;
        return teamskins ? colourred : colourplain;
    }

    // A dead body with an overkill of 50 or more counts as torn, and the callers leave its model
    // out.
    bool fpsrender::torn(const fpsplayer &d) { return d.lifestate == lifedead && d.overkill > 49; }

    // Shows only the part of the health limit above 100: a limit of 125 appends " +25", a limit of
    // 100 appends nothing.
    void fpsrender::makeoverheadtext(fpsplayer &d) const
    {
        copyfixed(d.overheadtext, cl.displayname(&d, nullptr, "@"));
        if(d.healthlimit > 100)
        {
            fixedstring more;
            formatfixed(more, " +%d", d.healthlimit - 100);
            appendfixed(d.overheadtext, more);
        }
    }

    // Leaves everyone tied for first place in bestteams or bestplayers. Only the list that fits
    // the mode is rebuilt, which is the one planplayer reads in that mode.
    void fpsrender::findwinners(int mode)
    {
        if(isteammode(mode))
        {
            bestteams.shrink(0);
            dynarray<teamrank> teams;
            bool fragscore = !iscapture(mode) && !isctf(mode);
            // the objective modes count their own scores first
            if(iscapture(mode)) for(const clientteamscore &s : cl.capture.scores) teams.append({ s.team, s.score });
            // A team without flag points is not entered here. If it has players, the loop below
            // adds it with a score of 0.
            if(isctf(mode))
                for(const char *name : { "good", "evil" })
                    if(int score = flagscore(cl.ctf, name)) teams.append({ name, score });
            for(int i = 0; i < cl.dynentcount(); i++)
            {
                dynent *e = cl.dynentat(i);
                if(!e || e->kind != dynplayer) continue;
                fpsplayer *d = static_cast<fpsplayer *>(e);
                teamrank *t = nullptr;
                for(teamrank &s : teams) if(!strcmp(s.name, d->teamname)) t = &s;
                // The first player of a team creates its entry, with his frags or, in the
                // objective modes, with 0. Later players add to it only when frags count, so
                // objective scores stay unmixed.
                if(!t) teams.append({ d->teamname, fragscore ? d->fragcount : 0 });
                else if(fragscore) t->score += d->fragcount;
            }
            // Sorted best first, so cutting the tail while it is below the leader keeps ties:
            // scores 5, 5, 3 lose the 3 and leave two winners. The length test keeps the last
            // entry from being popped.
            teams.sortby<teamorder>();
            while(teams.length > 1 && teams[teams.length - 1].score < teams[0].score) teams.pop();
            for(const teamrank &t : teams) bestteams.append(t.name);
            return;
        }
        bestplayers.shrink(0);
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynent *e = cl.dynentat(i);
            if(e && e->kind == dynplayer && e->lifestate != lifespectator) bestplayers.append(static_cast<fpsplayer *>(e));
        }
        bestplayers.sortby<playerorder>();
        while(bestplayers.length > 1 && bestplayers[bestplayers.length - 1]->fragcount < bestplayers[0]->fragcount)
            bestplayers.pop();
    }

    void fpsrender::drawremoteplayers(int mode, const playermodelinfo &row)
    {
        // In first person the camera is inside the followed player, so his model and name would be
        // in the way. The index is checked against the list before it is used.
        fpsplayer *skip = nullptr;
        if(cl.localplayer->lifestate == lifespectator && cl.followedclient >= 0 && !cl.engine->isviewthirdperson() &&
           cl.followedclient < cl.remoteplayers.length)
            skip = cl.remoteplayers[cl.followedclient];
        static const int textkinds[3] = { 11, 16, 13 };
        for(fpsplayer *d : cl.remoteplayers)
        {
            if(!d || d == skip || d->lifestate == lifespectator || d->lifestate == lifespawning) continue;
            int colour = remotecolour(d, mode);
            if(!torn(*d)) renderplayer(d, row, colour);
            // The text is rebuilt for dead and torn players too, but it is emitted only over those
            // who are not dead.
            makeoverheadtext(*d);
            if(d->lifestate != lifedead) emittext(overheadpos(d), d->overheadtext, textkinds[colour], 1);
        }
    }

    void fpsrender::drawmonsters()
    {
        for(monsterentity *m : cl.monsters.monsters)
        {
            if(torn(*m)) continue;
            const monstertype &t = m->type();
            playerdraw held;
            // A monster type without a vwep leaves the count at zero, and drawcharacter then gets
            // null instead of a list holding only its end entry.
            if(t.vwep) attach(held, t.vwep, "tag_weapon", animvwep);
            held.attachments[held.attachmentcount] = modelattachment();
            // a negative attack plays whenever the last shot is newer than the last pain
            drawcharacter(m, t.model, held.attachmentcount ? held.attachments : nullptr,
                          m->monsterstate == msattacking ? -animshoot : 0, 300, m->lastshottime, m->deathtime, 0);
        }
    }

    void fpsrender::drawentities()
    {
        int now = cl.clienttime;
        for(mapentity *e : cl.ents.ents)
        {
            int kind = e->entkind;
            const char *name = nullptr;
            // A full turn of 360 takes 3600 ms. The two kinds below turn ten times as fast, in 360
            // ms, when their second attribute is set.
            float yaw = now / 10.0f;
            if(kind == 22 || kind == 25)
            {
                name = itemmodelnames[kind];
                if(e->entattrs[1]) yaw = float(now);
            }
            else if(kind == 19)
            {
                // A negative attribute hides the entity, zero takes the model from the item table,
                // and a positive value names a map model slot.
                if(e->entattrs[1] < 0) continue;
                name = e->entattrs[1] ? mapmodelslotname(e->entattrs[1]) : itemmodelnames[kind];
            }
            else if(kind >= firstitemtype && kind <= lastitemtype && e->entspawned) name = itemmodelnames[kind];
            if(!name) continue;
            vec3 p = e->entpos;
            // Lifts the model by 0.95 to 1.05 units, one bob taking about 628 ms. The position is
            // part of the phase, so neighbouring items do not move in step.
            p.z += 1 + sinf(now / 100.0f + e->entpos.x + e->entpos.y) / 20;
            drawmodel(nullptr, name, animmapmodel, p, yaw, 0, cullview | culldistance | culloccluded | shadowbylight,
                      nullptr, nullptr, 0, 0);
        }
    }

    void fpsrender::drawbouncers()
    {
        for(bouncer *b : cl.weapons.bouncers)
        {
            // Shifts the drawn position towards the muzzle by a share of offsetmillis: at 500 the
            // whole offset applies, at 250 half of it, at 0 none.
            vec3 p = b->pos + b->muzzleoffset * (b->offsetmillis / 500.0f);
            // Below this speed the direction is too unsteady to follow, so a bouncer coming to
            // rest keeps its last yaw instead of twitching.
            if(b->velocity.length() > 25)
            {
                float yaw, pitch;
                dirtoyawpitch(unit(b->velocity), yaw, pitch);
                b->lastyaw = yaw + 90;
            }
            // a value fixed for the bouncer's life picks the gib and the debris piece
            uintptr_t bits = (uintptr_t)b >> 6;
            // The two low bits give 0 to 3, and adding one makes the debris names run from
            // debris01 to debris04. Gibs use only the lowest bit.
            fixedstring name;
            int flags = 7;
            if(b->bouncetype == bouncegib)
            {
                copyfixed(name, bits & 1 ? "gibc" : "gibh");
                flags = 0x67;
            }
            else if(b->bouncetype == bouncedebris) formatfixed(name, "debris/debris0%d", int(bits & 3) + 1);
            else if(b->bouncetype == bouncebarreldebris) formatfixed(name, "barreldebris/debris0%d", int(bits & 3) + 1);
            else
            {
                copyfixed(name, "projectiles/grenade");
                flags = 0x65;
            }
            drawmodel(&b->light, name, animmapmodel, p, b->lastyaw, -b->tumble, flags, nullptr, nullptr, 0, 0);
        }
    }

    void fpsrender::drawrockets()
    {
        for(projectile &r : cl.weapons.projectiles)
        {
            if(r.gun != gunrocket) continue;
            vec3 p = r.pos + r.muzzleoffset * (r.offsetmillis / 500.0f);
            // At the target there is no direction left, and unit would have to normalise a zero
            // vector.
            if(p == r.to) continue;
            // Aims from the shifted position, not from r.pos, so that the nose points at the
            // target while the muzzle offset still applies. The model is then moved 3 units along
            // that line.
            vec3 dir = unit(r.to - p);
            float yaw, pitch;
            dirtoyawpitch(dir, yaw, pitch);
            p += dir * 3;
            drawmodel(&r.light, "projectiles/rocket", animmapmodel, p, yaw + 90, pitch, 0x45, nullptr, nullptr, 0, 0);
        }
    }

    void fpsrender::rendergame(int mode)
    {
        // A call made during the planets' pass adds no objects and cannot start renderpass again
        // from the end of this method.
        if(cl.planets.planetpass) return;
        if(cl.inintermission) findwinners(mode);
        beginmodelbatches();
        const playermodelinfo &row = getplayermodelinfo();
        drawremoteplayers(mode, row);
        fpsplayer *me = cl.localplayer;
        // The local player is drawn only from outside and while nobody is being followed. His own
        // side is blue, matching what remotecolour gives to team mates.
        if(cl.engine->isviewthirdperson() && !cl.validfollow())
            renderplayer(me, row, isteammode(mode) || isassassin(mode) || teamskins ? colourblue : colourplain);
        drawmonsters();
        for(movable *m : cl.movables.objects)
        {
            const char *name = m->lifestate == lifealive ? mapmodelslotname(m->mapmodel) : nullptr;
            if(!name) continue;
            // The model stands on its base, so the position is lowered by heightbelow: a z of 50
            // with 10 below puts the feet at 40.
            vec3 feet(m->pos.x, m->pos.y, m->pos.z - m->heightbelow);
            drawmodel(nullptr, name, animmapmodel, feet, m->yaw, 0, 0x57, m, nullptr, 0, 0);
        }
        drawentities();
        drawbouncers();
        drawrockets();
        if(iscapture(mode)) cl.capture.renderbases();
        else if(isctf(mode)) cl.ctf.renderflags();
        // Bases and flags are drawn before this so that their models still fall inside the open
        // batches. The planets' pass follows once the batches are closed.
        flushmodelbatches();
        cl.planets.renderpass();
    }
}
