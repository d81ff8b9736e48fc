// Shader scenes and filters (see shaderScene.h): each scene's shader, its pictures, tracks and
// textures are made in its init callback; a frame uploads the uniforms the shader declares and
// draws one quad over the canvas.
#include "effects/filters/shaderScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "system/audio/musicAnalysis.h"
#include "system/audio/musicFeatures.h"
#include "system/debug/debugPrint.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image/image.h"
#include "system/graphics/shader/shader.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// The smoothed bands rise and fall with these time constants (seconds), on a grid of 60 steps a
// second that starts five release times back.
static const float BANDS_ATTACK = 0.02f;
static const float BANDS_RELEASE = 0.15f;
static const double BANDS_STEP = 1.0 / 60.0;
static const int BANDS_MEMORY_STEPS = 45;
// One slot more than the steps looked back: updateBands reads last - 45 to last inclusive, which
// is 46 steps, so the whole window fits in the ring without two of its steps sharing a slot.
static const int BANDS_GRID_SLOTS = BANDS_MEMORY_STEPS + 1;

// ==== [SECTION] Module state ====

namespace {
// Indexes both UNIFORM_NAMES and ShaderScene::location, so a new entry goes at the same place in
// the name table. Two runs must stay unbroken: U_MUSIC_LEVEL to U_MUSIC_BANDS, which usesMusic
// loops over, and U_I_CHANNEL0 to U_I_CHANNEL3, which are reached as U_I_CHANNEL0 + c.
enum Uniform {
    U_SHOW_TIME, U_SCENE_TIME, U_SCENE_PERCENT, U_SCENE_LENGTH, U_CANVAS_SIZE, U_WINDOW_SIZE, U_VIEW_SIZE,
    U_VIEW_ORIGIN, U_FRAME, U_MUSIC_LEVEL, U_MUSIC_BEAT, U_MUSIC_BEAT_LOW, U_MUSIC_BEAT_MID, U_MUSIC_BEAT_HIGH,
    U_MUSIC_BEAT_PHASE, U_MUSIC_TEMPO, U_MUSIC_BANDS, U_SCREEN,
    // A pasted shader's names.
    U_I_TIME, U_I_TIME_DELTA, U_I_FRAME_RATE, U_I_FRAME, U_I_RESOLUTION, U_I_DATE, U_I_SAMPLE_RATE,
    U_I_CHANNEL_RESOLUTION, U_I_CHANNEL_TIME, U_I_ORIGIN, U_I_CHANNEL0, U_I_CHANNEL1, U_I_CHANNEL2, U_I_CHANNEL3,
    U_COUNT
};
// In the order of the enum. The compiler does not check the pairing: a name in the wrong place
// would send a value to another uniform, and a missing one would leave a null pointer at the end.
const char *const UNIFORM_NAMES[U_COUNT] = {
    "showTime", "sceneTime", "scenePercent", "sceneLength", "canvasSize", "windowSize", "viewSize",
    "viewOrigin", "frame", "musicLevel", "musicBeat", "musicBeatLow", "musicBeatMid", "musicBeatHigh",
    "musicBeatPhase", "musicTempo", "musicBands", "screen",
    "iTime", "iTimeDelta", "iFrameRate", "iFrame", "iResolution", "iDate", "iSampleRate",
    "iChannelResolution", "iChannelTime", "vandrelOrigin", "iChannel0", "iChannel1", "iChannel2", "iChannel3",
};

// Held through a unique_ptr because the scene variable is given the address of value; that address
// must not move when the vector of tracks grows.
struct Track {
    std::string track;  // "Group:NAME"
    std::string name;   // "NAME": the scene variable and the uniform
    float value = 0;
};

struct Picture {
    std::string uniform;
    std::string file;
    texture_t texture{};
    // -1 until findUniforms finds the uniform; a picture left at -1 is loaded but takes no texture
    // unit when drawing.
    int location = -1;
};

// Pairs a variable in the scene's own list with its location in the current shader build. It does
// not own the variable, and findUniforms rebuilds the whole set.
struct Variable {
    playerSceneVariables *variable;
    int location;
};

// What one player scene needs between frames. addScene creates it, the setup calls add tracks and
// pictures, init makes the OpenGL objects, run uses them and deinit erases the record.
struct ShaderScene {
    playerScene *scene = nullptr;
    std::string shaderName;
    bool filter = false;
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<Picture> pictures;
    int shader = -1;
    // The shader build the locations below were read from; when the shader reports another number,
    // run looks them up again.
    int generation = -1;
    // -1 marks a uniform the shader does not declare. There is no initialiser here, so addScene
    // fills the array.
    int location[U_COUNT];
    std::vector<Variable> variables;
    GLuint screenTexture = 0;
    int screenWidth = 0, screenHeight = 0;
    GLuint bandsTexture = 0;
    float bands[2][SHADER_MUSIC_BANDS];  // row 0 raw, row 1 smoothed
    // A ring of raw band values, one row per grid step. gridStep tells which step a slot holds,
    // and gridValid whether it holds one at all.
    float grid[BANDS_GRID_SLOTS][SHADER_MUSIC_BANDS];
    long long gridStep[BANDS_GRID_SLOTS];
    bool gridValid[BANDS_GRID_SLOTS] = {};
    int frames = 0;
    float lastTime = 0;
};
} // namespace

