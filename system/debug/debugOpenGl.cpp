// OpenGL error checks after scenes and start-up steps. Stack errors are dropped: the engine's
// matrix push/pop pairs around scenes make them routine noise rather than faults.
#include "system/debug/debugOpenGl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "system/debug/debugPrint.h"

// ---- Module state ----
static GLenum openGlError = GL_NO_ERROR;
static GLenum previousOpenGlError = GL_NO_ERROR;
static bool outOfMemorySaid = false;

static bool isStackError(GLenum e) { return e == GL_STACK_OVERFLOW || e == GL_STACK_UNDERFLOW; }

int isOpenGlError(void)
{
    openGlError = glGetError();
    if (openGlError == GL_NO_ERROR || isStackError(openGlError))
        return 0;
    return openGlError == previousOpenGlError ? 1 : 2;
}

int getOpenGlError(void) { return (int)openGlError; }

void printOpenGlErrors(void)
{
    GLenum e = openGlError;
    // Bounded: a lost context can report errors forever.
    for (int guard = 0; e != GL_NO_ERROR && guard < 64; ++guard) {
        if (e == GL_OUT_OF_MEMORY) {
            // The driver may end the show without a word of its own soon after: say it once, plainly.
            if (!outOfMemorySaid)
                debugError("OpenGL Error: out of memory: the graphics driver could not get the memory it needed; "
                           "what it draws may be missing, and it may end the show.");
            outOfMemorySaid = true;
            previousOpenGlError = e;
        } else if (!isStackError(e)) {
            const GLubyte *text = gluErrorString(e);
            debugError("OpenGL Error: %s", text ? (const char *)text : "unknown error");
            previousOpenGlError = e;
        }
        openGlError = glGetError();
        e = openGlError;
    }
}

void printOpenGlShaderInfo(unsigned int) {}
void printOpenGlShaderProgramInfo(unsigned int) {}
