// The sky's colour towards the camera: Rayleigh light scattered evenly fore
// and aft, Mie light gathered around the sun by the asymmetry g.  It is added
// to what lies behind; its brightness is its cover.
uniform vec3 v3LightPos;
uniform float g, g2;
varying vec3 v3Rayleigh, v3Mie, v3Direction;
varying float fFarSide;

void main()
{
    if(fFarSide < 0.5) discard;
    float c = dot(v3LightPos, v3Direction) / max(length(v3Direction), 0.000001);
    float c2 = 1.0 + c * c;
    float rayleigh = 0.75 * c2;
    float mie = 1.5 * ((1.0 - g2) / (2.0 + g2)) * c2 / pow(1.0 + g2 - 2.0 * g * c, 1.5);
    vec3 colour = rayleigh * v3Rayleigh + mie * v3Mie;
    gl_FragColor = vec4(colour, clamp(max(colour.r, max(colour.g, colour.b)), 0.0, 1.0));
}
