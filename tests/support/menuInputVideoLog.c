/* Test helper, preloaded into the show program: writes every video mode the program asks for
 * ("<w>x<h> fullscreen=<0|1>") to the file named by VANDREL_VIDEO_LOG, then sets the mode.
 * Under a bare X server a full-screen window looks like any other, so the request is the
 * observable. Built as its own small library; not part of the support library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct SDL_Surface SDL_Surface;
typedef SDL_Surface *(*setVideoMode_t)(int, int, int, unsigned int);

#define VIDEO_FULLSCREEN 0x80000000u

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, unsigned int flags)
{
    setVideoMode_t real = (setVideoMode_t)dlsym(RTLD_NEXT, "SDL_SetVideoMode");
    const char *path = getenv("VANDREL_VIDEO_LOG");
    if (path) {
        FILE *f = fopen(path, "a");
        if (f) {
            fprintf(f, "%dx%d fullscreen=%d\n", width, height, (flags & VIDEO_FULLSCREEN) ? 1 : 0);
            fclose(f);
        }
    }
    return real ? real(width, height, bpp, flags) : NULL;
}
