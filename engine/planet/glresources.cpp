// The GL objects of the planet renderer: GLSL programs loaded from a pair of
// files with a cache of uniform locations, float render targets, vertex
// buffers with a client-memory fallback and a latitude-longitude sphere.
// Extensions are reached through GLEW after a whole-word test of the
// extension string; what is missing is reported and left out.
#include <GL/glew.h>
#include <functional>
#include <map>
#include <math.h>
#include <string>
#include <string.h>
#include "engine/planet/planetinternal.h"

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

// Must run with a GL context current and before the rest of this code, since GLEW fills in the
// entry points that the other functions test and call. Returns null on success, otherwise GLEW's
// own text, which the caller does not free.
const char *initplanetgl()
{
    GLenum err = glewInit();
    return err == GLEW_OK ? nullptr : (const char *)glewGetErrorString(err);
}

// ---------------------------------------------------------------------------
// GLSL programs

// looked up by the caller's text without making a string of it: the pass
// asks every frame
struct uniformcache
{
    std::map<std::string, int, std::less<>> locations;
};

glslprogram::glslprogram() : program(0), vertexshader(0), fragmentshader(0), cache(new uniformcache) {}

// Only the cache goes here; the GL objects need release() to be called while the context is still
// current.
glslprogram::~glslprogram() { delete cache; }

static void deleteobject(unsigned int &object)
{
    // The pointer test matters where the extension is missing, because GLEW then leaves the entry
    // null. Zeroing the handle makes a second release do nothing.
    if(object && glDeleteObjectARB) glDeleteObjectARB(object);
    object = 0;
}

void glslprogram::release()
{
    deleteobject(fragmentshader);
    deleteobject(vertexshader);
    deleteobject(program);
    // Locations belong to one linked program, so a name kept over a reload could address the wrong
    // uniform.
    cache->locations.clear();
}

void glslprogram::infolog(unsigned int object)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if(length <= 0 || !curplanetlog || !curplanetlog->admits(sevinformation)) return;
    char *text = new char[length + 1];
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text);
    // The written count comes from the driver, so it serves as an index only when it lies inside
    // the length + 1 bytes; otherwise the text becomes empty.
    text[written >= 0 && written <= length ? written : 0] = '\0';
    // the compiler's text may hold '%': it is written as it is
    curplanetlog->write(sevinformation, text);
    delete[] text;
}

// the whole file as one zero-terminated text; null when it cannot be read
static char *readshaderfile(const char *path, GLint &length)
{
    // Binary mode keeps the size from ftell equal to the bytes fread delivers. The caller owns the
    // returned text and frees it with delete[].
    FILE *f = fopen(planetfilepath(path), "rb");
    if(!f) return nullptr;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    // ftell reports failure as -1, and 1 << 24 caps a shader at 16777216 bytes.
    if(size < 0 || size > (1 << 24))
    {
        fclose(f);
        return nullptr;
    }
    char *text = new char[size + 1];
    length = GLint(fread(text, 1, size_t(size), f));
    text[length] = '\0';
    fclose(f);
    return text;
}

// reads and compiles one shader; false with its messages written
static bool compileshader(unsigned int shader, const char *kind, const char *path, bool logfailure)
{
    GLint length = 0;
    char *text = readshaderfile(path, length);
    if(!text)
    {
        logerror("Failed to open %s", path);
        return false;
    }
    const GLcharARB *source = text;
    glShaderSourceARB(shader, 1, &source, &length);
    glCompileShaderARB(shader);
    delete[] text;
    GLint compiled = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if(compiled) return true;
    logerror("Failed to compile %s shader %s", kind, path);
    if(logfailure) glslprogram::infolog(shader);
    return false;
}

