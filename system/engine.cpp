// The engine's start, frame and stop over the program record (see engine.h). No log line is
// written here: the entry's own lines carry its position header.
#include "system/engine.h"

#include <GL/gl.h>

#include "system/audio/musicFeatures.h"
#include "system/audio/sound.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/graphics/shader/shader.h"
#include "system/live/liveNotice.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

// ---- Module state ----
static struct {
    const engineProgram_t *program = nullptr;
    int soundStarted = 0;
    int registeredEarly = 0; // the playlist ran before the player's start-up
    engineHooks_t hooks = {};
} eng;

void engineSetHooks(const engineHooks_t *hooks)
{
    eng.hooks = hooks ? *hooks : engineHooks_t{};
    timerSetJumpHook(eng.hooks.clockJump);
    timerSetPauseHook(eng.hooks.clockPause);
    timerSetCaptionHook(eng.hooks.clockCaption);
    imageSetLoadHook(eng.hooks.imageLoaded);
    imageSetReuseHook(eng.hooks.imageReuse);
    inputSetEscapeHook(eng.hooks.escape);
}

engineHooks_t engineGetHooks(void) { return eng.hooks; }

// The clock's hooks of the engine's start, over whatever the owner installed beside them.
static void setClockHooks(timerJumpHook_t jump, timerPauseHook_t pause, timerCaptionHook_t caption)
{
    engineHooks_t hooks = eng.hooks;
    hooks.clockJump = jump;
    hooks.clockPause = pause;
    hooks.clockCaption = caption;
    engineSetHooks(&hooks);
}

// The one place a program record is put in: the player gets its playlist's registration and the
// music module its file from here, so no module below the engine calls the engine.
void engineSetProgram(const engineProgram_t *program)
{
    eng.program = program;
    playerSetPlaylistInit(enginePlaylistInit);
    soundSetMusicFile(enginePlaylistMusic());
    overlaySetPlaylistLength(enginePlaylistLength);
}

const engineProgram_t *engineGetProgram(void) { return eng.program; }

void engineRegisterPlaylist(void)
{
    enginePlaylistInit();
    eng.registeredEarly = 1;
}

void enginePlaylistInit(void)
{
    if (eng.registeredEarly) {
        eng.registeredEarly = 0;
        return;
    }
    if (eng.program && eng.program->playlistInit)
        eng.program->playlistInit();
}

float enginePlaylistLength(void)
{
    return eng.program && eng.program->playlistLength ? eng.program->playlistLength() : 0.0f;
}

const char *enginePlaylistMusic(void)
{
    return eng.program && eng.program->playlistMusic ? eng.program->playlistMusic() : nullptr;
}

const char *engineTitle(void) { return eng.program && eng.program->title ? eng.program->title : "Vandrel"; }

void engineStart(int muteSound, int changePosition, float startPosition)
{
    // The music follows the clock: placed at every new show time, held and let go with it.
    setClockHooks(soundSetPosition, soundSetPaused, windowSetTitleTimer);
    timerSetCaptionShowsEnd(!(eng.program && eng.program->captionWithoutEnd));
    windowSetTitle(engineTitle());
    playerInit();
    // A program without music (the drawing program) names none.
    eng.soundStarted = !muteSound && enginePlaylistMusic();
    if (eng.soundStarted)
        soundInit();
    timerInit(enginePlaylistLength());
    if (changePosition)
        timerAddTime(startPosition);
    timerUpdate();
    glClearColor(1, 1, 1, 1);
}

void engineFrame(void)
{
    overlayFrameBegin();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    timerUpdate();
    syncUpdate(); // live sync: bound variables take their tracks' values before the scenes run
    shaderLiveFrame(); // live mode: a saved shader is built again before the scenes draw with it
    playerRun();
    overlayRun(); // edit mode's view of the show, over the scenes; nothing unless made available
    liveNoticeDraw(); // edit mode's one line of what went wrong, over everything
}

void engineStop(void)
{
    playerDeinit();
    shaderReset();
    syncDeinit();
    if (eng.soundStarted)
        soundDeinit();
    eng.soundStarted = 0;
    overlayDeinit();
    liveNoticeSetEnabled(0);
    windowDeinit();
    fontDeinit();
    setClockHooks(nullptr, nullptr, nullptr);
    // Whatever the run left (a shifted or paused clock, the music's position, the scenes' wish
    // for the music's features), the next start begins as the first did.
    timerReset();
    soundSetPosition(0);
    musicFeaturesReset();
}
