// The show's music: loads the playlist's music file through the audio layer, starts it,
// follows the clock's jumps, releases it at the end, and answers tracker-row syncs.
#pragma once

// The music file soundInit plays, handed over by the engine from its program ("data/..."; null:
// none). The text is copied.
void soundSetMusicFile(const char *file);
void soundInit(void);
void soundDeinit(void);
// The clock's hooks (see timer.h). The music starts held, placed at the position last given,
// and goes when the clock's first reading lets it; it keeps no pause of its own.
// Puts the music at a show time: position seconds from its beginning, or, below zero, silent
// for -position seconds and then from its beginning.
void soundSetPosition(float position);
// Holds the music where it is (1) or lets it play on (0); nothing without music.
void soundSetPaused(int paused);
// The tracker position of the music; -1 when it has none (no music, or not a tracker module).
int sound_getOrder(void);
int sound_getRow(void);
int sound_isSync(int instrument);

// Seam: where sound_getOrder and sound_getRow read the tracker position, with the calling
// convention of FMOD_Channel_GetPosition (unit AUDIO_UNIT_ORDER or AUDIO_UNIT_ROW of fmod.h;
// returns 0 on success). Null restores the playing channel. Tests script positions with it.
typedef int (*soundPositionSource_t)(unsigned int *position, unsigned int unit);
void soundSetPositionSource(soundPositionSource_t source);
