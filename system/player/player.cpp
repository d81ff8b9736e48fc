// The scene player. Keeps the show's timeline (scenes with a [start, end) interval on the show
// clock and init/run/deinit callbacks), reads and writes the "m:ss.fff" time strings, advances
// the syncs of a scene, writes scene variables into their modules' memory, and at start-up
// initialises every scene behind a loading bar. All records are allocated at registration and
// freed at clean-up; a frame allocates nothing.
#include "system/player/player.h"

#include <SDL.h>
#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "system/debug/debugOpenGl.h"
#include "system/debug/debugPrint.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/font/font.h"
#include "system/graphics/graphics.h"
#include "system/math/convert/convert.h"
#include "system/timer/timeText.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// ---- Module state ----
playerScene *playerSceneHead = nullptr;
playerScene *playerSceneTail = nullptr;
// Where playerRun starts its walk; addPlayerScene sets it to the first scene registered.
playerScene *playerScenePlayerHead = nullptr;
// The scene being initialised, run or released, and also the cursor of the loop in playerRun; null
// once those loops have ended. playScene does not set it.
playerScene *playerSceneCurrent = nullptr;
uint32_t playerSceneSize = 0;
static playerSwapHook_t loadingSwapHook = nullptr;
static void (*playlistRegistration)(void) = nullptr;

// Room for the text after the seconds (".fff"): longer text is cut at this many characters.
static const size_t TIME_REST_ROOM = 7;
// A window sync ends this much before its end, so a frame landing just short of it is the last.
static const float SYNC_END_MARGIN = 0.005f;

// Loading screen geometry, in the 800 x 600 units of its 2D projection.
static const int LOADING_SX = 300;
static const int LOADING_MAXX = 500;
static const int LOADING_SY = 298;
static const int LOADING_EY = 302;
static const int LOADING_FRAME_GAP = 5;

// ==== [SECTION] Time strings ====

// One integer as a scanf "%d" reads it: leading blanks, an optional sign, digits. Returns
// false when there are no digits. Values beyond the int range are held at its limits.
static bool scanInteger(const char *&p, long &value)
{
    // When there are no digits strtol leaves end at p, and the function returns with p and value
    // untouched.
    char *end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p)
        return false;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    value = v;
    p = end;
    return true;
}

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Returns seconds, -1 for null or "N/A", and -2 when the text after the seconds does not start
// with a dot. "1:27.5" gives 60 + 27 + 0.5 = 87.5. Parts that cannot be read count as 0, and "5"
// without a colon is five minutes, 300. Callers here do not test for the negative values but
// calculate with them.
float convertTimeToSeconds(const char *time)
{
    if (!time || std::strcmp(time, "N/A") == 0)
        return -1.0f;
    // The mark for absolute times has no effect on the number; callers ask isAbsolute about it
    // separately.
    const char *p = time[0] == '#' ? time + 1 : time;

    long minutes = 0, seconds = 0;
    char rest[TIME_REST_ROOM + 1] = "";
    if (scanInteger(p, minutes) && *p == ':') {
        ++p;
        if (scanInteger(p, seconds)) {
            while (isBlank(*p))
                ++p;
            size_t n = 0;
            // The dot counts towards the limit, so ".1234567" is cut to ".123456"; the array has
            // one more place for the terminator.
            while (p[n] != '\0' && !isBlank(p[n]) && n < TIME_REST_ROOM) {
                rest[n] = p[n];
                ++n;
            }
            rest[n] = '\0';
        }
    }

    if (rest[0] != '\0' && rest[0] != '.') {
        debugNote("Function convertTimeToSeconds(%%s) failed: time \"%s\" is not in format %%d:%%d.%%d", time);
        return -2.0f;
    }
    float fraction = rest[0] != '\0' ? std::strtof(rest, nullptr) : 0.0f;
    // Summed in double and rounded once, so large minute counts do not lose the fraction in
    // intermediate steps.
    return (float)(60.0 * (double)minutes + (double)seconds + (double)fraction);
}

