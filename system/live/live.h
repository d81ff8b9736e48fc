// Live code: with --live the show's scenes and playlist are rebuilt by the show's own build when
// their sources change and swapped in between two frames, while the clock, the music, the window
// and the sync editor's connection stay. The program keeps the engine's state; the loaded module
// brings code only. Calls into loaded code run under a fault guard, so a crash in new code goes
// back to the last good code. Pictures the show loaded are loaded again when their files change.
// Nothing here runs unless liveStart is called.
#pragma once

#include <stddef.h>

// Where a live-capable program's sources and build are; written by the show's CMake files
// (vandrel_live) into a source of the program, so that --live needs no other set-up.
typedef struct liveBuild_t {
    const char *sourceDirs;  // the folders to watch, separated by ';'
    const char *buildDir;    // the build folder the module target lives in
    const char *target;      // the module's build target
    const char *moduleFile;  // the module file the build writes
} liveBuild_t;

// The symbol a loaded module exports: its program record (const engineProgram_t *).
#define LIVE_MODULE_ENTRY "vandrelLiveProgram"

// Memory the program keeps for a scene across swaps (a scene's own statics start fresh with each
// load): the same block for the same name, size and layout every time, zeroed the first time.
// layout is the caller's tag for the block's layout (a version to raise whenever the struct
// changes, or a hash of its members); a block kept under the name with another size or layout
// is given up with one line that says so, and a fresh zeroed one comes back. Call it in an init
// callback, not every frame. Works the same without --live.
void *liveKeep(const char *name, size_t size, unsigned long layout = 0);

// The record vandrel_live writes into a program; main() hands it over before the standard entry:
// liveSetBuild(LIVE_PROGRAM_BUILD). vandrel_live names the record for the program's own sources
// (VANDREL_LIVE_BUILD); built without it (by hand, or as the module) the program has none.
#ifdef VANDREL_LIVE_BUILD
extern "C" const liveBuild_t VANDREL_LIVE_BUILD;
#define LIVE_PROGRAM_BUILD (&VANDREL_LIVE_BUILD)
#else
#define LIVE_PROGRAM_BUILD ((const liveBuild_t *)0)
#endif
void liveSetBuild(const liveBuild_t *build);
// The build record the program handed over, or null: then --live says it is off.
const liveBuild_t *liveGetBuild(void);

// Starts live mode before the engine's start: the fault guard, the watcher beside the frame loop
// and the record of the pictures the scenes load. 0, or -1 (logged) when the program has no live build; live mode is then off.
int liveStart(void);
int liveIsActive(void);

// Once per frame before the frame's drawing: a finished build's swap, pictures changed on disk.
// (The transport keys are the sync module's, turned on by liveStart.)
void liveFrame(void);

// After the engine's stop: ends the watcher, unloads the module, removes the fault guard and the
// module copies, and hands the engine the program's own record again.
void liveStop(void);
