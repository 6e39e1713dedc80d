// The ground under the atmosphere: the lit surface colour as it arrives
// through the air, plus the light the air scatters towards the camera.
uniform sampler2D s2Tex;
uniform vec3 v3LightPos;
varying vec3 v3Inscatter, v3Transmit;

void main()
{
    vec3 colour = texture2D(s2Tex, gl_TexCoord[0].st).rgb;
    vec3 normal = texture2D(s2Tex, gl_TexCoord[1].st).rgb * (255.0 / 128.0) - 1.0;
    float lit = max(dot(normalize(normal), v3LightPos), 0.0);
    gl_FragColor = vec4(v3Inscatter + colour * lit * v3Transmit, 1.0);
}
