// A tiny SDL 1.2 + GL program that stands in for the game while the end-to-end
// harness is proven: it opens a window, clears it, draws one triangle, reads the
// frame back into a 24-bit BMP and exits with a chosen status.
//   gltoy [-wW] [-hH] [-cR,G,B] [-sFILE] [-eSTATUS]
#include <SDL.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool writeshot(const char *name, int w, int h)
{
    unsigned char *pixels = new unsigned char[w * h * 3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    if(!s) { delete[] pixels; return false; }
    // GL rows run bottom-up and are tightly packed; the surface's rows have its own pitch
    for(int y = 0; y < h; y++)
        memcpy((unsigned char *)s->pixels + y * s->pitch, pixels + (h - 1 - y) * w * 3, w * 3);
    bool ok = SDL_SaveBMP(s, name) == 0;
    SDL_FreeSurface(s);
    delete[] pixels;
    return ok;
}

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int w = 320, h = 240, status = 0;
    int r = 0, g = 0, b = 255;
    const char *shot = nullptr;
    for(int i = 1; i < argc; i++)
    {
        const char *a = argv[i];
        if(a[0] != '-' || !a[1]) { printf("gltoy: bad argument %s\n", a); return 2; }
        switch(a[1])
        {
            case 'w': w = atoi(a + 2); break;
            case 'h': h = atoi(a + 2); break;
            case 'c': if(sscanf(a + 2, "%d,%d,%d", &r, &g, &b) != 3) { printf("gltoy: bad colour %s\n", a + 2); return 2; } break;
            case 's': shot = a + 2; break;
            case 'e': status = atoi(a + 2); break;
            default: printf("gltoy: unknown option %s\n", a); return 2;
        }
    }
    if(SDL_Init(SDL_INIT_VIDEO) < 0) { printf("gltoy: SDL_Init failed: %s\n", SDL_GetError()); return 3; }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(!SDL_SetVideoMode(w, h, 0, SDL_OPENGL)) { printf("gltoy: no GL window: %s\n", SDL_GetError()); SDL_Quit(); return 3; }
    printf("gltoy: renderer %s\n", (const char *)glGetString(GL_RENDERER));
    glViewport(0, 0, w, h);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION); glLoadIdentity();
    glMatrixMode(GL_MODELVIEW); glLoadIdentity();
    glColor3ub(255, 255, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f); glVertex2f(0.5f, -0.5f); glVertex2f(0, 0.5f);
    glEnd();
    glFinish();
    if(shot)
    {
        if(!writeshot(shot, w, h)) { printf("gltoy: could not write %s\n", shot); SDL_Quit(); return 4; }
        printf("gltoy: wrote %s\n", shot);
    }
    SDL_GL_SwapBuffers();
    SDL_Quit();
    printf("gltoy: exit %d\n", status);
    return status;
}