static std::vector<std::unique_ptr<ShaderScene>> scenes;

// Matches by the address of the scene record. Null means the scene was not added here or its
// record has been erased, so callers test the result before use.
static ShaderScene *findScene(playerScene *scene)
{
    for (auto &s : scenes)
        if (s->scene == scene)
            return s.get();
    return nullptr;
}

// ==== [SECTION] Registration ====

static playerScene *addScene(const char *sceneName, const char *start, const char *duration, const char *shaderName,
                             bool filter)
{
    playerScene *scene = addPlayerScene(sceneName, start, duration, shaderSceneInit, shaderSceneRun, shaderSceneDeinit);
    if (!scene)
        return nullptr;
    // A scene record the player freed and made again may come back at the same address.
    for (size_t i = 0; i < scenes.size(); i++)
        if (scenes[i]->scene == scene)
            scenes.erase(scenes.begin() + (long)i--);
    auto s = std::make_unique<ShaderScene>();
    s->scene = scene;
    s->shaderName = shaderName ? shaderName : "";
    s->filter = filter;
    // Nothing counts as declared until findUniforms has run, which init skips when the shader did
    // not load.
    for (int &location : s->location)
        location = -1;
    scenes.push_back(std::move(s));
    return scene;
}

playerScene *addShaderScene(const char *sceneName, const char *start, const char *duration, const char *shaderName)
{
    return addScene(sceneName, start, duration, shaderName, false);
}

// Differs from a plain shader scene in one flag: the filter copies the frame drawn so far into a
// texture and offers it to the shader.
playerScene *addShaderFilter(const char *sceneName, const char *start, const char *duration, const char *shaderName)
{
    return addScene(sceneName, start, duration, shaderName, true);
}

// Only records the track; shaderSceneInit binds it, so this call belongs between adding the scene
// and its init. Returns 0, or -1 with the list unchanged.
int shaderSceneTrack(playerScene *scene, const char *trackName)
{
    ShaderScene *s = findScene(scene);
    if (!s || !trackName || !*trackName) {
        debugError("shaderSceneTrack: '%s' is no shader scene or the track has no name.", scene ? scene->name : "");
        return -1;
    }
    auto track = std::make_unique<Track>();
    track->track = trackName;
    // The last colon splits the name: "Group:NAME" gives "NAME", "A:B:C" gives "C", and a name
    // without a colon is kept whole.
    size_t colon = track->track.rfind(':');
    track->name = colon == std::string::npos ? track->track : track->track.substr(colon + 1);
    // The short name becomes both scene variable and uniform, so "A:Zoom" and "B:Zoom" in one
    // scene would claim the same name; the second is refused.
    for (const auto &t : s->tracks)
        if (t->name == track->name) {
            debugError("shaderSceneTrack: scene '%s' has a track named '%s' already.", scene->name,
                       track->name.c_str());
            return -1;
        }
    s->tracks.push_back(std::move(track));
    return 0;
}

