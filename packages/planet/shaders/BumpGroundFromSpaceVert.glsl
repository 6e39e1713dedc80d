// Ground of a planet seen from outside the atmosphere: the light is scattered
// in between where the view ray enters the atmosphere and the ground, and the
// surface is seen dimmed by the air in front of it and by the air the
// sunlight crossed.  Optical depths are summed over short straight pieces:
// the density falls off exponentially with the height above the ground.
uniform vec3 v3CameraPos, v3LightPos, v3InvWavelength;
uniform float fCameraHeight, fCameraHeight2;
uniform float fInnerRadius, fInnerRadius2, fOuterRadius, fOuterRadius2;
uniform float fKrESun, fKmESun, fKr4PI, fKm4PI;
uniform float fScale, fScaleDepth, fScaleOverScaleDepth;
uniform int nSamples;
uniform float fSamples;
varying vec3 v3Inscatter, v3Transmit;

float density(vec3 p) { return exp((fInnerRadius - length(p)) * fScaleOverScaleDepth); }

// optical depth of the piece from a to b, in units of the atmosphere's depth
float depthbetween(vec3 a, vec3 b)
{
    vec3 step = (b - a) * 0.25;
    float sum = 0.0;
    for(int i = 0; i < 4; i++) sum += density(a + step * (float(i) + 0.5));
    return sum * length(step) * fScale;
}

// optical depth from p up to the sun; the planet's shadow blocks it all
float depthtolight(vec3 p)
{
    float b = dot(p, v3LightPos), c = dot(p, p);
    if(b < 0.0 && b * b - c + fInnerRadius2 > 0.0) return 1000.0;
    float leave = -b + sqrt(max(b * b - c + fOuterRadius2, 0.0));
    return depthbetween(p, p + v3LightPos * leave);
}

void main()
{
    vec3 pos = gl_Vertex.xyz;
    vec3 ray = pos - v3CameraPos;
    float far = length(ray);
    ray /= max(far, 0.000001);
    // the ray enters the atmosphere on its way from the camera
    float b = dot(v3CameraPos, ray);
    float enter = max(-b - sqrt(max(b * b - fCameraHeight2 + fOuterRadius2, 0.0)), 0.0);
    vec3 start = v3CameraPos + ray * enter;
    float travel = far - enter;
    vec3 extinction = v3InvWavelength * fKr4PI + fKm4PI;
    float segment = travel / fSamples;
    vec3 sum = vec3(0.0);
    for(int i = 0; i < nSamples; i++)
    {
        vec3 p = start + ray * (segment * (float(i) + 0.5));
        float depth = depthtolight(p) + depthbetween(start, p);
        sum += exp(-depth * extinction) * density(p);
    }
    v3Inscatter = sum * (segment * fScale) * (v3InvWavelength * fKrESun + fKmESun);
    v3Transmit = exp(-(depthbetween(start, pos) + depthtolight(pos)) * extinction);
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
    gl_Position = ftransform();
}
