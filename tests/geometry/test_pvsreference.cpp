// The generator against a slow reference walk of its own: on a small grid of
// rooms carved in rock, with doorways, pillars, a slope and a pool, every view
// cell's bytes equal those of the reference, which copies the whole template
// for each cell, probes every point from the root, grows columns one unit at a
// time, culls every shaft through the whole tree at once and hides whole
// subtrees node by node.
#include <algorithm>
#include <array>
#include <functional>
#include "tests/geometry/pvsfixture.h"

namespace
{
    // -----------------------------------------------------------------------
    // The reference computation of one view cell

    struct referencecell
    {
        // A private copy of the template, refilled by compute() for each cell. Hiding a node
        // changes what later probes in blocks() meet, so the flags must not carry over from one
        // cell to the next.
        std::vector<visnode> nodes;
        // The view cell as low x, y, z and then high x, y, z, the high side exclusive. The
        // six-number boxes below (B, nb, X, piece) use the same layout, so axis a runs from [a] to
        // [a + 3].
        uint16_t cell[6];
        // The blockers already culled with for this cell, oldest first; use() checks new ones
        // against the tail.
        std::vector<std::array<int, 6>> recent;
        std::vector<uint8_t> out;

        // A solid byte packs a node's solid extent along one axis in eighths of its size: low
        // nibble the start, high nibble the end. 0x80 is the whole node, and 0x40 in a node of 16
        // covers units 0 to 7.
        static int lo(int b) { return b & 0x0F; }
        static int hi(int b) { return b >> 4; }

        // the node holding the point, walked from the root; its origin and level
        bool blocks(const int q[3], int piece[6])
        {
            // A point outside the world does not block, which also stops lines and growth at the
            // world's border.
            for(int a = 0; a < 3; a++)
                if(q[a] < 0 || q[a] >= worldspan) return false;
            // The walk ends at a hidden node even if it has children, so a subtree hidden by
            // earlier blockers counts as one solid piece. This lets later blockers grow through
            // space the cell cannot see.
            visnode *n = &nodes[0];
            int level = worldbits;
            while(n->haschildren() && !n->ishidden())
            {
                level--;
                n = &nodes[n->firstchild + ((q[0] >> level) & 1) + 2 * ((q[1] >> level) & 1) + 4 * ((q[2] >> level) & 1)];
            }
            int side = 1 << level, o[3];
            // Clearing the low bits gives the node's origin: with side 16, q = 75 gives 64.
            for(int a = 0; a < 3; a++) o[a] = q[a] & ~(side - 1);
            if(n->ishidden() || n->isfull())
            {
                for(int a = 0; a < 3; a++)
                {
                    piece[a] = o[a];
                    piece[a + 3] = o[a] + side;
                }
                return true;
            }
            if(!n->hassolid()) return false;
            for(int a = 0; a < 3; a++)
            {
                // A partly solid leaf blocks just inside its box of eighths. When the point misses
                // the box on a later axis, piece is already partly written, so callers may read it
                // after a true result only.
                int l = o[a] + side * lo(n->solid[a]) / 8, h = o[a] + side * hi(n->solid[a]) / 8;
                if(q[a] < l || q[a] >= h) return false;
                piece[a] = l;
                piece[a + 3] = h;
            }
            return true;
        }

        // the line along one axis blocks; the tightest piece bounds across
        bool line(int p[3], int along, int first, int last, int across, int &maxlo, int &minhi)
        {
            maxlo = -(1 << 30);
            minhi = 1 << 30;
            // Jumps from piece to piece instead of unit to unit. A piece contains the probed
            // point, so its end lies past pos and the loop advances.
            for(int pos = first; pos <= last;)
            {
                p[along] = pos;
                int piece[6];
                if(!blocks(p, piece)) return false;
                // The line can shift across from maxlo up to, but not including, minhi and still
                // be covered by the same pieces. After a false result the two hold partial values
                // and mean nothing.
                maxlo = std::max(maxlo, piece[across]);
                minhi = std::min(minhi, piece[across + 3]);
                pos = piece[along + 3];
            }
            return true;
        }

