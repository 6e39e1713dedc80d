// The reference of the model benchmarks: a model's triangles drawn straight
// from buffers built beforehand, 32 bytes a vertex (position, texture
// coordinate, normal), with the model's skin and lit as the path lights
// models (GL light 0 on the fixed path, the standard model shader otherwise).
#pragma once
#include "engine/render/render.h"

inline void beginrawmodel(const gltexture *skin, const GLfloat lightpos[4])
{
    glBindTexture(GL_TEXTURE_2D, skin->texid);
    if(renderpath == pathfixed)
    {
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, lightpos);
    }
    else
    {
        shader::useprograms(findshader("stdmodel"));
        shader::commitenvparams(currentshader, nullptr);
    }
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

// the pointers into the vertex buffer bound now
inline void rawmodelpointers()
{
    glVertexPointer(3, GL_FLOAT, 32, (const void *)0);
    glTexCoordPointer(2, GL_FLOAT, 32, (const void *)12);
    glNormalPointer(GL_FLOAT, 32, (const void *)20);
}

inline void endrawmodel()
{
    pglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    pglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if(renderpath == pathfixed) glDisable(GL_LIGHTING);
}
