// OpenGL extensions: logs the driver's version and limits, checks the extensions the engine
// relies on, and fetches their entry points through the windowing library's lookup.
#include "system/extensions/gl/gl.h"

#include <SDL.h>

#include <cstring>

#include "system/debug/debugPrint.h"

// ---- Module state ----
int hasShaderExtension = 1;
// The flags start at 1 and openGlExtensionsCheck only clears them, so before the check they claim
// a support that is not yet established, and a second check with a fuller string does not raise a
// cleared one.
int hasVboExtension = 1;
int hasPointSpriteExtension = 1;

namespace glext {
// The pointers in this namespace are null until openGlExtensionsInit has run, and stay null
// afterwards when their group's flag was cleared, so a caller has to test the flag or the pointer
// before calling through one.
PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
PFNGLUNIFORM1FARBPROC glUniform1fARB = nullptr;
PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;
PFNGLUNIFORM2FARBPROC glUniform2fARB = nullptr;
PFNGLUNIFORM3FARBPROC glUniform3fARB = nullptr;
PFNGLUNIFORM4FARBPROC glUniform4fARB = nullptr;
PFNGLUNIFORM3FVARBPROC glUniform3fvARB = nullptr;
PFNGLUNIFORM1FVARBPROC glUniform1fvARB = nullptr;
PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB = nullptr;
PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB = nullptr;
} // namespace glext

// Both belong to multitexturing, which has no flag of its own, so the pointer itself is the test:
// graphicsRestoreDefaults goes beyond the first texture unit only when glActiveTextureARB_ptr is
// set.
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB_ptr = nullptr;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB_ptr = nullptr;

// Decides which flag a missing extension clears. GROUP_NONE clears none: the absence is only
// logged.
enum ExtensionGroup { GROUP_NONE, GROUP_SHADERS, GROUP_VBO, GROUP_POINT_SPRITES };

static const struct {
    const char *name;
    ExtensionGroup group;
} requiredExtensions[] = {
    {"GL_ARB_fragment_shader", GROUP_SHADERS},     {"GL_ARB_fragment_program", GROUP_SHADERS},
    {"GL_ARB_shading_language_100", GROUP_SHADERS}, {"GL_ARB_vertex_shader", GROUP_SHADERS},
    {"GL_ARB_shader_objects", GROUP_SHADERS},       {"GL_ARB_multitexture", GROUP_NONE},
    {"GL_EXT_texture_env_combine", GROUP_NONE},     {"GL_ARB_texture_compression", GROUP_NONE},
    {"GL_ARB_texture_cube_map", GROUP_NONE},        {"GL_ARB_texture_env_add", GROUP_NONE},
    {"GL_ARB_vertex_program", GROUP_NONE},          {"GL_ARB_vertex_buffer_object", GROUP_VBO},
    {"GL_ARB_point_sprite", GROUP_POINT_SPRITES},   {"GL_ARB_point_parameters", GROUP_POINT_SPRITES},
};

