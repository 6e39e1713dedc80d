// Writes the models under packages/models/: "torma", a blocky character whose
// frames follow the md2 standard animation table (idle, run, attack, pain,
// jump, taunts and three deaths, each visibly moving), "fan", a map model
// turning on its stand, "crate", a static one, and "door", a door leaf that
// swings open for a trigger, and for the role-playing game "kolvas/moneybag"
// (a tied sack, what an object without a model of its own shows),
// "monster/ogro" (the character again, seen in third person) and
// "hudguns/fist" (the fist before the camera).  Each is built from boxes
// in model space (units of the world, feet at 0, facing +x), written as an md2
// file (four file units to one world unit, y mirrored as the format wants),
// with a skin and, for the character, a masks picture whose green channel
// glows.  Beside them "segmented", a character of three md3 parts (legs, body,
// head) that its md3.cfg links at their tags, and three obj map models with
// their obj.cfg: "woodcrate", "pillar" and "plant" (leaves cut out by alpha).
// The skeletal ones are md5 models: "kasra", a character of eight joints whose
// vertices follow up to four of them, an md5anim an animation and an md5.cfg
// that splits the upper body from the legs, and "lamp", whose shade swings.
// For the shooter, placeholders of plain coloured boxes: the player models
// of its three rows with their blue and red team variants and the eight
// other monsters in their own colours and sizes (the character's frames
// again), the first-person guns with "/blue" and "/red", the held
// guns, attachments, gibs, projectiles, debris, the item models and the
// single-player barrel, platform and elevator.
// Run from the repository root: build/tool_modelgen [directory]
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "pngwrite.h"
#include "md3write.h"
#include "md5write.h"
#include "engine/models/models.h"

namespace
{
    const float pi = 3.14159265f;

    // The coordinates are fractions of the picture, 0 to 1, and t counts downward from row 0.
    // addbox and picture::fill read the same rectangle, so a box shows the colours painted under
    // its region whatever size the skin has.
    struct region
    {
        float s0, t0, s1, t1; // texture rectangle of every face of a box
    };

    // Position and normal are in model space with y not yet mirrored. Each file writer does its
    // own mirroring, so geometry code never has to think about it.
    struct vertex
    {
        vec3 pos, normal;
        float s, t;
    };

    // one frame's geometry: quads of four corners, counter-clockwise from outside
    struct frameshape
    {
        // Four consecutive entries make one quad and addbox appends six quads, 24 entries, for a
        // box. The frames of one model must add the same boxes in the same order, because the
        // writers take the texture coordinates and the vertex count from frame 0 alone.
        std::vector<vertex> verts;
    };

    // a turn about an axis through a pivot, then a shift
    struct placement
    {
        // A point is turned about the pivot, shifted, and then handed to the parent, so pivots are
        // given in the unposed model's coordinates. The parent pointer does not own anything: the
        // parent has to stay alive, and at its address, until the last addbox that uses the child.
        vec3 pivot, axis = vec3(0, 1, 0), shift;
        float angle = 0;
        const placement *parent = nullptr;

        // The innermost turn comes first. For an arm of the character that means its swing, then
        // the raise, then the turn and drop of the whole body.
        vec3 apply(const vec3 &p) const
        {
            vec3 v = p - pivot;
            // Skipping a zero turn leaves the coordinates of boxes that stand still untouched by
            // sines and cosines.
            if(angle) v.rotateabout(angle, axis);
            v += pivot + shift;
            return parent ? parent->apply(v) : v;
        }
        // A normal is a direction, so it goes through the same chain of turns without pivots or
        // shifts. Adding those would change its length and spoil the search in nearestnormal.
        vec3 turn(const vec3 &n) const
        {
            vec3 v = n;
            if(angle) v.rotateabout(angle, axis);
            return parent ? parent->turn(v) : v;
        }
    };

