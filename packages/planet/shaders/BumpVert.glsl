// Ground of a planet without an atmosphere: the colour tile and the normal
// tile are both read from the atlas, each through its own texture matrix.
void main()
{
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
    gl_Position = ftransform();
}