        // Grows a one unit thick rectangle in the plane of axis d, starting from the node box nb
        // at row vstart: first the run along u in that row, then rows along v, then columns along
        // u. The result B has exclusive high bounds.
        void grow(const int nb[6], int d, int u, int v, int layer, int vstart, int B[6])
        {
            int p[3];
            p[d] = layer;
            p[v] = vstart;
            // low and high move to the first unit beyond the last piece found, so after the loop
            // they stand outside the run. maxpvsblocker stops further probing but does not trim
            // the last piece.
            int low = nb[u], high = nb[u + 3] - 1;
            bool lowon = true, highon = true;
            while((lowon || highon) && high - low < maxpvsblocker)
            {
                int piece[6];
                if(lowon)
                {
                    p[u] = low;
                    if(blocks(p, piece)) low = piece[u] - 1;
                    else lowon = false;
                }
                if(highon)
                {
                    p[u] = high;
                    if(blocks(p, piece)) high = piece[u + 3];
                    else highon = false;
                }
            }
            // Halves the reach on both sides of the node's middle. For a node 64 to 80 with low 31
            // and high 112, m is 71, l is 51 and h is 91.
            int m = (nb[u + 3] - 1 + nb[u]) / 2, l = m + (low - m) / 2, h = m + (high - m) / 2;
            int ulo = nb[u], uhi = nb[u + 3] - 1, lowrow = nb[v], highrow = nb[v + 3] - 1;
            // If the halved run still reaches past the node, it becomes the row width and growth
            // starts from the single row vstart, since the other rows of the node are not yet
            // known to block at that width. Otherwise the node's own width and all its rows are
            // the start, solid by definition.
            if(l < nb[u] || h >= nb[u + 3])
            {
                ulo = l;
                uhi = h;
                lowrow = highrow = vstart;
            }
            int lowstep = -1, highstep = 1;
            while((lowstep || highstep) && highrow - lowrow < maxpvsblocker)
            {
                int maxlo, minhi;
                if(lowstep)
                {
                    lowrow += lowstep;
                    p[v] = lowrow;
                    // The step leads to the first row beyond the tightest piece: at row 63 with
                    // maxlo 48 it is -16, so row 47 is probed next. The rows skipped are covered
                    // by the same pieces. A step of 0 marks a failed row.
                    lowstep = line(p, u, ulo, uhi, v, maxlo, minhi) ? maxlo - 1 - lowrow : 0;
                }
                if(highstep)
                {
                    highrow += highstep;
                    p[v] = highrow;
                    highstep = line(p, u, ulo, uhi, v, maxlo, minhi) ? minhi - highrow : 0;
                }
            }
            // A zero step means the last row probed was open, so it is taken back. If the size
            // limit ended the loop, the row had passed and stays.
            if(!lowstep) lowrow++;
            if(!highstep) highrow--;
            // While the rows lie within the node, its full width is solid for them, so a halved
            // run can be widened to it without probing.
            if(nb[v] <= lowrow && highrow < nb[v + 3])
            {
                ulo = std::min(ulo, nb[u]);
                uhi = std::max(uhi, nb[u + 3] - 1);
            }
            // columns one unit at a time
            lowon = highon = true;
            // Here the columns must block over the full row range found above. As with the rows, a
            // side that fails has gone one unit too far and is stepped back after the loop.
            while((lowon || highon) && uhi - ulo < maxpvsblocker)
            {
                int maxlo, minhi;
                if(lowon)
                {
                    p[u] = --ulo;
                    lowon = line(p, v, lowrow, highrow, u, maxlo, minhi);
                }
                if(highon)
                {
                    p[u] = ++uhi;
                    highon = line(p, v, lowrow, highrow, u, maxlo, minhi);
                }
            }
            if(!lowon) ulo++;
            if(!highon) uhi--;
            B[d] = layer;
            B[d + 3] = layer + 1;
            B[u] = ulo;
            B[u + 3] = uhi + 1;
            B[v] = lowrow;
            B[v + 3] = highrow + 1;
        }

