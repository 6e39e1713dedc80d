// Drawing a planet: the terrain with its atlas, lit by a ground program or by
// the fixed-function light; then the atmosphere, an additive sphere through a
// sky program or the two sky shells blended over the terrain and the view;
// then what the factories draw of their own, still in the planet's frame.
#include <GL/glew.h>
#include <GL/glu.h>
#include "engine/planet/bodyinternal.h"

// the terrain's texture coordinates are the atlas's already
static void pushtexturematrix(GLenum unit)
{
    if(glActiveTexture) glActiveTexture(unit);
    glPushMatrix();
    glLoadIdentity();
}

static void poptexturematrix(GLenum unit)
{
    if(glClientActiveTexture) glClientActiveTexture(unit);
    if(glActiveTexture) glActiveTexture(unit);
    glPopMatrix();
}

// the sphere of the top of the air, made once into a display list
static void skysphere(float radius)
{
    GLUquadric *q = gluNewQuadric();
    if(!q) return;
    gluSphere(q, radius, 100, 100);
    gluDeleteQuadric(q);
}

void planetbody::drawsky()
{
    if(!skylist)
    {
        skylist = glGenLists(1);
        if(!skylist) return skysphere(atmosphereradius);
        glNewList(skylist, GL_COMPILE);
        skysphere(atmosphereradius);
        glEndList();
    }
    glCallList(skylist);
}

void planetbody::drawatmosphere(bool shaderpath, const planetshading &shading)
{
    if(shaderpath)
    {
        glslprogram &sky = programs[skyprogram()];
        // a sky program that did not load would draw the sphere plain white
        if(!sky.program) return;
        glUseProgramObjectARB(sky.program);
        setscattering(sky);
        glFrontFace(GL_CW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        drawsky();
        glDisable(GL_BLEND);
        glFrontFace(GL_CCW);
        glUseProgramObjectARB(0);
        return;
    }
    // the scattering the shaders would have drawn, when they were asked for
    // and are missing; made again when the camera moved
    if(shading.vertexscattering || shading.scatteringshaders)
    {
        if(!scatter.scattered || camera != scatter.scatteredcamera) scattershells();
    }
    else if(scatter.shellopacity != scatter.plainopacity) plainshells(scatter.plainopacity);
    // The shells carry their light weighted by their opacity and cover what
    // lies behind by it.  They write no depth, so both show through each
    // other, and go out back to front: the far sides, then the near ones.
    GLboolean depthmask = GL_TRUE, cull = glIsEnabled(GL_CULL_FACE);
    GLint cullface = GL_BACK;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthmask);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullface);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // from below the ground's radius the inner shell would only veil the sky
    bool inner = cameradistance >= scatter.inner.radius;
    glCullFace(GL_FRONT);
    scatter.outer.draw();
    if(inner) scatter.inner.draw();
    glCullFace(GL_BACK);
    if(inner) scatter.inner.draw();
    scatter.outer.draw();
    glCullFace(GLenum(cullface));
    if(!cull) glDisable(GL_CULL_FACE);
    glDepthMask(depthmask);
    glDisable(GL_BLEND);
}

void planetbody::draw(const planetshading &shading)
{
    stats = planetdrawstats();
    float m[16];
    modelmatrix(m);
    glPushMatrix();
    glMultMatrixf(m);

    drawtextured = roots[0] && roots[0]->colourtile != notile && atlas.texture.id != -1;
    if(drawtextured)
    {
        glMatrixMode(GL_TEXTURE);
        pushtexturematrix(GL_TEXTURE1_ARB);
        pushtexturematrix(GL_TEXTURE0_ARB);
        glBindTexture(atlas.texture.target, GLuint(atlas.texture.id));
        glEnable(atlas.texture.target);
    }

    glslprogram &ground = programs[groundprogram()];
    bool shaderpath = shading.scatteringshaders && ground.program;
    if(shaderpath)
    {
        glUseProgramObjectARB(ground.program);
        setscattering(ground);
    }
    else
    {
        const float white[4] = {1, 1, 1, 1}, at[4] = {light.x, light.y, light.z, 1};
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_POSITION, at);
    }

    drawterrain();

    if(shaderpath) glUseProgramObjectARB(0);
    else glDisable(GL_LIGHTING);
    // the atlas goes off before the sky: the shells carry colours, not tiles
    if(drawtextured)
    {
        poptexturematrix(GL_TEXTURE1_ARB);
        poptexturematrix(GL_TEXTURE0_ARB);
        glMatrixMode(GL_MODELVIEW);
        glDisable(atlas.texture.target);
    }
    if(atmosphereradius > 0) drawatmosphere(shaderpath, shading);

    for(TRefHolder<CPlanetaryFactory> &f : factories) f->draw();
    glPopMatrix();
}
