// What the user interface's own files share: the window record, the window
// manager's and the layout's state, the drawing back end the windows draw
// through, and the menu record.
#pragma once
#include "engine/ui/ui.h"
#include "util/containers.h"
#include "util/text.h"

struct gltexture;
struct texteditor;

// ---------------------------------------------------------------------------
// Drawing back end.  Windows draw only through this, so the layout runs the
// same against GL and against a test's recorder.

enum { guidepthalways = 0, guidepthgreater = 1, guidepthlequal = 2 };

struct guibackend
{
    virtual ~guibackend() {}
    // a picture by file name, loaded on first use (the placeholder when it fails)
    virtual gltexture *picture(const char *name, bool warn) = 0;
    virtual void screensize(int &w, int &h) = 0;
    // switches the window system's text input (unicode translation) on or off
    virtual void textinput(bool on) = 0;

    // the drawing pass: blending over all of it, then the world windows and the
    // screen windows, each with their own depth and projection set-up
    virtual void beginwindows() = 0;
    virtual void endwindows() = 0;
    virtual void beginworld() = 0;
    virtual void endworld() = 0;
    virtual void beginscreen() = 0;
    virtual void endscreen() = 0;
    // window space: a screen window is moved and scaled; a world window is also
    // turned by yaw degrees about z and stood upright
    virtual void pushwindow(const vec3 &origin, const vec3 &scale, float yaw, bool world) = 0;
    virtual void popwindow() = 0;

    virtual void depthfunc(int mode) = 0;
    virtual void colour(float r, float g, float b, float a) = 0;
    virtual void bind(gltexture *t) = 0;
    // untextured drawing with the standard untextured shader, or back
    virtual void untextured(bool on) = 0;
    // the rgb-only shader of slot previews (on the shader paths), or back
    virtual void slotshader(bool on) = 0;
    virtual void additive(bool on) = 0;
    virtual void beginquads() = 0;
    virtual void endquads() = 0;
    // corners (x, y), (x + w, y), (x + w, y + h), (x, y + h); tc is u, v per
    // corner in that order, or null for none
    virtual void quad(float x, float y, float w, float h, const float *tc) = 0;
    virtual void text(const char *text, int x, int y, int r, int g, int b, int a) = 0;
    // an editor's row: wrapped at maxwidth (-1 none), with the blinking
    // cursor before character cursor (-1 none)
    virtual void editortext(const char *text, int x, int y, int r, int g, int b, int a, int cursor, int maxwidth) = 0;
    // the outline of a rectangle, untextured
    virtual void lineloop(float x, float y, float w, float h) = 0;
};

// GL unless a test installed its own; null puts GL back
guibackend &guidraw();
void setguibackend(guibackend *b);
// a GUI picture by path, loaded through the back end once and kept (a failure too)
gltexture *guipicture(const char *path);

// ---------------------------------------------------------------------------
// Windows and their layout

struct listframe
{
    int parent; // -1 for a root list
    int width, height;
};

// The one implementation of the window interface; a record per queued window.
struct gui : g3d_gui
{
    int firstlist = 0; // the window's root frame
    int nextlist = 0;  // the root frame, then the next frame the drawing pass opens
    int endlist = 0;   // one past the window's last frame of the sizing pass
    vec3 origin, scale;
    vec3 *originref = nullptr;
    float camdistance = 0;
    g3d_callback *content = nullptr;
    bool onscreen = false;

    void beginwindow(int opentime, float scale, int *selectedtab, bool takesinput) override;
    void endwindow() override;
    int addtext(const char *text, int colour, const char *icon) override;
    int addbutton(const char *text, int colour, const char *icon) override;
    void fillbox(int colour, int widthlevels, int heightlevels) override;
    void openlist() override;
    void closelist() override;
    void setautotab(bool allowed) override;
    bool columnfull() override;
    void addtab(const char *name, int colour) override;
    int addtitle(const char *text, int colour, const char *icon) override;
    int addimage(gltexture *picture, float size, bool overlaid) override;
    int addslotpreview(gltexture *picture, float size, int rotation, int xoffset, int yoffset, gltexture *glow,
                       const vec3 &glowcolour) override;
    void addslider(int &value, int minvalue, int maxvalue, int colour, const char *label) override;
    void addseparator() override;
    void addmeter(float fraction) override;
    void minacross(int cells) override;
    void gap(int cells) override;
    const char *addfield(const char *name, int colour, int length, int height, const char *initial, int mode) override;
    void sharehits(bool on) override;

    // the steps the widgets share (guilayout.cpp)
    void autotab();
    bool shown() const;
    // the hit flags of an item of that size at the pen (drawing pass)
    int hititem(int w, int h) const;
    void placeitem(int w, int h);
    void drawskinpatches(int x, int y, int w, int h, int first, int count) const;
    void fitscreen();
    void hittest();

    // widgets (guiwidgets.cpp)
    int textitem(const char *text, int colour, const char *icon, bool clickable, bool centred);
    void drawimage(gltexture *t, bool overlaid, bool slot, int x, int y, int side, bool highlighted, int rotation,
                   int xoffset, int yoffset, gltexture *glow, const vec3 &glowcolour) const;
    void drawbar(int halfthickness, float fraction);