bool glslprogram::load(const char *vertexpath, const char *fragmentpath)
{
    release();
    if(!planethasglext("GL_ARB_shader_objects") || !glCreateProgramObjectARB)
    {
        logwarning("Shader objects not supported, unable to load %s", vertexpath);
        return false;
    }
    program = glCreateProgramObjectARB();
    vertexshader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    fragmentshader = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    loginfo("Compiling GLSL vertex shader %s", vertexpath);
    if(!compileshader(vertexshader, "vertex", vertexpath, true)) return false;
    loginfo("Compiling GLSL fragment shader %s", fragmentpath);
    if(!compileshader(fragmentshader, "fragment", fragmentpath, true)) return false;
    glAttachObjectARB(program, vertexshader);
    glAttachObjectARB(program, fragmentshader);
    glLinkProgramARB(program);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if(!linked) logerror("Failed to link shaders %s and %s", vertexpath, fragmentpath);
    // The link log is written on success too, as drivers may put warnings there; a compile log is
    // written only on failure.
    infolog(program);
    return linked != 0;
}

int glslprogram::uniform(const char *name)
{
    auto it = cache->locations.find(name);
    if(it != cache->locations.end()) return it->second;
    int location = program ? glGetUniformLocationARB(program, name) : -1;
    // A name GL does not know is stored as -1 like any other result, so it is asked for once per
    // load and not every frame. GL ignores a glUniform call on location -1.
    cache->locations[name] = location;
    return location;
}

int glslprogram::cachedcount() const { return int(cache->locations.size()); }

// ---------------------------------------------------------------------------
// Render targets

fbotarget::fbotarget()
    : colourtex(0), secondtex(0), framebuffer(0), depthbuffer(0), stencilbuffer(0), width(0), height(0),
      internalformat(0), texturetarget(0), filter(0)
{
}

static void deleterenderbuffer(unsigned int &rb)
{
    if(rb) glDeleteRenderbuffersEXT(1, &rb);
    rb = 0;
}

static void deletetexture(unsigned int &t)
{
    if(t) glDeleteTextures(1, &t);
    t = 0;
}

// Each handle is tested and zeroed, so this works on a half-built target, as in create's failure
// path, and may be called twice. Width, height and format keep their old values.
void fbotarget::release()
{
    deleterenderbuffer(stencilbuffer);
    deleterenderbuffer(depthbuffer);
    if(framebuffer) glDeleteFramebuffersEXT(1, &framebuffer);
    framebuffer = 0;
    deletetexture(secondtex);
    deletetexture(colourtex);
}

static const char *framebufferstatustext(GLenum status)
{
    switch(status)
    {
        case 36055: return "Framebuffer incomplete, missing attachment";
        case 36056: return "Framebuffer incomplete, duplicate attachment";
        case 36057: return "Framebuffer incomplete, attached images must have same dimensions";
        case 36058: return "Framebuffer incomplete, attached images must have same format";
        case 36059: return "Framebuffer incomplete, missing draw buffer";
        case 36060: return "Framebuffer incomplete, missing read buffer";
        case 36061: return "Unsupported framebuffer format";
        default: return "Unknown framebuffer status!";
    }
}

// The framebuffer must already be bound, since the attachment goes to whichever one is current.
// The caller keeps the returned handle for release.
static unsigned int attachrenderbuffer(GLenum format, GLenum attachment, int w, int h)
{
    GLuint rb = 0;
    glGenRenderbuffersEXT(1, &rb);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, w, h);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, rb);
    return rb;
}

