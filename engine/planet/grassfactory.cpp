// Grass: the samples of each finest-level node that lie in a band of heights
// above the radius become billboards, all drawn in one block of quads whose
// four corners sit on the same point; the vertex program spreads them apart
// facing the camera, the corner carried in the normal.
#include <GL/glew.h>
#include "engine/planet/bodyinternal.h"
#include "engine/planet/planetinternal.h"

CGrassFactory::~CGrassFactory()
{
    // GL handles are released here, so the factory has to be destroyed while the context is still
    // current.
    grass.clear();
    texture.release();
    program.release();
}

void CGrassFactory::init(propertymap &props)
{
    imagebuffer picture;
    if(picture.loadpng("grassPack.png"))
    {
        texture.create(picture, true, false);
        picture.release();
    }
    program.load("packages/planet/shaders/BillboardVert.glsl", "packages/planet/shaders/BillboardFrag.glsl");
}

// The shared nodesamples hold the node being built, so its heights must be final by this call.
// Each kept sample is copied, because the next node overwrites the grid.
void CGrassFactory::buildnode(terrainnode *node)
{
    if(node->level() != grasslevel) return;
    const planetbody &planet = *node->planet;
    // With a radius of 1000 and a maxheight of 10 the band runs from 1001 to 1006.
    float lo = planet.radius + 0.1f * planet.maxheight, hi = planet.radius + 0.6f * planet.maxheight;
    std::vector<grassitem> *items = nullptr;
    for(int r = 1; r <= tilesize; r++)
        for(int c = 1; c <= tilesize; c++)
        {
            const nodesample &s = nodesamples[r * samplerow + c];
            // Written as a negated range, so a height that is not a number is skipped too.
            if(!(s.height >= lo && s.height <= hi)) continue;
            // The map entry is made at the first hit, so a node without grass has none.
            if(!items) items = &grass[node];
            items->push_back({s.u, s.v, s.height, s.face, s.flag});
        }
}

// The key is the node's address, so the entry must go before another node can reuse that address.
void CGrassFactory::freenode(terrainnode *node) { grass.erase(node); }

void CGrassFactory::draw()
{
    if(!program.program) return;
    glUseProgramObjectARB(program.program);
    float aim[3], forward[3], up[3];
    planetcameravectors(aim, forward, up);
    glUniform3fARB(program.uniform("v3CameraPos"), aim[0], aim[1], aim[2]);
    glUniform3fARB(program.uniform("v3CameraView"), forward[0], forward[1], forward[2]);
    glUniform3fARB(program.uniform("v3CameraUp"), up[0], up[1], up[2]);
    glUniform1fARB(program.uniform("fScale"), 0.001f);
    glUniform1iARB(program.uniform("s2Tex1"), 0);
    bool textured = texture.id != -1;
    if(textured)
    {
        glBindTexture(texture.target, GLuint(texture.id));
        glEnable(texture.target);
    }
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.25f);
    static const float corners[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
    glBegin(GL_QUADS);
    for(const auto &node : grass)
        for(const grassitem &g : node.second)
        {
            // Sample heights are distances from the planet's centre, so the height serves directly
            // as the length; the small addition lifts the point off the ground.
            vec3 p = facetodir(g.face, g.u, g.v, g.height + 0.0004f);
            for(const auto &c : corners)
            {
                // The normal has to be set first, since glVertex3f takes the current one with it.
                glNormal3f(c[0], c[1], 0);
                glVertex3f(p.x, p.y, p.z);
            }
        }
    glEnd();
    glDisable(GL_ALPHA_TEST);
    if(textured) glDisable(texture.target);
    glUseProgramObjectARB(0);
}
