// The shooter's network protocol, the one definition both halves use: the
// channels, the protocol version, every message type with the size table the
// server steps over and the client checks against, and the shared records of
// the wire: state blocks, hit records, the edit selection's wire order, the
// position message and the forwarding block.
#pragma once
#include "util/bytebuffer.h"
#include "fpsgame/playerstate.h"

struct dynent;
struct selection;

namespace fps
{
    enum { protocolversion = 256 };

    // 0 positions only (unreliable), 1 every other message, 2 files (reliable)
    enum { channelpositions = 0, channelmessages = 1, channelfiles = 2, protocolchannels = 3 };

    enum
    {
    msghello = 0, msgplayerinfo, msgposition, msgchat, msgsound, msgplayerleft = 5, msgfire, msgdetonate,
    msgselfkill, msgkilled, msghurt = 10, msgknockback, msgshoteffect, msgspawnrequest, msgloadout,
    msgrespawned = 15, msgmarkdead, msgroundover, msgweaponswitch, msgtaunt, msgloadmap = 20, msgsuggestmap,
    msgitemappear, msgitemgrab, msgreserved24, msgpingout = 25, msgpingback, msgpingreport, msgtimeleft,
    msgasknextmap, msgitemtaken = 30, msgservertext, msgmapitems, msgplayerstates, msgedittoggle,
    msgentityedit = 35, msgeditface, msgedittexture, msgeditmaterial, msgeditflip, msgeditcopy = 40,
    msgeditpaste, msgeditrotate, msgeditreplace, msgeditdelete, msgremip = 45, msgnewmap, msggetmap,
    msgmapfile, msgmastermode, msgkick = 50, msgclearbans, msgmasterinfo, msgspectator, msgsetmaster,
    msgsetteam = 55, msgapprove, msgbaselist, msgbasestate, msgteamscore, msgrepammo = 60, msgbaseheal,
    msgendlevel, msgitemwarning, msgtargetsclear, msghuntersclear = 65, msgtargetadd, msgtargetdrop,
    msghunteradd, msghunterdrop, msglistdemos = 70, msgdemolist, msggetdemo, msgdemofile, msgreplaymode,
    msgrecorddemo = 75, msgstopdemo, msgcleardemos, msgflagtake, msgflagreturn, msgflagreset = 80, msgflagdrop,
    msgflagscore, msgflaglist, msgteamchat, msgforward = 85,
        msgtypecount
    };

    // the master modes as the server announces them and the server browser shows them
    enum { mastermodecount = 4 };
    extern const char *const mastermodenames[mastermodecount];

    // the largest map a client uploads on the file channel, in bytes
    enum { maxmapupload = 1048576 };

    // entity edits name entities 0..65535 of the kinds 0..35; item lists stay below the same bound
    enum { maxentityindex = 65535, entitykindcount = 36 };

    // (type, size) pairs ending in a type byte with the high bit set; a size
    // counts ints with the type, 0 means variable length; sizes are those of
    // the messages as clients send them
    extern const signed char msgsizetable[];
    // the table size of a type, -1 when the table does not list it
    int messagesize(int type);

    // every float goes on the wire truncated toward zero after its scaling
    inline int wirecoord(float v) { return (int)(v * 16); }
    inline int wiredir(float v) { return (int)(v * 100); }

    // 12 ints: the life number and what a player carries of the guns 1 to 6
    struct stateblock
    {
        int lifenumber, health, healthlimit, armour, armourkind, selectedgun;
        int ammo[6]; // guns 1..6
    };
    enum { stateblockints = 12, resumedstateints = 15 };
    stateblock makestateblock(int lifenumber, const playerstate &s);
    void packstateblock(bytebuffer &p, const stateblock &b);
    stateblock unpackstateblock(bytebuffer &p);

    // 15 ints: how a joining client learns each player already there
    struct resumedstate
    {
        int lifestate, fragcount, quadtimeleft;
        stateblock state;
    };
    void packresumedstate(bytebuffer &p, const resumedstate &r);
    resumedstate unpackresumedstate(bytebuffer &p);

    // one player hit by a shot or an explosion
    struct hitrecord
    {
        int target, lifenumber;
        int value;  // pellets, 1, distance x16 or 0, by the gun
        int dir[3]; // x100, zero when the target is the shooter
    };
    enum { hitrecordints = 6 };
    void packhitrecord(bytebuffer &p, const hitrecord &h);
    hitrecord unpackhitrecord(bytebuffer &p);

    // the 13 selection ints of the edit messages in wire order
    enum { selectionints = 13 };
    void selectiontowire(const selection &sel, int out[selectionints]);
    void selectionfromwire(const int in[selectionints], selection &sel);
    // the fields after the type of an edit message (35 to 45) lie where the
    // editor can take them, in a world of worldlimit units
    enum { largestworld = 1 << 20 };
    bool editfieldsvalid(int type, const int *fields, int worldlimit = largestworld);

    // The position message as the wire carries it: ints already scaled.
    enum
    {
        posflagmotion = 0x0F,    // the dynent's motion state
        posflaggravityz = 0x10,  // gravity z follows
        posflaggravityxy = 0x20, // gravity x and y follow
        posflaglifebit = 0x40    // the lowest bit of the life number
    };
    struct positionmsg
    {
        int clientnum;
        int pos[3];     // eye position x16
        int yaw, pitch, roll;
        int velocity[3];
        int flags;
        int gravity[3]; // present on the wire only with their flag bits
        int fwdmove, sidemove; // -1, 0 or 1
    };
    // from a dynent: the scalings and truncations of the wire, the gravity bits from its floats
    positionmsg makeposition(const dynent &d, int clientnum, int lifenumber);
    // writes the whole message, its type first
    void packposition(bytebuffer &p, const positionmsg &m);
    // reads the fields after the type; the gravity fields not sent read 0
    positionmsg unpackposition(bytebuffer &p);

    // The forwarding block: the sender, the byte length, then the sender's
    // relayed messages. packforward writes it, type first.
    void packforward(bytebuffer &p, int sender, const unsigned char *bytes, int length);
    // Reads the sender and the length after the type and returns a buffer over
    // the block, cut to what the packet holds; p moves past it.
    bytebuffer unpackforward(bytebuffer &p, int &sender);
}