        // Deepens the one unit blocker away from the cell. At each depth it probes lines along the
        // rim, not the interior, and the shallowest edge decides the final depth.
        void thicken(int d, int u, int v, int layer, int B[6])
        {
            const uint16_t *C = cell;
            int dir, limit;
            // The cell must lie wholly on one side of the blocker along d, touching allowed. If
            // the two overlap on that axis there is no direction away from the cell, and B stays
            // one unit thick.
            if(C[d + 3] <= B[d])
            {
                dir = 1;
                limit = 0xFFFE;
            }
            else if(B[d + 3] <= C[d])
            {
                dir = -1;
                limit = 0;
            }
            else return;
            int budget = maxpvsblocker;
            bool probed = false;
            const int edges[4][2] = {{v, 0}, {v, 1}, {u, 0}, {u, 1}};
            for(const auto &edge : edges)
            {
                int e = edge[0], along = e == v ? u : v;
                bool high = edge[1] != 0;
                // An edge that reaches the cell's own edge or goes past it is skipped. If that
                // holds for all four, probed stays false and the blocker keeps its thickness.
                if(high ? B[e + 3] >= C[e + 3] : B[e] <= C[e]) continue;
                probed = true;
                int p[3];
                p[e] = high ? B[e + 3] - 1 : B[e];
                int depth = layer, step = dir;
                while((depth - layer) * dir < budget)
                {
                    int next = depth + step, maxlo, minhi;
                    p[d] = next;
                    if(!line(p, along, B[along], B[along + 3] - 1, d, maxlo, minhi))
                    {
                        // A failure lowers the budget for the edges still to come, as depth beyond
                        // it could not survive the minimum taken below.
                        budget = std::min(budget, (next - layer) * dir);
                        depth = next - dir;
                        break;
                    }
                    depth = next;
                    // Jumps to the first layer past the tightest piece, as the rows do in grow().
                    // On a failure there, next - dir is the last layer that piece covered.
                    step = dir > 0 ? minhi - depth : maxlo - 1 - depth;
                }
                limit = dir > 0 ? std::min(limit, depth) : std::max(limit, depth);
            }
            if(!probed) return;
            // limit is the last good layer, inclusive. Upwards it needs one added for the
            // exclusive high bound; downwards it is the low bound itself.
            if(dir > 0) B[d + 3] = limit + 1;
            else B[d] = limit;
        }

        // True if the box X lies wholly in the shaft. For each plane it is enough to test the
        // corner farthest along the plane's normal, which fara and farb pick out of X; a positive
        // value is outside.
        static bool inside(const cullshaft &s, const int X[6])
        {
            for(int a = 0; a < 3; a++)
                if(X[a] < s.box[a] || X[a + 3] > s.box[a + 3]) return false;
            for(int i = 0; i < s.planecount; i++)
            {
                const edgeplane &p = s.planes[i];
                if(p.a * X[p.fara] + p.b * X[p.farb] + p.c > 0) return false;
            }
            return true;
        }
        // True if X is certainly clear of the shaft: even the corner nearest to the inner side of
        // some plane is outside. False does not prove an overlap, so cull() goes on to the
        // children. Boxes that merely touch are not reported as outside.
        static bool outside(const cullshaft &s, const int X[6])
        {
            for(int a = 0; a < 3; a++)
                if(s.box[a + 3] < X[a] || X[a + 3] < s.box[a]) return true;
            for(int i = 0; i < s.planecount; i++)
            {
                const edgeplane &p = s.planes[i];
                if(p.a * X[p.neara] + p.b * X[p.nearb] + p.c > 0) return true;
            }
            return false;
        }

        // Marks the whole subtree, so that code reaching a descendant by its own index sees it
        // hidden too. Solid leaves also get the box flag.
        void hide(visnode &n)
        {
            n.flags |= visnodehidden;
            if(n.haschildren())
                for(int k = 0; k < 8; k++) hide(nodes[n.firstchild + k]);
            else if(n.hassolid()) n.flags |= visnodeboxhidden;
        }

        void cull(const cullshaft &s, visnode &n, const ivec3 &o, int size)
        {
            if(n.ishidden()) return;
            int X[6] = {o.x, o.y, o.z, o.x + size, o.y + size, o.z + size};
            if(outside(s, X)) return;
            if(inside(s, X))
            {
                hide(n);
                return;
            }
            if(n.haschildren())
            {
                int hidden = 0;
                for(int k = 0; k < 8; k++)
                {
                    cull(s, nodes[n.firstchild + k], childorigin(o, k, size / 2), size / 2);
                    hidden += nodes[n.firstchild + k].ishidden();
                }
                // Eight hidden children hide their parent, even if different blockers hid them.
                // blocks() then stops at the parent, and search() may use it as a full blocker.
                if(hidden == 8) n.flags |= visnodehidden;
            }
            else if(n.hassolid())
            {
                int Y[6];
                for(int a = 0; a < 3; a++)
                {
                    Y[a] = o[a] + size * lo(n.solid[a]) / 8;
                    Y[a + 3] = o[a] + size * hi(n.solid[a]) / 8;
                }
                // The leaf itself straddles the shaft, so its open part may be seen. If its solid
                // box alone is inside, the box flag is set: search() then skips it as a blocker,
                // while the leaf stays visible.
                if(inside(s, Y)) n.flags |= visnodeboxhidden;
            }
        }

