// The scoreboard window, rebuilt in both passes of every frame it is queued.
#include <string.h>
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/gamemodes.h"
#include "engine/net/net.h"

namespace fps
{
    // Builds the window's contents from the live players on each call of buildgui: title first,
    // then groupplayers sorts everyone into groups, then the groups are drawn two to a row with
    // the spectators below. The drawing methods read groups, groupcount and spectators, so
    // groupplayers has to run before them. The group records form a pool that is refilled each
    // time, and only the first groupcount hold current data. The orders return a negative number
    // when the first argument goes ahead, and findwinners uses two of them to rank the match.
    // Lists opened while drawing must be closed in step, or the layout nests wrongly.
    enum
    {
        // the player's own bar darkens the window, so every text colour, the dead
        // players' grey too, reads on it as well as on the window
        titlecolour = 0xFFFF80, valuecolour = 0xFFFFDD, highlightcolour = 0x000000, ownteamcolour = 0x3030C0,
        enemyteamcolour = 0xC03030, mastercolour = 0x40FF80, admincolour = 0xFF8000, deadcolour = 0x606060
    };

    // Between two spectators frags are ignored and the name alone decides. Among the rest 5 frags
    // against 3 returns -1, so the higher count comes first.
    int playerorder(fpsplayer *const &a, fpsplayer *const &b)
    {
        bool sa = a->lifestate == lifespectator, sb = b->lifestate == lifespectator;
        if(sa != sb) return sa ? 1 : -1;
        if(!sa && a->fragcount != b->fragcount) return a->fragcount > b->fragcount ? -1 : 1;
        return strcmp(a->playername, b->playername);
    }

    // The name settles equal scores, so tied teams keep the same order whichever player was met
    // first.
    int teamorder(const teamrank &a, const teamrank &b)
    {
        if(a.score != b.score) return a.score > b.score ? -1 : 1;
        return strcmp(a.name, b.name);
    }

    int grouporder(scoregroup *const &a, scoregroup *const &b)
    {
        // The negations compare only whether there is a team, so a null team never reaches strcmp:
        // past this line both groups have one or neither has.
        if(!a->team != !b->team) return a->team ? -1 : 1;
        if(a->score != b->score) return a->score > b->score ? -1 : 1;
        if(a->players.length != b->players.length) return a->players.length > b->players.length ? -1 : 1;
        return a->team && b->team ? strcmp(a->team, b->team) : 0;
    }

    scoreboard::~scoreboard()
    {
        // Runs over the whole pool, not just groupcount, because records idle in the last frame
        // are owned here too. The players they point to are not.
        for(scoregroup *g : groups) delete g;
    }

    void scoreboard::showscoreboard(bool on)
    {
        // Position and opening time are taken only when a closed window opens. Showing it again
        // while it is open, as a death followed by intermission may do, neither moves it nor
        // restarts its growth.
        if(!shown && on)
        {
            menuorigin(menupos);
            openedtime = cl.engine->realclock();
        }
        shown = on;
    }

    void scoreboard::place()
    {
        if(shown) placegui(this, &menupos, scoreboard2d ? placescreen : place2d | placefollow);
    }

    // Playing a demo counts as connected, so the lag and ping columns appear there too.
    bool scoreboard::connected() const { return inmultiplayer(false) || cl.com.demoplaying; }
    bool scoreboard::privileged() const { return cl.localplayer->privilegelevel > 0; }

    void scoreboard::addtitle(g3d_gui *g) const
    {
        int mode = cl.playmode;
        const char *map = cl.currentmapname[0] ? cl.currentmapname : "[new map]";
        fixedstring title;
        formatfixed(title, "%s: %s", modename(mode), map);
        // Mode 0 shows a time only when connected, and a negative minutesleft hides it in every
        // mode. Zero reads ", intermission", 1 reads ", 1 minute remaining" and 10 reads ", 10
        // minutes remaining".
        if((mode >= 2 || (mode == 0 && connected())) && cl.minutesleft >= 0)
        {
            fixedstring time;
            if(!cl.minutesleft) copyfixed(time, ", intermission");
            else formatfixed(time, ", %d %s remaining", cl.minutesleft, cl.minutesleft == 1 ? "minute" : "minutes");
            appendfixed(title, time);
        }
        g->addtext(title, titlecolour, "server");
    }

    scoregroup &scoreboard::nextgroup()
    {
        // Allocates only when every record is in use. A reused one still holds its old team, score
        // and players, which the caller must overwrite. The reference stays good when the array
        // grows, since the array stores pointers.
        if(groupcount == groups.length) groups.append(new scoregroup);
        return *groups[groupcount++];
    }

    int flagscore(const ctfmodeclient &ctf, const char *team)
    {
        int number = !strcmp(team, "good") ? 1 : !strcmp(team, "evil") ? 2 : 0, n = 0;
        // A team may own several flags, and their scores are added: 2 and 1 give 3.
        for(const clientflag &f : ctf.flags) if(f.team == number) n += f.score;
        return n;
    }