// Whole minutes, seconds and milliseconds of s, cut toward zero (87.1, a hair below as a
// float, is 1:27.099); values beyond what the text can show hold at its bound.
static void writeTime(float s, char *time, bool absolute)
{
    if (!time)
        return;
    // The mark takes the first character and leaves 15 of the 16 that both branches assume, so
    // callers must supply at least 16 characters.
    if (absolute) {
        time[0] = '#';
        timeTextFormat(time + 1, 15, s, TIME_TEXT_MILLIS);
    } else {
        timeTextFormat(time, 16, s, TIME_TEXT_MILLIS);
    }
}

void convertSecondsToTime(float seconds, char *time) { writeTime(seconds, time, false); }

void convertSecondsToAbsoluteTime(float seconds, char *time) { writeTime(seconds, time, true); }

static bool isAbsolute(const char *timeString) { return timeString && timeString[0] == '#'; }

// ==== [SECTION] Timeline ====

playerScene *getPlayerScene(const char *name)
{
    if (!name)
        return nullptr;
    for (playerScene *scene = playerSceneHead; scene; scene = scene->next)
        if (scene->name && std::strcmp(scene->name, name) == 0)
            return scene;
    return nullptr;
}

// Appends a scene to the timeline, so registration order is also the order of initialising,
// running and releasing. Names must be unique. The name pointer is stored, not the text, so the
// string has to outlive the scene.
playerScene *addPlayerScene(const char *name, const char *startString, const char *durationString,
                            playerSceneCallback_t init, playerSceneCallback_t run, playerSceneCallback_t deinit)
{
    if (!name) {
        debugNote("Cannot insert scene without a name!");
        return nullptr;
    }
    if (getPlayerScene(name)) {
        debugNote("Cannot insert scene \"%s\" because it already exists!", name);
        return nullptr;
    }
    float start = convertTimeToSeconds(startString);
    float d = convertTimeToSeconds(durationString);
    // From a start of "1:00", a duration of "0:30" ends at 90, while "#1:20" ends at 80 on the
    // show clock. A duration of "N/A" puts the end one second before the start, an empty interval
    // that playerRun skips.
    float end = isAbsolute(durationString) ? d : start + d;

    playerScene *scene = new (std::nothrow) playerScene();
    if (!scene) {
        debugNote("Cannot insert scene \"%s\": out of memory", name);
        return nullptr;
    }
    scene->name = name;
    scene->start = start;
    scene->end = end;
    scene->init = init;
    scene->run = run;
    scene->deinit = deinit;
    // addSync works from time.start, possibly before the first populateSceneTime, so the bounds
    // are copied at registration.
    scene->time.start = start;
    scene->time.end = end;

    if (!playerSceneHead) {
        playerSceneHead = scene;
        playerScenePlayerHead = scene;
    } else {
        playerSceneTail->next = scene;
    }
    playerSceneTail = scene;
    playerSceneSize++;
    return scene;
}

// Refreshes the times the callbacks read, for the scene and then its syncs. In a scene from 10 to
// 20 at clock 12.5, percent is 0.25 and now is the 7.5 seconds remaining. Nothing is clamped, so
// outside the interval percent falls below 0 or rises above 1.
void populateSceneTime(playerScene *scene)
{
    if (!scene)
        return;
    float t = timerGetTime();
    scene->time.percent = (t - scene->start) / (scene->end - scene->start);
    scene->time.absolute = t;
    scene->time.now = scene->end - t;
    scene->time.start = scene->start;
    scene->time.end = scene->end;
    scene->time.interval = 0;
    scene->time.triggerStart = 0;
    scene->time.triggerEnd = 0;
    for (sceneSync_t *sync = scene->syncHead; sync; sync = sync->next)
        populateSyncTime(sync);
}

// Runs one scene whatever its interval says; a given pScene takes precedence over the name. Unlike
// playerRun it neither saves the GL matrix nor checks for GL errors.
void playScene(const char *name, playerScene *pScene)
{
    playerScene *scene = pScene ? pScene : getPlayerScene(name);
    if (!scene)
        return;
    populateSceneTime(scene);
    if (scene->run)
        scene->run(scene);
}

static void drawScreenBorder(void)
{
    int w = getScreenWidth();
    int h = getScreenHeight();
    perspective2dBegin(w, h);
    glBegin(GL_LINE_LOOP);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(1.0f, (float)h);
    glVertex2f((float)w, (float)h);
    glVertex2f((float)w, 1.0f);
    glEnd();
    perspective2dEnd();
}

