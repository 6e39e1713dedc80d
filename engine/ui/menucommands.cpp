// The widget commands of menu scripts.  They add items to the menu window
// being built and do nothing outside a build; what a click asks for is
// queued for runmenuactions, never run while the window is built.
#include "engine/ui/uiinternal.h"
#include "engine/core/core.h"
#include "engine/net/net.h"
#include "engine/render/render.h"
#include <ctype.h>

enum { titlecolour = 0xFFDD88, textcolour = 0xDDFFDD, buttoncolour = 0xFFFFFF };

// sets the alias only when its text changes, so hovering allocates nothing
static void setrollover(const char *name, const char *value)
{
    // The name is checked first, so aliasvalue is asked only about an identifier that exists.
    if(identknown(name) && !strcmp(aliasvalue(name), value)) return;
    definealias(name, dupstring(value));
}

// The closing flag is read at the moment of the click, while the body of a guistayopen is still
// running, and not when the queued action runs.
static void queueclick(const char *action)
{
    queueaction(action);
    if(actioncloses) closerequest = true;
}

static void guibutton(const char *label, const char *action, const char *icon)
{
    if(!buildingwindow) return;
    // Without an icon the button picks one by its action: anything that mentions showgui gets the
    // menu icon.
    if(!icon[0]) icon = strstr(action, "showgui") ? "menu" : "action";
    int hit = buildingwindow->addbutton(label, buttoncolour, icon);
    // A button without an action runs its own label as the command, so a button labelled quit
    // needs nothing more.
    if(hit & guireleased) queueclick(action[0] ? action : label);
    else if(hit)
    {
        // Any hit other than a release, mere hovering included, publishes the button to scripts.
        // The action is stored as given, so it is empty when the label stands in for it.
        setrollover("guirollovername", label);
        setrollover("guirolloveraction", action);
    }
}
SCRIPTCOMMAND(guibutton, "sss");

static void guitext(const char *text, const char *icon)
{
    if(!buildingwindow) return;
    // Text with an icon of its own takes the button colour; without one it gets the info icon and
    // the text colour.
    if(icon[0]) buildingwindow->addtext(text, buttoncolour, icon);
    else buildingwindow->addtext(text, textcolour, "info");
}
SCRIPTCOMMAND(guitext, "ss");

static void guititle(const char *text)
{
    if(buildingwindow) buildingwindow->addtitle(text, titlecolour, nullptr);
}
SCRIPTCOMMAND(guititle, "s");

static void guitab(const char *name)
{
    if(buildingwindow) buildingwindow->addtab(name, titlecolour);
}
SCRIPTCOMMAND(guitab, "s");

static void guibar()
{
    if(buildingwindow) buildingwindow->addseparator();
}
SCRIPTCOMMAND(guibar, "");

static void guilist(const char *body)
{
    if(!buildingwindow) return;
    buildingwindow->openlist();
    runscriptint(body);
    buildingwindow->closelist();
}
SCRIPTCOMMAND(guilist, "s");

static void guinoautotab(const char *body)
{
    if(!buildingwindow) return;
    buildingwindow->setautotab(false);
    runscriptint(body);
    // the body may have closed the window's menu build
    if(buildingwindow) buildingwindow->setautotab(true);
}
SCRIPTCOMMAND(guinoautotab, "s");

static void guistayopen(const char *body)
{
    // Saved and restored rather than set back to true, so nested calls keep the outer setting.
    bool old = actioncloses;
    actioncloses = false;
    runscriptint(body);
    actioncloses = old;
}
SCRIPTCOMMAND(guistayopen, "s");

static void guiimage(const char *path, const char *action, float *scale, int *overlaid, const char *alternative)
{
    if(!buildingwindow) return;
    gltexture *t = guidraw().picture(path, false);
    if(t == placeholdertex) t = guidraw().picture(alternative, false);
    // When neither picture can be had, no item is added and no cell is reserved, unlike a slot
    // preview showing the placeholder.
    if(!t || t == placeholdertex) return;
    int hit = buildingwindow->addimage(t, *scale, *overlaid != 0);
    if(hit & guireleased)
    {
        // An image has no label to fall back on, so a click without an action does nothing.
        if(action[0]) queueclick(action);
    }
    else if(hit)
    {
        setrollover("guirolloverimgpath", path);
        setrollover("guirolloverimgaction", action);
    }
}
SCRIPTCOMMAND(guiimage, "ssfis");

static void guislider(const char *var, int *minvalue, int *maxvalue, const char *onchange)
{
    if(!buildingwindow) return;
    int old = identintvalue(var), value = old;
    int lo = *minvalue, hi = *maxvalue;
    // A maximum of 0 stands for the variable's own limits and replaces the given minimum too.
    if(!hi)
    {
        lo = getintvarmin(var);
        hi = getintvarmax(var);
    }
    buildingwindow->addslider(value, lo, hi, titlecolour, nullptr);
    // The slider works on a local copy; the variable itself is changed through the queue, and only
    // if the copy moved.
    if(value != old) queuevarchange(var, value, onchange);
}
SCRIPTCOMMAND(guislider, "siis");

