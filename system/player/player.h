// The scene player: the timeline of scenes and the time-string format, syncs (timed windows
// and repeating triggers of a scene), scene variables bound to a module's memory, and the
// start-up that initialises the scenes behind a loading bar.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- Records ----

// The time record handed to scene callbacks, and the window and time record of a sync.
typedef struct {
    float percent;
    float absolute;
    float now;
    float start;
    float end;
    float interval;
    float triggerStart;
    float triggerEnd;
} sceneTime_t;

struct playerScene;
struct sceneSync_t;
struct playerSceneVariables;

typedef void (*playerSceneCallback_t)(struct playerScene *scene);

// Sync states and types.
#define SYNC_OVER -1
#define SYNC_WAITING 0
#define SYNC_ON 1
#define SYNC_LAST_FRAME 2
#define SYNC_TYPE_WINDOW 1
#define SYNC_TYPE_TRIGGER 2

typedef struct sceneSync_t {
    int32_t active;  // SYNC_OVER, SYNC_WAITING, SYNC_ON or SYNC_LAST_FRAME
    int32_t type;    // SYNC_TYPE_WINDOW or SYNC_TYPE_TRIGGER
    sceneTime_t time;
    struct sceneSync_t *next;
} sceneSync_t;

// Variable types.
#define VARIABLE_DECIMAL 0
#define VARIABLE_INTEGER 1

typedef struct playerSceneVariables {
    const char *name;  // the caller's text, not copied
    int32_t type;      // VARIABLE_DECIMAL or VARIABLE_INTEGER
    size_t length;     // reserved
    struct playerScene *parentScene;
    union {
        float *decimal;
        int32_t *integer;
        char *string;
    } pointer;         // the bound memory, owned by the registering module
    union {
        float decimal;
        int32_t integer;
        char *string;
    } value;           // the held value, written into pointer at every update
    union {
        float *decimal;
        int32_t *integer;
    } minValue;        // reserved
    union {
        float *decimal;
        int32_t *integer;
    } maxValue;        // reserved
    struct {
        float *points;
        uint32_t pointsSize;
        float *curve;
        uint32_t curveSize;
    } bezier;          // reserved
    struct playerSceneVariables *next;
} playerSceneVariables;

typedef struct playerScene {
    const char *name;  // the caller's text, not copied
    float start;
    float end;         // exclusive
    playerSceneCallback_t init;
    playerSceneCallback_t run;
    playerSceneCallback_t deinit;
    sceneTime_t time;
    uint32_t variablesSize;  // reserved
    playerSceneVariables *variablesHead;
    playerSceneVariables *variablesTail;
    playerSceneVariables *variables;  // reserved
    sceneSync_t *syncHead;
    sceneSync_t *syncTail;
    sceneSync_t *sync;  // reserved
    struct playerScene *next;
} playerScene;

// ---- Timeline state (read-only for callers) ----
extern playerScene *playerSceneHead;
extern playerScene *playerSceneTail;
extern playerScene *playerScenePlayerHead;
extern playerScene *playerSceneCurrent;
extern uint32_t playerSceneSize;

// ---- Time strings ----
// "m:ss[.fff]", "#" in front marks an absolute show time. -1 for null or "N/A", -2 (logged)
// for text that is not in the format.
float convertTimeToSeconds(const char *time);
// Both write into a caller's buffer of at least 16 characters.
void convertSecondsToTime(float seconds, char *time);
void convertSecondsToAbsoluteTime(float seconds, char *time);

// ---- Timeline ----
playerScene *addPlayerScene(const char *name, const char *startString, const char *durationString,
                            playerSceneCallback_t init, playerSceneCallback_t run, playerSceneCallback_t deinit);
playerScene *getPlayerScene(const char *name);
void playScene(const char *name, playerScene *pScene);
void playerRun(void);
void cleanPlayerScene(void);
void playerDeinit(void);
void populateSceneTime(playerScene *scene);

// ---- Syncs ----
sceneSync_t *addSync(playerScene *pScene, const char *startString, const char *durationString);
sceneSync_t *addSyncAfterLast(playerScene *pScene, const char *startString, const char *durationString);
void setTriggerSync(sceneSync_t *sync, const char *intervalString);
int isSync(sceneSync_t *sync);
int checkSync(playerScene *pScene, sceneSync_t *sync, const char *startString, const char *durationString);
void populateSyncTime(sceneSync_t *sync);

// ---- Scene variables ----
playerSceneVariables *addVariableDecimal(playerScene *pScene, const char *name, float *value);
playerSceneVariables *addVariableInteger(playerScene *pScene, const char *name, int32_t *value);
playerSceneVariables *getVariable(playerScene *pScene, const char *variableName);
void setVariable(playerScene *pScene, playerSceneVariables *pSceneVar, const char *variableName, float decimal);
void updateSceneVariables(playerScene *pScene);

// ---- Start-up ----
// The playlist's registration, handed over by the engine from its program; null: none.
void playerSetPlaylistInit(void (*playlistInit)(void));
// The playlist registers its scenes, then each scene's init runs behind the loading bar.
void playerInit(void);
// The OpenGL state the scenes start from (depth and alpha tests, smoothing, texture generation
// planes, the viewport); playerInit sets it, live code sets it again after a roll-back.
void playerDefaultGlState(void);
// Test seam: called in every loading-screen frame right before its buffer swap, so the frame
// can be read back. Null (the default) calls nothing.
typedef void (*playerSwapHook_t)(void);
void playerSetLoadingSwapHook(playerSwapHook_t hook);
