// The sky of a planet seen from outside: the view ray crosses the atmosphere
// from where it enters to where it leaves, and only the far side of the
// sphere is kept, where the vertex is the point the ray leaves by.  The light
// scattered in along the way is handed on without its phase, which depends on
// the angle to the sun and is applied per fragment.
uniform vec3 v3CameraPos, v3LightPos, v3InvWavelength;
uniform float fCameraHeight, fCameraHeight2;
uniform float fInnerRadius, fInnerRadius2, fOuterRadius, fOuterRadius2;
uniform float fKrESun, fKmESun, fKr4PI, fKm4PI;
uniform float fScale, fScaleDepth, fScaleOverScaleDepth;
uniform int nSamples;
uniform float fSamples;
varying vec3 v3Rayleigh, v3Mie, v3Direction;
varying float fFarSide;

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
    float b = dot(v3CameraPos, ray);
    float root = sqrt(max(b * b - fCameraHeight2 + fOuterRadius2, 0.0));
    float enter = max(-b - root, 0.0);
    vec3 start = v3CameraPos + ray * enter;
    float travel = max(-b + root - enter, 0.0);
    fFarSide = dot(ray, pos) > 0.0 ? 1.0 : 0.0;
    vec3 extinction = v3InvWavelength * fKr4PI + fKm4PI;
    float segment = travel / fSamples;
    vec3 sum = vec3(0.0);
    for(int i = 0; i < nSamples; i++)
    {
        vec3 p = start + ray * (segment * (float(i) + 0.5));
        float depth = depthtolight(p) + depthbetween(start, p);
        sum += exp(-depth * extinction) * density(p);
    }
    sum *= segment * fScale;
    v3Rayleigh = sum * v3InvWavelength * fKrESun;
    v3Mie = sum * fKmESun;
    v3Direction = v3CameraPos - pos;
    gl_Position = ftransform();
}
