// The GL side of the windows: pass set-up, window space, the states and
// quads the frame, the items and the pictures draw with, and the GUI's
// pictures, each loaded once.  Immediate mode: a frame holds a few windows.
#include "engine/ui/uiinternal.h"
#include "engine/render/render.h"
#include "engine/shell/shell.h"
#include <SDL.h>

namespace
{
    // Turns the window code's drawing calls into OpenGL calls, behind an interface that another
    // back end can replace. Callers reach the back end in use through guidraw(), and the begin and
    // end calls come in pairs around the drawing, because the end calls put blend, depth and
    // matrix state back. guipicture asks the same back end for a picture and remembers the answer
    // by path; setguibackend empties that memory before it switches.
    struct glbackend : guibackend
    {
        shaderentry *rgbonly = nullptr;
        // Tells a lookup not yet made from one that found nothing, so findshader runs once even
        // when it returns null.
        bool rgbonlylooked = false;

        gltexture *picture(const char *name, bool warn) override { return texturebyname(name, 0, true, warn); }
        void screensize(int &w, int &h) override
        {
            w = videosurface ? videosurface->w : scr_w;
            h = videosurface ? videosurface->h : scr_h;
        }
        void textinput(bool on) override { SDL_EnableUNICODE(on ? 1 : 0); }

        void beginwindows() override
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        void endwindows() override { glDisable(GL_BLEND); }
        void beginworld() override
        {
            // The depth test passes everywhere but stays enabled, so that depthfunc can switch to
            // another comparison for the skin; with depth writes off, a window leaves no trace in
            // the depth buffer.
            glDepthFunc(GL_ALWAYS);
            glDepthMask(GL_FALSE);
        }
        void endworld() override
        {
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
        }
        void beginscreen() override
        {
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            // Both axes run from 0 to 1 with y downwards, so a screen window's origin is a
            // fraction of the screen: (0.5, 0.5) is its centre.
            glOrtho(0, 1, 1, 0, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            glDisable(GL_DEPTH_TEST);
        }
        void endscreen() override
        {
            glEnable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            // The modelview matrix must be the one left current, since pushwindow pushes whichever
            // is.
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
        void pushwindow(const vec3 &origin, const vec3 &scale, float yaw, bool world) override
        {
            glPushMatrix();
            glTranslatef(origin.x, origin.y, origin.z);
            // A world window stands upright: y downwards becomes falling z, and x runs along (-sin
            // yaw, cos yaw). gui::hittest undoes exactly this, so the two must change together.
            if(world)
            {
                glRotatef(yaw - 90, 0, 0, 1);
                glRotatef(-90, 1, 0, 0);
                glScalef(-scale.x, scale.y, scale.z);
            }
            else glScalef(scale.x, scale.y, scale.z);
        }
        void popwindow() override { glPopMatrix(); }

        void depthfunc(int mode) override
        {
            glDepthFunc(mode == guidepthgreater ? GL_GREATER : (mode == guidepthlequal ? GL_LEQUAL : GL_ALWAYS));
        }
        void colour(float r, float g, float b, float a) override { glColor4f(r, g, b, a); }
        void bind(gltexture *t) override { glBindTexture(GL_TEXTURE_2D, t ? t->texid : 0); }
        void untextured(bool on) override
        {
            if(on)
            {
                glDisable(GL_TEXTURE_2D);
                shader::activate(stdshaders[stdnotexture]);
            }
            else
            {
                glEnable(GL_TEXTURE_2D);
                shader::activate(stdshaders[stddefault]);
            }
        }
        void slotshader(bool on) override
        {
            if(renderpath == 0) return;
            if(!rgbonlylooked)
            {
                rgbonly = findshader("rgbonly");
                rgbonlylooked = true;
            }
            shader::activate(on && rgbonly ? rgbonly : stdshaders[stddefault]);
        }
        void additive(bool on) override { glBlendFunc(GL_SRC_ALPHA, on ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA); }
        void beginquads() override { glBegin(GL_QUADS); }
        void endquads() override { glEnd(); }
        void quad(float x, float y, float w, float h, const float *tc) override
        {
            const float xs[4] = { x, x + w, x + w, x }, ys[4] = { y, y, y + h, y + h };
            for(int i = 0; i < 4; i++)
            {
                if(tc) glTexCoord2f(tc[2 * i], tc[2 * i + 1]);
                glVertex2f(xs[i], ys[i]);
            }
        }
        void text(const char *s, int x, int y, int r, int g, int b, int a) override
        {
            drawtextat(s, x, y, r, g, b, a, -1, -1);
        }
        void editortext(const char *s, int x, int y, int r, int g, int b, int a, int cursor, int maxwidth) override
        {
            drawtextat(s, x, y, r, g, b, a, cursor, maxwidth);
        }
        void lineloop(float x, float y, float w, float h) override
        {
            glBegin(GL_LINE_LOOP);
            glVertex2f(x, y);
            glVertex2f(x + w, y);
            glVertex2f(x + w, y + h);
            glVertex2f(x, y + h);
            glEnd();
        }
    };

    glbackend glwindows;
    guibackend *backend = &glwindows;

    // GUI pictures by path; the keys are owned copies
    hashmap<const char *, gltexture *> &pictures()
    {
        // Built at first use, so it does not depend on the order of static construction.
        static hashmap<const char *, gltexture *> table(64);
        return table;
    }

    void forgetpictures()
    {
        // The table holds the key pointers themselves, so they are gathered first and freed after
        // the table has let go of them. The textures are not released here.
        dynarray<const char *> keys;
        pictures().enumerate([&](const char *const &k, gltexture *&) { keys.append(k); });
        pictures().clear();
        for(const char *k : keys) delete[] k;
    }
}

guibackend &guidraw() { return *backend; }

void setguibackend(guibackend *b)
{
    // pictures belong to the back end that loaded them
    forgetpictures();
    backend = b ? b : &glwindows;
}

gltexture *guipicture(const char *path)
{
    // A stored null counts as found too, so a path that gave no picture is not tried again until
    // the table is emptied.
    if(gltexture **t = pictures().lookup(path)) return *t;
    gltexture *t = backend->picture(path, true);
    *pictures().lookup(dupstring(path), true) = t;
    return t;
}