// Stores the names only; the file is read in shaderSceneInit, so pictures too must be added before
// that. A refused call returns -1 and adds nothing.
int shaderScenePicture(playerScene *scene, const char *uniformName, const char *file)
{
    ShaderScene *s = findScene(scene);
    if (!s || !uniformName || !*uniformName || !file || s->pictures.size() >= SHADER_SCENE_MAX_PICTURES) {
        debugError("shaderScenePicture: '%s' is no shader scene, the picture has no name or there are more than %d.",
                   scene ? scene->name : "", SHADER_SCENE_MAX_PICTURES);
        return -1;
    }
    Picture picture;
    picture.uniform = uniformName;
    picture.file = file;
    s->pictures.push_back(picture);
    return 0;
}

// ==== [SECTION] Callbacks ====

static bool usesMusic(const ShaderScene *s)
{
    for (int u = U_MUSIC_LEVEL; u <= U_MUSIC_BANDS; u++)
        if (s->location[u] >= 0)
            return true;
    return false;
}

// Every location again, after a build of the shader took over.
static void findUniforms(ShaderScene *s)
{
    s->generation = shaderGetGeneration(s->shader);
    for (int u = 0; u < U_COUNT; u++)
        s->location[u] = shaderGetUniform(s->shader, UNIFORM_NAMES[u]);
    for (Picture &picture : s->pictures)
        picture.location = shaderGetUniform(s->shader, picture.uniform.c_str());
    // Emptied first because locations belong to one linked program; entries from the previous
    // build could point at different uniforms in the new one.
    s->variables.clear();
    for (playerSceneVariables *v = s->scene->variablesHead; v; v = v->next) {
        // Scene variables are matched to uniforms by name alone. Those the shader does not declare
        // are left out, so the frame loop has no need to test them.
        int location = shaderGetUniform(s->shader, v->name);
        if (location >= 0)
            s->variables.push_back({v, location});
    }
}