        void use(const int B[6])
        {
            // Looks back over the last 32 blockers; with 40 recorded, the scan starts at entry 8.
            // A box lying within one of them is dropped without building a shaft.
            int from = std::max(0, int(recent.size()) - 32);
            for(size_t i = from; i < recent.size(); i++)
            {
                const std::array<int, 6> &r = recent[i];
                if(B[0] >= r[0] && B[1] >= r[1] && B[2] >= r[2] && B[3] <= r[3] && B[4] <= r[4] && B[5] <= r[5]) return;
            }
            cullshaft s;
            buildshaft(B, cell, s);
            cull(s, nodes[0], ivec3(0, 0, 0), worldspan);
            recent.push_back({B[0], B[1], B[2], B[3], B[4], B[5]});
        }

        void search(int index, const ivec3 &o, int size)
        {
            // Tested on arrival, since blockers used for earlier siblings may have hidden this
            // node meanwhile.
            if(nodes[index].flags & (visnodeboxhidden | visnodehidden)) return;
            uint8_t solid[3] = {nodes[index].solid[0], nodes[index].solid[1], nodes[index].solid[2]};
            if(nodes[index].haschildren())
            {
                int half = size / 2, near = 0;
                // Doubling both sides compares the node's middle with the cell's without a
                // division. The bit is set when the cell's middle is at or above the node's, so k
                // = j ^ near visits the octant towards the cell first: with near = 5 the order
                // starts 5, 4, 7, 6.
                for(int a = 0; a < 3; a++)
                    if(2 * (o[a] + half) <= cell[a] + cell[a + 3]) near |= 1 << a;
                for(int j = 0; j < 8; j++)
                {
                    int k = j ^ near;
                    search(nodes[index].firstchild + k, childorigin(o, k, half), half);
                }
                // A node that its descendants' blockers have hidden entirely is used as a blocker
                // itself, with 0x80 standing for its full size on all axes.
                if(!nodes[index].ishidden()) return;
                solid[0] = solid[1] = solid[2] = 0x80;
            }
            else if(!nodes[index].hassolid()) return;
            int nb[6];
            for(int a = 0; a < 3; a++)
            {
                nb[a] = o[a] + size * lo(solid[a]) / 8;
                nb[a + 3] = o[a] + size * hi(solid[a]) / 8;
            }
            for(int i = 0; i < 6; i++)
            {
                int d = i >> 1, u = (d + 1) % 3, v = (d + 2) % 3, side = i & 1;
                // A face with no width on one of its axes has nothing to grow from.
                if(nb[u] == nb[u + 3] || nb[v] == nb[v + 3]) continue;
                // The unit layer just inside the face: the last one below the exclusive high
                // bound, or the first at the low bound.
                int layer = (side ? nb[d + 3] : nb[d]) - side;
                for(int vstart = nb[v]; vstart < nb[v + 3];)
                {
                    int B[6];
                    grow(nb, d, u, v, layer, vstart, B);
                    thicken(d, u, v, layer, B);
                    use(B);
                    // A blocker that contains the node's whole box ends the search here, so the
                    // remaining faces are not tried.
                    if(B[0] <= nb[0] && B[1] <= nb[1] && B[2] <= nb[2] && B[3] >= nb[3] && B[4] >= nb[4] && B[5] >= nb[5]) return;
                    // A blocker may cover only some of the face's rows, so the next one starts at
                    // the first row above it. B includes row vstart, so this advances.
                    vstart = B[v + 3];
                }
            }
        }

        // True if the octants of the node at index that the box from bo with size bs meets are all
        // hidden, looking deeper where an octant is not hidden as a whole. The node must have
        // children, and half is the size of one of them.
        bool boxhidden(int index, const ivec3 &o, int half, const ivec3 &bo, const ivec3 &bs)
        {
            int mask = octantmask(bo, bo + bs, o + ivec3(half, half, half));
            for(int k = 0; k < 8; k++)
            {
                if(!((mask >> k) & 1)) continue;
                const visnode &c = nodes[nodes[index].firstchild + k];
                if(c.ishidden()) continue;
                if(!c.haschildren() || !boxhidden(nodes[index].firstchild + k, childorigin(o, k, half), half / 2, bo, bs))
                    return false;
            }
            return true;
        }

