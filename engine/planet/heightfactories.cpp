// The two height factories: fractal relief computed per sample, and the same
// relief with its coarse octaves precomputed on six face images, so a node
// costs one lookup and, on raised ground only, the fine octaves.  Both know
// the band of heights their relief can reach.
#include <GL/glew.h>
#include <math.h>
#include "engine/planet/bodyinternal.h"

void CSimpleHeightMapFactory::readfractal(propertymap &props)
{
    seed = factoryint(props, "seed", 0);
    octaves = factoryfloat(props, "octaves", 0);
    roughness = factoryfloat(props, "roughness", 0);
    setparams(3, seed, 1 - roughness, 2.0f);
}

void CSimpleHeightMapFactory::init(propertymap &props) { readfractal(props); }

void CSimpleHeightMapFactory::buildnode(terrainnode *node)
{
    if(!seed) return;
    float maxheight = node->planet->maxheight;
    for(nodesample &s : nodesamples)
    {
        vec3 d = sampledir(s, 1.0f);
        const float p[3] = {d.x, d.y, d.z};
        s.height += carvedterrain(p, octaves, 1.0f, -0.1f) * maxheight;
    }
}

void CSimpleHeightMapFactory::carvedrange(const planetbody &planet, float &low, float &high) const
{
    float a = -planet.maxheight, b = carvedpeak(1.0f) * planet.maxheight;
    low = fminf(a, b);
    high = fmaxf(a, b);
}

void CSimpleHeightMapFactory::heightrange(const planetbody &planet, float &lowest, float &highest) const
{
    if(!seed) return;
    float low, high;
    carvedrange(planet, low, high);
    lowest += low;
    highest += high;
}

void CMixedHeightMapFactory::init(propertymap &props)
{
    readfractal(props);
    // the set-up divides by the size less one and allocates its square six times
    buffersize = clampfactoryint(props, "buffer.size", factoryint(props, "buffer.size", 128), 2, 1024);
    int size = buffersize;
    for(int f = 0; f < 6; f++)
    {
        imagebuffer &img = faces[f];
        img.init(size, size, 1, 1, GL_ALPHA, GL_FLOAT);
        float *out = (float *)img.data;
        for(int t = 0; t < size; t++)
            for(int i = 0; i < size; i++)
            {
                vec3 d = facetodir(f, float(i) / float(size - 1), float(t) / float(size - 1), 1.0f) * 2;
                float p[3] = {d.x, d.y, d.z};
                float v = noise(p) - 0.1f;
                for(int j = 1; j <= 4; j++)
                {
                    for(float &a : p) a *= lacunarity;
                    v += (noise(p) - 0.1f) * exponents[j];
                }
                out[t * size + i] = foldunit(v);
            }
    }
}

void CMixedHeightMapFactory::buildnode(terrainnode *node)
{
    const planetbody &planet = *node->planet;
    float reach = powf(lacunarity, 6);
    for(nodesample &s : nodesamples)
    {
        float j = 0;
        if(s.face < 6) faces[s.face].sample(&j, s.u, s.v);
        float x = j;
        if(j > 0)
        {
            vec3 d = sampledir(s, 1.0f) * reach;
            float p[3] = {d.x, d.y, d.z};
            float detail = fabsf(noise(p)) * exponents[6];
            for(int k = 1; k <= 6; k++)
            {
                for(float &a : p) a *= lacunarity;
                detail += fabsf(noise(p)) * exponents[5 + k];
            }
            x = j - sqrtf(j) * (1 - (1 - detail) * (1 - detail));
        }
        s.height = planet.radius + x * planet.maxheight;
    }
}

void CMixedHeightMapFactory::heightrange(const planetbody &planet, float &lowest, float &highest) const
{
    // the face images hold folded values in -1..1 and the carving is the
    // simple factory's: the heights before it do not count
    float low, high;
    carvedrange(planet, low, high);
    lowest = planet.radius + low;
    highest = planet.radius + high;
}
