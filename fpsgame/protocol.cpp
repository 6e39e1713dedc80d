// The size table and the codecs of the shared wire records.
#include "fpsgame/protocol.h"
#include "engine/physics/physics.h"
#include "engine/editor/editor.h"
#include <initializer_list>

namespace fps
{
    // Converts between the game's structures and the integers sent on the wire, and looks up the
    // size listed for a message type. The format carries no field names, so each pack function and
    // its unpack partner must handle the same fields in the same order; a change to one needs the
    // same change in the other. Larger records nest smaller ones: a resumed state ends with a
    // state block. The position and forward packers write their message type first, while their
    // unpackers start after it.
    const char *const mastermodenames[mastermodecount] = { "open", "veto", "locked", "private" };

    // in type order except that 77..83 are stored as 77, 81, 82, 79, 78, 80, 83
    const signed char msgsizetable[] = {
        0, 4, 1, 0, 2, 0, 3, 0, 4, 2, 5, 2, 6, 0, 7, 0, 8, 1, 9, 4, 10, 6, 11, 6, 12, 9, 13, 1, 14, 13, 15, 3,
        16, 2, 17, 2, 18, 2, 19, 1, 20, 0, 21, 0, 22, 2, 23, 2, 24, 2, 25, 2, 26, 2, 27, 2, 28, 2, 29, 1, 30, 3,
        31, 0, 32, 0, 33, 0, 34, 2, 35, 10, 36, 16, 37, 16, 38, 15, 39, 14, 40, 14, 41, 14, 42, 15, 43, 16, 44, 14,
        45, 1, 46, 2, 47, 1, 48, 0, 49, 2, 50, 2, 51, 1, 52, 3, 53, 3, 54, 0, 55, 0, 56, 2, 57, 0, 58, 0, 59, 0,
        60, 1, 61, 5, 62, 1, 63, 2, 64, 1, 65, 1, 66, 2, 67, 2, 68, 2, 69, 2, 70, 1, 71, 0, 72, 2, 73, 0, 74, 2,
        75, 2, 76, 1, 77, 2, 81, 6, 82, 5, 79, 3, 78, 2, 80, 2, 83, 6, 84, 0, 85, 0, -1
    };
    // Entries are single bytes, so sizeof counts them: 86 types make 86 * 2 + 1 = 173.
    static_assert(sizeof(msgsizetable) == msgtypecount * 2 + 1, "one pair per message type and the end marker");

    // Searches by number, since the stored order rules out using the type as an index. The scan
    // ends at the -1 marker, and an unlisted type gives -1, which stays distinct from a listed
    // size of 0.
    int messagesize(int type)
    {
        for(const signed char *p = msgsizetable; *p >= 0; p += 2) if(*p == type) return p[1];
        return -1;
    }

    stateblock makestateblock(int lifenumber, const playerstate &s)
    {
        stateblock b;
        b.lifenumber = lifenumber;
        b.health = s.health;
        b.healthlimit = s.healthlimit;
        b.armour = s.armour;
        b.armourkind = s.armourkind;
        b.selectedgun = s.selectedgun;
        // Slots 0 to 5 hold guns 1 to 6, shotgun to pistol; the fist's ammunition isn't sent.
        for(int i = 0; i < 6; i++) b.ammo[i] = s.ammo[gunshotgun + i];
        return b;
    }

    // Writes twelve integers: six fields, then six ammunition counts.
    void packstateblock(bytebuffer &p, const stateblock &b)
    {
        for(int v : { b.lifenumber, b.health, b.healthlimit, b.armour, b.armourkind, b.selectedgun }) packint(p, v);
        for(int a : b.ammo) packint(p, a);
    }

    stateblock unpackstateblock(bytebuffer &p)
    {
        stateblock b;
        for(int *v : { &b.lifenumber, &b.health, &b.healthlimit, &b.armour, &b.armourkind, &b.selectedgun })
            *v = unpackint(p);
        for(int &a : b.ammo) a = unpackint(p);
        return b;
    }

    // Quad time travels here because the state block has no field for it. With the block's twelve,
    // the record takes fifteen integers.
    void packresumedstate(bytebuffer &p, const resumedstate &r)
    {
        packint(p, r.lifestate);
        packint(p, r.fragcount);
        packint(p, r.quadtimeleft);
        packstateblock(p, r.state);
    }

    resumedstate unpackresumedstate(bytebuffer &p)
    {
        resumedstate r;
        r.lifestate = unpackint(p);
        r.fragcount = unpackint(p);
        r.quadtimeleft = unpackint(p);
        r.state = unpackstateblock(p);
        return r;
    }

    void packhitrecord(bytebuffer &p, const hitrecord &h)
    {
        for(int v : { h.target, h.lifenumber, h.value, h.dir[0], h.dir[1], h.dir[2] }) packint(p, v);
    }

    hitrecord unpackhitrecord(bytebuffer &p)
    {
        hitrecord h;
        for(int *v : { &h.target, &h.lifenumber, &h.value, &h.dir[0], &h.dir[1], &h.dir[2] }) *v = unpackint(p);
        return h;
    }

