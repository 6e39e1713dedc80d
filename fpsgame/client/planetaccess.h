// What the planet renderer and the HUD read of the shooter client: how its
// planets are shaded (set by "togpshade") and the planets' refresh clock.
#pragma once

struct igameclient;

namespace fps
{
    // the running shooter client's flags; off when the shooter is not running
    bool planetvertexscattering();
    bool planetscatteringshaders();
}

// game ms since the client's planets were last refreshed
void planetrefreshclock(int &clock, const igameclient *client);
