// Tone mapping of the screen-sized float target, a rectangle texture
// addressed in pixels: every colour channel goes from 0..infinity to 0..1 by
// 1 - exp(-exposure * value); alpha stays.
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect s2Test;
uniform float fExposure;

void main()
{
    vec4 c = texture2DRect(s2Test, gl_TexCoord[0].st);
    gl_FragColor = vec4(vec3(1.0) - exp(-fExposure * c.rgb), c.a);
}
