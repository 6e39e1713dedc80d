// What the GUI tests share: a back end that records what the windows draw
// instead of drawing it, a font of round numbers (a line 20, every character
// 10 across), a camera at the origin looking along +y, a screen of 1000 x 1000
// and a game module whose addgameguis places the test's windows.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "engine/ui/texteditorinternal.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/shell/shell.h"
#include "tests/core/scriptfixture.h"

namespace guitest
{
    // A quad together with the drawing state in force when it was drawn, copied so that later
    // state changes do not touch it.
    struct drawnquad
    {
        std::string texture; // picture name, "" untextured
        float colour[4];
        int depth;
        bool slot, additive, hastc;
        float x, y, w, h;
        // All zero when the quad came without texture coordinates; hastc tells that apart from
        // coordinates that really are zero.
        float tc[8];
    };
    struct drawntext
    {
        std::string text;
        int x, y, r, g, b, a;
        // Both stay -1 for plain text, which text() records without giving them, so a test can
        // tell an editor's row from an ordinary one.
        int cursor = -1, maxwidth = -1; // an editor's row
    };
    struct drawnloop
    {
        float colour[4];
        float x, y, w, h;
    };

    // The state calls only set fields, and quad and lineloop copy those fields into their records.
    // A test therefore sees the state each shape was drawn with and need not follow the calls
    // itself.
    struct recorder : guibackend
    {
        // A map keeps its elements in place when others are added. This matters because picture()
        // hands out their addresses and names is keyed by them.
        std::map<std::string, gltexture> pictures; // by name; a name not here fails to load
        std::map<const gltexture *, std::string> names;
        std::vector<drawnquad> quads;
        std::vector<drawntext> texts;
        std::vector<drawnloop> loops;
        std::vector<std::string> events; // pass and window set-up, in order
        int screenw = 1000, screenh = 1000;
        const gltexture *bound = nullptr;
        float current[4] = { 1, 1, 1, 1 };
        int depth = guidepthalways;
        bool isuntextured = false, isslot = false, isadditive = false, inquads = false;
        // -1 until the GUI first calls textinput, then 0 or 1, so "never called" differs from
        // "switched off".
        int textinputon = -1;

        void addpicture(const std::string &name, int w, int h)
        {
            // Adding a name twice changes the size of the existing picture and keeps its address.
            gltexture &t = pictures[name];
            t.imagew = t.texw = w;
            t.imageh = t.texh = h;
            names[&t] = name;
        }
        std::string nameof(const gltexture *t) const
        {
            auto i = names.find(t);
            // A texture nobody registered, or none bound at all, reads "?", which keeps it apart
            // from the "" of an untextured quad.
            return i == names.end() ? "?" : i->second;
        }

        gltexture *picture(const char *name, bool warn) override
        {
            auto i = pictures.find(name);
            // The fixture registers the placeholder under the name "placeholder", so a picture
            // that failed to load can be found by that name among the quads.
            return i == pictures.end() ? placeholdertex : &i->second;
        }
        void screensize(int &w, int &h) override
        {
            w = screenw;
            h = screenh;
        }
        void textinput(bool on) override { textinputon = on; }
        void beginwindows() override { events.push_back("begin"); }
        void endwindows() override { events.push_back("end"); }
        void beginworld() override { events.push_back("world"); }
        void endworld() override { events.push_back("/world"); }
        void beginscreen() override { events.push_back("screen"); }
        void endscreen() override { events.push_back("/screen"); }
        void pushwindow(const vec3 &origin, const vec3 &scale, float yaw, bool world) override
        {
            // Origin, scale and yaw are dropped, so recorded positions remain in the window's own
            // units.
            events.push_back(world ? "push3d" : "push2d");
        }
        void popwindow() override { events.push_back("pop"); }
        void depthfunc(int mode) override { depth = mode; }
        void colour(float r, float g, float b, float a) override
        {
            current[0] = r;
            current[1] = g;
            current[2] = b;
            current[3] = a;
        }
        void bind(gltexture *t) override { bound = t; }
        void untextured(bool on) override { isuntextured = on; }
        void slotshader(bool on) override { isslot = on; }
        void additive(bool on) override { isadditive = on; }
        void beginquads() override
        {
            // Catches a batch opened inside another one. EXPECT lets the frame go on, so the rest
            // is still recorded.
            EXPECT_FALSE(inquads);
            inquads = true;
        }
        void endquads() override
        {
            EXPECT_TRUE(inquads);
            inquads = false;
        }
        void quad(float x, float y, float w, float h, const float *tc) override
        {
            EXPECT_TRUE(inquads);
            drawnquad q;
            // Untextured wins over a texture that is still bound, since the binding outlasts the
            // switch.
            q.texture = isuntextured ? "" : nameof(bound);
            for(int i = 0; i < 4; i++) q.colour[i] = current[i];
            q.depth = depth;
            q.slot = isslot;
            q.additive = isadditive;
            q.hastc = tc != nullptr;
            q.x = x;
            q.y = y;
            q.w = w;
            q.h = h;
            for(int i = 0; i < 8; i++) q.tc[i] = tc ? tc[i] : 0;
            quads.push_back(q);
        }
        void text(const char *s, int x, int y, int r, int g, int b, int a) override
        {
            texts.push_back({ s, x, y, r, g, b, a });
        }
        void editortext(const char *s, int x, int y, int r, int g, int b, int a, int cursor, int maxwidth) override
        {
            texts.push_back({ s, x, y, r, g, b, a, cursor, maxwidth });
        }
        void lineloop(float x, float y, float w, float h) override
        {
            // An outline has no texture in its record, so drawing one with texturing on is
            // reported here.
            EXPECT_TRUE(isuntextured);
            loops.push_back({ { current[0], current[1], current[2], current[3] }, x, y, w, h });
        }