        uint32_t watermask()
        {
            uint32_t mask = 0;
            for(int i = 0; i < pvswaterplanecount; i++)
            {
                const dynarray<const matface *> &list =
                    pvswaterplanes[i].height >= 0 ? pvswaterplanes[i].surfaces : waterfallsurfaces;
                // A plane without surfaces keeps its bit clear, so it does not count as hidden.
                if(list.empty()) continue;
                bool hidden = nodes[0].ishidden();
                if(!hidden && nodes[0].haschildren())
                {
                    hidden = true;
                    for(const matface *m : list)
                    {
                        int a = m->orient >> 1;
                        ivec3 origin = m->origin, size;
                        // The surface is tested as a slab two units thick, reaching down from its
                        // origin along its own axis. One slab that is not fully hidden keeps the
                        // plane visible.
                        origin[a] -= 2;
                        size[a] = 2;
                        size[faceuaxis(a)] = m->ext1;
                        size[facevaxis(a)] = m->ext2;
                        if(!boxhidden(0, ivec3(0, 0, 0), worldspan / 2, origin, size)) hidden = false;
                    }
                }
                if(hidden) mask |= 1u << i;
            }
            return mask;
        }

        // Cuts away detail the records need not hold, and returns true if n ends up without
        // children. The node passed in must not lose a hidden state, so uniform children hand
        // theirs up before they are dropped.
        bool compact(visnode &n, int size)
        {
            if(!n.haschildren()) return true;
            if(n.ishidden())
            {
                n.firstchild = 0;
                return true;
            }
            bool collapsible = true;
            for(int k = 0; k < 8; k++)
            {
                visnode &c = nodes[n.firstchild + k];
                if(!c.haschildren()) continue;
                if(c.ishidden()) c.firstchild = 0;
                else if(!compact(c, size / 2)) collapsible = false;
            }
            // At this point all eight children are childless, so they can merge if they agree on
            // being hidden or visible.
            if(collapsible)
            {
                int hidden = nodes[n.firstchild].flags & visnodehidden;
                bool same = true;
                for(int k = 1; k < 8; k++) same = same && (nodes[n.firstchild + k].flags & visnodehidden) == hidden;
                if(same)
                {
                    n.flags |= uint8_t(hidden);
                    n.firstchild = 0;
                    return true;
                }
            }
            // Mixed children are kept in nodes larger than pvsleafsize. At or below it they are
            // dropped and n stays visible, which can show too much but not hide something seen.
            if(pvsleafsize < size) return false;
            n.firstchild = 0;
            return true;
        }

        // A node gets a record of its own only if it has children and is not hidden as a whole;
        // otherwise one byte in its parent's record describes it.
        static bool record(const visnode &n) { return n.haschildren() && !n.ishidden(); }

        // the children of n from byte pos of the record holding it
        bool encode(const visnode &n, int pos)
        {
            // Stays valid through the recursion, because only out grows and nodes keeps its size.
            const visnode *c = &nodes[n.firstchild];
            int k0 = 0, flags = 0;
            while(k0 < 8 && !record(c[k0]))
            {
                if(c[k0].ishidden()) flags |= 1 << k0;
                k0++;
            }
            if(k0 == 8)
            {
                // With no grandchildren to describe, the byte holds one hidden bit per child.
                // False tells the caller to set the mask bit that marks the byte as flags and not
                // a distance.
                out[pos] = uint8_t(flags);
                return false;
            }
            // Counts records from the one holding pos to the one about to be appended; the added 8
            // makes up for the offset of pos within its record. With nine byte records, pos 5 and
            // 27 bytes written, 30 / 9 gives 3.
            int distance = (int(out.size()) - pos + 8) / pvsrecordsize;
            if(distance >= 256)
            {
                // The distance does not fit in a byte, so the subtree is written as flags with no
                // child hidden.
                out[pos] = 0;
                return false;
            }
            out[pos] = uint8_t(distance);
            // An index, not a pointer, since the recursion resizes out and may move its storage.
            int at = int(out.size());
            out.resize(out.size() + pvsrecordsize, 0);
            // The children before k0 are known to need no record, so their mask bits start set: k0
            // = 3 gives 7.
            int mask = (1 << k0) - 1;
            for(int k = 0; k < 8; k++)
            {
                if(k >= k0 && record(c[k]))
                {
                    if(!encode(c[k], at + 1 + k)) mask |= 1 << k;
                }
                else
                {
                    out[at + 1 + k] = c[k].ishidden() ? 0xFF : 0;
                    mask |= k >= k0 ? 1 << k : 0;
                }
            }
            out[at] = uint8_t(mask);
            return true;
        }