void playerRun(void)
{
    // One reading decides which scenes run in this frame. With intervals [0, 10) and [10, 20), a
    // time of exactly 10 runs the second scene and not the first.
    const float t = timerGetTime();
    // The walk continues from playerSceneCurrent, not from scene, so a run callback must not leave
    // that pointer null or clear the timeline.
    for (playerScene *scene = playerScenePlayerHead; scene; scene = playerSceneCurrent->next) {
        playerSceneCurrent = scene;
        if (!(scene->start <= t && scene->run && t < scene->end))
            continue;
        // Keeps a scene's transformations from reaching the next one. The callback has to return
        // with its own pushes popped and the same matrix mode selected.
        glPushMatrix();
        populateSceneTime(scene);
        scene->run(scene);
        glPopMatrix();
        // Checked after each scene so that the message can name the one that was running.
        if (isOpenGlError()) {
            debugError("OpenGL problems in scene '%s'", scene->name);
            printOpenGlErrors();
        }
    }
    playerSceneCurrent = nullptr;

    if (getScreenWidth() < getWindowWidth())
        drawScreenBorder();
}

// Frees the records alone; the module memory the variables point to belongs to the modules and is
// left untouched.
static void freeSceneRecords(playerScene *scene)
{
    while (scene->variablesHead) {
        playerSceneVariables *next = scene->variablesHead->next;
        delete scene->variablesHead;
        scene->variablesHead = next;
    }
    scene->variablesTail = nullptr;
    while (scene->syncHead) {
        sceneSync_t *next = scene->syncHead->next;
        delete scene->syncHead;
        scene->syncHead = next;
    }
    scene->syncTail = nullptr;
}

void cleanPlayerScene(void)
{
    playerScene *scene = playerSceneHead;
    while (scene) {
        playerSceneCurrent = scene;
        // Runs before the scene's records are freed, so the callback can still use its syncs and
        // variables. It is also called when playerInit stopped early and this scene's init never
        // ran, so deinit has to cope with that.
        if (scene->deinit) {
            scene->deinit(scene);
            if (isOpenGlError()) {
                debugError("OpenGL deinitialization problems in %s", scene->name);
                printOpenGlErrors();
            }
        }
        freeSceneRecords(scene);
        // The link has to be read before the scene is deleted.
        playerScene *next = scene->next;
        delete scene;
        scene = next;
    }
    // The timeline is empty again, so nothing can reach the freed records.
    playerSceneHead = nullptr;
    playerSceneTail = nullptr;
    playerScenePlayerHead = nullptr;
    playerSceneCurrent = nullptr;
    playerSceneSize = 0;
}

void playerDeinit(void) { cleanPlayerScene(); }

// ==== [SECTION] Syncs ====

void populateSyncTime(sceneSync_t *sync)
{
    if (!sync) {
        debugNote("populateSyncTime error: parameter sync cannot be NULL");
        return;
    }
    float t = timerGetTime();
    sync->time.absolute = t;
    // A trigger's percent measures the wait for its next firing: with triggerStart 12 and interval
    // 2, clock 11 gives (11 - 10) / 2 = 0.5, and 1 is reached at 12. Its now counts down to
    // triggerEnd instead. A window from 10 to 14 gives 0.25 at the same clock. Neither is clamped.
    if (sync->type == SYNC_TYPE_TRIGGER) {
        sync->time.now = sync->time.triggerEnd - t;
        sync->time.percent = (t - (sync->time.triggerStart - sync->time.interval)) / sync->time.interval;
    } else {
        sync->time.now = sync->time.end - t;
        sync->time.percent = (t - sync->time.start) / (sync->time.end - sync->time.start);
    }
}

