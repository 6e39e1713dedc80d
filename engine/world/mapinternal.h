// What the entity and map files call in neighbouring folders. Each one has a
// weak do-the-least definition in mapservices.cpp, so the owner's own
// definition takes its place as soon as it is linked in.  Not for other folders.
#pragma once
#include "engine/world/map.h"

// geometry and lighting
void freelightmaps();
void clearpvs();
void setunlitlighting();
void resetlighting();
void rotatelmdirections();
void flushlightcache(int index);
void relightentity(mapentity &e, float height);
void refreshvabounds(vertexarray *va, bool force);
void vamarkstale(vertexarray *va);           // full box stale (-1 in its first component)
bool vaisstale(vertexarray *va);
void vaaddmodelset(vertexarray *va, cubeentlists *set);
void varemovemodelset(vertexarray *va, cubeentlists *set); // every occurrence; frees an empty list
// vertex arrays for the OBJ export: false past the last one or for one without buffers
int objvertexarraycount();
bool objvertexarray(int i, dynarray<vec3> &positions, dynarray<uint16_t> &indices, int &firstvertex);

// models: the map-model slot's name, or null when the slot does not exist
const char *mapmodelslotname(int slot);
// the cached (or first computed) box of the slot's model; false when it does not load
bool mapmodelbox(int slot, vec3 &centre, vec3 &radius);
bool preloadmapmodel(int slot); // with the progress text

// effects, sound, editor
void wipeparticles();
void removealldecals();
void resetmapsounds();
void cancelsel();
void trimundos(int limit);

// physics and the player
float camerayaw();

// the loading picture of a map, null when there is none (the placeholder counts as none)
struct gltexture;
gltexture *mappicture(const char *path);

// entity lists of one cube and of a whole tree (before it is freed)
void releaseentlists(cube &c);
void releasetreelists(cube *arr);

// the map code's own helpers shared by its files
void replaceoctree(cube *root);                    // frees the old tree with its lists
void setvarquietly(const char *name, int value);   // no change hook; a setting not linked in is skipped