        // the water bytes and records of the view cell
        bytelist compute(const ivec3 &o, int size)
        {
            // The steps from here depend on their order: the search sets the flags, the water test
            // reads them at full detail, and compacting then discards that detail before the bytes
            // are written.
            nodes.assign(visnodes.data, visnodes.data + visnodes.length);
            for(int a = 0; a < 3; a++)
            {
                cell[a] = uint16_t(o[a]);
                cell[a + 3] = uint16_t(o[a] + size);
            }
            recent.clear();
            search(0, ivec3(0, 0, 0), worldspan);
            uint32_t water = watermask();
            visnode &root = nodes[0];
            if(root.haschildren()) compact(root, worldspan);
            out.clear();
            if(!root.haschildren())
            {
                // A uniform root still gets a full record: all mask bits set and eight equal child
                // bytes.
                out.push_back(0xFF);
                out.resize(9, root.ishidden() ? 0xFF : 0);
            }
            else
            {
                // The root's record is at offset 0 with no byte pointing to it, so it is filled
                // here and not by encode(), which appends the records below it.
                out.resize(pvsrecordsize, 0);
                int mask = 0;
                for(int k = 0; k < 8; k++)
                {
                    const visnode &c = nodes[root.firstchild + k];
                    if(record(c))
                    {
                        if(!encode(c, 1 + k)) mask |= 1 << k;
                    }
                    else
                    {
                        out[1 + k] = c.ishidden() ? 0xFF : 0;
                        mask |= 1 << k;
                    }
                }
                out[0] = uint8_t(mask);
            }
            bytelist bytes;
            int w = 0;
            // Leading water bytes up to the highest nonzero one: a mask of 0x100 gives two bytes,
            // 0 and 1, and an empty mask gives none.
            for(int j = 0; j < 4; j++)
                if(water >> (8 * j) & 0xFF) w = j + 1;
            for(int j = 0; j < w; j++) bytes.push_back(uint8_t(water >> (8 * j)));
            bytes.insert(bytes.end(), out.begin(), out.end());
            return bytes;
        }
    };

    // -----------------------------------------------------------------------
    // The grid of rooms

    struct pvsreference : pvstest
    {
        // side x side rooms on two floors in solid rock, as the benchmark's
        // grid: 64 x 64 x 48 rooms every 96 units, doorways along x and some
        // along y, a pillar and a sloped step in each, a pool in one
        void roomgrid(int side)
        {
            makeworld(10, cubesolidword);
            for(int f = 0; f < 2; f++)
                for(int y = 0; y < side; y++)
                    for(int x = 0; x < side; x++)
                    {
                        // Rooms 64 wide every 96 units leave 32 units of rock between neighbours,
                        // which the doorways below cut through in full.
                        ivec3 lo(48 + 96 * x, 48 + 96 * y, 48 + 96 * f);
                        carve(lo, lo + ivec3(64, 64, 48));
                        if(x + 1 < side) carve(lo + ivec3(64, 16, 0), lo + ivec3(96, 32, 32));
                        if(y + 1 < side && (x + y + f) % 2 == 0) carve(lo + ivec3(32, 64, 0), lo + ivec3(48, 96, 32));
                        // Puts the pillar at offset 8, 24 or 40, varying between rooms so that
                        // sight lines differ: x = 1, y = 0, f = 0 gives 7 % 3 = 1 and so 24.
                        int px = 16 * ((x * 7 + y * 3 + f) % 3) + 8;
                        place(lo.x + px, lo.y + 24, lo.z, 8, cubesolidword);
                        place(lo.x + px, lo.y + 24, lo.z + 8, 8, cubesolidword);
                        cube &step = place(lo.x + 48, lo.y + 48, lo.z, 16, cubesolidword);
                        step.edgebytes[8] = step.edgebytes[9] = 0x40; // half height on one side
                    }
            // Eight cubes of 8 units make a pool of 16 by 32, sunk in the rock just below the
            // first room's floor at 48.
            for(int x = 0; x < 16; x += 8)
                for(int y = 0; y < 32; y += 8) setmaterial(place(64 + x, 64 + y, 40, 8, cubeemptyword), materialwater);
            validatecubes(octroot, worldspan / 2);
            buildvertexarrays();
        }
        static void carve(const ivec3 &lo, const ivec3 &hi)
        {
            // Places cubes of 16, so the extents must be multiples of 16 or the carving runs past
            // hi.
            for(int z = lo.z; z < hi.z; z += 16)
                for(int y = lo.y; y < hi.y; y += 16)
                    for(int x = lo.x; x < hi.x; x += 16) place(x, y, z, 16, cubeemptyword);
        }