// Appends a window sync to the scene. Unmarked starts count from the scene's start and unmarked
// durations from the sync's start: in a scene starting at 10, "0:05" and "0:02" give 15 to 17. A
// leading "#" makes either one a time on the show clock.
sceneSync_t *addSync(playerScene *pScene, const char *startString, const char *durationString)
{
    if (!pScene) {
        debugNote("Could not add sync, playerScene is NULL");
        return nullptr;
    }
    sceneSync_t *sync = new (std::nothrow) sceneSync_t();
    if (!sync) {
        debugNote("Could not add sync to scene \"%s\": out of memory", pScene->name);
        return nullptr;
    }
    sync->next = nullptr;
    sync->active = SYNC_WAITING;
    sync->type = SYNC_TYPE_WINDOW;

    float s = convertTimeToSeconds(startString);
    float d = convertTimeToSeconds(durationString);
    // A negative scene start, such as the -1 from "N/A", counts as 0 so that it does not shift the
    // sync.
    float base = pScene->time.start < 0 ? 0.0f : pScene->time.start;
    sync->time.start = isAbsolute(startString) ? s : base + s;
    sync->time.end = isAbsolute(durationString) ? d : sync->time.start + d;

    if (!pScene->syncHead)
        pScene->syncHead = sync;
    else
        pScene->syncTail->next = sync;
    pScene->syncTail = sync;

    // Prepares for setTriggerSync, which computes triggerEnd from this triggerStart; the first
    // firing therefore falls on the sync's start.
    sync->time.triggerStart = sync->time.start;
    sync->time.triggerEnd = sync->time.end;
    return sync;
}

sceneSync_t *addSyncAfterLast(playerScene *pScene, const char *startString, const char *durationString)
{
    if (!pScene) {
        debugNote("Could not add sync after last sync, playerScene is NULL");
        return nullptr;
    }
    char absoluteStart[16];
    // The start string is an offset from the end of the last sync: "0:01" after a sync ending at
    // 15 becomes 16. It is passed on as an absolute time so that addSync does not add the scene's
    // start again; going through text cuts it to milliseconds. Without an earlier sync this
    // behaves like addSync.
    if (pScene->syncTail) {
        float start = convertTimeToSeconds(startString) + pScene->syncTail->time.end;
        convertSecondsToAbsoluteTime(start, absoluteStart);
        startString = absoluteStart;
    }
    return addSync(pScene, startString, durationString);
}

// Turns a sync into one that fires repeatedly, interval seconds apart, until its end. Call it
// after addSync, which sets the triggerStart used here. The interval must not be zero, because
// populateSyncTime divides by it.
void setTriggerSync(sceneSync_t *sync, const char *intervalString)
{
    if (!sync) {
        debugNote("setTriggerSync error: parameter sync cannot be NULL");
        return;
    }
    sync->type = SYNC_TYPE_TRIGGER;
    sync->time.interval = convertTimeToSeconds(intervalString);
    sync->time.triggerEnd = sync->time.triggerStart + sync->time.interval;
}

// Tells whether the sync is on in this frame, including the last frame of a window. For a trigger
// the question uses up the firing, so a second call in the same frame returns 0; ask once and keep
// the answer.
int isSync(sceneSync_t *sync)
{
    if (!sync) {
        debugNote("isSync error: parameter sync cannot be NULL");
        return 0;
    }
    if (sync->active == SYNC_WAITING || sync->active == SYNC_OVER)
        return 0;
    if (sync->type == SYNC_TYPE_TRIGGER) {
        sync->active = SYNC_WAITING;
        // Counted from the moment of the call, not from the planned time: with interval 2, a
        // firing noticed at 12.1 is followed by one due at 14.1.
        sync->time.triggerStart = sync->time.absolute + sync->time.interval;
        sync->time.triggerEnd = sync->time.triggerStart + sync->time.interval;
    }
    return 1;
}

