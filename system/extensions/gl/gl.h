// OpenGL extensions: logs the driver's facts, checks the 14 extensions the engine relies on,
// and fetches the extension entry points through the windowing library's lookup.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

extern int hasShaderExtension;
extern int hasVboExtension;
extern int hasPointSpriteExtension;

// The entry points live in their own namespace so that they never interpose on the
// driver's exported functions of the same name; callers use the plain names.
namespace glext {
extern PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
extern PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
extern PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
extern PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
extern PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
extern PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
extern PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
extern PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
extern PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
extern PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
extern PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
extern PFNGLUNIFORM1FARBPROC glUniform1fARB;
extern PFNGLUNIFORM1IARBPROC glUniform1iARB;
extern PFNGLUNIFORM2FARBPROC glUniform2fARB;
extern PFNGLUNIFORM3FARBPROC glUniform3fARB;
extern PFNGLUNIFORM4FARBPROC glUniform4fARB;
extern PFNGLUNIFORM3FVARBPROC glUniform3fvARB;
extern PFNGLUNIFORM1FVARBPROC glUniform1fvARB;
extern PFNGLGENBUFFERSARBPROC glGenBuffersARB;
extern PFNGLBINDBUFFERARBPROC glBindBufferARB;
extern PFNGLBUFFERDATAARBPROC glBufferDataARB;
extern PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
extern PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB;
extern PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB;
} // namespace glext
using namespace glext;

extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB_ptr;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB_ptr;

int openGlExtensionsInit(void);
// The extension check alone, on a given extension string: logs the missing names and
// clears the group flags. openGlExtensionsInit runs it on the driver's string.
void openGlExtensionsCheck(const char *extensions);
