// GLSL programs from the data folder, built through the fetched extension entry points, and
// built again when their files are saved in live mode (see shader.h).
#include "system/graphics/shader/shader.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "system/debug/debugPrint.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/shader/shaderSource.h"
#include "system/io/dataPath.h"
#include "system/io/fileRead.h"
#include "system/live/liveNotice.h"

// ==== [SECTION] Module state ====

namespace {
// A file a shader was built from, as watched: the folder's watch and the name in it.
struct WatchedFile {
    // Files in the same folder share one watch number, because inotify hands back the same
    // descriptor for a folder it already watches; the name beside it tells them apart.
    int watch;
    std::string base;
};

// A handle is the index of such a record in sh.shaders, so a released record stays in its place,
// emptied, and the other handles keep their meaning.
struct Shader {
    bool used = false;
    std::string name;          // "tunnel"
    std::string fragmentFile;  // "data/tunnel.frag"
    std::string vertexFile;    // "data/tunnel.vert"
    GLhandleARB program = 0;
    int generation = 0;
    bool mainImage = false;
    std::string error;
    std::string notice;  // the on-screen notice this shader's last failed build put up
    std::vector<std::string> readFiles;  // resolved paths of every file the last build read
    std::vector<WatchedFile> watched;
    // Set while shaderLiveFrame drains the events and cleared just before the build, so several
    // events for one shader lead to a single build.
    bool changed = false;
};
} // namespace

static struct {
    std::vector<Shader> shaders;
    bool live = false;
    int inotifyFd = -1;
    bool unsupportedSaid = false;
} sh;

// ==== [SECTION] Files ====

static bool readDataFile(const std::string &name, std::string *text, std::vector<std::string> *readFiles)
{
    char buffer[4096];
    const char *path = dataPathResolve(name.c_str(), buffer, sizeof buffer);
    // The path is noted before the read, so a file that cannot be read is watched too: an include
    // missing now starts a new build once it is saved, provided its folder exists.
    if (readFiles)
        readFiles->push_back(path);
    std::vector<uint8_t> data;
    if (fileReadWhole(path, &data) != FILE_READ_OK)
        return false;
    text->assign(data.begin(), data.end());
    return true;
}

static void watchFiles(Shader &s)
{
    // The list is made anew from the last build's files, so an include the source no longer names
    // stops causing builds.
    s.watched.clear();
    if (sh.inotifyFd < 0)
        return;
    for (const std::string &path : s.readFiles) {
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        // The folder is watched, not the file: many editors save by renaming a new file over the
        // old one, and a watch on the file would stay with the old one. IN_MOVED_TO catches that
        // rename, IN_CLOSE_WRITE a plain write. "data/tunnel.frag" becomes folder "data" and name
        // "tunnel.frag".
        int watch = inotify_add_watch(sh.inotifyFd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (watch >= 0)
            s.watched.push_back({watch, base});
    }
}

// ==== [SECTION] Building ====

static std::string infoLog(GLhandleARB object)
{
    // GL counts the closing null in this length, so 1 means an empty log just as 0 does. The
    // written count below leaves the null out.
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 1)
        return std::string();
    std::vector<char> text((size_t)length + 1, '\0');
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    return std::string(text.data(), (size_t)(written > 0 ? written : 0));
}

static void addMessages(std::vector<std::string> *to, const std::vector<std::string> &lines)
{
    to->insert(to->end(), lines.begin(), lines.end());
}

// The object is returned even when compiling failed, so the caller can attach and delete it the
// same way in both cases; only ok tells the outcome. The log is added on success too, which lets
// warnings through.
static GLhandleARB compileStage(GLenum type, const shaderSource_t &source, bool *ok, std::vector<std::string> *messages)
{
    GLhandleARB object = glCreateShaderObjectARB(type);
    const GLcharARB *text = source.text.c_str();
    glShaderSourceARB(object, 1, &text, nullptr);
    glCompileShaderARB(object);
    GLint compiled = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    addMessages(messages, shaderSourceMapLog(source, infoLog(object)));
    *ok = compiled != 0;
    return object;
}

