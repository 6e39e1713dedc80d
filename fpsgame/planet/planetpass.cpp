// The planet pass on the GL side: the bodies go into the float target (or
// straight onto the screen without one), and the target is tone-mapped onto
// the screen through the HDR program with one quad.  The target is cleared
// to transparent black so the world shows wherever no planet was drawn.
// Every state the pass touches is put back as it found it, the bound frame
// buffer, viewport and program included, since the engine's capture passes
// draw the game objects too.
#include <GL/glew.h>
#include "fpsgame/planet/planetset.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace
{
    struct savedstate
    {
        GLint matrixmode = GL_MODELVIEW, texture2d = 0, viewport[4] = {0, 0, 0, 0}, polygon[2] = {GL_FILL, GL_FILL};
        GLboolean texture2denabled = GL_FALSE, cull = GL_FALSE;

        void save()
        {
            glGetIntegerv(GL_MATRIX_MODE, &matrixmode);
            texture2denabled = glIsEnabled(GL_TEXTURE_2D);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
            cull = glIsEnabled(GL_CULL_FACE);
            glGetIntegerv(GL_VIEWPORT, viewport);
            glGetIntegerv(GL_POLYGON_MODE, polygon);
        }
        void restore() const
        {
            glBindTexture(GL_TEXTURE_2D, GLuint(texture2d));
            if(texture2denabled) glEnable(GL_TEXTURE_2D);
            else glDisable(GL_TEXTURE_2D);
            if(cull) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            glMatrixMode(GLenum(matrixmode));
        }
    };

    void enablestate(GLenum cap, GLboolean on)
    {
        if(on) glEnable(cap);
        else glDisable(cap);
    }

    // the target onto the screen, the bottom of the texture at the bottom
    void composite(const fbotarget &target, glslprogram &program, float exposure, bool square, int w, int h)
    {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, w, h, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();

        GLenum textarget = target.texturetarget;
        GLint oldbinding = 0;
        glGetIntegerv(textarget == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE, &oldbinding);
        GLboolean texon = glIsEnabled(textarget), blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST);
        GLint blendsrc = GL_ONE, blenddst = GL_ZERO;
        glGetIntegerv(GL_BLEND_SRC, &blendsrc);
        glGetIntegerv(GL_BLEND_DST, &blenddst);
        GLhandleARB oldprogram = glGetHandleARB ? glGetHandleARB(GL_PROGRAM_OBJECT_ARB) : 0;

        glBindTexture(textarget, target.colourtex);
        glEnable(textarget);
        if(program.program)
        {
            glUseProgramObjectARB(program.program);
            glUniform1fARB(program.uniform("fExposure"), exposure);
            glUniform1iARB(program.uniform("s2Test"), 0);
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        float s = square ? 1.0f : float(target.width), t = square ? 1.0f : float(target.height);
        glBegin(GL_QUADS);
        glTexCoord2f(0, t);
        glVertex2f(0, 0);
        glTexCoord2f(s, t);
        glVertex2f(float(w), 0);
        glTexCoord2f(s, 0);
        glVertex2f(float(w), float(h));
        glTexCoord2f(0, 0);
        glVertex2f(0, float(h));
        glEnd();

        if(program.program) glUseProgramObjectARB(oldprogram);
        glBlendFunc(GLenum(blendsrc), GLenum(blenddst));
        enablestate(GL_BLEND, blend);
        enablestate(GL_DEPTH_TEST, depth);
        enablestate(textarget, texon);
        glBindTexture(textarget, GLuint(oldbinding));
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
}

void fps::planetset::drawpass(const planetview &view, bool update)
{
    savedstate saved;
    saved.save();
    glDisable(GL_CULL_FACE);

    bool intarget = fbodrawing && hdrtarget.framebuffer && glBindFramebufferEXT;
    GLint oldframebuffer = 0;
    if(intarget)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &oldframebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, hdrtarget.framebuffer);
        if(squaretarget) glViewport(0, 0, 1024, 1024);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
    }

    if(update && updating)
    {
        static const float turn[4] = {0.5f, 0.3f, 0.1f, 0.1f};
        updateplanetbodies(bodies, light, view.camera, turn, 1.25f, detail);
    }
    glPolygonMode(GL_FRONT, polygonmode);
    drawplanetbodies(bodies);
    glPolygonMode(GL_FRONT, GLenum(saved.polygon[0]));
    glPolygonMode(GL_BACK, GLenum(saved.polygon[1]));

    if(intarget)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(oldframebuffer));
        glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
        composite(hdrtarget, hdrprogram, exposure, squaretarget, saved.viewport[2], saved.viewport[3]);
    }
    saved.restore();
    glFinish();
}