    // Each face gets its own four vertices, since neighbouring faces need different normals at a
    // shared corner. lo must not exceed hi on an axis, or the winding turns inside out.
    void addbox(frameshape &f, const vec3 &lo, const vec3 &hi, const region &r, const placement &p)
    {
        // each face: normal, then its corners counter-clockwise seen from outside
        static const int faces[6][4][3] = {
            { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } }, // +x
            { { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 } }, // -x
            { { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 } }, // +y
            { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } }, // -y
            { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } }, // +z
            { { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 } }, // -z
        };
        static const vec3 normals[6] = { vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1) };
        // Entry k belongs to corner k of a face. On the four side faces corners 0 and 1 are the
        // low ones and take t1, while 2 and 3 are the high ones and take t0, so the picture stands
        // upright.
        const float st[4][2] = { { r.s0, r.t1 }, { r.s1, r.t1 }, { r.s1, r.t0 }, { r.s0, r.t0 } };
        for(int i = 0; i < 6; i++) for(int k = 0; k < 4; k++)
        {
            const int *c = faces[i][k];
            // A 0 or 1 in the table picks lo or hi for that axis: { 1, 0, 1 } is the corner hi.x,
            // lo.y, hi.z.
            vec3 corner(c[0] ? hi.x : lo.x, c[1] ? hi.y : lo.y, c[2] ? hi.z : lo.z);
            f.verts.push_back({ p.apply(corner), p.turn(normals[i]), st[k][0], st[k][1] });
        }
    }

    // An md2 vertex holds no normal, only a one-byte index into the format's fixed table, so this
    // searches the whole table for the entry with the largest dot product. On a tie the lower
    // index stays.
    int nearestnormal(const vec3 &n)
    {
        int best = 0;
        // No dot product of two unit vectors goes below -1, so the first entry is bound to replace
        // this start value.
        float bestdot = -2;
        for(int i = 0; i < md2normalcount; i++)
        {
            float d = md2normal(i).dot(n);
            if(d > bestdot)
            {
                bestdot = d;
                best = i;
            }
        }
        return best;
    }

    // Bytes go out lowest first whatever the host's own order is. The cast to unsigned makes the
    // shifts well defined for negative values: -4 becomes FC FF FF FF.
    void put32(std::vector<unsigned char> &out, int v)
    {
        for(int i = 0; i < 4; i++) out.push_back((unsigned char)((unsigned int)v >> (8 * i)));
    }
    // The float's bits are copied into an int rather than converted, so 1.0f goes out as the bytes
    // 00 00 80 3F.
    void putfloat(std::vector<unsigned char> &out, float f)
    {
        int v;
        memcpy(&v, &f, 4);
        put32(out, v);
    }

    // Every frame has the same quads.  Quads go out as strips of four, every
    // third one as a fan, so a reader meets both kinds.
    bool writemd2(const std::string &path, const std::vector<frameshape> &frames)
    {
        const float fileunits = 4;
        // At least one frame is needed, since frame 0 gives the vertex count, the quad count and
        // the texture coordinates for the whole file.
        int nverts = int(frames[0].verts.size()), nquads = nverts / 4;
        std::vector<unsigned char> cmds;
        int cmdwords = 0;
        for(int q = 0; q < nquads; q++)
        {
            // Quads 2, 5, 8 and so on become fans.
            bool fan = q % 3 == 2;
            // A strip joins each new vertex to the two before it, so the order 0, 1, 3, 2 gives
            // the halves 0-1-3 and 3-1-2 of the quad. In a fan both triangles share the first
            // vertex, so there the plain order gives 0-1-2 and 0-2-3.
            static const int strip[4] = { 0, 1, 3, 2 }, fanorder[4] = { 0, 1, 2, 3 };
            const int *order = fan ? fanorder : strip;
            // The sign of the count tells a reader the kind: positive for a strip, negative for a
            // fan.
            put32(cmds, fan ? -4 : 4);
            cmdwords++;
            for(int k = 0; k < 4; k++)
            {
                const vertex &v = frames[0].verts[q * 4 + order[k]];
                // A command vertex is three words: s and t as floats, then the vertex index as an
                // int. With the count in front, a quad takes 13 words.
                putfloat(cmds, v.s);
                putfloat(cmds, v.t);
                put32(cmds, q * 4 + order[k]);
                cmdwords += 3;
            }
        }
        // A count of zero ends the command list, and the header's word count includes it.
        put32(cmds, 0);
        cmdwords++;

        // A frame is three floats of scale, three of offset and a 16-byte name, 40 bytes, then
        // four bytes a vertex. The header is the four magic bytes and 16 ints, 68 bytes.
        int framesize = 40 + 4 * nverts, headersize = 68;
        std::vector<unsigned char> out;
        out.insert(out.end(), { 'I', 'D', 'P', '2' });
        // The counts of skins, texture coordinates and triangles are zero and their offsets just
        // point behind the header, so the command list alone describes the faces. The skin size of
        // 128 by 128 need not match the picture, because the commands carry fractions instead of
        // pixels.
        int header[16] = { 8, 128, 128, framesize, 0, nverts, 0, 0, cmdwords, int(frames.size()),
                           headersize, headersize, headersize, headersize, headersize + framesize * int(frames.size()), 0 };
        // The end offset depends on the command offset, so it is filled in afterwards. For the
        // crate's 24 vertices a frame is 136 bytes and the commands are 79 words, so they start at
        // 68 + 136 = 204 and the file ends at 204 + 316 = 520.
        header[15] = header[14] + cmdwords * 4;
        for(int v : header) put32(out, v);
        for(size_t f = 0; f < frames.size(); f++)
        {
            // The bounds start inverted so that the first vertex sets both. They are taken for
            // each frame on its own, which gives every frame the finest step its own size allows.
            vec3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
            std::vector<vec3> filepos;
            for(const vertex &v : frames[f].verts)
            {
                // The bounds have to be taken after scaling and mirroring, since the stored scale
                // and offset are in the file's space.
                vec3 p(v.pos.x * fileunits, -v.pos.y * fileunits, v.pos.z * fileunits);
                filepos.push_back(p);
                lo.min(p);
                hi.max(p);
            }
            // A coordinate is stored as one byte and read back as byte * scale + lo. For the
            // crate, x runs from -16 to 16 in file units, so a step is 32 / 255, about 0.125.
            vec3 scale = (hi - lo) / 255.0f;
            // An axis on which the frame is flat would give a scale of zero and a division by zero
            // below. Any positive step serves, as all its bytes are then 0.
            for(int k = 0; k < 3; k++) if(scale[k] <= 0) scale[k] = 1.0f / 255;
            for(int k = 0; k < 3; k++) putfloat(out, scale[k]);
            for(int k = 0; k < 3; k++) putfloat(out, lo[k]);
            // The name takes a fixed 16 bytes, so the array is zeroed first and written out whole,
            // padding included.
            char name[16] = {};
            snprintf(name, sizeof(name), "frame%03d", int(f));
            out.insert(out.end(), name, name + 16);
            for(size_t i = 0; i < filepos.size(); i++)
            {
                for(int k = 0; k < 3; k++)
                {
                    // Rounding to the nearest step keeps the error within half a step, and the
                    // clamp catches a float error that would wrap the byte at either end.
                    float c = roundf((filepos[i][k] - lo[k]) / scale[k]);
                    out.push_back((unsigned char)(c < 0 ? 0 : (c > 255 ? 255 : c)));
                }
                const vec3 &n = frames[f].verts[i].normal;
                // The normal is mirrored in y just as the position was, before the table is
                // searched, or faces looking along y would be lit from the wrong side.
                out.push_back((unsigned char)nearestnormal(vec3(n.x, -n.y, n.z)));
            }
        }
        out.insert(out.end(), cmds.begin(), cmds.end());
        FILE *file = fopen(path.c_str(), "wb");
        if(!file) return false;
        bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts too, because buffered bytes may only reach the disk there.
        return fclose(file) == 0 && ok;
    }

    // ------------------------------------------------------------------------
    // Pictures: rectangles of colour

    struct picture
    {
        // Pixels lie row by row without padding. They start at zero, which is black, and fully
        // transparent when there are four channels.
        int w, h, channels;
        std::vector<unsigned char> px;
        picture(int w, int h, int channels) : w(w), h(h), channels(channels), px(size_t(w) * h * channels, 0) {}
        // Paints over what is there, so callers go from the ground colour to the details. The
        // inset is a fraction of the whole picture and not of the rectangle. Nothing is clipped:
        // the rectangle has to lie within 0 to 1, the picture needs three channels or more, and
        // colours must fit 0 to 255.
        void fill(const region &r, int cr, int cg, int cb, float inset = 0)
        {
            // The end pixel is left out, so rectangles that share an edge do not overlap. The
            // torso's emblem in a 128-pixel skin with an inset of 0.15 covers columns 83 to 107
            // and rows 19 to 43.
            int x0 = int((r.s0 + inset) * w), x1 = int((r.s1 - inset) * w), y0 = int((r.t0 + inset) * h), y1 = int((r.t1 - inset) * h);
            for(int y = y0; y < y1; y++) for(int x = x0; x < x1; x++)
            {
                unsigned char *p = &px[(size_t(y) * w + x) * channels];
                p[0] = (unsigned char)cr;
                p[1] = (unsigned char)cg;
                p[2] = (unsigned char)cb;
                if(channels == 4) p[3] = 255;
            }
        }
        bool write(const std::string &dir, const char *name) const { return writepngin(dir.c_str(), name, w, h, channels, px.data()); }
    };

    // ------------------------------------------------------------------------
    // The character

    const region headregion = { 0, 0, 0.5f, 0.5f }, torsoregion = { 0.5f, 0, 1, 0.5f };
    // The four regions are the quarters of the skin. The md2 characters and the skeletal one share
    // them, so moving one affects the boxes and the painting of both.
    const region armregion = { 0, 0.5f, 0.5f, 1 }, legregion = { 0.5f, 0.5f, 1, 1 };

    // the joints of one frame, radians; a positive swing moves a limb forward (+x)
    struct pose
    {
        // roll and lean exclude each other in characterframe: a roll other than zero is used and
        // the lean is then ignored.
        float lean = 0, roll = 0, drop = 0; // the whole body about the feet
        // Entry 0 of each pair is the limb at +y, entry 1 the one at -y, which is the right side
        // of a figure facing +x.
        float armswing[2] = { 0, 0 }, armraise[2] = { 0, 0 }, legswing[2] = { 0, 0 }, nod = 0;
    };

    // t counts whole turns, so t and t + 1 give the same value. Animations that step t from 0 in n
    // parts of 1 / n therefore loop without a jump.
    float wave(float t) { return sinf(2 * pi * t); }

    // Kind 0 rolls the body onto its side, and kinds 1 and 2 pitch it by a quarter turn in
    // opposite directions. t = 0 is upright and t = 1 lies flat.
    pose deathpose(float t, int kind)
    {
        pose p;
        // Only the upper end is limited, so callers have to pass a t of zero or more.
        float s = t < 1 ? t : 1;
        if(kind == 0) { p.roll = s * pi / 2; p.drop = -s * 1.5f; p.armraise[0] = p.armraise[1] = s * 1.2f; }
        else if(kind == 1) { p.lean = s * pi / 2; p.armswing[0] = p.armswing[1] = s * 2.5f; }
        else { p.lean = -s * pi / 2; p.armswing[0] = p.armswing[1] = -s * 1.5f; p.nod = -s * 0.6f; }
        return p;
    }

    // f is the frame's number in the whole md2 table, and each branch covers one named range of it
    // by first frame and count. Looping motions divide by the count, so the frame after the last
    // would equal the first. The deaths divide by the count less one, so that their last frame,
    // 183, 189 or 197, reaches t = 1 and lies flat.
    pose characterpose(int f)
    {
        pose p;
        auto in = [f](int first, int count) { return f >= first && f < first + count; };
        if(in(40, 6))
        {
            // Six frames make one full stride. The legs swing against each other and each arm
            // against the leg on its own side.
            float w = wave((f - 40) / 6.0f);
            p.legswing[0] = 0.7f * w;
            p.legswing[1] = -0.7f * w;
            p.armswing[0] = -0.6f * w;
            p.armswing[1] = 0.6f * w;
            p.lean = 0.15f;
        }
        else if(in(46, 8)) p.armswing[1] = 1.6f * sinf(pi * (f - 46) / 8.0f);
        else if(in(54, 4)) { p.lean = -0.35f * sinf(pi * (f - 54) / 4.0f); p.nod = -0.4f; }
        else if(in(66, 6)) { p.legswing[0] = p.legswing[1] = 0.8f; p.armraise[0] = p.armraise[1] = 1.2f; p.drop = 1; }
        else if(in(72, 12)) p.armraise[1] = 0.8f + 0.4f * wave((f - 72) / 12.0f);
        else if(in(84, 11)) { p.nod = -0.7f; p.lean = 0.2f * (f - 84) / 11.0f; }
        else if(in(95, 17)) { p.armraise[1] = 2.6f; p.armswing[1] = 0.5f * wave((f - 95) / 17.0f); }
        else if(in(112, 11)) p.armraise[0] = p.armraise[1] = 2.2f + 0.5f * wave((f - 112) / 11.0f);
        else if(f == 162) p.armraise[0] = p.armraise[1] = pi / 2;
        else if(in(178, 6)) p = deathpose((f - 178) / 5.0f, 2);
        else if(in(184, 6)) p = deathpose((f - 184) / 5.0f, 1);
        else if(in(190, 8)) p = deathpose((f - 190) / 7.0f, 0);
        else
        {
            // idle and the frames no animation names: breathing
            float w = wave((f % 40) / 40.0f);
            // The cycle takes 40 frames and f is reduced modulo 40, so the idle range 0 to 39 is
            // one whole breath that ends where it began.
            p.drop = 0.25f * w;
            p.armraise[0] = p.armraise[1] = 0.08f + 0.05f * w;
        }
        return p;
    }

    // Adds torso, head and then an arm and a leg for each side, six boxes or 144 vertices,
    // whatever the pose is. That fixed order is what lets the 198 frames share one command list.
    frameshape characterframe(const pose &p)
    {
        frameshape f;
        placement body;
        body.pivot = vec3(0, 0, 0);
        // The body has a single turn, so this picks either roll about x or lean about y. The pivot
        // at the feet makes the figure tip over like a felled post.
        body.axis = p.roll ? vec3(1, 0, 0) : vec3(0, 1, 0);
        body.angle = p.roll ? p.roll : p.lean;
        body.shift = vec3(0, 0, p.drop);
        addbox(f, vec3(-1.2f, -2, 7), vec3(1.2f, 2, 12), torsoregion, body);
        placement head;
        // The children point at locals of this function. That holds because addbox uses the chain
        // at once and keeps only the resulting vertices.
        head.parent = &body;
        // The neck is where torso and head meet at z = 12. With the pivot there the head turns
        // without coming off the body.
        head.pivot = vec3(0, 0, 12);
        head.angle = -p.nod;
        addbox(f, vec3(-1.5f, -1.5f, 12), vec3(1.5f, 1.5f, 15), headregion, head);
        for(int side = 0; side < 2; side++)
        {
            float y = side ? -2.8f : 2.8f;
            // An arm needs two turns about different axes and a placement holds one, so the raise
            // is a link of its own between arm and body. Both use the same shoulder point, which
            // keeps the joint in place.
            placement raise;
            raise.parent = &body;
            raise.pivot = vec3(0, y, 11.5f);
            // The axis is reversed from one side to the other, so equal values in armraise move
            // the two arms as mirror images.
            raise.axis = vec3(side ? 1 : -1, 0, 0);
            raise.angle = p.armraise[side];
            placement arm;
            arm.parent = &raise;
            arm.pivot = vec3(0, y, 11.5f);
            arm.angle = -p.armswing[side];
            addbox(f, vec3(-0.75f, y - 0.75f, 6.5f), vec3(0.75f, y + 0.75f, 12), armregion, arm);
            placement leg;
            leg.parent = &body;
            // The legs sit 1 either side of the middle and are 0.95 in half width, which leaves a
            // gap of 0.1 between them so that their inner faces do not coincide.
            float ly = side ? -1 : 1;
            leg.pivot = vec3(0, ly, 7);
            leg.angle = -p.legswing[side];
            addbox(f, vec3(-1, ly - 0.95f, 0), vec3(1, ly + 0.95f, 7), legregion, leg);
        }
        return f;
    }

    // Used for two folders, "torma" and "monster/ogro". It returns at the first file that fails
    // and leaves those already written.
    bool writecharacter(const std::string &dir)
    {
        std::vector<frameshape> frames;
        // Frames 0 to 197 reach exactly to the end of the last death in characterpose. A reader
        // that asks for a range of the standard table counts on all of them being there.
        for(int f = 0; f < 198; f++) frames.push_back(characterframe(characterpose(f)));
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(128, 128, 3), masks(128, 128, 3);
        skin.fill(headregion, 220, 180, 140);
        // The two dark patches are the eyes. Since the six faces of the head box take the same
        // rectangle, they appear on each of them.
        skin.fill({ 0.1f, 0.15f, 0.2f, 0.22f }, 20, 20, 20);
        skin.fill({ 0.3f, 0.15f, 0.4f, 0.22f }, 20, 20, 20);
        skin.fill(torsoregion, 40, 80, 200);
        skin.fill(torsoregion, 250, 220, 40, 0.15f); // the emblem, which glows
        skin.fill(armregion, 200, 50, 40);
        skin.fill(legregion, 40, 120, 50);
        // Red is 60 over the whole mask and green stays 0 outside the emblem.
        masks.fill({ 0, 0, 1, 1 }, 60, 0, 0);
        // The inset has to equal the one used for the emblem in the skin, or the glow would not
        // line up with the yellow patch.
        masks.fill(torsoregion, 60, 255, 0, 0.15f);
        return skin.write(dir, "skin.png") && masks.write(dir, "masks.png");
    }

    // ------------------------------------------------------------------------
    // Map models

    const region poleregion = { 0, 0, 0.5f, 0.5f }, bladeregion = { 0.5f, 0, 1, 0.5f }, hubregion = { 0, 0.5f, 0.5f, 1 };

    // The pole and the hub stand still and only the blades turn, yet all six boxes are added again
    // in each frame, because an md2 frame holds the complete set of vertices.
    bool writefan(const std::string &dir)
    {
        enum { fanframes = 16 };
        std::vector<frameshape> frames;
        for(int f = 0; f < fanframes; f++)
        {
            frameshape s;
            placement still;
            addbox(s, vec3(-0.5f, -0.5f, 0), vec3(0.5f, 0.5f, 10), poleregion, still);
            // four blades: a quarter turn over the frames loops
            for(int b = 0; b < 4; b++)
            {
                placement blade;
                // The pivot lies on the fan's axle, in the middle of the hub's height from 10 to
                // 12. The blade box starts at that height and reaches up to 17, so its inner end
                // stays hidden in the hub.
                blade.pivot = vec3(1, 0, 11);
                blade.axis = vec3(1, 0, 0);
                // A frame advances the blades by 5.625 degrees. Frame 15 stands at 84.375, and one
                // step more would be 90, where each blade takes the place of the next. As the
                // blades are alike, that equals frame 0.
                blade.angle = b * pi / 2 + f * (pi / 2) / fanframes;
                addbox(s, vec3(1, -0.6f, 11), vec3(1.4f, 0.6f, 17), bladeregion, blade);
            }
            addbox(s, vec3(0.5f, -1, 10), vec3(1.6f, 1, 12), hubregion, still);
            frames.push_back(s);
        }
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill(poleregion, 130, 130, 130);
        skin.fill(bladeregion, 235, 235, 235);
        // t = 0 is the top of a side face, so the red band lands on the outer tip of each blade.
        // It has to be painted after the white it covers.
        skin.fill({ 0.5f, 0, 1, 0.12f }, 210, 30, 30);
        skin.fill(hubregion, 30, 30, 30);
        skin.fill({ 0.5f, 0.5f, 1, 1 }, 90, 90, 90);
        return skin.write(dir, "skin.png");
    }

    // a door leaf on its hinge at the origin, closed along +y, swung open to +x
    // in its second frame, so a trigger animation can play between the two
    bool writedoor(const std::string &dir)
    {
        // The leaf takes the upper three quarters of the skin and the frame the strip below it.
        const region leaf = { 0, 0, 1, 0.75f }, frame = { 0, 0.75f, 1, 1 };
        std::vector<frameshape> frames(2);
        for(int f = 0; f < 2; f++)
        {
            placement hinge;
            hinge.axis = vec3(0, 0, 1);
            // Frame 0 is closed and keeps its coordinates exactly. In frame 1 the leaf that ran
            // from y 0 to 16 runs from x 0 to 16.
            hinge.angle = f ? -pi / 2 : 0;
            addbox(frames[f], vec3(-0.75f, 0, 0), vec3(0.75f, 16, 24), leaf, hinge);
            placement still;
            // Two posts and a lintel enclose the leaf's opening of 16 by 24. They are added to
            // both frames, unmoved, so that the vertices of the two frames match one to one.
            addbox(frames[f], vec3(-1, -1, 0), vec3(1, 0, 26), frame, still);
            addbox(frames[f], vec3(-1, 16, 0), vec3(1, 17, 26), frame, still);
            addbox(frames[f], vec3(-1, 0, 24), vec3(1, 16, 26), frame, still);
        }
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill(leaf, 60, 110, 170);
        skin.fill({ 0.1f, 0.1f, 0.9f, 0.65f }, 90, 150, 210);
        skin.fill(frame, 70, 70, 80);
        return skin.write(dir, "skin.png");
    }

    bool writecrate(const std::string &dir)
    {
        std::vector<frameshape> frames(1);
        placement still;
        addbox(frames[0], vec3(-4, -4, 0), vec3(4, 4, 8), { 0, 0, 1, 1 }, still);
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill({ 0, 0, 1, 1 }, 90, 60, 30);
        // An inset of 0.08 of 64 pixels leaves a dark border of five pixels, the crate's edge
        // boards. The slat down the middle is painted last.
        skin.fill({ 0, 0, 1, 1 }, 160, 110, 60, 0.08f);
        skin.fill({ 0.45f, 0, 0.55f, 1 }, 90, 60, 30);
        return skin.write(dir, "skin.png");
    }

    // ------------------------------------------------------------------------
    // Text files and md3 files of the same boxes

    bool writetext(const std::string &path, const std::string &text)
    {
        // Binary mode keeps the line ends as they stand in the string on every platform, so the
        // output does not depend on where the tool runs.
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return false;
        bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && ok;
    }

    // Succeeds only if the full length was written and the close succeeded, the same rule writemd2
    // keeps for its file.
    bool writebytes(const std::string &path, const std::vector<uint8_t> &bytes)
    {
        FILE *f = fopen(path.c_str(), "wb");
        if(!f) return false;
        bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && ok;
    }

    // four file units to one world unit, as in the md2 files
    const float fileunits = 4;

    // the frames' quads as one surface; the file's y is the model's mirrored
    md3surfacerecord md3surface(const char *name, const std::vector<frameshape> &frames)
    {
        // Texture coordinates and triangles are stored once, from frame 0, while positions and
        // normals follow frame after frame. The legs have 48 vertices and 12 frames, so they give
        // 24 triangles and 576 positions. A frame with a different vertex count would shift all
        // those behind it.
        md3surfacerecord s;
        s.name = name;
        const std::vector<vertex> &first = frames[0].verts;
        for(const vertex &v : first)
        {
            s.st.push_back(v.s);
            s.st.push_back(v.t);
        }
        for(int q = 0; q < int(first.size()) / 4; q++)
            for(int k : { 0, 1, 2, 0, 2, 3 }) s.tris.push_back(4 * q + k);
        for(const frameshape &f : frames)
            for(const vertex &v : f.verts)
            {
                s.positions.push_back(vec3(v.pos.x, -v.pos.y, v.pos.z) * fileunits);
                s.normals.push_back(vec3(v.normal.x, -v.normal.y, v.normal.z));
            }
        return s;
    }

    // Only the origin is set, so the tag keeps the orientation a fresh md3tagrecord has. The point
    // goes through the same mirroring and scaling as the vertices, or the next part would stand in
    // the wrong place.
    md3tagrecord md3tag(const char *name, const vec3 &at)
    {
        md3tagrecord t;
        t.name = name;
        t.origin = vec3(at.x, -at.y, at.z) * fileunits;
        return t;
    }

    // ------------------------------------------------------------------------
    // The segmented character: each part in its own space, standing on its tag
    // of the part below; the legs carry tag_torso at the hips, the body
    // tag_head at the neck and tag_weapon in the right hand.

    const float hips = 7, neck = 5;

    // Each part has its foot at z = 0, and the tags stack them: legs 7 high, body 5, head 3. That
    // makes 15, the height the script gives to mdlbb.
    bool writesegmented(const std::string &dir)
    {
        const region all = { 0, 0, 1, 1 };
        // legs: frames 0..3 stand and breathe, 4..11 run
        std::vector<frameshape> legs(12);
        // The frame count and the number of tags in a frame have to agree with what the loop below
        // appends: 12 frames of one tag, 12 tags in all.
        md3filerecord lower;
        lower.frames = 12;
        lower.tagcount = 1;
        for(int f = 0; f < 12; f++)
        {
            // Either value is zero while the other is in use. The drop takes the values 0, 0.15, 0
            // and -0.15 over the four standing frames, and the swing makes one full stride over
            // the eight running ones.
            float swing = f < 4 ? 0 : 0.7f * wave((f - 4) / 8.0f), drop = f < 4 ? 0.15f * wave(f / 4.0f) : 0;
            for(int side = 0; side < 2; side++)
            {
                placement leg;
                float y = side ? -1 : 1;
                leg.pivot = vec3(0, y, hips);
                leg.angle = side ? swing : -swing;
                addbox(legs[f], vec3(-1, y - 0.95f, 0), vec3(1, y + 0.95f, hips), all, leg);
            }
            // Breathing moves only the tag. The leg boxes stay where they are, and what stands on
            // the tag rises and sinks with it.
            lower.tags.push_back(md3tag("tag_torso", vec3(0, 0, hips + drop)));
        }
        lower.surfaces.push_back(md3surface("legs", legs));

        // body: frames 0..3 idle, 4..7 the right arm raised to shoot
        std::vector<frameshape> body(8);
        md3filerecord upper;
        // Here a frame has two tags, so the list has 16 entries. The order within a frame, head
        // and then weapon, must be the same each time, since tags are laid out frame by frame.
        upper.frames = 8;
        upper.tagcount = 2;
        for(int f = 0; f < 8; f++)
        {
            placement still;
            addbox(body[f], vec3(-1.2f, -2, 0), vec3(1.2f, 2, neck), all, still);
            // The shot is half a sine wave: 0, 0.99, 1.4 and 0.99 over frames 4 to 7, so that the
            // arm comes up and is on its way down when the range ends.
            float raise = f < 4 ? 0.08f : 1.4f * sinf(pi * (f - 4) / 4.0f);
            for(int side = 0; side < 2; side++)
            {
                float y = side ? -2.8f : 2.8f;
                placement arm;
                arm.pivot = vec3(0, y, neck - 0.5f);
                // Only the right arm follows the raise. The left one keeps the small idle angle in
                // all eight frames.
                arm.angle = side ? -raise : -0.08f;
                addbox(body[f], vec3(-0.75f, y - 0.75f, -0.5f), vec3(0.75f, y + 0.75f, neck), all, arm);
            }
            upper.tags.push_back(md3tag("tag_head", vec3(0, 0, neck)));
            upper.tags.push_back(md3tag("tag_weapon", vec3(0, -2.8f, 0)));
        }
        upper.surfaces.push_back(md3surface("body", body));

        // head: the skull and the eyes, one frame
        std::vector<frameshape> skull(1), eyes(1);
        placement still;
        addbox(skull[0], vec3(-1.5f, -1.5f, 0), vec3(1.5f, 1.5f, 3), all, still);
        // The eyes are a thin slab in front of the face, from x = 1.5 where the skull ends. They
        // form a surface of their own so that the script can give them a shine apart from the
        // skull.
        addbox(eyes[0], vec3(1.5f, -1.1f, 1.6f), vec3(1.7f, 1.1f, 2.2f), all, still);
        md3filerecord head;
        head.surfaces.push_back(md3surface("skull", skull));
        head.surfaces.push_back(md3surface("eyes", eyes));

        // one colour a part, so a picture tells the parts apart
        picture legskin(32, 32, 3), bodyskin(32, 32, 3), headskin(32, 32, 3);
        legskin.fill(all, 40, 150, 50);
        bodyskin.fill(all, 40, 70, 210);
        headskin.fill(all, 235, 205, 40);
        // The frame ranges repeat the loops above and must change with them: 0 4 and 4 8 for the
        // legs, 0 4 and 4 4 for the body. The jump holds frame 5, a leg swing of about 0.49.
        // md3link counts the parts in the order they are loaded, so 0 is lower, 1 upper and 2
        // head.
        const char *script =
            "// The segmented character: legs, body and head linked at their tags (written by tool_modelgen)\n"
            "md3load lower.md3\n"
            "md3skin * legs.png\n"
            "md3anim \"idle|edit|lag|dead|dying|pain|sink\" 0 4 5\n"
            "md3anim \"forward|backward|left|right|swim\" 4 8 12\n"
            "md3anim jump 5 1 10\n"
            "md3pitch 0 0 0 0\n"
            "md3load upper.md3\n"
            "md3skin * body.png\n"
            "md3anim \"idle|forward|backward|left|right|jump|edit|lag\" 0 4 5\n"
            "md3anim \"shoot|punch|pain\" 4 4 16\n"
            "md3pitch 0.5 0 -30 30\n"
            "md3load head.md3\n"
            "md3skin * head.png\n"
            "md3spec eyes 100\n"
            "md3pitch 0.5 0 0 0\n"
            "md3link 0 1 tag_torso\n"
            "md3link 1 2 tag_head\n"
            "mdlspec 30\n"
            "mdlbb 4 15 0.9\n";
        // The chain stops at the first file that fails, so the later ones are not attempted. The
        // script comes last, after the files it names.
        return writebytes(dir + "/lower.md3", md3write::build(lower)) && writebytes(dir + "/upper.md3", md3write::build(upper)) &&
               writebytes(dir + "/head.md3", md3write::build(head)) && legskin.write(dir, "legs.png") &&
               bodyskin.write(dir, "body.png") && headskin.write(dir, "head.png") && writetext(dir + "/md3.cfg", script);
    }

    // ------------------------------------------------------------------------
    // obj map models: the boxes' quads as faces, each group a mesh

    struct objgroup
    {
        // The pointer is kept, not the text, so it should be a string literal. The name goes into
        // the file as the group's name, by which the script's objskin lines refer to it.
        const char *name;
        frameshape shape;
    };

    // positions, texture coordinates and normals shared where equal, so faces
    // reuse references the way exporters write them
    std::string objtext(const char *comment, const std::vector<objgroup> &groups)
    {
        std::string out = std::string("# ") + comment + " (written by tool_modelgen)\n";
        std::vector<std::string> vs, vts, vns;
        // Looks for the line in the list and adds it if it is new. The result is one-based,
        // because obj counts from 1. Values are compared as printed, so coordinates that agree to
        // the six digits of %g become one entry. The search is linear, which is enough for a few
        // boxes.
        auto index = [](std::vector<std::string> &list, const std::string &line) {
            for(size_t i = 0; i < list.size(); i++) if(list[i] == line) return int(i) + 1;
            list.push_back(line);
            return int(list.size());
        };
        std::string faces;
        char buf[128];
        for(const objgroup &g : groups)
        {
            faces += std::string("g ") + g.name + "\n";
            // Only whole quads are written. Vertices left over at the end would be passed by
            // rather than read past the end.
            for(size_t q = 0; q + 3 < g.shape.verts.size(); q += 4)
            {
                faces += "f";
                for(int k = 0; k < 4; k++)
                {
                    const vertex &v = g.shape.verts[q + k];
                    // y goes out as it is here, unlike in the md2 and md3 files.
                    snprintf(buf, sizeof(buf), "%g %g %g", v.pos.x * fileunits, v.pos.y * fileunits, v.pos.z * fileunits);
                    int p = index(vs, buf);
                    snprintf(buf, sizeof(buf), "%g %g", v.s, v.t);
                    int t = index(vts, buf);
                    snprintf(buf, sizeof(buf), "%g %g %g", v.normal.x, v.normal.y, v.normal.z);
                    int n = index(vns, buf);
                    // The order within a face corner is position / texture / normal. The wooden
                    // crate's 24 corners come down to 8 positions, 4 texture coordinates and 6
                    // normals.
                    snprintf(buf, sizeof(buf), " %d/%d/%d", p, t, n);
                    faces += buf;
                }
                faces += "\n";
            }
        }
        // The lists are complete only after all faces were walked, so the face lines were gathered
        // apart. Now each list can go in front of the faces that refer to it.
        for(const std::string &v : vs) out += "v " + v + "\n";
        for(const std::string &v : vts) out += "vt " + v + "\n";
        for(const std::string &v : vns) out += "vn " + v + "\n";
        return out + faces;
    }

    bool writewoodcrate(const std::string &dir)
    {
        objgroup box = { "crate", {} };
        placement still;
        addbox(box.shape, vec3(-3, -3, 0), vec3(3, 3, 6), { 0, 0, 1, 1 }, still);
        picture skin(64, 64, 3);
        skin.fill({ 0, 0, 1, 1 }, 120, 80, 40);
        skin.fill({ 0, 0, 1, 1 }, 185, 135, 75, 0.1f);
        // The plank's dark line keeps clear of the border at both ends, from 0.1 to 0.9.
        skin.fill({ 0.1f, 0.45f, 0.9f, 0.55f }, 120, 80, 40);
        const char *script = "// A wooden crate from its obj file (written by tool_modelgen)\n"
                             "objload crate.obj\n"
                             "objskin * planks.png\n"
                             "objspec * 20\n"
                             "mdlambient 40\n"
                             "mdlshadow 1\n";
        return writetext(dir + "/crate.obj", objtext("a wooden crate", { box })) && skin.write(dir, "planks.png") &&
               writetext(dir + "/obj.cfg", script);
    }

    // the default part: tris.obj and skin.png, settings alone in obj.cfg
    bool writepillar(const std::string &dir)
    {
        // The two groups are separate meshes but share one skin: the shaft uses its left half, the
        // plates its right half.
        objgroup shaft = { "shaft", {} }, base = { "base", {} };
        placement still;
        addbox(shaft.shape, vec3(-1.5f, -1.5f, 1), vec3(1.5f, 1.5f, 19), { 0, 0, 0.5f, 1 }, still);
        addbox(base.shape, vec3(-2.5f, -2.5f, 0), vec3(2.5f, 2.5f, 1), { 0.5f, 0, 1, 1 }, still);
        // The plate on top belongs to the base group as well. The shaft fills the space between
        // the plates, z 1 to 19, for a pillar 20 high.
        addbox(base.shape, vec3(-2.5f, -2.5f, 19), vec3(2.5f, 2.5f, 20), { 0.5f, 0, 1, 1 }, still);
        picture skin(64, 64, 3);
        skin.fill({ 0, 0, 0.5f, 1 }, 200, 195, 180);
        // Four grooves, starting at 0.05, 0.17, 0.29 and 0.41. The last one ends at 0.45, inside
        // the shaft's half of the skin.
        for(int i = 0; i < 4; i++) skin.fill({ 0.05f + i * 0.12f, 0, 0.09f + i * 0.12f, 1 }, 170, 165, 150);
        skin.fill({ 0.5f, 0, 1, 1 }, 150, 145, 135);
        const char *script = "// A stone pillar: its default part from tris.obj (written by tool_modelgen)\n"
                             "mdlspec 50\n"
                             "mdlcollide 1\n"
                             "mdlshadow 1\n";
        // The script names no model file and no skin, so these two names are fixed: they are what
        // the default part looks for.
        return writetext(dir + "/tris.obj", objtext("a stone pillar", { shaft, base })) && skin.write(dir, "skin.png") &&
               writetext(dir + "/obj.cfg", script);
    }

    // a stem and two crossed sheets of leaves, the leaves cut out by the skin's alpha
    bool writeplant(const std::string &dir)
    {
        objgroup stem = { "stem", {} }, leaves = { "leaves", {} };
        placement still;
        addbox(stem.shape, vec3(-0.3f, -0.3f, 0), vec3(0.3f, 0.3f, 6), { 0, 0, 1, 1 }, still);
        const region sheet = { 0, 0, 1, 1 };
        for(int k = 0; k < 2; k++)
        {
            // each sheet is a thin box, so both of its sides draw
            placement turn;
            // The second sheet is turned a quarter about the upright axis, so the two form a cross
            // seen from above and the plant has width from each side.
            turn.axis = vec3(0, 0, 1);
            turn.angle = k * pi / 2;
            addbox(leaves.shape, vec3(-4, -0.02f, 2), vec3(4, 0.02f, 10), sheet, turn);
        }
        // The leaves need a fourth channel for their cut-out, the stem does not.
        picture stemskin(16, 16, 3), leafskin(64, 64, 4);
        stemskin.fill({ 0, 0, 1, 1 }, 90, 60, 30);
        // leaves: green ovals on nothing
        for(int y = 0; y < 64; y++)
            for(int x = 0; x < 64; x++)
            {
                unsigned char *p = &leafskin.px[(size_t(y) * 64 + x) * 4];
                // Samples are taken at pixel centres, so u runs from 1/128 to 127/128.
                float u = (x + 0.5f) / 64, v = (y + 0.5f) / 64;
                bool leaf = false;
                for(int l = 0; l < 5; l++)
                {
                    // Five overlapping ovals with centres at u 0.2, 0.35, 0.5, 0.65 and 0.8, and
                    // at heights that cycle through v 0.25, 0.37 and 0.49. A point is inside when
                    // its distance, scaled by the half axes 0.12 and 0.2, is below 1.
                    float cx = 0.2f + 0.15f * l, cy = 0.25f + 0.12f * (l % 3), dx = (u - cx) / 0.12f, dy = (v - cy) / 0.2f;
                    if(dx * dx + dy * dy < 1) leaf = true;
                }
                // A narrow stalk in the middle, from v = 0.3 down to the lower edge, ties the
                // leaves to the stem.
                if(fabsf(u - 0.5f) < 0.03f && v > 0.3f) leaf = true;
                // The green is written under the transparent pixels too. A filtered texture mixes
                // neighbours at the edge of a leaf, and black there would show as a dark rim.
                p[0] = 40;
                p[1] = (unsigned char)(140 + 60 * v);
                p[2] = 30;
                p[3] = leaf ? 255 : 0;
            }
        // "stem" and "leaves" are the names of the two groups above. Renaming one there without
        // changing it here would leave its mesh without skin or alpha test.
        const char *script = "// A potted plant whose leaves are cut out by alpha (written by tool_modelgen)\n"
                             "objload plant.obj\n"
                             "objskin stem stem.png\n"
                             "objskin leaves leaves.png\n"
                             "objalphatest leaves 0.5\n"
                             "objnoclip leaves 1\n"
                             "mdlcullface 0\n"
                             "mdlshadow 0\n";
        return writetext(dir + "/plant.obj", objtext("a plant", { stem, leaves })) && stemskin.write(dir, "stem.png") &&
               leafskin.write(dir, "leaves.png") && writetext(dir + "/obj.cfg", script);
    }

    // names the standard table's frames of the character's gestures in its md2.cfg
    const char *const charactergestures = "// The character's gestures by name (written by tool_modelgen)\n"
                                          "md2anim taunt 95 17 10\n"
                                          "md2anim win 112 11 10\n"
                                          "md2anim lose 84 11 10\n";
    // The three ranges must agree with characterpose, which poses 95 to 111, 112 to 122 and 84 to
    // 94 for these gestures. It writes a file that writecharacter does not, so both can be run on
    // one folder.
    bool writecharacterscript(const std::string &dir) { return writetext(dir + "/md2.cfg", charactergestures); }

    bool writemoneybag(const std::string &dir)
    {
        std::vector<frameshape> frames(1);
        placement still;
        const region sack = { 0, 0, 1, 0.75f }, cord = { 0, 0.75f, 1, 1 };
        // The three boxes stack without gaps: the sack up to 5, the narrower cord to 6 and the
        // bunched top to 7.
        addbox(frames[0], vec3(-3, -3, 0), vec3(3, 3, 5), sack, still);
        addbox(frames[0], vec3(-1.5f, -1.5f, 5), vec3(1.5f, 1.5f, 6), cord, still);
        addbox(frames[0], vec3(-2, -2, 6), vec3(2, 2, 7), sack, still);
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(64, 64, 3);
        skin.fill(sack, 150, 110, 60);
        skin.fill({ 0.3f, 0.2f, 0.7f, 0.5f }, 230, 190, 40); // the coin sign
        skin.fill(cord, 90, 60, 30);
        return skin.write(dir, "skin.png");
    }

    // seen from the eye: the fist ahead, low and to the right
    bool writefist(const std::string &dir)
    {
        std::vector<frameshape> frames(1);
        placement still;
        // The camera is at the origin and looks along +x, so the box begins 5 units ahead, with
        // negative y for the right and negative z for below.
        addbox(frames[0], vec3(5, -4, -5), vec3(9, -1, -2), { 0, 0, 1, 1 }, still);
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(32, 32, 3);
        skin.fill({ 0, 0, 1, 1 }, 220, 180, 140);
        return skin.write(dir, "skin.png");
    }

    // ------------------------------------------------------------------------
    // Skeletal models (md5): boxes whose vertices follow up to four joints

    typedef std::vector<md5write::weight> (*weightrule)(const vec3 &p);

    // a box of quads, its sides cut into rows along z so that rows can follow different joints
    void addskelbox(md5write::mesh &m, const vec3 &lo, const vec3 &hi, const region &r, int rows, weightrule rule)
    {
        // The same corner order as in addbox. The first four faces must stay the sides, because
        // the row count below is chosen by the face's number.
        static const int faces[6][4][3] = {
            { { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } }, { { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 } },
            { { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 } }, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } },
            { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } }, { { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 } },
        };
        const float st[4][2] = { { r.s0, r.t1 }, { r.s1, r.t1 }, { r.s1, r.t0 }, { r.s0, r.t0 } };
        for(int i = 0; i < 6; i++)
        {
            vec3 c[4];
            for(int k = 0; k < 4; k++)
            {
                const int *f = faces[i][k];
                c[k] = vec3(f[0] ? hi.x : lo.x, f[1] ? hi.y : lo.y, f[2] ? hi.z : lo.z);
            }
            // Top and bottom are flat in z and need a single row. first is the index of this
            // face's first vertex, needed since several boxes go into one mesh.
            int n = i < 4 ? rows : 1, first = int(m.verts.size());
            // edge 0-3 and edge 1-2 run bottom to top on the sides
            for(int row = 0; row <= n; row++)
            {
                // n rows of quads need n + 1 rows of vertices, two in each. With 6 rows a box has
                // 4 * 14 + 8 = 64 vertices and 52 triangles.
                float t = float(row) / n;
                vec3 a = c[0] + (c[3] - c[0]) * t, b = c[1] + (c[2] - c[1]) * t;
                // t runs upward while the picture runs downward, so this goes from t1 at the
                // bottom to t0 at the top and spreads the picture over the rows.
                float tv = st[0][1] + (st[3][1] - st[0][1]) * t;
                // The rule is asked with the position in the rest pose. Vertices at the same point
                // in different faces get the same weights, which keeps the edges closed when the
                // joints turn.
                m.verts.push_back({ a, st[0][0], tv, rule(a) });
                m.verts.push_back({ b, st[1][0], tv, rule(b) });
            }
            for(int row = 0; row < n; row++)
            {
                // a and b are the lower pair of the row, d and e the pair above. The quad a, b, e,
                // d keeps the face's outward winding and is split along a-e.
                int a = first + 2 * row, b = a + 1, d = a + 2, e = a + 3;
                m.tris.insert(m.tris.end(), { a, b, e, a, e, d });
            }
        }
    }

    // the character's joints: hips, spine, head, arms, legs and the weapon's tag on the right hand
    enum { jhips, jspine, jhead, jarml, jarmr, jlegl, jlegr, jweapon, skeljoints };
    // A joint's row is its number, so the rows have to follow the enum, and each parent stands
    // before its children. The positions are in the space of the boxes, so that a joint lies in
    // the limb it turns.
    const std::vector<md5write::joint> skeleton = {
        { "hips", -1, vec3(0, 0, 7.5f) }, { "spine", jhips, vec3(0, 0, 9.5f) }, { "head", jspine, vec3(0, 0, 12.2f) },
        { "arm_l", jspine, vec3(0, 2.8f, 11.5f) }, { "arm_r", jspine, vec3(0, -2.8f, 11.5f) },
        { "leg_l", jhips, vec3(0, 1, 7) }, { "leg_r", jhips, vec3(0, -1, 7) }, { "tag_weapon", jarmr, vec3(0.8f, -2.8f, 6.8f) },
    };

    // The whole weight on a single joint, for the rigid parts of a limb.
    std::vector<md5write::weight> one(int j) { return { { j, 1 } }; }
    // the torso: hips below, spine above, and at the shoulders the spine shares with the head and both arms
    std::vector<md5write::weight> torsoweights(const vec3 &p)
    {
        // The shares in each branch sum to 1, or the vertex would be drawn away from its place.
        // The torso's rows lie at 7, 7.92, 8.83, 9.75, 10.67, 11.58 and 12.5, so each branch is
        // met: two rows follow the hips, one is shared, two follow the spine, one shares with an
        // arm, and the top has four joints.
        if(p.z < 8) return one(jhips);
        if(p.z < 9) return { { jhips, 0.5f }, { jspine, 0.5f } };
        if(p.z < 11.5f) return one(jspine);
        if(p.z < 12) return { { jspine, 0.6f }, { p.y > 0 ? jarml : jarmr, 0.4f } };
        return { { jspine, 0.55f }, { jhead, 0.15f }, { jarml, 0.15f }, { jarmr, 0.15f } };
    }
    // The head's rows are at 12.2, 13.6 and 15, so only the lowest one, at the neck, gives a share
    // to the spine.
    std::vector<md5write::weight> headweights(const vec3 &p) { return p.z < 12.5f ? md5write::weightlist{ { jhead, 0.7f }, { jspine, 0.3f } } : one(jhead); }
    std::vector<md5write::weight> armweights(const vec3 &p)
    {
        // The side is told by the sign of y. This works as long as an arm's box does not cross y =
        // 0, and they lie between 2.05 and 3.55 on either side.
        int arm = p.y > 0 ? jarml : jarmr;
        // Of the arm's rows from 6.5 to 12 only the one at 12 is above the limit, so the shoulder
        // bends softly and the rest stays stiff.
        return p.z > 11.5f ? md5write::weightlist{ { arm, 0.7f }, { jspine, 0.3f } } : one(arm);
    }
    std::vector<md5write::weight> legweights(const vec3 &p)
    {
        int leg = p.y > 0 ? jlegl : jlegr;
        // The rows are at 0, 1.75, 3.5, 5.25 and 7, so only the top row, at the hip, is shared.
        return p.z > 6 ? md5write::weightlist{ { leg, 0.6f }, { jhips, 0.4f } } : one(leg);
    }

    // joint turns of one frame, radians; a positive swing moves a limb forward (+x)
    struct skelpose
    {
        // fall turns and drop lowers the hips, the root joint, and so the whole figure. The others
        // act on the spine or the head.
        float fall = 0, drop = 0, lean = 0, nod = 0, twist = 0;
        float armswing[2] = { 0, 0 }, armraise[2] = { 0, 0 }, legswing[2] = { 0, 0 };
    };

    md5write::frame skelframe(const skelpose &p)
    {
        using namespace md5write;
        const vec3 yaxis(0, 1, 0), zaxis(0, 0, 1);
        // Starting from the rest pose leaves joints that are not posed, such as the weapon's tag,
        // at their place beside their parent.
        frame f = bindframe(skeleton);
        f[jhips].orient = turn(yaxis, p.fall);
        // The drop is added to the rest height of the hips, 7.5, and does not replace it: the dead
        // pose's -5.5 puts them at 2.
        f[jhips].pos.z += p.drop;
        f[jspine].orient = mul(turn(zaxis, p.twist), turn(yaxis, -p.lean));
        f[jhead].orient = turn(yaxis, -p.nod);
        for(int side = 0; side < 2; side++)
        {
            quaternion raise = turn(vec3(side ? 1 : -1, 0, 0), p.armraise[side]);
            f[side ? jarmr : jarml].orient = mul(raise, turn(yaxis, -p.armswing[side]));
            f[side ? jlegr : jlegl].orient = turn(yaxis, -p.legswing[side]);
        }
        return f;
    }

    // the animations by name, each its own file
    std::vector<skelpose> skelanimation(const std::string &name)
    {
        // An unknown name gives an empty list. The looping animations use whole waves, while
        // attack and pain use wave(t / 2), a half wave that goes out and comes back. Dying stops
        // short of its end at t = 7/8, and the single frame of "dead" then holds the values it was
        // heading for.
        std::vector<skelpose> out;
        // set is a plain function pointer, so the lambdas given to it cannot capture anything. t
        // goes from 0 to (n - 1) / n and does not reach 1.
        auto frames = [&](int n, void (*set)(skelpose &, float)) {
            for(int i = 0; i < n; i++)
            {
                skelpose p;
                set(p, float(i) / n);
                out.push_back(p);
            }
        };
        if(name == "idle") frames(12, [](skelpose &p, float t) { p.armswing[0] = 0.25f * wave(t); p.armswing[1] = -0.25f * wave(t); p.nod = 0.15f * wave(t); p.lean = 0.08f * wave(t); });
        else if(name == "run") frames(8, [](skelpose &p, float t) { p.legswing[0] = 0.7f * wave(t); p.legswing[1] = -0.7f * wave(t); p.armswing[0] = -0.6f * wave(t); p.armswing[1] = 0.6f * wave(t); p.lean = 0.15f; });
        // the first frame is the wind-up: a map model holds it when triggered
        else if(name == "attack") frames(6, [](skelpose &p, float t) { p.armswing[1] = -0.6f + 2.2f * wave(t / 2); p.armraise[0] = 0.5f; p.twist = 0.3f - 0.6f * t; p.legswing[0] = 0.4f; p.legswing[1] = -0.3f; p.nod = 0.2f; });
        else if(name == "pain") frames(4, [](skelpose &p, float t) { p.lean = -0.4f * wave(t / 2); p.nod = -0.3f * wave(t / 2); p.armraise[0] = p.armraise[1] = 0.4f * wave(t / 2); });
        else if(name == "jump") frames(4, [](skelpose &p, float t) { p.legswing[0] = p.legswing[1] = 0.5f; p.armraise[0] = p.armraise[1] = 0.5f + 0.3f * t; });
        else if(name == "dying") frames(8, [](skelpose &p, float t) { p.fall = -t * pi / 2; p.drop = -t * 5.5f; p.armraise[0] = p.armraise[1] = t; p.nod = -0.4f * t; });
        else if(name == "dead") frames(1, [](skelpose &p, float t) { p.fall = -pi / 2; p.drop = -5.5f; p.armraise[0] = p.armraise[1] = 1; p.nod = -0.4f; });
        return out;
    }

    // Each name is used three times: to choose the poses in skelanimation, as the md5anim file's
    // name, and in the script of writeskelcharacter. A new one has to be added in all three
    // places.
    const char *const skelanimations[] = { "idle", "run", "attack", "pain", "jump", "dying", "dead" };

    bool writeskelcharacter(const std::string &dir)
    {
        md5write::mesh body;
        // The script's md5skin line finds the mesh by this name.
        body.name = "body";
        body.shader = "skin.png";
        // The torso reaches up to 12.5 and the head starts at 12.2, so they overlap and no gap
        // opens at the neck when the head nods.
        addskelbox(body, vec3(-1.2f, -2, 7), vec3(1.2f, 2, 12.5f), torsoregion, 6, torsoweights);
        addskelbox(body, vec3(-1.5f, -1.5f, 12.2f), vec3(1.5f, 1.5f, 15), headregion, 2, headweights);
        for(int side = 0; side < 2; side++)
        {
            float y = side ? -2.8f : 2.8f, ly = side ? -1 : 1;
            addskelbox(body, vec3(-0.75f, y - 0.75f, 6.5f), vec3(0.75f, y + 0.75f, 12), armregion, 4, armweights);
            addskelbox(body, vec3(-1, ly - 0.95f, 0), vec3(1, ly + 0.95f, 7), legregion, 4, legweights);
        }
        if(!md5write::writefile(dir + "/kasra.md5mesh", md5write::meshtext(skeleton, { body }))) return false;
        for(const char *name : skelanimations)
        {
            md5write::framelist frames;
            for(const skelpose &p : skelanimation(name)) frames.push_back(skelframe(p));
            // The 10 is the frame rate stored in the file. The script gives a rate of its own for
            // each animation, such as 14 for the run.
            if(!md5write::writefile(dir + "/" + name + ".md5anim", md5write::animtext(skeleton, frames, 10))) return false;
        }
        picture skin(128, 128, 3), masks(128, 128, 3);
        // the shirt's emblem glows
        masks.fill({ 0, 0, 1, 1 }, 60, 0, 0);
        // The inset of 0.2 is the same as for the white emblem in the skin, so the glow covers
        // just that patch.
        masks.fill(torsoregion, 60, 255, 0, 0.2f);
        skin.fill(headregion, 230, 190, 150);
        skin.fill({ 0.1f, 0.15f, 0.2f, 0.22f }, 20, 20, 20);
        skin.fill({ 0.3f, 0.15f, 0.4f, 0.22f }, 20, 20, 20);
        skin.fill(torsoregion, 40, 80, 200);
        skin.fill(torsoregion, 240, 240, 240, 0.2f);
        skin.fill(armregion, 200, 120, 40);
        skin.fill(legregion, 60, 60, 70);
        // the legs play the lower body's animation, the spine and what hangs from it the upper's
        std::string script = "// The skeletal character: its mesh, one md5anim an animation, the upper body\n"
                             "// split from the legs at the spine, the weapon's tag and the spine following\n"
                             "// the view's pitch (written by tool_modelgen)\n"
                             "md5load kasra.md5mesh\n"
                             "md5skin body skin.png masks.png\n";
        // One list serves both halves of the body. It is kept in its own string because it is
        // written twice.
        const char *anims = "md5anim idle|mapmodel idle.md5anim 10\n"
                            "md5anim forward|backward|left|right|swim run.md5anim 14\n"
                            "md5anim punch|shoot|trigger attack.md5anim 12\n"
                            "md5anim pain pain.md5anim 10\n"
                            "md5anim jump jump.md5anim 10\n"
                            "md5anim dying dying.md5anim 12\n"
                            "md5anim dead dead.md5anim 10\n";
        // The lines before md5animpart belong to the whole body and those after it to the part
        // from the spine on. Giving both the same animations lets the legs run while the arms
        // shoot.
        script += std::string(anims) + "md5animpart spine\n" + anims;
        script += "md5tag tag_weapon tag_weapon\n"
                  "md5pitch spine 0.5 0 -30 30\n"
                  "mdlspec 30\n"
                  "mdlshadow 1\n";
        return skin.write(dir, "skin.png") && masks.write(dir, "masks.png") && writetext(dir + "/md5.cfg", script);
    }

    // a lamp on a post whose shade swings from the arm
    enum { jpost, jarm, jhanger, lampjoints };
    // The rows follow the enum above. The hanger sits at x = 5, near the end of the arm, and is
    // the point the shade swings about.
    const std::vector<md5write::joint> lampskeleton = {
        { "post", -1, vec3(0, 0, 0) }, { "arm", jpost, vec3(0, 0, 20) }, { "hanger", jarm, vec3(5, 0, 19.5f) },
    };
    const region metalregion = { 0, 0, 0.5f, 1 }, shaderegion = { 0.5f, 0, 1, 0.5f }, bulbregion = { 0.5f, 0.5f, 1, 1 };

    // The post's rows are at 1, 10.75 and 20.5, so its top goes with the arm. The horizontal beam
    // lies wholly above 19 and follows the arm alone.
    std::vector<md5write::weight> postweights(const vec3 &p) { return p.z > 19 ? one(jarm) : one(jpost); }
    std::vector<md5write::weight> chainweights(const vec3 &p)
    {
        // The chain's rows are at 16, 17.2, 18.4 and 19.6. Only the top one shares with the arm,
        // which softens the bend where the chain is hung, and the shade and the bulb below swing
        // rigidly.
        return p.z > 19 ? md5write::weightlist{ { jhanger, 0.7f }, { jarm, 0.3f } } : one(jhanger);
    }

    bool writelamp(const std::string &dir)
    {
        md5write::mesh lamp;
        lamp.name = "lamp";
        lamp.shader = "skin.png";
        addskelbox(lamp, vec3(-2, -2, 0), vec3(2, 2, 1), metalregion, 1, postweights);
        addskelbox(lamp, vec3(-0.5f, -0.5f, 1), vec3(0.5f, 0.5f, 20.5f), metalregion, 2, postweights);
        addskelbox(lamp, vec3(0, -0.4f, 19.6f), vec3(5.5f, 0.4f, 20.4f), metalregion, 1, postweights);
        addskelbox(lamp, vec3(4.8f, -0.2f, 16), vec3(5.2f, 0.2f, 19.6f), metalregion, 3, chainweights);
        addskelbox(lamp, vec3(3.5f, -1.5f, 14), vec3(6.5f, 1.5f, 16), shaderegion, 1, chainweights);
        addskelbox(lamp, vec3(4.3f, -0.7f, 13), vec3(5.7f, 0.7f, 14), bulbregion, 1, chainweights);
        if(!md5write::writefile(dir + "/lamp.md5mesh", md5write::meshtext(lampskeleton, { lamp }))) return false;
        md5write::framelist frames;
        for(int f = 0; f < 16; f++)
        {
            md5write::frame fr = md5write::bindframe(lampskeleton);
            // Only the hanger turns, by up to 0.45 radians either way about the x axis, so the
            // shade swings across the arm. The 16 frames make one full wave and loop.
            fr[jhanger].orient = md5write::turn(vec3(1, 0, 0), 0.45f * wave(f / 16.0f));
            frames.push_back(fr);
        }
        if(!md5write::writefile(dir + "/lamp.md5anim", md5write::animtext(lampskeleton, frames, 10))) return false;
        picture skin(64, 64, 3);
        skin.fill(metalregion, 70, 70, 80);
        skin.fill(shaderegion, 40, 140, 60);
        skin.fill(bulbregion, 255, 240, 160);
        const char *script = "// A lamp on a post, its shade swinging from the arm (written by tool_modelgen)\n"
                             "md5load lamp.md5mesh\n"
                             "md5skin lamp skin.png\n"
                             "md5anim mapmodel lamp.md5anim 8\n"
                             "mdlspec 60\n"
                             "mdlshadow 1\n";
        return skin.write(dir, "skin.png") && writetext(dir + "/md5.cfg", script);
    }

    // ------------------------------------------------------------------------
    // The shooter's placeholder models: boxes of one colour each

    struct solidbox
    {
        // Two opposite corners in world units, with lo the smaller one on each axis as addbox
        // needs it.
        vec3 lo, hi;
    };

    bool writesolid(const std::string &dir, const std::vector<solidbox> &boxes, int r, int g, int b)
    {
        std::vector<frameshape> frames(1);
        placement still;
        // All boxes take the whole skin, so the number of boxes does not matter to the picture.
        for(const solidbox &x : boxes) addbox(frames[0], x.lo, x.hi, { 0, 0, 1, 1 }, still);
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(16, 16, 3);
        skin.fill({ 0, 0, 1, 1 }, r, g, b);
        // Row 0 is the top of a side face, so the band covers the top quarter of each side. It is
        // painted second, over the full colour.
        skin.fill({ 0, 0, 1, 0.25f }, r * 3 / 4, g * 3 / 4, b * 3 / 4); // a darker band shows the shape
        // its one frame stands for every animation, so no range of the standard table is asked for
        return skin.write(dir, "skin.png") &&
               writetext(dir + "/md2.cfg", "// One frame for every animation (written by tool_modelgen)\nmd2anim \"*|* *\" 0 1\n");
    }

    // a character of the standard frames in the colours of a team
    bool writeteamcharacter(const std::string &dir, int r, int g, int b)
    {
        std::vector<frameshape> frames;
        // The frames are the ones writecharacter makes, so the gestures' ranges fit here too.
        for(int f = 0; f < 198; f++) frames.push_back(characterframe(characterpose(f)));
        if(!writemd2(dir + "/tris.md2", frames)) return false;
        picture skin(128, 128, 3);
        skin.fill(headregion, 220, 180, 140);
        skin.fill(torsoregion, r, g, b);
        // Arms at three quarters and legs at half the torso's colour keep the limbs apart. A team
        // red of 220, 40, 40 gives 165, 30, 30 and 110, 20, 20.
        skin.fill(armregion, r * 3 / 4, g * 3 / 4, b * 3 / 4);
        skin.fill(legregion, r / 2, g / 2, b / 2);
        return skin.write(dir, "skin.png") && writecharacterscript(dir);
    }

    struct colour
    {
        int r, g, b;
    };
    // The index is the gun's number and is shared with gunfolders, so the two arrays must keep the
    // same order and length.
    const colour guncolours[7] = { { 220, 180, 140 }, { 150, 90, 40 }, { 90, 90, 100 }, { 60, 110, 60 },
                                   { 40, 40, 60 }, { 120, 120, 40 }, { 170, 170, 180 } };
    const char *const gunfolders[7] = { "fist", "shotg", "chaing", "rocket", "rifle", "gl", "pistol" };

    // seen from the eye: a barrel ahead, low and to the right, and its grip
    bool writehudgun(const std::string &dir, int gun, int tint)
    {
        colour c = guncolours[gun];
        // A tint keeps a third of the gun's own colour in the two other channels, so guns of one
        // team can still be told apart. Tint 0 leaves the colour alone.
        if(tint == 1) c = { c.r / 3, c.g / 3, 200 };
        else if(tint == 2) c = { 200, c.g / 3, c.b / 3 };
        // The barrel grows by half a unit with the gun's number, from 12.5 for gun 1 to 15 for gun
        // 6. The grip ends at -4.2, where the barrel begins.
        std::vector<solidbox> boxes = { { vec3(6, 1.8f, -4.2f), vec3(12 + gun * 0.5f, 3.2f, -3) },
                                        { vec3(6, 2, -6), vec3(7.5f, 3, -4.2f) } };
        return writesolid(dir, boxes, c.r, c.g, c.b);
    }

    bool writeshootermodels(const std::string &root)
    {
        // Makes a model's folder with the ones above it and returns the path. For
        // "hudguns/shotg/blue" it creates hudguns, then hudguns/shotg, then the full path. The
        // root itself is not created.
        auto dir = [&](const std::string &name) {
            std::string path = root + "/" + name;
            // The search starts behind the slash that follows the root, so only slashes inside the
            // name count.
            for(size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1))
                mkdir(path.substr(0, at).c_str(), 0755);
            // The result is ignored, since a folder that exists already is the normal case on a
            // second run. A real failure shows when the first file in it cannot be opened.
            mkdir(path.c_str(), 0755);
            return path;
        };
        // Each write below stands behind this flag, so after the first failure nothing more is
        // written and the result stays false.
        bool ok = true;
        for(int g = 0; g < 7; g++)
        {
            std::string name = std::string("hudguns/") + gunfolders[g];
            // Gun 0 is the fist, whose plain model writefist makes from main. Only its team
            // variants are made here.
            if(g) ok = ok && writehudgun(dir(name), g, 0);
            ok = ok && writehudgun(dir(name + "/blue"), g, 1) && writehudgun(dir(name + "/red"), g, 2);
            colour c = guncolours[g];
            ok = ok && writesolid(dir(std::string("vwep/") + gunfolders[g]), { { vec3(-1, -0.5f, -0.5f), vec3(4, 0.5f, 0.5f) } },
                                  c.r, c.g, c.b);
        }
        // The plain "monster/ogro" is not in the table because main writes it with writecharacter.
        // Its two team folders lie inside that one.
        struct { const char *name; colour c; } characters[] = {
            { "mrfixit", { 200, 200, 60 } }, { "mrfixit/blue", { 40, 60, 220 } }, { "mrfixit/red", { 220, 40, 40 } },
            { "ironsnout", { 140, 100, 160 } }, { "ironsnout/blue", { 40, 60, 220 } }, { "ironsnout/red", { 220, 40, 40 } },
            { "monster/ogro/blue", { 40, 60, 220 } }, { "monster/ogro/red", { 220, 40, 40 } },
        };
        for(auto &m : characters) ok = ok && writeteamcharacter(dir(m.name), m.c.r, m.c.g, m.c.b);
        // the other monsters: the character in a colour of its own, drawn at the size of its body
        struct { const char *name; colour c; int scale; } monsters[] = {
            { "monster/rhino", { 130, 120, 110 }, 100 }, { "monster/rat", { 110, 80, 60 }, 140 },
            { "monster/slith", { 60, 150, 70 }, 180 }, { "monster/bauul", { 150, 40, 30 }, 240 },
            { "monster/hellpig", { 230, 120, 140 }, 150 }, { "monster/knight", { 160, 160, 180 }, 180 },
            { "monster/goblin", { 90, 130, 40 }, 100 }, { "monster/spider", { 40, 40, 40 }, 100 },
        };
        for(auto &m : monsters)
        {
            std::string at = dir(m.name);
            // writeteamcharacter leaves an md2.cfg with the gestures alone, and this replaces it
            // with the gestures and the scale. The order matters: the other way round, the scale
            // would be lost.
            ok = ok && writeteamcharacter(at, m.c.r, m.c.g, m.c.b) &&
                 writetext(at + "/md2.cfg", std::string(charactergestures) + "mdlscale " + std::to_string(m.scale) + "\n");
        }
        // Boxes worn on the body are given in the character's own space. The horns begin at 15,
        // the top of the head, and the armour reaches 1.4 and 2.2 where the torso has 1.2 and 2,
        // so that it encloses the torso and their faces do not coincide. The held ones lie about
        // the origin.
        struct { const char *name; solidbox box; colour c; } solids[] = {
            { "monster/ogro/vwep", { vec3(-1, -0.7f, -0.7f), vec3(6, 0.7f, 0.7f) }, { 100, 60, 30 } },
            { "monster/rat/vwep", { vec3(-1, -0.5f, -0.5f), vec3(5, 0.5f, 0.5f) }, { 150, 150, 160 } },
            { "monster/slith/vwep", { vec3(-1, -0.4f, -0.4f), vec3(7, 0.4f, 0.4f) }, { 40, 40, 60 } },
            { "monster/bauul/vwep", { vec3(-1, -0.8f, -0.8f), vec3(5, 0.8f, 0.8f) }, { 60, 110, 60 } },
            { "monster/knight/vwep", { vec3(-1, -0.3f, -0.6f), vec3(6, 0.3f, 0.6f) }, { 200, 200, 220 } },
            { "monster/goblin/vwep", { vec3(-1, -0.3f, -0.3f), vec3(4, 0.3f, 0.3f) }, { 120, 90, 50 } },
            { "mrfixit/horns", { vec3(-0.5f, -2, 15), vec3(0.5f, 2, 17) }, { 240, 240, 240 } },
            { "quadspheres", { vec3(-1, -1, 16), vec3(1, 1, 18) }, { 200, 60, 220 } },
            { "mrfixit/armor/blue", { vec3(-1.4f, -2.2f, 7), vec3(1.4f, 2.2f, 11.5f) }, { 60, 90, 230 } },
            { "mrfixit/armor/green", { vec3(-1.4f, -2.2f, 7), vec3(1.4f, 2.2f, 11.5f) }, { 60, 200, 60 } },
            { "mrfixit/armor/yellow", { vec3(-1.4f, -2.2f, 7), vec3(1.4f, 2.2f, 11.5f) }, { 230, 210, 40 } },
            { "shield/blue", { vec3(1.5f, -2.5f, 5), vec3(2, 2.5f, 12) }, { 60, 90, 230 } },
            { "shield/green", { vec3(1.5f, -2.5f, 5), vec3(2, 2.5f, 12) }, { 60, 200, 60 } },
            { "shield/yellow", { vec3(1.5f, -2.5f, 5), vec3(2, 2.5f, 12) }, { 230, 210, 40 } },
            { "gibc", { vec3(-1, -1, -1), vec3(1, 1, 1) }, { 150, 20, 20 } },
            { "gibh", { vec3(-1.2f, -0.8f, -0.8f), vec3(1.2f, 0.8f, 0.8f) }, { 190, 60, 50 } },
            { "projectiles/grenade", { vec3(-0.8f, -0.8f, -0.8f), vec3(0.8f, 0.8f, 0.8f) }, { 60, 90, 50 } },
            { "projectiles/rocket", { vec3(-2.5f, -0.5f, -0.5f), vec3(2.5f, 0.5f, 0.5f) }, { 200, 200, 200 } },
            { "ammo/shells", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 200, 120, 40 } },
            { "ammo/bullets", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 200, 200, 60 } },
            { "ammo/rockets", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 80, 160, 80 } },
            { "ammo/rrounds", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 80, 80, 120 } },
            { "ammo/grenades", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 120, 140, 60 } },
            { "ammo/cartridges", { vec3(-2, -2, 0), vec3(2, 2, 3) }, { 190, 190, 200 } },
            { "health", { vec3(-2, -2, 0), vec3(2, 2, 4) }, { 230, 230, 230 } },
            { "boost", { vec3(-2.5f, -2.5f, 0), vec3(2.5f, 2.5f, 5) }, { 230, 60, 60 } },
            { "armor/green", { vec3(-2.5f, -1, 0), vec3(2.5f, 1, 5) }, { 60, 200, 60 } },
            { "armor/yellow", { vec3(-2.5f, -1, 0), vec3(2.5f, 1, 5) }, { 230, 210, 40 } },
            { "quad", { vec3(-2, -2, 0), vec3(2, 2, 4) }, { 200, 60, 220 } },
            { "teleporter", { vec3(-5, -5, 0), vec3(5, 5, 0.5f) }, { 60, 200, 220 } },
            { "carrot", { vec3(-0.6f, -0.6f, 0), vec3(0.6f, 0.6f, 5) }, { 240, 130, 30 } },
            { "checkpoint", { vec3(-0.3f, -0.3f, 0), vec3(0.3f, 0.3f, 8) }, { 240, 240, 240 } },
            { "planet", { vec3(-3, -3, 0), vec3(3, 3, 6) }, { 60, 120, 220 } },
            // the single-player movables on their map-model slots
            { "barrel", { vec3(-4, -4, 0), vec3(4, 4, 12) }, { 200, 50, 30 } },
            { "platform", { vec3(-16, -16, 0), vec3(16, 16, 8) }, { 60, 220, 60 } },
            { "platform/tagged", { vec3(-16, -16, 0), vec3(16, 16, 8) }, { 60, 90, 230 } },
            { "elevator", { vec3(-12, -12, 0), vec3(12, 12, 4) }, { 230, 200, 40 } },
        };
        for(auto &m : solids) ok = ok && writesolid(dir(m.name), { m.box }, m.c.r, m.c.g, m.c.b);
        // capture bases: a plate a player stands on with a post for the label;
        // flags: a pole with a cloth at its top
        struct { const char *name; colour c; } bases[] = {
            { "base/neutral", { 170, 170, 170 } }, { "base/blue", { 40, 60, 220 } }, { "base/red", { 220, 40, 40 } },
        };
        // The plate is 1 high and the post stands on it, up to 16.
        for(auto &m : bases)
            ok = ok && writesolid(dir(m.name), { { vec3(-8, -8, 0), vec3(8, 8, 1) }, { vec3(-1, -1, 1), vec3(1, 1, 16) } },
                                  m.c.r, m.c.g, m.c.b);
        struct { const char *name; colour c; } flags[] = { { "flags/blue", { 40, 60, 220 } }, { "flags/red", { 220, 40, 40 } } };
        // The cloth begins at x = 0.3, the pole's edge, and hangs from 13.5 down to 9, just below
        // the pole's top at 14.
        for(auto &m : flags)
            ok = ok && writesolid(dir(m.name), { { vec3(-0.3f, -0.3f, 0), vec3(0.3f, 0.3f, 14) }, { vec3(0.3f, -0.1f, 9), vec3(6, 0.1f, 13.5f) } },
                                  m.c.r, m.c.g, m.c.b);
        for(int i = 1; i <= 4; i++)
        {
            // The half sizes are 0.45, 0.6, 0.75 and 0.9, so the four pieces differ in size as
            // well as in shade.
            float k = 0.3f + 0.15f * i;
            ok = ok && writesolid(dir("debris/debris0" + std::to_string(i)), { { vec3(-k, -k / 2, -k / 3), vec3(k, k / 2, k / 3) } },
                                  110 + 10 * i, 100, 90);
            // Pieces of a barrel are square plates only 0.2 thick, where the other debris is made
            // of blocks.
            ok = ok && writesolid(dir("barreldebris/debris0" + std::to_string(i)), { { vec3(-k, -k, -0.1f), vec3(k, k, 0.1f) } },
                                  160, 50 + 10 * i, 30);
        }
        return ok;
    }
}

