// Drives the real game through its menus as a player does: key presses and
// clicks pushed into SDL's queue, the GUI cursor moved by pushed relative
// mouse motions.  A button is found by scanning the cursor down from the top
// of the screen until the GUI names that button as the one pointed at
// (guirollovername), so the tests do not depend on where a menu lays it out.
#pragma once
#include <string>
#include "harness.h"

namespace e2e
{
    // Aliases of the start-up script:
    //   tk code unicode     press and release a key
    //   click               press and release the left button
    //   seek label then     point at the button, then run the alias "then"
    //   seekabove label then  point at the item just above the button
    // A label that is never found prints "not found: <label>" and quits.
    inline std::string menudriver()
    {
        return "tk = [pushkeyevent $arg1 1 $arg2; pushkeyevent $arg1 0 $arg2]; "
               "click = [pushkeyevent -1 1 0; pushkeyevent -1 0 0]; "
               // the first motions after start are dropped as the window settling
               "loop i 5 [pushmotionevent 0 0]; "
               // the scans pass over tabs, which then take a press to change
               "guiclicktab 1; "
               // the GUI names the button it points at while drawing and never clears the name: it
               // is cleared in the frame that takes the motion, before that frame is drawn, and read
               // in the next
               "seekmove = [pushmotionevent 0 $arg1; sleep 1 [guirollovername = \"\"; sleep 1 [seekstep]]]; "
               "seekstep = [if (strcmp $guirollovername $seeklabel) [seekfound] [if (> $seekleft 0) ["
               "    seekleft = (- $seekleft 1); seekmove 8] [echo not found: $seeklabel; quit]]]; "
               "seekfrom = [seeklabel = $arg1; seekthen = $arg2; seekleft = 70; seekmove -1000]; "
               "seek = [seekfound = [seekthen]; seekfrom $arg1 $arg2]; "
               // found near its top edge (steps of 8): 10 up is inside the item above
               "seekabove = [seekfound = [pushmotionevent 0 -10; sleep 1 [sleep 1 [seekthen]]]; seekfrom $arg1 $arg2]; ";
    }

    // the text of a key as typed: press and release with its character
    inline std::string typed(const std::string &text)
    {
        std::string s;
        for(unsigned char c : text) s += "tk " + std::to_string(c) + " " + std::to_string(c) + "; ";
        return s;
    }

    // pixels of a rectangle that a GUI button under the cursor draws in red
    inline int redpixels(const image &img, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++)
            {
                const unsigned char *p = img.at(x, y);
                n += p[0] > 200 && p[1] < 70 && p[2] < 70;
            }
        return n;
    }
}