// Evaluates a sync that the caller holds, with bounds given afresh on each call. The scene's
// time.absolute is the clock used for the decision, so populateSceneTime has to have run for this
// frame.
int checkSync(playerScene *pScene, sceneSync_t *sync, const char *startString, const char *durationString)
{
    if (!pScene) {
        debugNote("checkSync error: parameter pScene cannot be NULL");
        return 0;
    }
    if (!sync) {
        debugNote("checkSync error: parameter sync cannot be NULL");
        return 0;
    }
    // Clearing the link would cut off the rest of a scene's list, so do not pass a sync that
    // addSync returned.
    sync->next = nullptr;
    sync->active = SYNC_WAITING;
    float s = convertTimeToSeconds(startString);
    float d = convertTimeToSeconds(durationString);
    populateSyncTime(sync);
    sync->time.percent = 0;
    sync->time.start = isAbsolute(startString) ? s : s + pScene->time.start;
    sync->time.end = isAbsolute(durationString) ? d : s + pScene->time.start + d;

    float a = pScene->time.absolute;
    // Goes straight to over; there is no last frame with percent 1 as in updateSceneSyncs.
    if (a >= sync->time.end - SYNC_END_MARGIN) {
        sync->active = SYNC_OVER;
        return 0;
    }
    if (a >= sync->time.start) {
        sync->active = SYNC_ON;
        // Needed a second time because the call above worked with the bounds from before this
        // call.
        populateSyncTime(sync);
        return 1;
    }
    sync->active = SYNC_WAITING;
    return 0;
}

// Advances every sync of the scene to the scene's time of this frame.
static void updateSceneSyncs(playerScene *pScene)
{
    const float a = pScene->time.absolute;
    for (sceneSync_t *sync = pScene->syncHead; sync; sync = sync->next) {
        // Over is final: the sync does not come back even if the clock is set back.
        if (sync->active == SYNC_OVER)
            continue;
        populateSyncTime(sync);
        if (sync->type == SYNC_TYPE_WINDOW) {
            if (a >= sync->time.end - SYNC_END_MARGIN) {
                // For a window from 10 to 12, a frame at 11.997 is past 11.995 and becomes the
                // last one, with percent forced to exactly 1 so that an effect ends in its final
                // position.
                if (sync->active == SYNC_ON) {
                    sync->active = SYNC_LAST_FRAME;
                    populateSyncTime(sync);
                    sync->time.percent = 1.0f;
                } else {
                    // Reached on the frame after the last one, and also when the clock jumped over
                    // the whole window; in that case isSync never reports the sync.
                    sync->active = SYNC_OVER;
                }
            } else if (a >= sync->time.start) {
                sync->active = SYNC_ON;
                populateSyncTime(sync);
            } else {
                sync->active = SYNC_WAITING;
            }
        } else if (sync->type == SYNC_TYPE_TRIGGER) {
            // Tested before the firing time, so a firing due at or after the sync's end does not
            // happen.
            if (a >= sync->time.end) {
                sync->active = SYNC_OVER;
            } else if (a >= sync->time.triggerStart) {
                // Stays on in the following frames until isSync takes the firing and moves
                // triggerStart forward, or the sync ends.
                sync->active = SYNC_ON;
                populateSyncTime(sync);
            } else {
                sync->active = SYNC_WAITING;
            }
        }
    }
}

// ==== [SECTION] Scene variables ====

playerSceneVariables *getVariable(playerScene *pScene, const char *variableName)
{
    if (!pScene || !variableName)
        return nullptr;
    for (playerSceneVariables *var = pScene->variablesHead; var; var = var->next)
        if (var->name && std::strcmp(var->name, variableName) == 0)
            return var;
    return nullptr;
}

// Creates the record and appends it to the scene's list; the callers have checked the scene,
// the name and the memory. Null when no memory can be had.
static playerSceneVariables *appendVariable(playerScene *pScene, const char *name, void *memory, int32_t type)
{
    playerSceneVariables *var = new (std::nothrow) playerSceneVariables();
    if (!var) {
        debugNote("Cannot insert variable \"%s\" in \"%s\": out of memory", name, pScene->name);
        return nullptr;
    }
    // The pointer is kept rather than a copy, so the text has to live as long as the scene.
    var->name = name;
    var->type = type;
    var->length = 0;
    // setVariable compares this to tell whether a record handed to it belongs to the scene.
    var->parentScene = pScene;
    if (type == VARIABLE_DECIMAL) {
        var->pointer.decimal = static_cast<float *>(memory);
        // Starts from what the module's memory holds now, so updateSceneVariables writes back that
        // same value until setVariable changes it.
        var->value.decimal = *var->pointer.decimal;
    } else {
        var->pointer.integer = static_cast<int32_t *>(memory);
        var->value.integer = *var->pointer.integer;
    }
    var->next = nullptr;

    if (!pScene->variablesHead)
        pScene->variablesHead = var;
    else
        pScene->variablesTail->next = var;
    pScene->variablesTail = var;
    return var;
}

