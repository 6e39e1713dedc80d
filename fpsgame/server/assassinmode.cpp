// Assassin targets: each player hunts one or more of the others. A kill of
// a target scores, and the hunter draws a new one once it has none left; any
// other kill costs a frag and makes the killer a target of its victim.
#include "fpsgame/server/fpsserver.h"
#include "fpsgame/protocol.h"
#include "engine/net/net.h"
#include "util/files.h"

namespace fps
{
    // a target is never held twice, so neither side ever hears of it twice
    static void addtarget(servclient &hunter, servclient &target)
    {
        if(hunter.targets.find(&target) >= 0) return;
        hunter.targets.append(&target);
        sendformatted(hunter.clientnumber, channelmessages, "ri2", msgtargetadd, target.clientnumber);
        sendformatted(target.clientnumber, channelmessages, "ri2", msghunteradd, hunter.clientnumber);
    }

    void assassinservmode::findcandidates()
    {
        candidates.shrink(0);
        for(servclient *ci : server.clients) if(ci->inplay()) candidates.append(ci);
    }

    void assassinservmode::choosetarget(servclient &hunter, servclient *excluded)
    {
        if(candidates.length <= 1) return;
        if(candidates.length <= 2) excluded = nullptr;
        servclient *target;
        do target = candidates[randomint(candidates.length)];
        while(target == &hunter || target == excluded);
        addtarget(hunter, *target);
    }

    void assassinservmode::assigntargets()
    {
        findcandidates();
        for(servclient *ci : candidates) if(ci->targets.empty()) choosetarget(*ci, nullptr);
    }

    int assassinservmode::fragscore(servclient &victim, servclient &killer)
    {
        if(&victim == &killer) return -1;
        if(killer.targets.find(&victim) >= 0) return 1;
        // self-defence against one's hunter
        if(victim.targets.find(&killer) >= 0) return 0;
        return -1;
    }

    void assassinservmode::playerdied(servclient &victim, servclient *killer)
    {
        if(!killer || killer == &victim) return;
        if(killer->targets.find(&victim) >= 0)
        {
            killer->targets.removeall(&victim);
            if(!killer->targets.empty()) return;
            findcandidates();
            choosetarget(*killer, &victim);
        }
        // revenge: the wrongly killed hunts its killer
        else addtarget(victim, *killer);
    }

    void assassinservmode::playerleft(servclient &ci, bool disconnecting)
    {
        for(servclient *t : ci.targets) sendformatted(t->clientnumber, channelmessages, "ri2", msghunterdrop, ci.clientnumber);
        ci.targets.shrink(0);
        findcandidates();
        candidates.removeall(&ci);
        for(servclient *o : server.clients)
        {
            if(o == &ci || o->targets.find(&ci) < 0) continue;
            // nobody keeps a pointer to a record about to go
            o->targets.removeall(&ci);
            if(!o->inplay()) continue;
            sendformatted(o->clientnumber, channelmessages, "ri2", msgtargetdrop, ci.clientnumber);
            if(o->targets.empty() && candidates.length >= 2) choosetarget(*o, nullptr);
        }
        if(!disconnecting) sendformatted(ci.clientnumber, channelmessages, "ri2", msgtargetsclear, msghuntersclear);
    }
}
