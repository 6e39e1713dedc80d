// The planet set's life with the map: at every map start and when edit mode
// is entered it drops the planets and builds them again from the map's
// planet entities and their planet files, and it keeps one inanimate dynamic
// entity per planet entity.  The GL side of its pass is in planetpass.cpp.
#include <string.h>
#include "fpsgame/planet/planetset.h"
#include "fpsgame/client/planetaccess.h"
#include "engine/render/render.h"
#include "engine/world/world.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/models/models.h"
#include "engine/physics/physics.h"

namespace fps
{
    // Turns the map's planet entities into dynamic entities and drawable bodies, and draws them. A
    // load first drops the old set, then reads one planet file per entity; the bodies of all files
    // collect in one shared set with one float target. Reading a file ends with a first forced
    // draw. After that each pass turns the entities a little and hands the camera and shading
    // choice to the GL side, while the refresh clock, fed with frame times, decides whether the
    // bodies are updated too.
    planetset::planetset(fpsclient &owner)
        : cl(owner), bodies(nullptr), polygonmode(GL_FILL), updating(true), fbodrawing(true), squaretarget(true),
          detail(16), exposure(2), planetpass(false), light{0, 0, 0}, refreshclock(0)
    {
        planetfile[0] = '\0';
        // the file itself is made when the first planet entity is read
        log.setup(6, "Planet_Quad");
        curplanetlog = &log;
    }

    planetset::~planetset()
    {
        for(planetdynent *d : ents) delete d;
        ents.shrink(0);
        // Another set's log may have become the current one since construction, so the pointer is
        // cleared only while it still names this log.
        if(curplanetlog == &log) curplanetlog = nullptr;
        log.close();
        hdrtarget.release();
        hdrprogram.release();
        deleteplanetbodies(bodies);
        bodies = nullptr;
    }

    void planetset::dropplanets()
    {
        if(ents.length)
        {
            // The dynent cache is invalidated before the entities are deleted, so that it doesn't
            // go on naming freed ones.
            invalidatedynentcache();
            for(planetdynent *d : ents) delete d;
            ents.shrink(0);
        }
        if(planetbodycount(bodies))
        {
            hdrtarget.release();
            hdrprogram.release();
            clearplanetbodies(bodies);
            releaseplanettypes();
        }
    }

    void planetset::loadplanets()
    {
        dropplanets();
        dynarray<mapentity *> &mapents = mapentities();
        // The index is passed on rather than the entity, and planets are added in map order.
        for(int i = 0; i < mapents.length; i++)
            if(mapents[i]->entkind == entplanet) addplanetent(i);
    }

    void planetset::addplanetent(int index)
    {
        const mapentity &e = *mapentities()[index];
        planetdynent *d = new planetdynent;
        d->kind = dyninanimate;
        d->lifestate = lifealive;
        d->attr2 = e.entattrs[1];
        d->owner = this;
        // the nearest multiple of 15 degrees
        int a = e.entattrs[0];
        // Attribute 0 serves both as the angle and as the number of the planet file. For angles
        // from 0 up, 22 gives 22 - 14 + 7 = 15 and 23 gives 23 - 0 + 7 = 30.
        d->yaw = float(a - (a + 7) % 15 + 7);
        const char *model = mapmodelslotname(e.entattrs[1]);
        if(model && model[0]) entityboxfrommodel(d, model);

        snprintf(planetfile, sizeof(planetfile), "packages/planet/%d.conf", a);
        consoleinfo("planet attr: (%d,%d,%d) %s %s", e.entattrs[0], e.entattrs[1], e.entattrs[2], planetfile,
                    model ? model : "");
        glFinish();
        log.setup(6, "Planet_Quad");
        log.open();
        loginfo("Starting app1 (%s)", buildstamp);
        if(const char *err = initplanetgl())
        {
            logcritical("%s", err);
            logcritical("Assertion failure at %s:%d", "fpsgame/planet", 109);
        }
        createplanet();
        glFinish();

        ents.append(d);
        d->pos = e.entpos;
        findspawnspot(d, false);
        adddynenttocache(d);
    }

    // Works on the path left in planetfile, so that must be set first. It resets the drawing
    // settings, adds the file's bodies to those already there, and builds the target before
    // drawing.
    void planetset::createplanet()
    {
        registerfactorytypes();
        char vendor[256];
        copyglvendor(vendor, sizeof(vendor));
        polygonmode = GL_FILL;
        updating = true;
        fbodrawing = true;
        // The square target is a fixed 1024 by 1024; the other kind takes the screen's size. The
        // choice also picks the fragment shader below and the texture coordinates used when the
        // target is put on the screen.
        squaretarget = !strstr(vendor, "NVIDIA");
        detail = 16;
        exposure = 2;
        if(!bodies) bodies = newplanetbodies();

        propertymap props;
        // A file that can't be opened leaves props empty, so the loop below stops at planet 1 and
        // adds nothing.
        if(FILE *f = fopenlocated(planetfile, "r"))
        {
            props.load(f);
            fclose(f);
        }
        // planets 1, 2, ... until a number has no position
        for(int n = 1;; n++)
        {
            char prefix[32];
            snprintf(prefix, sizeof(prefix), "planet.%d.", n);
            props.setprefix(prefix);
            consoleinfo("szPrefix: %s", prefix);
            // Numbering must have no gaps: with planets 1, 2 and 4 in the file, the loop ends at 3
            // and 4 is never read.
            if(!props.get("position")) break;
            if(!addplanetbody(bodies, props))
            {
                logwarning("%s describes more planets than the %d a map can hold; the rest are left out", planetfile,
                           int(maxplanetbodies));
                break;
            }
        }

        if(squaretarget) hdrtarget.create(1024, 1024, 0x881A, true, false);
        else hdrtarget.create(scr_w, scr_h, 0x888A, true, false);
        if(hdrtarget.framebuffer)
            hdrprogram.load("packages/planet/shaders/HDRVert.glsl", squaretarget ? "packages/planet/shaders/HDRSquareFrag.glsl"
                                                                                 : "packages/planet/shaders/HDRRectFrag.glsl");
        // The light must be set before the draw below, whose update passes it to the bodies.
        light[0] = -100;
        light[1] = light[2] = 0;
        render(true);
    }

    void planetset::render(bool update)
    {
        if(inshadowpass) return;
        vec3 aim, forward, side, up, camera;
        getcameravectors(aim, forward, side, up, camera);
        planetview view;
        view.camera[0] = camera.x;
        view.camera[1] = camera.y;
        view.camera[2] = camera.z;
        view.shading.scatteringshaders = planetscatteringshaders();
        view.shading.vertexscattering = planetvertexscattering();
        drawpass(view, update);
    }

    void planetset::renderpass()
    {
        // the shadow map's drawing of the scene must not use up the refresh
        // that the frame's own drawing is due (the pass draws nothing there)
        if(inshadowpass) return;
        // The clock counts whole milliseconds, so an update is due from 200 on. It restarts at
        // zero rather than keeping the excess, and does so even when there are no planet entities.
        bool update = refreshclock > 199;
        if(update) refreshclock = 0;
        if(!ents.length) return;
        planetpass = true;
        for(planetdynent *d : ents)
            if(d->lifestate == lifealive)
            {
                d->yaw += 0.5f;
                if(d->yaw >= 360) d->yaw -= 360;
            }
        render(update);
        planetpass = false;
    }
}
