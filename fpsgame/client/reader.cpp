// The client's reader of the server's packets: positions on channel 0, every
// other message on channel 1, each applied to the client's world in turn.
// What the server sends is outside input: a fault ends the parse of the whole
// packet, no list runs longer than the packet and no number indexes a table
// it does not fit.
#include <string.h>
#include "fpsgame/client/clientcom.h"
#include "fpsgame/client/fpsclient.h"
#include "fpsgame/client/reader.h"
#include "fpsgame/gamemodes.h"
#include "fpsgame/guntable.h"
#include "fpsgame/protocol.h"
#include "engine/core/core.h"
#include "engine/world/world.h"
#include "engine/editor/editor.h"

namespace fps
{
    enum { textscratch = 5000 };

    static char text[textscratch];

    const char *readtext(bytebuffer &p)
    {
        unpackstring(text, p, sizeof(text));
        return text;
    }

    // the reader's one fault path: the engine says so and leaves the server
    void packetreader::fault(const char *what)
    {
        if(ended) return;
        ended = true;
        cl.engine->badmessage(what);
    }

    fpsplayer *packetreader::existing(int cn)
    {
        if(cn == cl.localplayer->clientnumber) return cl.localplayer;
        return cn >= 0 && cn < cl.remoteplayers.length ? cl.remoteplayers[cn] : nullptr;
    }

    fpsplayer *packetreader::creating(int cn)
    {
        if(cn == cl.localplayer->clientnumber) return cl.localplayer;
        if(cn < 0 || cn > maxclientnumber)
        {
            fault("clientnum");
            return nullptr;
        }
        return cl.getremoteplayer(cn);
    }

    // a gun from the server: one the players carry, or the one held stays
    static int playergun(int gun, int held) { return isplayergun(gun) ? gun : held; }

    void packetreader::readplayerstate(fpsplayer *d, bytebuffer &p, bool resume)
    {
        static fpsplayer scratch;
        if(!d) d = &scratch;
        if(resume)
        {
            resumedstate r = unpackresumedstate(p);
            // a block cut off by the packet's end changes nothing
            if(p.overread()) return;
            if(d != cl.localplayer)
            {
                if(r.lifestate >= lifealive && r.lifestate <= lifespectator) d->lifestate = (uint8_t)r.lifestate;
                d->quadtimeleft = r.quadtimeleft;
                d->selectedgun = playergun(r.state.selectedgun, d->selectedgun);
                for(int i = 0; i < 6; i++) d->ammo[gunshotgun + i] = r.state.ammo[i];
            }
            d->fragcount = r.fragcount;
            d->lifenumber = r.state.lifenumber;
            d->health = r.state.health;
            d->healthlimit = r.state.healthlimit;
            d->armour = r.state.armour;
            d->armourkind = r.state.armourkind;
            return;
        }
        stateblock b = unpackstateblock(p);
        if(p.overread()) return;
        d->lifenumber = b.lifenumber;
        d->health = b.health;
        d->healthlimit = b.healthlimit;
        d->armour = b.armour;
        d->armourkind = b.armourkind;
        d->selectedgun = playergun(b.selectedgun, d->selectedgun);
        for(int i = 0; i < 6; i++) d->ammo[gunshotgun + i] = b.ammo[i];
    }

    void packetreader::readpositions(bytebuffer &p)
    {
        while(p.remaining() > 0 && !ended)
        {
            if(unpackint(p) != msgposition)
            {
                fault("type");
                return;
            }
            positionmsg m = unpackposition(p);
            if(p.overread()) return;
            fpsplayer *d = m.clientnum >= 0 && m.clientnum < cl.remoteplayers.length ? cl.remoteplayers[m.clientnum] : nullptr;
            if(!d || d == cl.localplayer) continue;
            if(((m.flags & posflaglifebit) != 0) != ((d->lifenumber & 1) != 0)) continue;
            applyposition(*d, m);
        }
    }

