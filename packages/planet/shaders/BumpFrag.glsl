// Ground of a planet without an atmosphere, lit by the sun through the normal
// tile (bytes 128 * n + 128 per component, planet space).
uniform sampler2D s2Tex;
uniform vec3 v3LightPos;

void main()
{
    vec3 colour = texture2D(s2Tex, gl_TexCoord[0].st).rgb;
    vec3 normal = texture2D(s2Tex, gl_TexCoord[1].st).rgb * (255.0 / 128.0) - 1.0;
    float lit = max(dot(normalize(normal), v3LightPos), 0.0);
    gl_FragColor = vec4(colour * (0.1 + 0.9 * lit), 1.0);
}