    // fields (guifields.cpp)
    const char *drawfield(texteditor *e, const char *name, int colour, const char *initial, int mode, int w, int h);
};

// text input states of fields
enum { inputcommit = 0, inputcancel = 1, inputediting = 2, inputidle = 3 };

// The window manager: one instance, main thread only.
struct guimanager
{
    dynarray<gui> screenwindows, worldwindows; // queued this frame, sorted nearest first
    gui *pointedwindow = nullptr;              // under the cursor, found in the sizing pass
    float cursorx = 0.5f, cursory = 0.5f;      // screen fractions, y downwards
    float heightlimit = 1;
    bool cursorcapture = false; // a screen window that takes input was sized this frame
    bool primaryheld = false;
    int clickflags = 0;
    float pressx = 0, pressy = 0; // window-local cursor where the primary button went down
    bool sizingpass = false;
    int textinputstate = inputidle;
    bool fieldshown = false;
};
extern guimanager guis;

// The layout of the window being built; shared by all windows of a frame,
// which are built one after another.
struct guilayout
{
    dynarray<listframe> listframes; // every window's lists of this frame, in opening order
    int currentframe = -1, listdepth = -1;
    int listwidth = 0, listheight = 0;
    int penx = 0, peny = 0;
    int contenttop = 0;       // the pen's y at the top of every tab's content (drawing pass)
    float hitx = 0, hity = 0; // the cursor in the window's units
    bool ignoreinput = false;
    bool sharedhits = false;
    float windowscale = 1;
    vec3 windowlight = vec3(1, 1, 1);
    int tabcount = 0;
    int *selectedtabref = nullptr;
    int tabcolour = 0xFFFFFF;
    int tabstripwidth = 0, tabcontentheight = 0;
    bool autotabon = true;

    bool vertical() const { return !(listdepth & 1); }
};
extern guilayout layout;

// the current font's line height and default character width
int guilineheight();
int guicellwidth();

// emits a quad with the full picture turned by orientation (negative: no
// texture coordinates); 4 vertices in the frame's statistics
void emitquad(float x, float y, float w, float h, int orientation);
// the same with explicit texture coordinates
void emitquadtc(float x, float y, float w, float h, const float *tc);
// the untextured rectangle of fill boxes and shadows, colour in 0..1
void drawuntexturedrect(float x, float y, float w, float h, float r, float g, float b, float a);

// settings of the windows (persistent)
extern int guiautotab, guiclicktab, guipushdist, guifollow, gui2d;

// ---------------------------------------------------------------------------
// Text fields (the text editor's side of drawguis and guikey)

// at the start of a frame's passes: editors kept or not by their mode
void markguieditors();
// after the drawing pass: editors no window asked for are freed
void freeunusedguieditors();
// While a field has the keyboard its editor gets the keys: true then, with
// consumed telling guikey's answer; false when no field has the keyboard.
bool guieditorkey(int code, bool pressed, int unicode, bool &consumed);

// ---------------------------------------------------------------------------
// Script menus

struct menu : g3d_callback
{
    char *name = nullptr;    // also the key in the menu table
    char *caption = nullptr; // null for none
    char *script = nullptr;
    int building = 0;        // builds of this menu running now
    dynarray<char *> retired; // scripts replaced while the menu was being built

    menu() {}
    menu(const menu &) = delete;
    menu &operator=(const menu &) = delete;
    ~menu() override
    {
        delete[] name;
        delete[] caption;
        delete[] script;
        for(char *s : retired) delete[] s;
    }
    void buildgui(g3d_gui *window, bool sizingpass) override;
    virtual void popped() {}
};

extern dynarray<menu *> openmenus;
extern vec3 menuanchor;
extern int menuopentime, menuselectedtab;
extern g3d_gui *buildingwindow;
extern dynarray<char *> pendingactions;
extern bool closerequest, actioncloses;
extern int menudistance;

menu *findmenu(const char *name);
void pushmenu(menu *m, int index);
void placemenus();
// queues an owned copy of the script for runmenuactions
void queueaction(const char *script);
// the statement that sets a variable or alias, then the change script
void queuevarchange(const char *name, int value, const char *onchange);
int identintvalue(const char *name);
// what a click on a check box sets the variable to
int checkboxtoggle(int value, int onvalue, int offvalue);
// a server entry's host name that may become a connect command
bool connectablehost(const char *host);

// ---------------------------------------------------------------------------
// The texture browser (texturebrowser.cpp): every slot in the order of the
// editor's list, 70 to a page

struct texturegui : g3d_callback
{
    bool texguishown = false;
    vec3 texguiorigin = vec3(0, 0, 0); // where it stands in the world
    int texguiopened = 0;              // realclock when opened

    void buildgui(g3d_gui *window, bool sizingpass) override;
};
extern texturegui texgui;
extern int lastthumbtime; // gameclock of the last thumbnail made
enum { texguirows = 7, texguicolumns = 10, texguipage = texguirows * texguicolumns };
// the window, queued once a frame by drawguis while it is shown
void drawtexturegui();