// A texture of the scene's own, bound, without mipmaps, clamped at its edges.
static GLuint newTexture(GLint filter)
{
    // The new texture stays bound on return, and the callers rely on that: their glTexImage2D
    // calls give it its storage.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Has to be a filter without mipmaps: OpenGL's default minifying filter expects them, and with
    // level 0 alone the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Tracks are bound before findUniforms walks the scene's variables, so their uniforms can be found
// there. Tracks and pictures are set up even when the shader fails to load; the textures made for
// the shader are not.
void shaderSceneInit(playerScene *scene)
{
    ShaderScene *s = findScene(scene);
    if (!s)
        return;
    s->shader = shaderLoad(s->shaderName.c_str());
    for (auto &track : s->tracks) {
        addVariableDecimal(scene, track->name.c_str(), &track->value);
        syncBindVariable(scene, track->name.c_str(), track->track.c_str());
    }
    for (Picture &picture : s->pictures)
        picture.texture = imageLoadImage(picture.file.c_str());
    if (s->shader < 0)
        return;
    findUniforms(s);
    // Asked for only by a shader that listens: the music is then analysed once at load.
    if (usesMusic(s))
        musicFeaturesUse();
    // Nearest filtering keeps the raw row and the smoothed row, and neighbouring bands, from
    // blending into each other when sampled.
    s->bandsTexture = newTexture(GL_NEAREST);
    for (int row = 0; row < 2; row++)
        for (int i = 0; i < SHADER_MUSIC_BANDS; i++)
            s->bands[row][i] = 0;
    // One float per texel in the red channel, with the band across and the row down. The storage
    // is made once here; updateBands later replaces just the contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, SHADER_MUSIC_BANDS, 2, 0, GL_RED, GL_FLOAT, s->bands);
    if (s->filter) {
        // The copy is as large as the drawn area of the window, whatever its size.
        s->screenWidth = getWindowScreenAreaWidth();
        s->screenHeight = getWindowScreenAreaHeight();
        s->screenTexture = newTexture(GL_LINEAR);
        // The null pointer reserves storage without filling it; glCopyTexSubImage2D in each
        // frame's run can only write into storage that already exists.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, s->screenWidth, s->screenHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The bands at grid step k, from the scene's ring of the steps read last: a playing show reads
// one or two new steps a frame.
static const float *gridBands(ShaderScene *s, long long k)
{
    // The remainder of a negative number is negative in C++, hence the second step: k = -1 gives
    // -1, then 45, slot 45. Steps before time zero do occur, since the window reaches back 45
    // steps.
    size_t slot = (size_t)(((k % BANDS_GRID_SLOTS) + BANDS_GRID_SLOTS) % BANDS_GRID_SLOTS);
    // A slot is reused by steps 46 apart, so the stored step number must match as well. After a
    // jump in time the old entries fail this test and are read again.
    if (!s->gridValid[slot] || s->gridStep[slot] != k) {
        musicAnalysisSpectrum((double)k * BANDS_STEP, nullptr, s->grid[slot], SHADER_MUSIC_BANDS);
        s->gridStep[slot] = k;
        s->gridValid[slot] = true;
    }
    return s->grid[slot];
}

// Row 0 the bands at the show time; row 1 the same followed with an attack and a release on a
// fixed grid that starts a fixed number of steps back, so the value depends on the show time
// alone: a show at any frame rate, paused or moved about, and its export read the same.
static void updateBands(ShaderScene *s, float now)
{
    musicGetSpectrum(s->bands[0], SHADER_MUSIC_BANDS);
    float *smooth = s->bands[1];
    if (!musicAnalysisIsLoaded()) {
        for (int i = 0; i < SHADER_MUSIC_BANDS; i++)
            smooth[i] = 0;
        for (bool &valid : s->gridValid) // music loaded later is read afresh
            valid = false;
    } else {
        // now == now is false only for NaN, which becomes 0. The clamp keeps the division and the
        // cast below within long long: 1e9 s is 6e10 steps.
        double t = now == now ? std::min(1e9, std::max(-1e9, (double)now)) : 0.0;
        // At 1.01 s, 1.01 * 60 = 60.6 gives step 60, so the loop runs from step 15 to step 60.
        long long last = (long long)std::floor(t / BANDS_STEP);
        // The share of the remaining distance covered in one step: about 0.565 rising and 0.105
        // falling. From 0.2 towards 1.0 a band reaches about 0.65 in one step; from 1.0 towards 0
        // it only drops to about 0.895.
        const float up = 1.0f - std::exp(-(float)BANDS_STEP / BANDS_ATTACK);
        const float down = 1.0f - std::exp(-(float)BANDS_STEP / BANDS_RELEASE);
        // The first step takes the raw values as its start. In a steady fall over the other 45
        // steps, exp(-5), under 1 %, of that start is left, so the choice of start hardly shows.
        for (long long k = last - BANDS_MEMORY_STEPS; k <= last; k++) {
            const float *x = gridBands(s, k);
            for (int i = 0; i < SHADER_MUSIC_BANDS; i++)
                smooth[i] = k == last - BANDS_MEMORY_STEPS ? x[i] : smooth[i] + (x[i] - smooth[i]) * (x[i] > smooth[i] ? up : down);
        }
    }
    glBindTexture(GL_TEXTURE_2D, s->bandsTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SHADER_MUSIC_BANDS, 2, GL_RED, GL_FLOAT, s->bands);
}

// Writes to the program in use, so it is called between the two glUseProgramObjectARB calls of
// shaderSceneRun. Undeclared uniforms are skipped.
static void set1f(const ShaderScene *s, int u, float value)
{
    if (s->location[u] >= 0)
        glUniform1fARB(s->location[u], value);
}

static void set2f(const ShaderScene *s, int u, float x, float y)
{
    if (s->location[u] >= 0)
        glUniform2fARB(s->location[u], x, y);
}

static float beatStrength(int heard, float strength) { return heard ? strength : 0.0f; }

// Leaves the given unit active, so the caller must go back to unit 0 when done. The sampler
// uniform receives the unit number, not the texture id.
static void bindTexture(int unit, GLuint texture, int location)
{
    if (glActiveTextureARB_ptr)
        glActiveTextureARB_ptr(GL_TEXTURE0_ARB + (GLenum)unit);
    else if (unit > 0) // a driver without multitexture: the first texture alone
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1iARB(location, unit);
}

// Draws one frame: refresh the variables, copy the frame if this is a filter, upload uniforms,
// bind textures, draw the quad, then put the OpenGL state back. Without a usable program it
// returns before drawing or counting the frame.
void shaderSceneRun(playerScene *scene)
{
    ShaderScene *s = findScene(scene);
    if (!s)
        return;
    // Comes before the uploads, which read the variables through their pointers further down.
    updateSceneVariables(scene);
    GLhandleARB program = shaderGetProgram(s->shader);
    if (!program)
        return;
    if (s->generation != shaderGetGeneration(s->shader))
        findUniforms(s);

    float now = timerGetTime();
    float sceneTime = now - scene->start;
    // The first drawn frame has no predecessor, so its delta is 0. Later ones measure from the
    // last frame drawn, and the value is negative when the show is moved back.
    float delta = s->frames ? now - s->lastTime : 0.0f;
    int viewX = getScreenPositionX(), viewY = getScreenPositionY();
    int viewW = getWindowScreenAreaWidth(), viewH = getWindowScreenAreaHeight();

    // The copy must be taken before the quad is drawn, since the quad covers the same pixels the
    // shader wants to read.
    if (s->filter && s->screenTexture) {
        glBindTexture(GL_TEXTURE_2D, s->screenTexture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewX, viewY, s->screenWidth, s->screenHeight);
    }
    // Following the bands walks 46 grid steps, so it is done only for a shader that declares
    // musicBands.
    if (s->location[U_MUSIC_BANDS] >= 0)
        updateBands(s, now);

    glUseProgramObjectARB(program);
    set1f(s, U_SHOW_TIME, now);
    set1f(s, U_SCENE_TIME, sceneTime);
    set1f(s, U_SCENE_PERCENT, scene->time.percent);
    set1f(s, U_SCENE_LENGTH, scene->end - scene->start);
    set2f(s, U_CANVAS_SIZE, (float)getScreenWidth(), (float)getScreenHeight());
    set2f(s, U_WINDOW_SIZE, (float)getWindowWidth(), (float)getWindowHeight());
    set2f(s, U_VIEW_SIZE, (float)viewW, (float)viewH);
    set2f(s, U_VIEW_ORIGIN, (float)viewX, (float)viewY);
    set2f(s, U_I_ORIGIN, (float)viewX, (float)viewY);
    if (s->location[U_FRAME] >= 0)
        glUniform1iARB(s->location[U_FRAME], s->frames);
    if (s->location[U_I_FRAME] >= 0)
        glUniform1iARB(s->location[U_I_FRAME], s->frames);
    if (usesMusic(s)) {
        float strength = 0;
        set1f(s, U_MUSIC_LEVEL, musicGetLevel());
        set1f(s, U_MUSIC_BEAT, beatStrength(musicGetBeat(&strength), strength));
        set1f(s, U_MUSIC_BEAT_LOW, beatStrength(musicGetBandBeat(MUSIC_BAND_LOW, &strength), strength));
        set1f(s, U_MUSIC_BEAT_MID, beatStrength(musicGetBandBeat(MUSIC_BAND_MID, &strength), strength));
        set1f(s, U_MUSIC_BEAT_HIGH, beatStrength(musicGetBandBeat(MUSIC_BAND_HIGH, &strength), strength));
        set1f(s, U_MUSIC_BEAT_PHASE, musicGetBeatPhase());
        set1f(s, U_MUSIC_TEMPO, musicGetTempo());
    }
    set1f(s, U_I_TIME, sceneTime);
    set1f(s, U_I_TIME_DELTA, delta);
    // A delta of 0 or below gives 0 instead of a division by zero or a negative rate; 0.02 s gives
    // 50.
    set1f(s, U_I_FRAME_RATE, delta > 0 ? 1.0f / delta : 0.0f);
    set1f(s, U_I_SAMPLE_RATE, 44100.0f);
    if (s->location[U_I_RESOLUTION] >= 0)
        glUniform3fARB(s->location[U_I_RESOLUTION], (float)viewW, (float)viewH, 1.0f);
    if (s->location[U_I_DATE] >= 0) // the show's own clock, so an export sees what the show did
        glUniform4fARB(s->location[U_I_DATE], 0.0f, 0.0f, 0.0f, now);
    if (s->location[U_I_CHANNEL_TIME] >= 0) {
        float times[4] = {sceneTime, sceneTime, sceneTime, sceneTime};
        glUniform1fvARB(s->location[U_I_CHANNEL_TIME], 4, times);
    }
    // Runs after the built-in values, so a scene variable with the same name as one of them
    // overrides it. Types other than VARIABLE_INTEGER are read through the decimal pointer; a new
    // type would need its own branch.
    for (const Variable &v : s->variables) {
        if (v.variable->type == VARIABLE_INTEGER)
            glUniform1iARB(v.location, *v.variable->pointer.integer);
        else
            glUniform1fARB(v.location, *v.variable->pointer.decimal);
    }

    // Textures: the frame's copy, the pictures, the music's bands, each on a unit of its own.
    float channelSize[4][3] = {};
    // Counts only textures actually bound, so units are filled from 0 without gaps: a filter with
    // one picture and the bands uses 0, 1 and 2.
    int unit = 0;
    if (s->filter && s->screenTexture) {
        // A shader written for this program names the copy "screen"; a pasted one gets it as
        // iChannel0 instead.
        int location = s->location[U_SCREEN] >= 0 ? s->location[U_SCREEN] : s->location[U_I_CHANNEL0];
        if (location >= 0) {
            bindTexture(unit++, s->screenTexture, location);
            channelSize[0][0] = (float)s->screenWidth;
            channelSize[0][1] = (float)s->screenHeight;
            channelSize[0][2] = 1;
        }
    }
    for (const Picture &picture : s->pictures) {
        if (picture.location < 0)
            continue;
        bindTexture(unit++, picture.texture.id, picture.location);
        // Finds out whether the picture feeds one of the four channels, to report its size in
        // iChannelResolution. Undeclared channels are -1 and cannot match, as negative picture
        // locations were skipped above. Channels without a texture keep size 0.
        for (int c = 0; c < 4; c++)
            if (picture.location == s->location[U_I_CHANNEL0 + c]) {
                channelSize[c][0] = (float)picture.texture.w;
                channelSize[c][1] = (float)picture.texture.h;
                channelSize[c][2] = 1;
            }
    }
    if (s->location[U_MUSIC_BANDS] >= 0)
        bindTexture(unit++, s->bandsTexture, s->location[U_MUSIC_BANDS]);
    if (s->location[U_I_CHANNEL_RESOLUTION] >= 0)
        glUniform3fvARB(s->location[U_I_CHANNEL_RESOLUTION], 4, &channelSize[0][0]);

    // One quad over the canvas, blended by the shader's alpha over what is there.
    int w = getScreenWidth(), h = getScreenHeight();
    perspective2dBegin(w, h);
    // With the test on, fragments of low alpha could be dropped before blending. It is switched
    // back on after the quad, as blending is switched off.
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(0, 0);
    glTexCoord2f(1, 0);
    glVertex2i(w, 0);
    glTexCoord2f(1, 1);
    glVertex2i(w, h);
    glTexCoord2f(0, 1);
    glVertex2i(0, h);
    glEnd();
    glUseProgramObjectARB(0);
    // Walks back over the units used, so 3 bound textures clear units 2, 1 and 0. Without
    // multitexture the loop ends at once and the unbinding of unit 0 below does the work.
    while (unit-- > 0 && glActiveTextureARB_ptr) {
        glActiveTextureARB_ptr(GL_TEXTURE0_ARB + (GLenum)unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (glActiveTextureARB_ptr)
        glActiveTextureARB_ptr(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    perspective2dEnd();

    // Advanced only here, so the shader sees 0 on its first drawn frame and the early returns
    // above do not count.
    s->frames++;
    s->lastTime = now;
}

// Erases the whole record, with its tracks and picture list; the scene has to be added again
// before init can find it. Names are tested for 0 because init may have stopped before making
// them.
void shaderSceneDeinit(playerScene *scene)
{
    for (size_t i = 0; i < scenes.size(); i++) {
        ShaderScene *s = scenes[i].get();
        if (s->scene != scene)
            continue;
        shaderRelease(s->shader);
        if (s->screenTexture)
            glDeleteTextures(1, &s->screenTexture);
        if (s->bandsTexture)
            glDeleteTextures(1, &s->bandsTexture);
        for (Picture &picture : s->pictures)
            if (picture.texture.id)
                glDeleteTextures(1, &picture.texture.id);
        // s dangles from here on, so the function returns at once. One record per scene is enough
        // to look for, since addScene removes an older one with the same address.
        scenes.erase(scenes.begin() + (long)i);
        return;
    }
}