    void selectiontowire(const selection &sel, int out[selectionints])
    {
        // The position in this list is the wire format; the pointer list in selectionfromwire has
        // to name the same fields in the same order.
        const int wire[selectionints] = {
            sel.boxorigin.x, sel.boxorigin.y, sel.boxorigin.z, sel.boxextent.x, sel.boxextent.y, sel.boxextent.z,
            sel.boxgrid, sel.boxfacing, sel.subx, sel.subxsize, sel.suby, sel.subysize, sel.pickcorner
        };
        for(int i = 0; i < selectionints; i++) out[i] = wire[i];
    }

    void selectionfromwire(const int in[selectionints], selection &sel)
    {
        int *const fields[selectionints] = {
            &sel.boxorigin.x, &sel.boxorigin.y, &sel.boxorigin.z, &sel.boxextent.x, &sel.boxextent.y, &sel.boxextent.z,
            &sel.boxgrid, &sel.boxfacing, &sel.subx, &sel.subxsize, &sel.suby, &sel.subysize, &sel.pickcorner
        };
        for(int i = 0; i < selectionints; i++) *fields[i] = in[i];
    }

    // Casting to int drops fractions towards zero, so a yaw of 90.8 is sent as 90 and a velocity
    // of -3.7 as -3.
    positionmsg makeposition(const dynent &d, int clientnum, int lifenumber)
    {
        positionmsg m;
        m.clientnum = clientnum;
        m.pos[0] = wirecoord(d.pos.x);
        m.pos[1] = wirecoord(d.pos.y);
        m.pos[2] = wirecoord(d.pos.z);
        m.yaw = (int)d.yaw;
        m.pitch = (int)d.pitch;
        m.roll = (int)d.roll;
        m.velocity[0] = (int)d.velocity.x;
        m.velocity[1] = (int)d.velocity.y;
        m.velocity[2] = (int)d.velocity.z;
        // Only the parity of the life number fits in the flag: life 7 sets it and life 8 clears
        // it, so successive lives differ.
        m.flags = (d.motionstate & posflagmotion) | ((lifenumber & 1) ? posflaglifebit : 0);
        // These flags tell packposition which gravity parts to write, and the reader which to
        // expect.
        if(d.gravityvel.z != 0) m.flags |= posflaggravityz;
        if(d.gravityvel.x != 0 || d.gravityvel.y != 0) m.flags |= posflaggravityxy;
        m.gravity[0] = (int)d.gravityvel.x;
        m.gravity[1] = (int)d.gravityvel.y;
        m.gravity[2] = (int)d.gravityvel.z;
        m.fwdmove = d.fwdmove;
        m.sidemove = d.sidemove;
        return m;
    }

    // each intent in two bits, 3 standing for -1
    static int moveintent(int bits) { return bits == 3 ? -1 : bits; }

    void packposition(bytebuffer &p, const positionmsg &m)
    {
        packint(p, msgposition);
        packint(p, m.clientnum);
        for(int c : m.pos) packuint(p, (unsigned int)c);
        packuint(p, (unsigned int)m.yaw);
        packint(p, m.pitch);
        packint(p, m.roll);
        for(int v : m.velocity) packint(p, v);
        packuint(p, (unsigned int)m.flags);
        // The flags go out before these optional values, because the reader needs them to know how
        // many integers follow.
        if(m.flags & posflaggravityxy)
        {
            packint(p, m.gravity[0]);
            packint(p, m.gravity[1]);
        }
        if(m.flags & posflaggravityz) packint(p, m.gravity[2]);
        // Masking with 3 turns -1 into 3. Sideways -1 with forward 1 packs as 3 | (1 << 2) = 7.
        packuint(p, (unsigned int)((m.sidemove & 3) | ((m.fwdmove & 3) << 2)));
    }

    // The caller must already have read the message type; reading starts at the client number.
    positionmsg unpackposition(bytebuffer &p)
    {
        positionmsg m;
        m.clientnum = unpackint(p);
        for(int &c : m.pos) c = unpackuint(p);
        m.yaw = unpackuint(p);
        m.pitch = unpackint(p);
        m.roll = unpackint(p);
        for(int &v : m.velocity) v = unpackint(p);
        m.flags = unpackuint(p);
        // Parts whose flag is clear aren't on the wire, so they start from zero here.
        m.gravity[0] = m.gravity[1] = m.gravity[2] = 0;
        if(m.flags & posflaggravityxy)
        {
            m.gravity[0] = unpackint(p);
            m.gravity[1] = unpackint(p);
        }
        if(m.flags & posflaggravityz) m.gravity[2] = unpackint(p);
        int move = unpackuint(p);
        // The 7 of the packing example splits into 3 and 1, which become -1 and 1 again.
        m.sidemove = moveintent(move & 3);
        m.fwdmove = moveintent((move >> 2) & 3);
        return m;
    }

    // The length precedes the bytes so that the reader can tell where the wrapped block ends.
    void packforward(bytebuffer &p, int sender, const unsigned char *bytes, int length)
    {
        packint(p, msgforward);
        packint(p, sender);
        packuint(p, (unsigned int)length);
        p.put(bytes, length);
    }

    bytebuffer unpackforward(bytebuffer &p, int &sender)
    {
        sender = unpackint(p);
        int length = unpackuint(p);
        int left = p.remaining();
        // The announced length is not taken beyond the data: 50 with 20 bytes left becomes 20. A
        // negative length also takes what is left, or 0 if that is negative too.
        if(length < 0 || length > left) length = left < 0 ? 0 : left;
        bytebuffer block(p.data + p.pos, length);
        // Moves p past the block, so the next read from p starts behind it.
        p.pos += length;
        return block;
    }
}
