// GLSL programs from the data folder: data/NAME.frag with an optional data/NAME.vert, put
// together with the engine's prelude and their includes (shaderSource), compiled and linked
// through the extension entry points. The driver's messages are logged as "FILE:LINE: message"
// with the files' own lines. In live mode (--live, --sync) a saved shader or include is built
// again between two frames; a build that fails keeps the last good program.
#pragma once

// What the driver's messages of the last build of a shader were; for the on-screen notice.
#define SHADER_MESSAGE_MAX 512

// Loads and builds data/NAME.frag (and data/NAME.vert when there is one). Returns a handle for
// the calls below, also when the build failed (live mode may mend it); -1 when the driver has
// no shaders (logged once) or the name is null or empty. Called in an init callback.
int shaderLoad(const char *name);
// The program to draw with: the last good build, 0 when there never was one (or no handle).
unsigned int shaderGetProgram(int handle);
// Counts the good builds; a caller that keeps uniform locations asks again when it changes.
int shaderGetGeneration(int handle);
// 1 when the fragment file's entry is mainImage (a pasted shader with the customary uniforms).
int shaderIsMainImage(int handle);
// A uniform's location in the current program; -1 when the shader does not declare (or use) it.
int shaderGetUniform(int handle, const char *name);
// The messages of the last build that failed, one per line ("" after a good build).
const char *shaderGetError(int handle);
// Builds the shader again from its files now: 1 when the new program took over, 0 when the build
// failed and the last good one stays.
int shaderReload(int handle);
// Deletes the programs of the handle; the handle draws nothing from then on.
void shaderRelease(int handle);

// Live mode: from now on the files of every shader loaded are watched. Off by default.
void shaderSetLive(int on);
int shaderIsLive(void);
// Once per frame, before the scenes: builds again every shader one of whose files was saved
// since the last call. Reads no file and allocates nothing when nothing was saved.
void shaderLiveFrame(void);
// Forgets every shader and stops watching (the engine's stop); handles given out before are void.
void shaderReset(void);