        // Empties the records but leaves colour, binding, depth and the switches alone: state
        // carries over from one frame to the next, as it would in a real back end.
        void clear()
        {
            quads.clear();
            texts.clear();
            loops.clear();
            events.clear();
        }
        std::vector<drawnquad> quadsof(const std::string &texture) const
        {
            std::vector<drawnquad> out;
            for(const drawnquad &q : quads) if(q.texture == texture) out.push_back(q);
            return out;
        }
        // the last drawing of a text (the item itself, after its shadow)
        const drawntext *findtext(const std::string &s) const
        {
            // Searches from the end. The pointer leads into texts and is good only until the next
            // text is recorded or the records are cleared.
            for(int i = int(texts.size()) - 1; i >= 0; i--) if(texts[i].text == s) return &texts[i];
            return nullptr;
        }
        // Counts each drawing, so an item drawn with a shadow of the same text counts twice.
        int counttext(const std::string &s) const
        {
            int n = 0;
            for(const drawntext &t : texts) n += t.text == s;
            return n;
        }
    };

    // a window whose content is a function of the window and the pass
    struct window : g3d_callback
    {
        std::string name;
        std::vector<std::string> *log = nullptr;
        std::function<void(g3d_gui &, bool)> content;
        void buildgui(g3d_gui *w, bool sizingpass) override
        {
            // Logged before the content runs, so the log shows the order of the passes even when
            // the content does nothing. A window called "a" gives "a size" and "a draw".
            if(log) log->push_back(name + (sizingpass ? " size" : " draw"));
            if(content) content(*w, sizingpass);
        }
    };

    struct guimodule : leastmodule::leastclient
    {
        std::function<void()> place;
        void addgameguis() override
        {
            // Calling an empty std::function throws, so a test that places no windows needs this
            // check.
            if(place) place();
        }
    };

    // Points the engine's globals at members of the fixture for one test. Whatever SetUp points at
    // them, TearDown has to point elsewhere before the members are destroyed.
    struct guifixture : scripttest
    {
        recorder rec;
        guimodule module;
        fontface font;
        fontface *oldfont = nullptr;
        dynent camera;
        gltexture placeholder;
        igameclient *oldclient = nullptr;

