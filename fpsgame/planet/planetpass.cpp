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

// The bodies draw with a plain state of their own: none of the world's
// programs, fog, textures or arrays reaches them, and all of it comes back
// afterwards as it was.
struct cleanstate
{
    // the active texture unit without textures, generated coordinates or combiners
    static void plainunit()
    {
        for(GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP}) glDisable(target);
        for(GLenum coord : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(coord);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    GLhandleARB program = 0;
    GLint activetexture = GL_TEXTURE0_ARB, clientactivetexture = GL_TEXTURE0_ARB;

    void enter()
    {
        if(glGetHandleARB) program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
        if(glActiveTextureARB)
        {
            glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &activetexture);
            glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientactivetexture);
        }
        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_FOG_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                     GL_TEXTURE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        if(program) glUseProgramObjectARB(0);
        if(glActiveTextureARB)
        {
            GLint units = 1;
            glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
            for(int unit = (units < 4 ? units : 4) - 1; unit >= 0; unit--)
            {
                glActiveTextureARB(GL_TEXTURE0_ARB + unit);
                plainunit();
            }
            glClientActiveTextureARB(GL_TEXTURE0_ARB);
        }
        else plainunit();
        glDisable(GL_FOG);
        glDisable(GL_COLOR_MATERIAL);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        if(GLEW_ARB_vertex_program) glDisable(GL_VERTEX_PROGRAM_ARB);
        if(GLEW_ARB_fragment_program) glDisable(GL_FRAGMENT_PROGRAM_ARB);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glColor4f(1, 1, 1, 1);
        glMatrixMode(GL_MODELVIEW);
    }
    void leave() const
    {
        glPopClientAttrib();
        glPopAttrib();
        if(glActiveTextureARB)
        {
            glActiveTextureARB(GLenum(activetexture));
            glClientActiveTextureARB(GLenum(clientactivetexture));
        }
        if(program) glUseProgramObjectARB(program);
    }
};

void fps::planetset::drawpass(const planetview &view, bool update)
{
    // what went wrong before the pass is not the pass's to report
    while(glGetError() != GL_NO_ERROR) {}
    savedstate saved;
    saved.save();
    cleanstate clean;
    clean.enter();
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
    drawplanetbodies(bodies, view.shading);
    glPolygonMode(GL_FRONT, GLenum(saved.polygon[0]));
    glPolygonMode(GL_BACK, GLenum(saved.polygon[1]));
    clean.leave();

    if(intarget)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(oldframebuffer));
        glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
        composite(hdrtarget, hdrprogram, exposure, squaretarget, saved.viewport[2], saved.viewport[3]);
    }
    saved.restore();
    for(GLenum err; (err = glGetError()) != GL_NO_ERROR;) logerror("GL error 0x%04X in the planet pass", unsigned(err));
}