bool fbotarget::create(int w, int h, unsigned int format, bool depth, bool stencil)
{
    bool supported = planethasglext("GL_EXT_framebuffer_object") && glGenFramebuffersEXT;
    if(supported) release();
    if(!supported)
    {
        logwarning("Framebuffer objects not supported, unable to create fame buffer");
        return false;
    }
    scratch.init(1024, 1024, 1, 4, GL_RGBA, GL_FLOAT);
    memset(scratch.data, 0, scratch.bytes());
    width = w;
    height = h;
    internalformat = format;
    // 512 by 512 gives a 2D texture with linear filtering and coordinates in 0..1; 640 by 480
    // gives a rectangle texture with nearest filtering, which is addressed in texels. Code that
    // binds the result has to go through texturetarget.
    bool square = w == h;
    texturetarget = square ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
    filter = square ? GL_LINEAR : GL_NEAREST;

    glGenTextures(1, &colourtex);
    glBindTexture(texturetarget, colourtex);
    glTexImage2D(texturetarget, 0, internalformat, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    // The default minification filter expects mipmaps, and with the single level given here a 2D
    // texture would count as incomplete.
    glTexParameteri(texturetarget, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(texturetarget, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(texturetarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(texturetarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, texturetarget, colourtex, 0);
    if(depth) depthbuffer = attachrenderbuffer(GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT_EXT, w, h);
    if(stencil) stencilbuffer = attachrenderbuffer(GL_STENCIL_INDEX8_EXT, GL_STENCIL_ATTACHMENT_EXT, w, h);

    // The check applies to the bound framebuffer, so it comes before the unbind; the unbind comes
    // before both returns, so later drawing goes to the window again.
    GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if(status == GL_FRAMEBUFFER_COMPLETE_EXT)
    {
        logdebug("Framebuffer complete");
        return true;
    }
    logerror("%s", framebufferstatustext(status));
    release();
    return false;
}

// ---------------------------------------------------------------------------
// Vertex buffers

void GLBufferObject::release()
{
    delete[] clientcopy;
    clientcopy = nullptr;
    size = 0;
    // An id of -1 marks the absence of a GL buffer. After Init exactly one of id and clientcopy is
    // set, and update and bind choose by that.
    if(id != -1)
    {
        GLuint b = GLuint(id);
        glDeleteBuffersARB(1, &b);
    }
    id = -1;
}

void GLBufferObject::Init(const vertexformat &format, int count, const void *data, unsigned int usage)
{
    release();
    // Set after release, which zeroes it. 100 vertices of stride 32 make 3200 bytes; a negative
    // count or stride counts as 0.
    size = size_t(count > 0 ? count : 0) * size_t(format.stride > 0 ? format.stride : 0);
    if(planethasglext("GL_ARB_vertex_buffer_object") && glGenBuffersARB)
    {
        GLuint b = 0;
        glGenBuffersARB(1, &b);
        id = int(b);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size), data, usage);
    }
    else
    {
        clientcopy = new unsigned char[size ? size : 1];
        if(data) memcpy(clientcopy, data, size);
    }
    loginfo("GLBufferObject Init passed");
}

void GLBufferObject::update(size_t offset, size_t bytes, const void *data)
{
    if(offset >= size || !data) return;
    // The offset is below size by now, so the subtraction cannot wrap: with size 100, offset 90
    // and 20 bytes asked for, 10 are written.
    if(bytes > size - offset) bytes = size - offset;
    if(clientcopy) memcpy(clientcopy + offset, data, bytes);
    else if(id != -1)
    {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(id));
        glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, GLintptrARB(offset), GLsizeiptrARB(bytes), data);
    }
}

// Attribute offsets are meant to be added to the returned pointer: null with a GL buffer bound
// makes them offsets into that buffer, the client copy makes them real addresses. In the second
// case buffer 0 has to be bound, or GL would take the addresses as offsets.
const unsigned char *GLBufferObject::bind() const
{
    if(glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, id != -1 ? GLuint(id) : 0);
    return id != -1 ? nullptr : clientcopy;
}

// ---------------------------------------------------------------------------
// Sphere

// Triangles of a fan and of a strip, wound as GL winds them.
namespace
{
    struct trianglelist
    {
        uint16_t *out;
        int n = 0;
        void put(int a, int b, int c)
        {
            out[n++] = uint16_t(a);
            out[n++] = uint16_t(b);
            out[n++] = uint16_t(c);
        }
        void fan(const int *v, int count)
        {
            // Five entries give three triangles, all sharing v[0]; fewer than three entries give
            // none.
            for(int i = 1; i + 1 < count; i++) put(v[0], v[i], v[i + 1]);
        }
        void strip(const int *v, int count)
        {
            // Each entry after the second closes a triangle with the two before it. Every other
            // triangle swaps its first two corners, or it would face the other way: entries 0 1 2
            // 3 give (0, 1, 2) and (2, 1, 3).
            for(int i = 0; i + 2 < count; i++)
                if(i & 1) put(v[i + 1], v[i], v[i + 2]);
                else put(v[i], v[i + 1], v[i + 2]);
        }
    };
}