// Ties a name to a float in a module's memory. That memory must stay valid while the scene exists,
// because setVariable and updateSceneVariables write through the pointer.
playerSceneVariables *addVariableDecimal(playerScene *pScene, const char *name, float *value)
{
    if (!pScene) {
        debugNote("Cannot insert decimal variable \"%s\": playerScene is NULL", name ? name : "(null)");
        return nullptr;
    }
    if (!name || !value) {
        debugNote("Cannot insert decimal variable in \"%s\": name and memory are required", pScene->name);
        return nullptr;
    }
    if (getVariable(pScene, name)) {
        debugNote("Cannot insert decimal variable. \"%s\" already exists in \"%s\"\n", name, pScene->name);
        return nullptr;
    }
    return appendVariable(pScene, name, value, VARIABLE_DECIMAL);
}

playerSceneVariables *addVariableInteger(playerScene *pScene, const char *name, int32_t *value)
{
    if (!pScene) {
        debugNote("Cannot insert integer variable \"%s\": playerScene is NULL", name ? name : "(null)");
        return nullptr;
    }
    if (!name || !value) {
        debugNote("Cannot insert integer variable in \"%s\": name and memory are required", pScene->name);
        return nullptr;
    }
    // The lookup ignores the type, so an integer cannot share its name with a decimal in the same
    // scene.
    if (getVariable(pScene, name)) {
        debugNote("Cannot insert integer variable. \"%s\" already exists in \"%s\"\n", name, pScene->name);
        return nullptr;
    }
    return appendVariable(pScene, name, value, VARIABLE_INTEGER);
}

// Sets a variable through the record the caller kept or, failing that, by name. Keeping the record
// saves the list search, but it must not be used after cleanPlayerScene has freed it.
void setVariable(playerScene *pScene, playerSceneVariables *pSceneVar, const char *variableName, float decimal)
{
    if (!pScene) {
        debugNote("setVariable error: parameter pScene cannot be NULL");
        return;
    }
    playerSceneVariables *var = pSceneVar;
    // A record from another scene is not written to; the name is looked up in this scene instead.
    if (!var || var->parentScene != pScene)
        var = getVariable(pScene, variableName);
    if (!var) {
        debugNote("setVariable error: variable name '%s' not found in scene '%s'", variableName ? variableName : "(null)",
                  pScene->name);
        return;
    }
    if (var->type == VARIABLE_DECIMAL) {
        *var->pointer.decimal = decimal;
        // Both copies have to change: with the module's memory alone, the next
        // updateSceneVariables would put the old value back.
        var->value.decimal = decimal;
    } else if (var->type == VARIABLE_INTEGER) {
        int32_t integer = clampToInt(decimal);
        *var->pointer.integer = integer;
        var->value.integer = integer;
    } else {
        debugNote("setVariable error: variable '%s'.'%s' type has to be decimal or integer", pScene->name,
                  variableName ? variableName : "(null)");
    }
}

void updateSceneVariables(playerScene *pScene)
{
    if (!pScene) {
        debugNote("updateSceneVariables error: parameter pScene cannot be NULL");
        return;
    }
    // Uses the scene's time as last set by populateSceneTime, so this function belongs after that
    // call, for example inside the run callback.
    updateSceneSyncs(pScene);
    // Overwrites whatever the module's memory holds by now. Scenes sharing a module can thus each
    // restore their own values before drawing.
    for (playerSceneVariables *var = pScene->variablesHead; var; var = var->next) {
        if (var->type == VARIABLE_DECIMAL)
            *var->pointer.decimal = var->value.decimal;
        else if (var->type == VARIABLE_INTEGER)
            *var->pointer.integer = var->value.integer;
        else
            debugNote("updateSceneVariables(): Variable type does not exist!");
    }
}

// ==== [SECTION] Start-up and loading screen ====

void playerSetLoadingSwapHook(playerSwapHook_t hook) { loadingSwapHook = hook; }

