// The scoreboard window: the players of the match grouped by team, with team
// scores, frags, lag, ping, names and numbers, then the spectators. The
// "showscores" key opens it while held; the client opens it itself at a death
// and at intermission. Its orders also pick the winners at intermission.
#pragma once
#include "fpsgame/client/scriptidents.h"
#include "engine/ui/ui.h"
#include "util/containers.h"

namespace fps
{
    struct fpsclient;
    struct fpsplayer;

    // spectators last; more frags first; then by name
    int playerorder(fpsplayer *const &a, fpsplayer *const &b);
    // a team's name and score, as the winners' list sorts them
    struct teamrank
    {
        const char *name;
        int score;
    };
    // higher score first, then by name
    int teamorder(const teamrank &a, const teamrank &b);

    struct ctfmodeclient;
    // the flags of a team name together: "good" owns team 1, "evil" team 2
    int flagscore(const ctfmodeclient &ctf, const char *team);

    struct scoregroup
    {
        const char *team = nullptr; // null for the players without a team
        int score = 0;
        dynarray<fpsplayer *> players;
    };
    // teams before the rest; higher score, then more players first; then by name
    int grouporder(scoregroup *const &a, scoregroup *const &b);

    struct scoreboard : g3d_callback
    {
        bool shown = false;
        vec3 menupos;
        int openedtime = 0;
        fpsclient &cl;
        intsetting scoreboard2d{ "scoreboard2d", 0, 1, 1, bitpersistent };
        intsetting showclientnum{ "showclientnum", 0, 0, 1, bitpersistent };
        intsetting showpj{ "showpj", 0, 1, 1, bitpersistent };
        intsetting showping{ "showping", 0, 1, 1, bitpersistent };
        intsetting showspectators{ "showspectators", 0, 1, 1, bitpersistent };
        intsetting highlightscore{ "highlightscore", 0, 1, 1, bitpersistent };
        intsetting showconnecting{ "showconnecting", 0, 0, 1, bitpersistent };
        // 1 or 0 from a script; a bound key's press and release
        commandobject showscorescmd{ "showscores", showscores, "iD", this };
        // the records outlive a frame; groupcount of them are in use
        dynarray<scoregroup *> groups;
        int groupcount = 0;
        dynarray<fpsplayer *> spectators;

        explicit scoreboard(fpsclient &cl) : cl(cl) {}
        ~scoreboard() override;

        // opening stands the window where menus stand, and starts its growth
        void showscoreboard(bool on);
        void show() { showscoreboard(true); }
        void hide() { showscoreboard(false); }
        static void showscores(scoreboard *sb, int *on, int *down) { sb->showscoreboard(*on != 0 || *down != 0); }
        // queues the window for this frame while it is open
        void place();

        void buildgui(g3d_gui *g, bool sizingpass) override;
        // the groups and spectators of this frame, sorted
        void groupplayers();

    private:
        bool connected() const;
        bool privileged() const;
        void addtitle(g3d_gui *g) const;
        scoregroup &nextgroup();
        int newgroupscore(const char *team, const fpsplayer &d);
        void drawgroup(g3d_gui *g, const scoregroup &sg) const;
        void drawcolumns(g3d_gui *g, const scoregroup &sg) const;
        void drawspectators(g3d_gui *g) const;
    };
}
