// The screen quad of the planet pass: position and the coordinates into the
// float target pass straight through.
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
