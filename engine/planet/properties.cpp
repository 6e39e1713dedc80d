// Planet property files: one key=value a line, '#' starting a comment, the
// first '=' splitting, trailing control bytes trimmed, a later line winning.
// Values are only ever read as numbers, vectors and the few names the
// renderer fixes; nothing in them is run.
#include <map>
#include <string>
#include <string.h>
#include "engine/planet/planet.h"

struct propertystore
{
    std::map<std::string, std::string> entries;
};

// longest line kept: a longer one stops the reading there
static const int maxpropertyline = 8191;

propertymap::propertymap() : prefix(new char[1]), store(new propertystore) { prefix[0] = '\0'; }

propertymap::~propertymap()
{
    delete store;
    delete[] prefix;
}

void propertymap::setprefix(const char *p)
{
    size_t n = strlen(p ? p : "");
    char *copy = new char[n + 1];
    memcpy(copy, p ? p : "", n + 1);
    delete[] prefix;
    prefix = copy;
}

static bool startswith(const char *text, const char *start) { return !strncmp(text, start, strlen(start)); }

// One line without its end into line (at most maxpropertyline characters);
// false at the end of the stream or on a line too long to keep.
static bool readline(FILE *f, std::string &line)
{
    line.clear();
    int c;
    while((c = fgetc(f)) != EOF)
    {
        if(c == '\n') return true;
        if(int(line.size()) == maxpropertyline) return false;
        line += char(c);
    }
    return !line.empty();
}

static void storeline(propertymap &map, const char *line)
{
    if(!line[0] || line[0] == '#') return;
    const char *eq = line;
    while(*eq && *eq != '=' && *eq != '#') eq++;
    if(*eq != '=') return;
    const char *value = eq + 1, *end = value;
    while(*end && *end != '#') end++;
    // blanks, tabs, carriage returns and every byte from 128 up
    while(end > value && (signed char)end[-1] <= 32) end--;
    if(end == value) return;
    std::string key(line, eq - line);
    if(map.prefix[0] && !startswith(key.c_str(), map.prefix)) key.insert(0, map.prefix);
    map.store->entries[key].assign(value, end - value);
}

void propertymap::load(FILE *f)
{
    if(!f) return;
    std::string line;
    // the text ends at a zero byte, as in any line read into a character buffer
    while(readline(f, line)) storeline(*this, line.c_str());
}

const char *propertymap::get(const char *key, const char *def) const
{
    std::string full = key;
    if(prefix[0] && !startswith(key, prefix)) full.insert(0, prefix);
    auto it = store->entries.find(full);
    return it == store->entries.end() ? def : it->second.c_str();
}

int propertymap::count() const { return int(store->entries.size()); }
