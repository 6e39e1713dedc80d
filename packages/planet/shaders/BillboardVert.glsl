// A grass billboard: the four corners of a quad arrive on one point with the
// corner in the normal (x and y of +-0.5); they are spread out across the
// view, standing on the point, as wide and as high as fScale makes them.
uniform vec3 v3CameraPos, v3CameraView, v3CameraUp;
uniform float fScale;

void main()
{
    vec3 right = normalize(cross(v3CameraView, v3CameraUp));
    float size = fScale * 400.0;
    vec3 corner = right * (gl_Normal.x * size) + v3CameraUp * ((gl_Normal.y + 0.5) * size);
    gl_TexCoord[0] = vec4(gl_Normal.x + 0.5, 0.5 - gl_Normal.y, 0.0, 1.0);
    gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz + corner, 1.0);
}
