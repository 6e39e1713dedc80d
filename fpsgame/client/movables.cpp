// What a shot or a blast does to a movable: boxes and barrels are pushed by
// their weight, a barrel loses health and goes off; a barrel set off by
// another barrel's blast waits 200 ms, so a row of barrels goes off one
// after the other. Platforms and elevators take no notice.
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/guntable.h"

namespace fps
{
    enum { chaindelay = 200, barreldamage = 120 };

    void movableset::hit(movable &m, int damage, dynent *at, const vec3 &dir, int gun)
    {
        if(m.enttype != entbox && m.enttype != entbarrel) return;
        m.velocity += dir * (float)(damage * 80 / m.weight);
        m.inmotion = true;
        if(m.enttype != entbarrel || m.lifestate != lifealive || m.exploding) return;
        m.health -= damage;
        if(m.health > 0) return;
        if(gun == gunbarrel)
        {
            m.exploding = cl.clienttime + chaindelay;
            return;
        }
        m.lifestate = lifedead;
        cl.weapons.explode(true, at, m.pos, &m, barreldamage, gunbarrel);
    }
}
