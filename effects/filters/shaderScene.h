// Shader scenes and shader filters: a scene of the playlist that draws data/NAME.frag over the
// whole canvas, or over a copy of what the scenes before it drew in the frame, with the show's
// time, the canvas, the music, the scene's sync tracks and pictures as uniforms. A shader that
// declares a uniform gets it; one that does not is not asked.
//
// Uniforms of a shader with its own main():
//   float showTime, sceneTime, scenePercent, sceneLength   seconds, and 0..1 through the scene
//   vec2 canvasSize, windowSize                              1280 x 720, and the window in pixels
//   vec2 viewSize, viewOrigin                                the drawn area of the window in pixels
//   int frame                                                frames the scene has drawn, from 0
//   float musicLevel, musicBeat, musicBeatLow, musicBeatMid, musicBeatHigh, musicBeatPhase, musicTempo
//   sampler2D musicBands                                     SHADER_MUSIC_BANDS bands, 0..1 (red): y 0.25 now, y 0.75 smoothed
//   float <NAME>, int <NAME>                                 each decimal and integer scene variable (a sync track "Group:NAME")
//   sampler2D <name>                                         each picture named with shaderScenePicture
//   sampler2D screen                                         a filter's copy of the frame so far
// gl_TexCoord[0].xy runs from 0,0 at the canvas's lower left to 1,1 at its upper right.
// A pasted shader (mainImage) gets iTime (the scene's time), iTimeDelta, iFrame, iFrameRate,
// iResolution, iChannel0..3 with iChannelResolution, iMouse (0), iDate and iSampleRate; a
// filter's copy of the frame is its iChannel0, and pictures are named "iChannel1" and so on.
#pragma once

#include "system/player/player.h"

// Bands of the musicBands texture, from 40 Hz to 16 kHz.
#define SHADER_MUSIC_BANDS 64
// Pictures one shader scene may name.
#define SHADER_SCENE_MAX_PICTURES 8

// One line of a playlist: data/shaderName.frag (and .vert) drawn over the whole canvas from start
// for duration (the times of addPlayerScene). Null when the scene cannot be registered.
playerScene *addShaderScene(const char *sceneName, const char *start, const char *duration, const char *shaderName);
// The same as a filter over what the scenes before it drew in the frame, at any window size.
playerScene *addShaderFilter(const char *sceneName, const char *start, const char *duration, const char *shaderName);

// Binds a sync track in a shader scene (in the playlist, after its line): the shader reads the
// track's value as uniform float NAME, the part of "Group:NAME" after the colon. 0, or -1
// (logged) for a scene that is no shader scene or a name already bound.
int shaderSceneTrack(playerScene *scene, const char *trackName);
// Names a picture (a PNG of the data folder) a shader scene's shader reads as uniform
// sampler2D uniformName. 0, or -1 (logged) for a scene that is no shader scene or too many pictures.
int shaderScenePicture(playerScene *scene, const char *uniformName, const char *file);

// The callbacks of every shader scene and filter, for the player.
void shaderSceneInit(playerScene *scene);
void shaderSceneRun(playerScene *scene);
void shaderSceneDeinit(playerScene *scene);