static void drawLoadingFrame(int i)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    perspective2dBegin(800, 600);

    // Counts one step more than there are scenes, so the closing frame reaches exactly 1 and an
    // empty timeline does not divide by zero. With 4 scenes, i = 1 gives 0.2 and a bar end of 340;
    // i = 5 gives 1 and 500.
    float status = (float)i / (float)(playerSceneSize + 1);
    int ex = (int)(LOADING_SX + (LOADING_MAXX - LOADING_SX) * status);
    // Full brightness up to a status of 0.9, then down to about 0 at 1: 0.95 gives roughly 0.5.
    // Below 0.9 the formula exceeds 1, hence the cap.
    float fade_out = 1.0f - (status - 0.9f) / 0.1f;
    if (fade_out > 1.0f)
        fade_out = 1.0f;

    const float fx0 = LOADING_SX - LOADING_FRAME_GAP, fx1 = LOADING_MAXX + LOADING_FRAME_GAP;
    const float fy0 = LOADING_SY - LOADING_FRAME_GAP, fy1 = LOADING_EY + LOADING_FRAME_GAP;
    float grey = 0.6f * fade_out;
    glColor3f(grey, grey, grey);
    glBegin(GL_LINE_STRIP);
    glVertex3f(fx0, fy0, 0);
    glVertex3f(fx1, fy0, 0);
    glVertex3f(fx1, fy1, 0);
    glVertex3f(fx0, fy1, 0);
    glVertex3f(fx0, fy0, 0);
    glEnd();

    grey = 0.3f * fade_out;
    glColor3f(grey, grey, grey);
    glBegin(GL_QUADS);
    glVertex3f((float)LOADING_SX, (float)LOADING_SY, 0);
    glVertex3f((float)ex, (float)LOADING_SY, 0);
    glVertex3f((float)ex, (float)LOADING_EY, 0);
    glVertex3f((float)LOADING_SX, (float)LOADING_EY, 0);
    glEnd();

    // The current colour outlasts this function, so the bar's grey would otherwise carry over into
    // later drawing.
    glColor3f(1, 1, 1);
    perspective2dEnd();
    // Called when the frame is complete but not yet shown, so the hook can still read or add to
    // the back buffer.
    if (loadingSwapHook)
        loadingSwapHook();
    SDL_GL_SwapBuffers();
}

void playerDefaultGlState(void)
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glClearDepth(1.0);
    glClearColor(1, 1, 1, 1);
    resetViewport();

    static const GLfloat planeS[] = {1, 0, 0, 0};
    static const GLfloat planeT[] = {0, 1, 0, 0};
    static const GLfloat planeR[] = {0, 0, 1, 0};
    static const GLfloat planeQ[] = {0, 0, 0, 1};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_S, GL_EYE_PLANE, planeS);
    glTexGenfv(GL_T, GL_EYE_PLANE, planeT);
    glTexGenfv(GL_R, GL_EYE_PLANE, planeR);
    glTexGenfv(GL_Q, GL_EYE_PLANE, planeQ);

    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    resetViewport();
}

// Just stores the callback; it has to be set before playerInit, which calls it to register the
// scenes.
void playerSetPlaylistInit(void (*playlistInit)(void)) { playlistRegistration = playlistInit; }

void playerInit(void)
{
    if (playlistRegistration)
        playlistRegistration();

    playerDefaultGlState();
    if (isOpenGlError()) {
        debugError("OpenGL initialization problems in initialization");
        printOpenGlErrors();
    }
    openGlExtensionsInit();
    if (isOpenGlError()) {
        debugError("OpenGL initialization problems in extensions initialization");
        printOpenGlErrors();
    }

    int i = 1;
    for (playerScene *scene = playerSceneHead;; scene = scene->next, ++i) {
        playerSceneCurrent = scene;
        if (isUserExit()) {
            debugNote("Initialization exit.");
            playerSceneCurrent = nullptr;
            return;
        }
        drawLoadingFrame(i);
        if (!scene) {
            fontInit();
            return;
        }
        if (scene->init) {
            scene->init(scene);
            if (isOpenGlError()) {
                debugError("OpenGL problems in initialization of scene '%s'", scene->name);
                printOpenGlErrors();
            }
        }
    }
}