    void packetreader::applyposition(fpsplayer &d, const positionmsg &m)
    {
        vec3 oldpos = d.pos;
        float oldyaw = d.yaw, oldpitch = d.pitch;
        d.yaw = (float)m.yaw;
        d.pitch = (float)m.pitch;
        d.roll = (float)m.roll;
        d.fwdmove = (int8_t)m.fwdmove;
        d.sidemove = (int8_t)m.sidemove;
        if(cl.moveallowed(&d))
        {
            d.pos = vec3(m.pos[0] / 16.0f, m.pos[1] / 16.0f, m.pos[2] / 16.0f);
            d.velocity = vec3((float)m.velocity[0], (float)m.velocity[1], (float)m.velocity[2]);
            d.gravityvel = vec3((float)m.gravity[0], (float)m.gravity[1], (float)m.gravity[2]);
            d.motionstate = (uint8_t)(m.flags & posflagmotion);
            cl.engine->refreshphysstate(&d);
            cl.pushapart(d);
            if(cl.clienttime != d.lastpositiontime)
            {
                if(d.lifestate != lifespawning && d.lastpositiontime)
                    d.smoothedlag = (d.smoothedlag * 5 + cl.clienttime - d.lastpositiontime) / 6;
                d.lastpositiontime = cl.clienttime;
            }
        }
        if(d.lifestate == lifedead)
        {
            d.physpos = d.pos;
            d.interpdelta = vec3(0, 0, 0);
            d.smoothstart = 0;
        }
        else if(cl.smoothmove && d.smoothstart >= 0 && oldpos.distanceto(d.pos) < cl.smoothdist)
        {
            d.physpos = d.pos;
            d.smoothyaw = d.yaw;
            d.smoothpitch = d.pitch;
            d.pos = oldpos;
            d.interpdelta = oldpos - d.physpos;
            d.smoothyawdelta = oldyaw - d.smoothyaw;
            if(d.smoothyawdelta > 180) d.smoothyawdelta -= 360;
            else if(d.smoothyawdelta < -180) d.smoothyawdelta += 360;
            d.smoothpitchdelta = oldpitch - d.smoothpitch;
            d.yaw = oldyaw;
            d.pitch = oldpitch;
            d.smoothstart = cl.clienttime;
        }
        else d.smoothstart = 0;
        if(d.lifestate == lifespawning || d.lifestate == lifelagged) d.lifestate = lifealive;
    }

    void clientcom::readpacket(int channel, bytebuffer &p)
    {
        packetreader r(cl);
        switch(channel)
        {
            case channelpositions: r.readpositions(p); break;
            case channelmessages: r.readgamemessages(-1, nullptr, p); break;
            case channelfiles: cl.receivegamefile(p.data, p.limit); break;
        }
    }

    void packetreader::readgamemessages(int cn, fpsplayer *d, bytebuffer &p)
    {
        while(p.remaining() > 0 && !ended)
        {
            int type = unpackint(p);
            if(!readmessage(type, cn, d, p) && !ended) ended = true;
        }
    }

    fpsplayer *packetreader::senderrecord(int sender) const
    {
        fpsplayer *s = sender >= 0 && sender < cl.remoteplayers.length ? cl.remoteplayers[sender] : nullptr;
        return s == cl.localplayer ? nullptr : s;
    }

    // A block's own messages may make its sender's record (a newcomer's name
    // comes with its first loadout's confirmation) or free it (its leaving),
    // so the record is looked up again after each one; once it is freed the
    // rest of the block has nobody to act for.
    void packetreader::readforwarded(int sender, bytebuffer &p)
    {
        fpsplayer *d = senderrecord(sender);
        while(p.remaining() > 0 && !ended)
        {
            int type = unpackint(p);
            if(!readmessage(type, sender, d, p) && !ended) ended = true;
            fpsplayer *now = senderrecord(sender);
            if(d && !now) return;
            d = now;
        }
    }
}
