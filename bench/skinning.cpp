// CPU skinning of a generated 5,000-vertex mesh whose vertices carry one to
// four weights on a 32-bone chain, per pose, by dual quaternions and by
// matrices (with the blended poses of the multi-weight blends made first, as
// a draw does); beside it, in turns in the same run, the reference: the same
// vertices each moved by one matrix, no blending.  Medians over the rounds.
//   bench_skinning [rounds, default 200]
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "benchclock.h"
#include "engine/models/skelinternal.h"
#include "engine/shell/shell.h"

namespace
{
    // Bone indices run 0 to 31. The vertex count also sizes the output buffer and the table of
    // reference matrices, so all three ways of skinning cover the same 5,000 vertices.
    enum { bones = 32, verts = 5000 };

    // a chain of bones up z, each joint turned a little, vertices around it
    skelmeshgroup *makegroup()
    {
        skelmeshgroup *g = new skelmeshgroup;
        g->groupname = dupstring("bench");
        skelrig *r = attachrig(g, nullptr);
        r->setbonecount(bones);
        // Bone 0 gets parent -1 and so is the root; each later bone hangs from the one before it.
        // Bind poses have no rotation and put bone i at height i.
        for(int i = 0; i < bones; i++)
        {
            r->bones[i].name = dupstring(("b" + std::to_string(i)).c_str());
            r->bones[i].parent = i - 1;
            r->bones[i].bindpose = dualquaternion(quaternion(0, 0, 0, 1), vec3(0, 0, float(i)));
        }
        r->buildchildlinks();
        skelmesh *m = new skelmesh;
        m->ownergroup = g;
        g->meshlist.append(m);
        m->vertcount = verts;
        m->verts = new skelvert[verts];
        // The fixed seed repeats the same vertex heights on every run with the same C library.
        srand(7);
        for(int i = 0; i < verts; i++)
        {
            skelvert &v = m->verts[i];
            // Heights go from 0 to 31.99 in steps of 0.01, so int(z) below is a valid bone index.
            float z = float(rand() % (bones * 100)) / 100;
            v.pos = vec3(cosf(float(i)), sinf(float(i)), z);
            v.normal = vec3(cosf(float(i)), sinf(float(i)), 0);
            boneblend b;
            // Weight counts cycle 1, 2, 3, 4 with the vertex index, and weights fall going up the
            // chain: four weights are added as 4, 3, 2, 1. The modulo wraps past the top, so a
            // vertex at z 31.5 with three weights uses bones 31, 0 and 1.
            int n = 1 + i % 4, base = int(z);
            for(int k = 0; k < n; k++) b.addweight((base + k) % bones, float(n - k));
            b.finish();
            v.blend = g->addblend(*m, b);
        }
        g->sortblends();
        r->growframes(2);
        r->framecount = 2;
        for(int f = 0; f < 2; f++)
            for(int i = 0; i < bones; i++)
            {
                // h is half the turn about x, as a quaternion takes it: bone 4 in frame 1 has h =
                // 0.05 * 2 * 4 = 0.4, a turn of 0.8 radians. Every fifth bone stays straight.
                // Unlike the bind poses, the offsets here are one unit from the parent, with the
                // root at 0.
                float h = 0.05f * (f + 1) * (i % 5), s = sinf(h);
                r->framedata[f * bones + i] = dualquaternion(quaternion(s, 0, 0, cosf(h)), vec3(0, 0, i ? 1.f : 0.f));
            }
        r->addclip("bench").framecount = 2;
        skelpart p;
        r->finalize(&p);
        return g;
    }

    struct variant
    {
        const char *name;
        bool matrices;
    };
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 200;
    // Text that atoi reads as 0 also ends up as three rounds.
    if(rounds < 3) rounds = 3;
    skelmeshgroup *g = makegroup();
    skelrig &r = *g->rig;
    const skelmesh &m = *static_cast<skelmesh *>(g->meshlist[0]);
    // Two entries per vertex: position at 2 * i, normal at 2 * i + 1.
    std::vector<vec3> out(2 * verts);
    std::vector<affinematrix> refmats(verts);
    for(int i = 0; i < verts; i++) refmats[i].setrotation(0.001f * i, vec3(0, 0, 1));
    std::vector<double> dqtimes, mattimes, reftimes;
    float sink = 0;
    for(int round = 0; round < rounds; round++)
    {
        animframes s[2];
        s[0].frame1 = 0;
        s[0].frame2 = 1;
        // The blend between the two frames steps through 0, 0.1 up to 0.9 and repeats every ten
        // rounds.
        s[0].frac = float(round % 10) / 10;
        // Mode 0 is dual quaternions, 1 matrices, 2 the reference; each round times all three
        // once.
        for(int mode = 0; mode < 3; mode++)
        {
            gameclock++;
            double t0 = nowms();
            if(mode == 2)
            {
                // the reference: one matrix per vertex, position and normal
                for(int i = 0; i < verts; i++)
                {
                    const affinematrix &t = refmats[i];
                    const skelvert &v = m.verts[i];
                    out[2 * i] = t.transform(v.pos);
                    // Normals take only the dot products with the rows, leaving out the
                    // translation that positions get.
                    out[2 * i + 1] = vec3(t.a.dot3(v.normal), t.b.dot3(v.normal), t.c.dot3(v.normal));
                }
            }
            else
            {
                // The mode must be set before the check below, which decides whether poses held
                // from the other mode are flushed. This and the pose lookup fall inside the timed
                // span.
                matskel = mode;
                if(r.skinningmodechanged()) r.flushposes();
                rigpose &p = r.findpose(s, 0, vec3(1, 0, 0), nullptr);
                g->assignblendslots();
                // Being static, the buffers keep their capacity between rounds, so resizing
                // allocates only when the slot count outgrows it.
                static std::vector<dualquaternion> dqb;
                static std::vector<affinematrix> mb;
                dqb.resize(g->blendslotcount + 1);
                mb.resize(g->blendslotcount + 1);
                if(mode)
                {
                    g->blendposes(p, nullptr, mb.data());
                    skinverts(m, *g, p.posematrices, mb.data(), out.data());
                }
                else
                {
                    g->blendposes(p, dqb.data(), nullptr);
                    skinverts(m, *g, p.poses, dqb.data(), out.data());
                }
            }
            double t = nowms() - t0;
            // Reading one result after the clock has stopped, together with the test on sink at
            // the end, keeps the skinning from being optimized away.
            sink += out[round % verts].x;
            (mode == 0 ? dqtimes : mode == 1 ? mattimes : reftimes).push_back(t);
        }
    }
    // Each list gained one time per round, so rounds is its length.
    double dq = median(dqtimes.data(), rounds), mat = median(mattimes.data(), rounds);
    double ref = median(reftimes.data(), rounds);
    printf("cpu skinning, %d vertices, 1..4 weights, %d bones, %d blends (median of %d poses)\n", verts, bones,
           g->blends.length, rounds);
    printf("  dual quaternions: %.3f ms  (%.2fx the reference)\n", dq, dq / ref);
    printf("  matrices:         %.3f ms  (%.2fx the reference)\n", mat, mat / ref);
    printf("  reference, one matrix per vertex: %.3f ms\n", ref);
    if(sink == 12345) printf(" ");
    delete g;
    return 0;
}