        void SetUp() override
        {
            scripttest::SetUp();
            setguibackend(&rec);
            // 94 glyphs, each starting 10 further along than the one before, so the last one
            // starts at 930.
            for(int i = 0; i < 94; i++) font.glyphs.append(fontglyph{ short(i * 10), 0, 9, 20 });
            font.defaultwidth = 10;
            font.lineheight = 20;
            // Saved before it is replaced, as is gameclient below, so that TearDown can put back
            // what was there.
            oldfont = currentfont;
            currentfont = &font;
            camera.pos = vec3(0, 0, 0);
            camera.yaw = 180; // looking along +y
            camera.heightbelow = 14;
            // Camera and player are the same entity, so distances measured from either agree.
            cameraent = playerent = &camera;
            viewforward = vec3(0, 1, 0);
            aimpoint = vec3(0, 1000, 0);
            placeholder.imagew = placeholder.imageh = 1;
            placeholdertex = &placeholder;
            rec.names[&placeholder] = "placeholder";
            rec.addpicture("data/guiskin.png", 1024, 512);
            rec.addpicture("data/guislider.png", 32, 64);
            rec.addpicture("data/guioverlay.png", 64, 64);
            oldclient = gameclient;
            gameclient = &module;
            // A fixed start time, so that times depend only on what a test passes to frame().
            realclock = 100000;
            gui2d = 1;
            guifollow = 1;
            guiclicktab = 0;
            guiautotab = 16;
            // Menus are global and could survive from an earlier test. Closing them and then
            // running the menu actions leaves nothing queued for this one.
            closemenus(0);
            runmenuactions();
            guis.cursorx = guis.cursory = 0.5f;
            guis.heightlimit = 1;
            guis.primaryheld = false;
            guis.clickflags = 0;
            guis.pointedwindow = nullptr;
            guis.screenwindows.shrink(0);
            guis.worldwindows.shrink(0);
            layout.sharedhits = false;
            layout.autotabon = true;
            freeeditors();
        }
        // no editor and no field with the keyboard
        static void freeeditors()
        {
            // The list holds plain pointers, so the editors are deleted before it is emptied;
            // shrinking alone would lose them.
            for(texteditor *e : editorlist) delete e;
            editorlist.shrink(0);
            guis.textinputstate = inputidle;
            guis.fieldshown = false;
        }
        void TearDown() override
        {
            // Menus, windows and editors go first, while the recorder, the font and the module are
            // still in place for anything that closing them calls.
            closemenus(0);
            runmenuactions();
            guis.screenwindows.shrink(0);
            guis.worldwindows.shrink(0);
            guis.pointedwindow = nullptr;
            freeeditors();
            gameclient = oldclient;
            setguibackend(nullptr);
            currentfont = oldfont;
            // These pointed into the fixture, which is about to be destroyed, so they are cleared
            // and not left dangling.
            placeholdertex = nullptr;
            cameraent = playerent = nullptr;
            scripttest::TearDown();
        }

        // one frame of drawguis, later in time by advance milliseconds
        void frame(int advance = 0)
        {
            realclock += advance;
            // Cleared before drawing, so the records hold this frame alone and stay readable until
            // the next call.
            rec.clear();
            drawguis();
        }
        // the cursor on a window point of the first screen window
        static void pointat(const gui &g, float wx, float wy)
        {
            // Turns window units into a fraction of the screen. With a scale of 0.001 and an
            // origin at 0.5, wx = 100 puts the cursor at 0.6. The window must have been laid out
            // by an earlier frame for its origin and scale to mean anything.
            guis.cursorx = g.origin.x + wx * g.scale.x;
            guis.cursory = g.origin.y + wy * g.scale.y;
        }
        // press and release of the primary button, as one frame's events
        static void click()
        {
            // Only feeds the events in; the caller runs frame() afterwards for the windows to act
            // on them.
            guikey(-1, true, 0);
            guikey(-1, false, 0);
        }
        // A reference into the layout's list, to be read before another frame rebuilds it.
        static const listframe &rootframe(const gui &g) { return layout.listframes[g.firstlist]; }
    };

    // a screen window of base scale 0.04: window units are thousandths of the screen
    inline void plainwindow(g3d_gui &w, int *tab = nullptr) { w.beginwindow(0, 0.04f, tab, true); }

    // one plain screen window whose items are a function of the pass
    struct itemwindowtest : guifixture
    {
        window w;
        // Handed to placegui by address, so a test can move the window by changing it between
        // frames.
        vec3 origin = vec3(0, 10, 0);
        // Has to be set before the first frame, because it is called without a check and an empty
        // function throws.
        std::function<void(g3d_gui &, bool)> items;

        void SetUp() override
        {
            guifixture::SetUp();
            // Runs in the sizing pass and again in the drawing pass. The items must come between
            // beginwindow and endwindow, so a test supplies only what goes inside.
            w.content = [&](g3d_gui &ui, bool sizing) {
                plainwindow(ui);
                items(ui, sizing);
                ui.endwindow();
            };
            module.place = [&] { placegui(&w, &origin, placescreen); };
        }
        // Valid only after a frame has placed the window; SetUp leaves the list empty.
        const gui &g() const { return guis.screenwindows[0]; }
    };
}