        // visit(origin, size, stored bytes) for every view cell, in the walk's order
        static int eachcell(const std::function<void(const ivec3 &, int, const bytelist &)> &visit)
        {
            int cells = 0;
            std::function<void(const cellnode *, const cube *, const ivec3 &, int)> walk =
                [&](const cellnode *node, const cube *cubes, const ivec3 &origin, int s) {
                    for(int k = 0; k < 8; k++)
                    {
                        ivec3 o = childorigin(origin, k, s);
                        // The cell tree and the octree descend together, s being the size of the
                        // children at this level. A leaf with a negative index has no stored cell
                        // and is left out of the count.
                        if(!node->isleaf(k))
                        {
                            walk(node->children[k].child, cubes[k].subcubes, o, s / 2);
                            continue;
                        }
                        int i = node->children[k].index;
                        if(i < 0) continue;
                        const pvscell &c = pvscells[i];
                        visit(o, s, bytelist(&pvsbytes[c.offset], &pvsbytes[c.offset + c.length]));
                        cells++;
                    }
                };
            if(cellroot) walk(cellroot, octroot, ivec3(0, 0, 0), worldspan / 2);
            return cells;
        }

        // the generator on the given threads against the reference, cell by cell
        void compare(const char *what, int threads)
        {
            // The command runs the generator proper; its output must report success before the
            // stored cells are worth comparing.
            pvsthreads = threads;
            std::string out = run("genpvs 0");
            ASSERT_NE(out.find("generated "), std::string::npos) << what << ": " << out;
            // the reference's inputs are the generator's: the template and the water planes
            collectwaterplanes();
            buildvisnodetemplate();
            referencecell reference;
            int differ = 0, hidden = 0;
            int cells = eachcell([&](const ivec3 &o, int size, const bytelist &stored) {
                bytelist expected = reference.compute(o, size);
                // The && counts mismatches only, and the first three are reported in detail so
                // that a general failure does not flood the log.
                if(expected != stored && differ++ < 3)
                    ADD_FAILURE() << what << ": the cell at " << o.x << ", " << o.y << ", " << o.z << " (" << size
                                  << ") differs from the reference (" << stored.size() << " bytes, " << expected.size()
                                  << " expected)";
                for(uint8_t b : stored) hidden += b == 0xFF;
            });
            EXPECT_EQ(differ, 0) << what << ": of " << cells << " cells";
            EXPECT_GT(cells, 60) << what;
            // Guards against a pass in which both sides find everything visible. The count takes
            // in all 0xFF bytes, mask bytes included, so it has to exceed one per cell.
            EXPECT_GT(hidden, cells) << what << ": the rooms hide each other";
            // Empties the shared inputs built above, so the next comparison starts afresh.
            visnodes.shrink(0);
            for(pvswaterplane &p : pvswaterplanes) p.surfaces.shrink(0);
            waterfallsurfaces.shrink(0);
        }
    };
}

TEST_F(pvsreference, everycellequalsthereferencewalk)
{
    // Two by two rooms on two floors, eight in all.
    roomgrid(2);
    compare("one thread", 1);
    ASSERT_GT(pvswaterplanecount, 0) << "the pool makes a water plane";
    // on threads, with small blockers and fine records
    maxpvsblocker = 40;
    // Nodes of 16 units or less now collapse even when mixed, while larger ones keep their
    // children. Both settings are read by the generator and the reference alike, so the same
    // comparison holds.
    pvsleafsize = 16;
    compare("small blockers on three threads", 3);
}
