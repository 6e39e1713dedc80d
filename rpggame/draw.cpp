// What the role-playing client draws: the objects of the world with their
// health meters, the fist, and the HUD with its health and mana bars.
#include <algorithm>
#include "rpggame/rpg.h"
#include "engine/fx/fx.h"
#include "engine/models/models.h"
#include "engine/render/render.h"
#include "engine/editor/editor.h"

namespace rpg
{
    enum { animpunch = 7, animgunshoot = 18, animgunidle = 19, animmapmodel = 23 };

    // the gap below a walking character's feet, smoothed over frames
    static void updatesinkdepth(rpgcharacter *b)
    {
        float sample = 0;
        if(b->motionstate != motionfloat && b->motionstate != motionfall)
        {
            float hit = raycast(b->pos, vec3(0, 0, -1), 2 * b->heightbelow, 16, 0, nullptr);
            sample = (hit - b->heightbelow) * 0.2f;
        }
        b->sinkdepth = sample + b->sinkdepth * 0.8f;
    }

    void rpgclient::drawgameobjects()
    {
        if(isviewthirdperson())
            drawcharacter(&player, "monster/ogro", nullptr, animpunch, 300, player.lastattack, 0, 0);
        for(rpgobj *o : objset.objects)
        {
            rpgcharacter *b = o->body;
            if(!o->ai)
            {
                vec3 feet(b->pos.x, b->pos.y, b->pos.z - b->heightbelow);
                drawmodel(nullptr, o->model, animmapmodel | animloop, feet, b->yaw + 90, 0,
                          cullview | culldistance | culloccluded | updatelight, b, nullptr, 0, 0);
                continue;
            }
            updatesinkdepth(b);
            drawcharacter(b, o->model, nullptr, animpunch, 300, b->lastattack, 0, b->sinkdepth);
            int full = o->effective(statmaxhp);
            if(o->hp < full && b->lifestate == lifealive && full > 0)
                emitmeter(vec3(b->pos.x, b->pos.y, b->pos.z + b->heightabove + 4), float(o->hp) / full, 17, 1);
        }
    }

    void rpgclient::drawviewmodel()
    {
        if(ineditmode) return;
        if(clientclock - player.lastattack <= 249)
            drawmodel(nullptr, "hudguns/fist", animgunshoot, player.pos, player.yaw + 90, player.pitch, updatelight,
                      nullptr, nullptr, player.lastattack, 250.0f / 17);
        else
            drawmodel(nullptr, "hudguns/fist", animgunidle | animloop, player.pos, player.yaw + 90, player.pitch,
                      updatelight, nullptr, nullptr, 0, 0);
    }

    static void ortho(int w, int h)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    static void quad(float x0, float y0, float x1, float y1)
    {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0); glVertex2f(x0, y0);
        glTexCoord2f(1, 0); glVertex2f(x1, y0);
        glTexCoord2f(1, 1); glVertex2f(x1, y1);
        glTexCoord2f(0, 1); glVertex2f(x0, y1);
        glEnd();
    }

    // the weapon in hand, right of the bars: where a narrow screen has no room
    // for it there, it moves left until it ends before the frame rate (which
    // the engine draws from five lines' width left of the right edge, in thirds)
    static void drawusingtext(const char *item, int w, int h)
    {
        enum { usingx = 1272, margin = 16 };
        fixedstring text;
        formatfixed(text, "using: %s", item);
        int framerate = currentfont ? 2 * 5 * currentfont->lineheight / 3 : 0;
        int x = std::max(0, std::min(int(usingx), 2 * w - framerate - margin - textlinewidth(text)));
        drawtextat(text, x, 2 * h - 107, 255, 255, 255, 255, -1, -1);
    }

    void rpgclient::drawhud(int w, int h)
    {
        ortho(2 * w, 2 * h);
        drawusingtext(objset.activeitem ? objset.activeitem->name : "(none)", w, h);
        ortho(w, h);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 1, 1, 1);
        bindtexturebyname("packages/hud/hud_rpg.png", 3);
        quad(0, h - 128, 768, h);
        bindtexturebyname("packages/hud/hbar.png", 3);
        rpgobj *p = objset.playerobject;
        int health = hudbarlength(p->hp, p->effective(statmaxhp)), mana = hudbarlength(p->mana, p->effective(statmaxmana));
        glColor4f(1, 0, 0, 0.5f);
        quad(130, h - 71, 130 + health, h - 54);
        glColor4f(0, 0, 1, 0.5f);
        quad(130, h - 41, 130 + mana, h - 24);
        glColor4f(1, 1, 1, 1);
    }
}