int main(int argc, char **argv)
{
    // With no argument the path is relative, which is why the tool has to be started from the
    // repository root.
    std::string root = argc > 1 ? argv[1] : "packages/models";
    // "torma" stands here twice because its md2.cfg is a separate step, which "monster/ogro" goes
    // without. These writers do not create folders, so each folder named here must exist
    // beforehand.
    struct { const char *name; bool (*write)(const std::string &); } models[] = {
        { "torma", writecharacter }, { "torma", writecharacterscript }, { "fan", writefan }, { "crate", writecrate },
        { "door", writedoor }, { "segmented", writesegmented }, { "woodcrate", writewoodcrate }, { "pillar", writepillar },
        { "plant", writeplant },
        { "kasra", writeskelcharacter }, { "lamp", writelamp },
        { "kolvas/moneybag", writemoneybag }, { "monster/ogro", writecharacter }, { "hudguns/fist", writefist },
    };
    for(auto &m : models)
    {
        std::string dir = root + "/" + m.name;
        // The run ends at the first model that fails. Files written up to then stay, and a new run
        // writes over them.
        if(!m.write(dir))
        {
            fprintf(stderr, "cannot write %s (does the folder exist?)\n", dir.c_str());
            return 1;
        }
    }
    // This comes after the table, so it is reached only when each model there was written.
    if(!writeshootermodels(root))
    {
        fprintf(stderr, "cannot write the shooter's models below %s\n", root.c_str());
        return 1;
    }
    return 0;
}
