// The object set: the objects standing in the world, the stack of ten that
// scripts act on, the text pool that keeps every text scripts hand over, and
// placing objects into the world.
#include "rpggame/rpg.h"
#include "engine/models/models.h"

namespace rpg
{
    rpgobjset::rpgobjset(rpgclient *client) : client(client), textpool(1024)
    {
        registercommands();
        resetworld();
    }

    rpgobjset::~rpgobjset()
    {
        objstack.shrink(0);
        while(objects.length) delete objects.pop(); // out of the list first: a body's end walks it
        if(playerobject)
        {
            playerobject->body = nullptr;
            delete playerobject;
        }
        // the pool's texts live as long as the program; the command records too
    }

    void rpgobjset::push(rpgobj *o)
    {
        for(int i = objstack.length - 1; i > 0; i--) objstack[i] = objstack[i - 1];
        if(objstack.length) objstack[0] = o;
    }

    void rpgobjset::pop()
    {
        rpgobj *t = objstack[0];
        for(int i = 0; i < objstack.length - 1; i++) objstack[i] = objstack[i + 1];
        objstack.last() = t;
    }

    void rpgobjset::swap()
    {
        rpgobj *t = objstack[0];
        objstack[0] = objstack[1];
        objstack[1] = t;
    }

    void rpgobjset::resetstack()
    {
        objstack.shrink(0);
        for(int i = 0; i < stackdepth; i++) objstack.append(playerobject);
    }

    const char *rpgobjset::intern(const char *text)
    {
        if(const char **pooled = textpool.lookup(text)) return *pooled;
        size_t n = strlen(text) + 1;
        char *copy = new char[n];
        memcpy(copy, text, n);
        *textpool.lookup(copy, true) = copy;
        return copy;
    }

    rpgobj *rpgobjset::spawn(const char *name)
    {
        rpgobj *o = new rpgobj(intern(name), this);
        push(o);
        o->runspawntemplate();
        return o;
    }

    void rpgobjset::resetworld()
    {
        if(playerobject)
        {
            playerobject->body = nullptr; // the player's body is the client's
            delete playerobject;
        }
        playerobject = new rpgobj(intern("player"), this);
        playerobject->body = &client->player;
        client->player.object = playerobject;
        activeitem = nullptr;
        while(objects.length) delete objects.pop(); // out of the list first: a body's end walks it
        resetstack();
        // the world's first empty map starts before start-up has read the scripts
        // that define the player's template; later map starts always have it
        if(findident("spawn_player")) playerobject->runspawntemplate();
    }

    void rpgobjset::placeobject(const vec3 &pos, float yaw)
    {
        rpgobj *o = top();
        rpgcharacter *b = new rpgcharacter;
        b->pos = b->homespot = pos;
        b->yaw = yaw;
        b->topspeed = 40;
        b->kind = dynai;
        b->object = o;
        b->client = client;
        b->chasepoint = &client->player.pos;
        if(!o->model) o->model = intern("kolvas/moneybag");
        o->body = b;
        entityboxfrommodel(b, o->model);
        findspawnspot(b, false);
        o->hp = o->effective(statmaxhp);
        o->mana = o->effective(statmaxmana);
        objects.append(o);
    }

    void rpgobjset::removeobject(rpgobj *o)
    {
        objects.removeall(o);
        if(o->body) destroybody(o->body);
        o->body = nullptr;
    }

    // no hunter may follow a position that goes away with its body
    void rpgobjset::destroybody(rpgcharacter *b)
    {
        const vec3 *home = &client->player.pos;
        if(client->player.chasepoint == &b->pos) client->player.chasepoint = home;
        for(rpgobj *o : objects)
            if(o->body && o->body->chasepoint == &b->pos) o->body->chasepoint = home;
        delete b;
    }

    void rpgobjset::runtalkoption(talkoption &option, rpgobj *first, rpgobj *second, rpgobj *third)
    {
        if(!option.script || !*option.script) return;
        push(third);
        push(second);
        push(first);
        runscriptint(option.script);
        option.chosen = true;
    }

    static void endbolt(rpgcharacter *b, const rpgobj *item)
    {
        if(!b || b->boltitem != item) return;
        b->boltitem = nullptr;
        b->boltactive = false;
    }

    // An item used up leaves the world, its holder and the stack.
    void rpgobjset::usedup(rpgobj *item)
    {
        objects.removeall(item);
        if(item->body) destroybody(item->body);
        item->body = nullptr;
        item->takeout();
        if(activeitem == item) activeitem = nullptr;
        // a bolt of the item ends with it
        endbolt(&client->player, item);
        for(rpgobj *o : objects) endbolt(o->body, item);
        resetstack();
        delete item;
    }
}