// The triangles of the two pole fans and of the strips between the rings.
static void sphereindices(const spheremesh &s, uint16_t *out, int &count)
{
    trianglelist t;
    t.out = out;
    // Relies on the vertex order of build: 0 is the +z pole, the rings of sl vertices follow from
    // 1, and n - 1 is the -z pole. With 4 slices and 3 stacks n is 10: the top fan has 4
    // triangles, the one strip 8 and the bottom fan 4, which makes 48 indices.
    int sl = s.slices, n = s.count;
    int *v = new int[2 * sl + 4];
    int k = 0;
    v[k++] = 0;
    for(int j = 1; j <= sl; j++) v[k++] = j;
    v[k++] = 1;
    t.fan(v, k);
    // Here a is the first vertex of the upper ring of a pair. The last ring starts at n - 1 - sl
    // and has no ring below it, so the loop stops before it.
    for(int a = 1; s.stacks > 2 && a + sl < n - 1; a += sl)
    {
        int b = a + sl;
        k = 0;
        for(int j = 0; j < sl; j += 2)
        {
            v[k++] = a + j;
            v[k++] = b + j;
            v[k++] = a + j + 1;
            v[k++] = b + j + 1;
        }
        v[k++] = a;
        v[k++] = b;
        t.strip(v, k);
    }
    k = 0;
    v[k++] = n - 1;
    // The ring is walked backwards, because seen from the lower pole the forward order would wind
    // the other way.
    for(int j = n - 2; j >= n - 1 - sl; j--) v[k++] = j;
    v[k++] = n - 2;
    t.fan(v, k);
    delete[] v;
    count = t.n;
}

void spheremesh::build(float r, int sl, int st)
{
    // The old arrays go first, and the zeroed counts mean that a refused size leaves a mesh which
    // draw skips.
    delete[] vertices;
    delete[] indices;
    vertices = nullptr;
    indices = nullptr;
    count = 0;
    indexcount = 0;
    radius = r;
    slices = sl;
    stacks = st;
    long n = long(sl) * (st - 1) + 2;
    // the count is a 16-bit word and the draw needs a ring between the poles
    if(sl < 1 || st < 2 || n >= 65536)
    {
        logerror("Sphere mesh of %d slices and %d stacks is not supported", sl, st);
        return;
    }
    count = uint16_t(n);
    vertices = new spherevertex[count]();
    spherevertex *v = vertices;
    auto put = [&v](float x, float y, float z) {
        v->pos[0] = x;
        v->pos[1] = y;
        v->pos[2] = z;
        v++;
    };
    put(0, 0, r);
    for(int i = 1; i < st; i++)
        for(int j = 0; j < sl; j++)
        {
            float theta = i * (3.14159f / st), phi = j * (6.28318f / sl);
            float x = sinf(theta) * cosf(phi), y = sinf(theta) * sinf(phi), z = cosf(theta);
            float len = sqrtf(x * x + y * y + z * z), k = len > 0 ? r / len : 0;
            put(x * k, y * k, z * k);
        }
    put(0, 0, -r);
    // two fans of sl + 1 triangles at most and a strip of 2 sl + 2 a ring
    indices = new uint16_t[3 * (2 * (sl + 1) + long(st) * (2 * sl + 2))];
    sphereindices(*this, indices, indexcount);
}

void spheremesh::draw() const
{
    if(!vertices || !indexcount) return;
    // The vertices are client memory, so a buffer left bound by GLBufferObject must not stay
    // current while the pointers are set.
    if(glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(spherevertex), vertices[0].pos);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(spherevertex), vertices[0].colour);
    glDrawElements(GL_TRIANGLES, indexcount, GL_UNSIGNED_SHORT, indices);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}