// A new program from the files, or 0 with the messages that say why.
static GLhandleARB build(Shader &s, std::vector<std::string> *messages, bool *mainImage)
{
    // Emptied at the start and filled as files are read, so a build that stops halfway still
    // leaves the names watchFiles needs.
    s.readFiles.clear();
    shaderSourceReader_t read = [&s](const std::string &name, std::string *text) {
        return readDataFile(name, text, &s.readFiles);
    };
    shaderSource_t fragment, vertex;
    if (!shaderSourceBuild(s.fragmentFile, SHADER_SOURCE_FRAGMENT, read, &fragment)) {
        messages->push_back(fragment.error);
        return 0;
    }
    // The vertex file is optional: without it the fixed-function vertex stage draws the quad.
    // Its name is watched all the same, so a vertex file made later takes part at once.
    char buffer[4096];
    const char *vertexPath = dataPathResolve(s.vertexFile.c_str(), buffer, sizeof buffer);
    std::vector<uint8_t> probe;
    // Only a missing file counts as no vertex stage. One that exists but cannot be read goes on to
    // shaderSourceBuild and fails there with a message, instead of silently falling back to the
    // fixed-function stage.
    bool hasVertex = fileReadWhole(vertexPath, &probe) != FILE_READ_MISSING;
    if (!hasVertex)
        s.readFiles.push_back(vertexPath);
    if (hasVertex && !shaderSourceBuild(s.vertexFile, SHADER_SOURCE_VERTEX, read, &vertex)) {
        messages->push_back(vertex.error);
        return 0;
    }
    *mainImage = fragment.mainImage;

    // vertexOk starts true so that a shader without a vertex file passes the check below.
    bool fragmentOk = false, vertexOk = true;
    GLhandleARB program = glCreateProgramObjectARB();
    GLhandleARB fragmentObject = compileStage(GL_FRAGMENT_SHADER_ARB, fragment, &fragmentOk, messages);
    glAttachObjectARB(program, fragmentObject);
    glDeleteObjectARB(fragmentObject); // goes with the program
    if (hasVertex) {
        GLhandleARB vertexObject = compileStage(GL_VERTEX_SHADER_ARB, vertex, &vertexOk, messages);
        glAttachObjectARB(program, vertexObject);
        glDeleteObjectARB(vertexObject);
    }
    // Checked only after both stages were compiled, so one build reports the errors of both.
    // Deleting the program also frees the attached objects, which were already marked for
    // deletion.
    if (!fragmentOk || !vertexOk) {
        glDeleteObjectARB(program);
        return 0;
    }
    glLinkProgramARB(program);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    std::string log = infoLog(program);
    if (!log.empty()) {
        // A link message has no line of its own; it names the program by its fragment file.
        shaderSource_t names;
        names.files.push_back(s.fragmentFile);
        addMessages(messages, shaderSourceMapLog(names, log));
    }
    if (!linked) {
        glDeleteObjectARB(program);
        return 0;
    }
    return program;
}

// The new program is complete before the old one is touched, so a failure at any step leaves the
// shader drawing as before. The again flag changes only what is logged.
static int buildAndSwap(Shader &s, bool again)
{
    std::vector<std::string> messages;
    bool mainImage = false;
    GLhandleARB program = build(s, &messages, &mainImage);
    // Done after failed builds as well: the save that mends the file has to be noticed, and the
    // set of includes may have changed.
    if (sh.live)
        watchFiles(s);
    std::string joined;
    for (const std::string &line : messages)
        joined += line + "\n";
    if (!program) {
        for (const std::string &line : messages)
            debugError("%s", line.c_str());
        if (s.program)
            debugNote("Shader '%s' did not build: the last good program stays.", s.fragmentFile.c_str());
        else
            debugNote("Shader '%s' did not build: it draws nothing.", s.fragmentFile.c_str());
        // On this path program, mainImage and generation keep their values, so they go on
        // describing the same last good build.
        s.error = joined;
        // The first message over the picture: the line to look at, the last good shader under it.
        if (!messages.empty()) {
            liveNoticeSet(messages[0].c_str());
            s.notice = messages[0];
        }
        return 0;
    }
    // A good build can still carry warnings; they are logged, but do not end up in error.
    if (!messages.empty())
        debugNote("Shader '%s' built with messages:\n%s", s.fragmentFile.c_str(), joined.c_str());
    else if (again)
        debugNote("Shader '%s' built again.", s.fragmentFile.c_str());
    if (s.program)
        glDeleteObjectARB(s.program);
    s.program = program;
    s.mainImage = mainImage;
    // Uniform locations belong to one linked program, so callers that cached them must ask again.
    // The first good build makes this 1; a shader that never built stays at 0.
    s.generation++;
    // The notice goes when the shader it spoke of is mended, not when another one builds.
    if (!s.notice.empty() && s.notice == liveNoticeText())
        liveNoticeClear();
    // Forgotten even when another shader's notice has taken the screen since; that one was left
    // alone above.
    s.notice.clear();
    s.error.clear();
    return 1;
}

// The pointer leads into the vector, so it must not be kept across a shaderLoad, which may move
// the records, or a shaderReset.
static Shader *find(int handle)
{
    if (handle < 0 || (size_t)handle >= sh.shaders.size() || !sh.shaders[(size_t)handle].used)
        return nullptr;
    return &sh.shaders[(size_t)handle];
}

// ==== [SECTION] Interface ====