// T is deduced from the entry passed in, so the untyped address is cast to exactly that pointer's
// signature.
template <typename T> static void fetch(T &entry, const char *name)
{
    // The lookup needs a current context. A name it cannot resolve gives null, which is stored as
    // it is without touching the group's flag.
    entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

void openGlExtensionsCheck(const char *extensions)
{
    // strstr must not be given null, which glGetString returns when it fails, so null is replaced
    // before the loop.
    if (!extensions)
        extensions = "";
    for (const auto &ext : requiredExtensions) {
        // Plain substring search, as drivers list names separated by blanks.
        if (std::strstr(extensions, ext.name))
            continue;
        debugNote("Graphics card doesn't support %s", ext.name);
        // One missing member is enough to clear its group: without GL_ARB_vertex_shader alone,
        // hasShaderExtension drops to 0 even when the other four shader names are present.
        switch (ext.group) {
        case GROUP_VBO:
            debugNote("-> Extension is needed for Vertex Buffer Objects to work");
            hasVboExtension = 0;
            break;
        case GROUP_SHADERS:
            debugNote("->Extension is needed for Shaders to work");
            hasShaderExtension = 0;
            break;
        case GROUP_POINT_SPRITES:
            debugNote("->Extension is needed for Billboards to work");
            hasPointSpriteExtension = 0;
            break;
        default: break;
        }
    }
}

// Needs a current OpenGL context and has to run before anything calls through the pointers. The
// order matters: the check settles the flags, and the flags then decide which groups are fetched.
int openGlExtensionsInit(void)
{
    debugNote("Initializing OpenGL extensions");
    const GLubyte *version = glGetString(GL_VERSION);
    debugNote("OpenGL: %s", version ? (const char *)version : "");

    // GL_POINT_SIZE_RANGE writes two floats, smallest and largest, so the array needs both places
    // although only the largest is logged.
    GLfloat pointSize[2] = {0, 0};
    GLint textureUnits = 0, textureSize = 0;
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &textureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    debugNote("Max Texture Units: %d\nMax Texture Size: %d\nMax Point Size: %.2f", textureUnits, textureSize,
              pointSize[1]);

    const GLubyte *extensions = glGetString(GL_EXTENSIONS);
    debugNote("Checking for required OpenGL extensions");
    openGlExtensionsCheck((const char *)extensions);

    // Skipped when the group is incomplete, so its pointers keep their null.
    if (hasShaderExtension == 1) {
        fetch(glCreateProgramObjectARB, "glCreateProgramObjectARB");
        fetch(glDeleteObjectARB, "glDeleteObjectARB");
        fetch(glCreateShaderObjectARB, "glCreateShaderObjectARB");
        fetch(glShaderSourceARB, "glShaderSourceARB");
        fetch(glCompileShaderARB, "glCompileShaderARB");
        fetch(glGetObjectParameterivARB, "glGetObjectParameterivARB");
        fetch(glAttachObjectARB, "glAttachObjectARB");
        fetch(glGetInfoLogARB, "glGetInfoLogARB");
        fetch(glLinkProgramARB, "glLinkProgramARB");
        fetch(glUseProgramObjectARB, "glUseProgramObjectARB");
        fetch(glGetUniformLocationARB, "glGetUniformLocationARB");
        fetch(glUniform1fARB, "glUniform1fARB");
        fetch(glUniform1iARB, "glUniform1iARB");
        fetch(glUniform2fARB, "glUniform2fARB");
        fetch(glUniform3fARB, "glUniform3fARB");
        fetch(glUniform4fARB, "glUniform4fARB");
        fetch(glUniform3fvARB, "glUniform3fvARB");
        fetch(glUniform1fvARB, "glUniform1fvARB");
    }
    if (hasVboExtension == 1) {
        fetch(glGenBuffersARB, "glGenBuffersARB");
        fetch(glBindBufferARB, "glBindBufferARB");
        fetch(glBufferDataARB, "glBufferDataARB");
        fetch(glDeleteBuffersARB, "glDeleteBuffersARB");
    }
    if (hasPointSpriteExtension == 1) {
        fetch(glPointParameterfARB, "glPointParameterfARB");
        fetch(glPointParameterfvARB, "glPointParameterfvARB");
    }
    // Fetched whatever the check found, since a missing GL_ARB_multitexture clears no flag.
    fetch(glActiveTextureARB_ptr, "glActiveTextureARB");
    fetch(glMultiTexCoord2fARB_ptr, "glMultiTexCoord2fARB");

    // Missing GROUP_NONE extensions do not count: a driver lacking only GL_ARB_texture_cube_map
    // still gives 1, while one lacking only GL_ARB_point_sprite gives 0 although the shader and
    // buffer entry points were fetched.
    return (hasShaderExtension == 1 && hasVboExtension == 1 && hasPointSpriteExtension == 1) ? 1 : 0;
}