    // Capture and flag modes return the team's finished total at once. In the other modes this is
    // only the first player's frags, and groupplayers adds those of each later member.
    int scoreboard::newgroupscore(const char *team, const fpsplayer &d)
    {
        if(!team) return 0;
        if(iscapture(cl.playmode)) return cl.capture.findscore(team).score;
        if(isctf(cl.playmode)) return flagscore(cl.ctf, team);
        return d.fragcount;
    }

    void scoreboard::groupplayers()
    {
        spectators.shrink(0);
        // Only the count is reset. The records and their player arrays stay allocated for this
        // pass to fill again.
        groupcount = 0;
        int mode = cl.playmode;
        bool fragscores = !iscapture(mode) && !isctf(mode);
        for(int i = 0; i < cl.dynentcount(); i++)
        {
            dynent *e = cl.dynentat(i);
            if(!e || e->kind != dynplayer) continue;
            fpsplayer *d = static_cast<fpsplayer *>(e);
            // A player without a name yet is left out unless showconnecting is set.
            if(!d->playername[0] && !showconnecting) continue;
            // Set aside before the grouping, so a spectator's frags do not count in his team's
            // score here.
            if(d->lifestate == lifespectator)
            {
                spectators.append(d);
                continue;
            }
            // Null stands for a mode without teams as well as for a blank team name, so all such
            // players share one group.
            const char *team = isteammode(mode) && d->teamname[0] ? d->teamname : nullptr;
            bool joined = false;
            for(int k = 0; k < groupcount; k++)
            {
                scoregroup &g = *groups[k];
                // Tests first that both or neither have a team, and compares names only if there
                // is one. Two null teams therefore match.
                if(!g.team != !team || (team && strcmp(g.team, team))) continue;
                // Objective scores were complete when the group was made, so adding frags would
                // spoil them. The group without a team keeps a score of 0.
                if(team && fragscores) g.score += d->fragcount;
                g.players.append(d);
                joined = true;
            }
            if(joined) continue;
            scoregroup &g = nextgroup();
            g.team = team;
            g.score = newgroupscore(team, *d);
            // Needed because a reused record still lists the players of an earlier pass.
            g.players.shrink(0);
            g.players.append(d);
        }
        for(int k = 0; k < groupcount; k++) groups[k]->players.sortby<playerorder>();
        spectators.sortby<playerorder>();
        // only the records in use take part in the order
        dynarray<scoregroup *> used;
        for(int k = 0; k < groupcount; k++) used.append(groups[k]);
        used.sortby<grouporder>();
        // Writes the sorted records back into the same slots they came from. Idle records keep
        // their places behind them, so no pointer is lost or stored twice and the destructor
        // deletes each record once.
        for(int k = 0; k < groupcount; k++) groups[k] = used[k];
    }

    // A privilege colour wins over the grey of the dead, so a dead master stays recognisable. The
    // short spectator list passes false, as death means nothing there.
    static int privilegecolour(const fpsplayer &d, bool dimdead)
    {
        if(d.privilegelevel >= 2) return admincolour;
        if(d.privilegelevel == 1) return mastercolour;
        return dimdead && d.lifestate == lifedead ? deadcolour : valuecolour;
    }

    // a column keeps a space's width from the one before it: the
    // minimum widths alone are narrower than the headers in our font
    static void opencolumn(g3d_gui *g)
    {
        g->gap(1);
        g->openlist();
    }

    // Each column is a list of its own with a header and one cell per player. All walk sg.players
    // in the same order, and that alone keeps a player's cells on one line, so a column must not
    // skip anybody.
    void scoreboard::drawcolumns(g3d_gui *g, const scoregroup &sg) const
    {
        int mode = cl.playmode;
        if(!iscapture(mode) && !isctf(mode))
        {
            opencolumn(g);
            g->minacross(7);
            g->addtext("frags", titlecolour, nullptr);
            for(const fpsplayer *d : sg.players) g->formattedtext("%d", valuecolour, nullptr, d->fragcount);
            g->closelist();
        }
        if(connected())
        {
            if(showpj)
            {
                opencolumn(g);
                g->minacross(6);
                g->addtext("pj", titlecolour, nullptr);
                for(const fpsplayer *d : sg.players)
                {
                    // A lagged player still fills his cell, with a word in place of the number.
                    if(d->lifestate == lifelagged) g->addtext("LAG", valuecolour, nullptr);
                    else g->formattedtext("%d", valuecolour, nullptr, d->smoothedlag);
                }
                g->closelist();
            }
            if(showping)
            {
                opencolumn(g);
                g->minacross(6);
                g->addtext("ping", titlecolour, nullptr);
                for(const fpsplayer *d : sg.players) g->formattedtext("%d", valuecolour, nullptr, d->pingtime);
                g->closelist();
            }
        }
        opencolumn(g);
        g->addtext("name", titlecolour, nullptr);
        for(const fpsplayer *d : sg.players) g->addtext(cl.displayname(d, nullptr, ""), privilegecolour(*d, true), nullptr);
        g->closelist();
        if(showclientnum || privileged())
        {
            opencolumn(g);
            g->addtext("cn", titlecolour, nullptr);
            for(const fpsplayer *d : sg.players) g->formattedtext("%d", valuecolour, nullptr, d->clientnumber);
            g->closelist();
        }
    }

