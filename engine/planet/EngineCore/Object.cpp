// The type tree: identifiers hashed from class names, the traces of every
// reference on a type (so each object's making and ending shows at SPAM),
// construction with its clash check and destruction of whole subtrees.
#include <algorithm>
#include "engine/planet/EngineCore/Object.h"

void planetassertfailed(const char *component, int line)
{
    if(curplanetlog) curplanetlog->assertionfailed(component, line);
}

void typeaddref(CObjectType *type)
{
    logspam("Creating object %s (TypeID=%u).", type->name.c_str(), type->typeident);
    type->addref();
}

void typerelease(CObjectType *type)
{
    logspam("Destroying object %s (TypeID=%u).", type->name.c_str(), type->typeident);
    type->release();
}

CObjectType roottype{CObjectType::rootmarker()};

CObjectType::CObjectType(rootmarker) : typeident(0), name("CObjectBase") {}

CObjectType::CObjectType(CObjectType *parenttype, const char *typename_) : typeident(0)
{
    PLANETASSERT(parenttype != nullptr, "Object", 81);
    parent.set(parenttype);
    name = typename_;
    typeident = hashname(typename_);
    logdebug("Creating object type %s (TypeID=%u).", name.c_str(), typeident);
    CObjectType *clash = typeident == 0 ? &roottype : roottype.findtype(typeident);
    if(clash)
        logerror("Object type %s (TypeID=%u) and object type %s (ID=%u) have conflicting type ID's", name.c_str(),
                 typeident, clash->name.c_str(), clash->typeident);
    if(parenttype) parenttype->children.push_back(this);
}

CObjectType::~CObjectType()
{
    // each child takes itself out of the list as it goes
    while(!children.empty()) delete children.front();
    if(typeident != 0)
    {
        logdebug("Destroying object type %s (TypeID=%u).", name.c_str(), typeident);
        PLANETASSERT(count == 0, "Object", 101);
        CObjectType *p = parent.get();
        if(p)
        {
            auto it = std::find(p->children.begin(), p->children.end(), this);
            if(it != p->children.end()) p->children.erase(it);
        }
    }
    parent.set(nullptr);
}

uint32_t CObjectType::hashname(const char *text)
{
    uint32_t h = 0;
    for(const char *s = text; *s; s++)
    {
        int32_t c = (signed char)*s;
        // upper-case letters count 32 less, so the identifier depends on case
        if(*s >= 'A' && *s <= 'Z') c -= 32;
        h = (h >> 28) + h * 8 + uint32_t(c);
    }
    return h;
}

CObjectType *CObjectType::findtype(uint32_t id)
{
    if(typeident == id) return this;
    for(CObjectType *child : children)
        if(CObjectType *found = child->findtype(id)) return found;
    return nullptr;
}

CObjectBase *createobjectbyname(const char *name)
{
    CObjectType *type = roottype.findtype(CObjectType::hashname(name));
    return type ? type->createobject() : nullptr;
}
