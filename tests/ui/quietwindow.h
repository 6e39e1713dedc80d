// A window of the GUI that takes every item and draws nothing: tests of a
// window's content derive from it and record only the items they look at.
#pragma once
#include "engine/ui/ui.h"

struct quietwindow : g3d_gui
{
    void beginwindow(int opentime, float scale, int *selectedtab, bool takesinput) override {}
    void endwindow() override {}
    int addtext(const char *text, int colour, const char *icon) override { return 0; }
    int addbutton(const char *text, int colour, const char *icon) override { return 0; }
    void fillbox(int colour, int widthlevels, int heightlevels) override {}
    void setautotab(bool allowed) override {}
    void addtab(const char *name, int colour) override {}
    int addtitle(const char *text, int colour, const char *icon) override { return 0; }
    int addimage(gltexture *picture, float size, bool overlaid) override { return 0; }
    int addslotpreview(gltexture *picture, float size, int rotation, int xoffset, int yoffset, gltexture *glow,
                       const vec3 &glowcolour) override
    {
        return 0;
    }
    void addslider(int &value, int minvalue, int maxvalue, int colour, const char *label) override {}
    void addseparator() override {}
    void addmeter(float fraction) override {}
    void minacross(int cells) override {}
    void gap(int cells) override {}
    const char *addfield(const char *name, int colour, int length, int height, const char *initial, int mode) override
    {
        return nullptr;
    }
    void sharehits(bool on) override {}
};
