// The grass picture; its transparent parts fall to the alpha test.
uniform sampler2D s2Tex1;

void main()
{
    gl_FragColor = texture2D(s2Tex1, gl_TexCoord[0].st);
}
