// Tone mapping of the square float target: every colour channel goes from
// 0..infinity to 0..1 by 1 - exp(-exposure * value); alpha stays, so the
// world shows where no planet was drawn.
uniform sampler2D s2Test;
uniform float fExposure;

void main()
{
    vec4 c = texture2D(s2Test, gl_TexCoord[0].st);
    gl_FragColor = vec4(vec3(1.0) - exp(-fExposure * c.rgb), c.a);
}