int shaderLoad(const char *name)
{
    if (!name || !*name)
        return -1;
    // The flag alone is not enough: the entry point is fetched at run time, and calling it while
    // null would crash.
    if (hasShaderExtension != 1 || !glCreateProgramObjectARB) {
        if (!sh.unsupportedSaid)
            debugError("This graphics driver has no shaders: shader scenes and filters draw nothing.");
        sh.unsupportedSaid = true;
        return -1;
    }
    Shader s;
    s.used = true;
    s.name = name;
    s.fragmentFile = "data/" + s.name + ".frag";
    s.vertexFile = "data/" + s.name + ".vert";
    // Stored before it is built, so a failed build keeps its record and its handle. The handle is
    // the last index: the third shader loaded gets 2.
    sh.shaders.push_back(s);
    buildAndSwap(sh.shaders.back(), false);
    return (int)sh.shaders.size() - 1;
}

unsigned int shaderGetProgram(int handle)
{
    Shader *s = find(handle);
    return s ? (unsigned int)s->program : 0;
}

int shaderGetGeneration(int handle)
{
    Shader *s = find(handle);
    return s ? s->generation : 0;
}

int shaderIsMainImage(int handle)
{
    Shader *s = find(handle);
    return s && s->mainImage ? 1 : 0;
}

int shaderGetUniform(int handle, const char *name)
{
    Shader *s = find(handle);
    if (!s || !s->program || !name)
        return -1;
    // The glUniform calls ignore location -1, so callers may pass the result on without checking
    // it.
    return glGetUniformLocationARB(s->program, name);
}

const char *shaderGetError(int handle)
{
    Shader *s = find(handle);
    // The text belongs to the record: use or copy it before the next build, load, release or
    // reset.
    return s ? s->error.c_str() : "";
}

int shaderReload(int handle)
{
    Shader *s = find(handle);
    return s ? buildAndSwap(*s, true) : 0;
}

void shaderRelease(int handle)
{
    Shader *s = find(handle);
    if (!s)
        return;
    // GL puts off the deletion while the program is still current. The emptied record is not
    // handed out again, so an old handle cannot come to mean another shader.
    if (s->program)
        glDeleteObjectARB(s->program);
    *s = Shader();
}

void shaderSetLive(int on)
{
    sh.live = on != 0;
    if (sh.live && sh.inotifyFd < 0) {
        // IN_NONBLOCK is what lets shaderLiveFrame read until the queue is empty; a blocking read
        // there would halt the frame until the next save.
        sh.inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (sh.inotifyFd < 0)
            debugError("Live shaders: saves cannot be watched (%s); shaders are built once.", std::strerror(errno));
        // Shaders loaded before live mode noted their files but set no watches, as there was no
        // descriptor yet; they are caught up here.
        for (Shader &s : sh.shaders)
            if (s.used)
                watchFiles(s);
    }
}

int shaderIsLive(void) { return sh.live ? 1 : 0; }

void shaderLiveFrame(void)
{
    if (!sh.live || sh.inotifyFd < 0)
        return;
    // The bytes are read as inotify_event records, and a plain char array need not have the
    // alignment they require.
    alignas(struct inotify_event) char events[8192];
    bool any = false;
    for (;;) {
        // An empty queue makes the read fail at once, which ends the loop. The kernel hands over
        // whole events only, so none is split between two reads.
        ssize_t n = read(sh.inotifyFd, events, sizeof events);
        if (n <= 0)
            break;
        for (char *p = events; p < events + n;) {
            const struct inotify_event *event = reinterpret_cast<const struct inotify_event *>(p);
            // Events vary in length: len counts the name with its null padding. "tunnel.frag" and
            // its null take 12 bytes, padded to 16, so with the 16-byte header the step is 32.
            p += sizeof(struct inotify_event) + event->len;
            // Events about the folder itself or an overflowed queue carry no name and cannot match
            // a file.
            if (!event->len)
                continue;
            // No early exit after a match: one include may belong to several shaders, and each has
            // to be built again.
            for (Shader &s : sh.shaders)
                for (const WatchedFile &file : s.watched)
                    if (s.used && file.watch == event->wd && file.base == event->name) {
                        // Only marked here, since building replaces the watched list this loop is
                        // walking through.
                        s.changed = true;
                        any = true;
                    }
        }
    }
    if (!any)
        return;
    for (Shader &s : sh.shaders)
        if (s.used && s.changed) {
            s.changed = false;
            buildAndSwap(s, true);
        }
}

void shaderReset(void)
{
    sh.shaders.clear();
    // Closing the descriptor drops all its folder watches at once; the -1 below makes the next
    // shaderSetLive open a new one.
    if (sh.inotifyFd >= 0)
        close(sh.inotifyFd);
    sh.inotifyFd = -1;
    sh.live = false;
    sh.unsupportedSaid = false;
}