// the integers of a list separated by blanks, tabs or line breaks
static void parseintlist(const char *list, dynarray<int> &out)
{
    // Emptied first because the caller keeps one array for all its calls.
    out.shrink(0);
    for(const char *p = list;;)
    {
        while(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
        if(!*p) return;
        // atoi stops at the first character that is not a digit and turns a word without a number
        // into 0.
        out.append(atoi(p));
        while(*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') p++;
    }
}

static void guilistslider(const char *var, const char *list, const char *onchange)
{
    if(!buildingwindow) return;
    static dynarray<int> values;
    parseintlist(list, values);
    if(values.empty()) return;
    // The slider runs over positions in the list, not values. It starts at the first entry not
    // below the variable, or at the last if there is none: in 1 5 20, a value of 7 gives position
    // 2, and so does 50. This relies on an ascending list.
    int value = identintvalue(var), at = values.length - 1;
    for(int i = 0; i < values.length; i++) if(values[i] >= value)
    {
        at = i;
        break;
    }
    // Comparing positions leaves a value that is not in the list alone until the slider is really
    // moved.
    int old = at;
    fixedstring label;
    // Shows the variable's actual value, as the slider's own label would be the position.
    formatfixed(label, "%d", value);
    buildingwindow->addslider(at, 0, values.length - 1, titlecolour, label);
    if(at != old && at >= 0 && at < values.length) queuevarchange(var, values[at], onchange);
}
SCRIPTCOMMAND(guilistslider, "sss");

static void guiradio(const char *label, const char *var, int *value, const char *onchange)
{
    if(!buildingwindow) return;
    bool on = identintvalue(var) == *value;
    int hit = buildingwindow->addbutton(label, buttoncolour, on ? "radio_on" : "radio_off");
    // Clicking the button that is already on queues nothing, so onchange does not run again.
    if((hit & guireleased) && !on) queuevarchange(var, *value, onchange);
}
SCRIPTCOMMAND(guiradio, "ssis");

static void guibitfield(const char *label, const char *var, int *mask, const char *onchange)
{
    if(!buildingwindow) return;
    int value = identintvalue(var);
    // One shared bit is enough to show the box as checked, but a click changes the whole mask:
    // with mask 6, value 3 is on and becomes 1, and value 1 is off and becomes 7.
    bool on = (value & *mask) != 0;
    int hit = buildingwindow->addbutton(label, buttoncolour, on ? "checkbox_on" : "checkbox_off");
    if(hit & guireleased) queuevarchange(var, on ? value & ~*mask : value | *mask, onchange);
}
SCRIPTCOMMAND(guibitfield, "ssis");

// what a click on a check box sets: the on value, or for an on value of 0 the
// other one of 0 and 1
int checkboxtoggle(int value, int onvalue, int offvalue)
{
    // Any value other than the off value counts as on and goes to off. With both given as 0, a
    // value of 0 becomes 1; with off 1 and on 0, a value of 1 becomes 0.
    if(value != offvalue) return offvalue;
    if(onvalue) return onvalue;
    return offvalue ? 0 : 1;
}

static void guicheckbox(const char *label, const char *var, int *onvalue, int *offvalue, const char *onchange)
{
    if(!buildingwindow) return;
    int value = identintvalue(var);
    // Uses the same test as checkboxtoggle, so the icon and the effect of a click agree: a value
    // that is neither on nor off is shown as checked.
    int hit = buildingwindow->addbutton(label, buttoncolour, value == *offvalue ? "checkbox_off" : "checkbox_on");
    if(hit & guireleased) queuevarchange(var, checkboxtoggle(value, *onvalue, *offvalue), onchange);
}
SCRIPTCOMMAND(guicheckbox, "ssiis");

// Server names come from servers.cfg, the master server and LAN replies, so
// only a plain host name may become a connect command.
bool connectablehost(const char *host)
{
    // A missing or empty name is refused here, because the loop below would let an empty one
    // through.
    if(!host || !host[0]) return false;
    for(const char *p = host; *p; p++)
        if(!isalnum((unsigned char)*p) && *p != '.' && *p != ':' && *p != '-') return false;
    return true;
}

static void guiservers(const char *ignored)
{
    if(!buildingwindow) return;
    serverentry *clicked = drawserverlist(buildingwindow);
    // No click gives null, which has to be tested before the host is read.
    if(!clicked || !connectablehost(clicked->host)) return;
    fixedstring command;
    formatfixed(command, "connect %s", clicked->host);
    // Goes the same way as a button's action, so guistayopen also decides whether the menu closes
    // on connecting.
    queueclick(command);
}
SCRIPTCOMMAND(guiservers, "s");