    void scoreboard::drawgroup(g3d_gui *g, const scoregroup &sg) const
    {
        int mode = cl.playmode;
        const playermodelinfo &row = cl.render.getplayermodelinfo();
        bool teambox = sg.team && isteammode(mode);
        bool ownteam = teambox && !strcmp(sg.team, cl.localplayer->teamname);
        const char *icon = teambox ? (ownteam ? row.blueicon : row.redicon) : row.icon;
        // With several groups the box stops at its own group, because another may stand beside it.
        // A single group lets it reach out to the full window.
        int levels = groupcount > 1 ? 3 : 5;
        // the group's rows under its columns' headers; the third list is the
        // icon column, whose boxes span the whole group (or window) one line high
        g->openlist();
        g->openlist();
        g->openlist();
        // a team's band sits behind the header line, so the header goes in it
        // and every column's header stays on the first line
        if(teambox)
        {
            g->openlist();
            g->fillbox(ownteam ? ownteamcolour : enemyteamcolour, levels, 0);
            g->minacross(1);
        }
        g->addtext(" ", 0, "server");
        if(teambox) g->closelist();
        for(fpsplayer *d : sg.players)
        {
            const char *face = icon;
            // The roles use the same colours as remotecolour: red for a target, plain for a
            // hunter, blue for the rest.
            if(isassassin(mode))
                face = cl.assassin.istarget(d) ? row.redicon : cl.assassin.ishunter(d) ? row.icon : row.blueicon;
            bool box = d == cl.localplayer && highlightscore && connected();
            if(box)
            {
                // The box fills behind the list it is opened in, so the row gets a list of its
                // own, closed again below under the same condition.
                g->openlist();
                g->fillbox(highlightcolour, levels, 0);
            }
            g->addtext(" ", 0, face);
            if(box) g->closelist();
        }
        g->closelist();
        if(teambox)
        {
            // A capture score of 9999 is still printed as a number; from 10000 on the word
            // replaces it.
            if(iscapture(mode) && sg.score > 9999) g->formattedtext("%s: WIN", titlecolour, nullptr, sg.team);
            else g->formattedtext("%s: %d", titlecolour, nullptr, sg.team, sg.score);
        }
        drawcolumns(g, sg);
        g->closelist();
        g->closelist();
    }

    void scoreboard::drawspectators(g3d_gui *g) const
    {
        const char *icon = cl.render.getplayermodelinfo().icon;
        // Without client numbers the names are packed three to a line. With them, a name column
        // and a number column stand side by side, and both follow the order of spectators.
        if(!showclientnum && !privileged())
        {
            g->formattedtext("%d spectator%s", titlecolour, "server", spectators.length, spectators.length == 1 ? "" : "s");
            for(int i = 0; i < spectators.length; i++)
            {
                if(i % 3 == 0)
                {
                    g->openlist();
                    g->addtext(" ", 0, icon);
                }
                const fpsplayer *d = spectators[i];
                bool box = d == cl.localplayer && highlightscore;
                if(box)
                {
                    g->openlist();
                    g->fillbox(highlightcolour, 0, 0);
                }
                g->addtext(cl.displayname(d, nullptr, ""), privilegecolour(*d, false), nullptr);
                if(box) g->closelist();
                // Closes the line after its third name or after the last one. Five spectators open
                // lines at 0 and 3 and close them at 2 and 4, so the last line is closed even when
                // it is short.
                if(i % 3 == 2 || i == spectators.length - 1) g->closelist();
                else g->gap(1);
            }
            return;
        }
        g->openlist();
        g->openlist();
        g->addtext("spectator", titlecolour, "server");
        for(const fpsplayer *d : spectators)
        {
            bool box = d == cl.localplayer && highlightscore;
            if(box)
            {
                g->openlist();
                g->fillbox(highlightcolour, 3, 0);
            }
            g->addtext(cl.displayname(d, nullptr, ""), valuecolour, icon);
            if(box) g->closelist();
        }
        g->closelist();
        g->gap(1);
        g->openlist();
        g->addtext("cn", titlecolour, nullptr);
        for(const fpsplayer *d : spectators) g->formattedtext("%d", valuecolour, nullptr, d->clientnumber);
        g->closelist();
        g->closelist();
    }

    void scoreboard::buildgui(g3d_gui *g, bool sizingpass)
    {
        g->beginwindow(openedtime, 0.03f, nullptr, false);
        addtitle(g);
        // Repeated in each pass, since the drawing below depends on the sorted groups and on
        // groupcount.
        groupplayers();
        for(int k = 0; k < groupcount; k++)
        {
            if(k % 2 == 0) g->openlist();
            drawgroup(g, *groups[k]);
            // An even index opens a row, and an odd or the last one closes it: three groups close
            // at 1 and 2, leaving the third alone in its row.
            if(k % 2 == 1 || k == groupcount - 1) g->closelist();
            else g->gap(2);
        }
        if(showspectators && spectators.length) drawspectators(g);
        g->endwindow();
    }
}
