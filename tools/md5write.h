// Writes md5mesh and md5anim text from plain records given in model space
// (world units, feet at 0, facing +x); the writer turns them into file units
// (four to a world unit, as models are scaled by a quarter) and mirrors y on
// the way out, as the reader mirrors it back, and keeps every orientation's w at or below 0 as the
// format's three stored components imply.  The model generator makes its
// skeletal models with it.
#pragma once
#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "util/geom.h"

namespace md5write
{
    // b applies first
    inline quaternion mul(const quaternion &a, const quaternion &b)
    {
        return quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    }
    inline vec3 rotate(const quaternion &q, const vec3 &v)
    {
        quaternion r = mul(mul(q, quaternion(v.x, v.y, v.z, 0)), quaternion(-q.x, -q.y, -q.z, q.w));
        return vec3(r.x, r.y, r.z);
    }
    inline quaternion turn(const vec3 &axis, float angle)
    {
        float s = sinf(angle / 2);
        return quaternion(axis.x * s, axis.y * s, axis.z * s, cosf(angle / 2));
    }
    inline quaternion identity() { return quaternion(0, 0, 0, 1); }

    struct joint
    {
        std::string name;
        int parent;
        vec3 pos;                 // bind pose, model space
        quaternion orient = identity();
    };
    struct weight
    {
        int joint;
        float bias;
    };
    struct vert
    {
        vec3 pos;
        float u, v;
        std::vector<weight> weights; // biases summing to 1
    };
    struct mesh
    {
        std::string name, shader;
        std::vector<vert> verts;
        std::vector<int> tris; // three a triangle, counter-clockwise seen from outside
    };
    // a joint in one frame, relative to its parent (to the model for a root)
    struct localpose
    {
        vec3 pos;
        quaternion orient = identity();
    };
    typedef std::vector<localpose> frame;
    typedef std::vector<frame> framelist;
    typedef std::vector<weight> weightlist;

    // the bind pose as a frame: every joint where it stands from its parent, unturned
    inline frame bindframe(const std::vector<joint> &joints)
    {
        frame f(joints.size());
        for(size_t j = 0; j < joints.size(); j++)
        {
            const joint &b = joints[j];
            f[j].pos = b.parent < 0 ? b.pos : b.pos - joints[b.parent].pos;
        }
        return f;
    }

    const float fileunits = 4;

    inline std::string fmt(const char *f, double a, double b, double c)
    {
        char buf[128];
        snprintf(buf, sizeof(buf), f, a, b, c);
        return buf;
    }
    // the y mirror and the stored x, y, z of an orientation whose w is not positive
    inline std::string posetext(const vec3 &p, quaternion q)
    {
        if(q.w > 0) q = quaternion(-q.x, -q.y, -q.z, -q.w);
        return fmt("( %.6f %.6f %.6f ) ", p.x * fileunits + 0.0, -p.y * fileunits + 0.0, p.z * fileunits + 0.0) + fmt("( %.6f %.6f %.6f )", -q.x + 0.0, q.y + 0.0, -q.z + 0.0);
    }

    inline std::string meshtext(const std::vector<joint> &joints, const std::vector<mesh> &meshes)
    {
        std::string out = "MD5Version 10\ncommandline \"written by tool_modelgen\"\n\n";
        out += "numJoints " + std::to_string(joints.size()) + "\nnumMeshes " + std::to_string(meshes.size()) + "\n\njoints {\n";
        for(const joint &j : joints) out += "\t\"" + j.name + "\"\t" + std::to_string(j.parent) + " " + posetext(j.pos, j.orient) + "\n";
        out += "}\n";
        for(const mesh &m : meshes)
        {
            out += "\nmesh {\n\t// meshes: " + m.name + "\n\tshader \"" + m.shader + "\"\n\n\tnumverts " + std::to_string(m.verts.size()) + "\n";
            int firstweight = 0;
            std::string weights;
            for(size_t i = 0; i < m.verts.size(); i++)
            {
                const vert &v = m.verts[i];
                out += "\tvert " + std::to_string(i) + " " + fmt("( %.6f %.6f )", v.u, v.v, 0) + " " + std::to_string(firstweight) + " " +
                       std::to_string(v.weights.size()) + "\n";
                for(const weight &w : v.weights)
                {
                    const joint &j = joints[w.joint];
                    quaternion inv(-j.orient.x, -j.orient.y, -j.orient.z, j.orient.w);
                    vec3 off = rotate(inv, v.pos - j.pos);
                    weights += "\tweight " + std::to_string(firstweight++) + " " + std::to_string(w.joint) + " " +
                               fmt("%.6f", w.bias, 0, 0) + fmt(" ( %.6f %.6f %.6f )\n", off.x * fileunits + 0.0, -off.y * fileunits + 0.0, off.z * fileunits + 0.0);
                }
            }
            out += "\n\tnumtris " + std::to_string(m.tris.size() / 3) + "\n";
            for(size_t t = 0; t + 2 < m.tris.size(); t += 3)
                out += "\ttri " + std::to_string(t / 3) + " " + std::to_string(m.tris[t]) + " " + std::to_string(m.tris[t + 1]) + " " +
                       std::to_string(m.tris[t + 2]) + "\n";
            out += "\n\tnumweights " + std::to_string(firstweight) + "\n" + weights + "}\n";
        }
        return out;
    }

    // every joint animates all six values
    inline std::string animtext(const std::vector<joint> &joints, const std::vector<frame> &frames, int framerate)
    {
        size_t n = joints.size();
        std::string out = "MD5Version 10\ncommandline \"written by tool_modelgen\"\n\n";
        out += "numFrames " + std::to_string(frames.size()) + "\nnumJoints " + std::to_string(n) + "\nframeRate " +
               std::to_string(framerate) + "\nnumAnimatedComponents " + std::to_string(6 * n) + "\n\nhierarchy {\n";
        for(size_t j = 0; j < n; j++)
            out += "\t\"" + joints[j].name + "\"\t" + std::to_string(joints[j].parent) + " 63 " + std::to_string(6 * j) + "\n";
        out += "}\n\nbounds {\n";
        for(size_t f = 0; f < frames.size(); f++) out += "\t( -64 -64 0 ) ( 64 64 96 )\n";
        out += "}\n\nbaseframe {\n";
        for(const localpose &p : frames[0]) out += "\t" + posetext(p.pos, p.orient) + "\n";
        out += "}\n";
        for(size_t f = 0; f < frames.size(); f++)
        {
            out += "\nframe " + std::to_string(f) + " {\n";
            for(const localpose &p : frames[f])
            {
                quaternion q = p.orient.w > 0 ? quaternion(-p.orient.x, -p.orient.y, -p.orient.z, -p.orient.w) : p.orient;
                out += "\t" + fmt("%.6f %.6f %.6f", p.pos.x * fileunits + 0.0, -p.pos.y * fileunits + 0.0, p.pos.z * fileunits + 0.0) + " " + fmt("%.6f %.6f %.6f", -q.x + 0.0, q.y + 0.0, -q.z + 0.0) + "\n";
            }
            out += "}\n";
        }
        return out;
    }

    inline bool writefile(const std::string &path, const std::string &text)
    {
        FILE *f = fopen(path.c_str(), "w");
        if(!f) return false;
        bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && ok;
    }
}
