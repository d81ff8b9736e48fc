// OpenGL extension checks and error reporting, against the real driver and against
// extension strings that lack names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/debug/debugOpenGl.h"
#include "system/extensions/gl/gl.h"

static const char *ALL =
    "GL_ARB_fragment_shader GL_ARB_fragment_program GL_ARB_shading_language_100 GL_ARB_vertex_shader "
    "GL_ARB_shader_objects GL_ARB_multitexture GL_EXT_texture_env_combine GL_ARB_texture_compression "
    "GL_ARB_texture_cube_map GL_ARB_texture_env_add GL_ARB_vertex_program GL_ARB_vertex_buffer_object "
    "GL_ARB_point_sprite GL_ARB_point_parameters";

static std::string without(const std::string &name)
{
    std::string s = ALL;
    size_t at = s.find(name + " ");
    if (at == std::string::npos)
        at = s.find(name);
    return s.erase(at, name.size());
}

TEST(Extensions, MissingNamesClearTheirGroups)
{
    struct Case {
        const char *missing;
        std::vector<std::string> messages;
        int shader, vbo, point;
    } cases[] = {
        {"GL_ARB_point_parameters",
         {"Graphics card doesn't support GL_ARB_point_parameters", "->Extension is needed for Billboards to work"},
         1, 1, 0},
        {"GL_ARB_texture_cube_map", {"Graphics card doesn't support GL_ARB_texture_cube_map"}, 1, 1, 1},
        {"GL_ARB_vertex_buffer_object",
         {"Graphics card doesn't support GL_ARB_vertex_buffer_object",
          "-> Extension is needed for Vertex Buffer Objects to work"},
         1, 0, 1},
        {"GL_ARB_shader_objects",
         {"Graphics card doesn't support GL_ARB_shader_objects", "->Extension is needed for Shaders to work"}, 0,
         1, 1},
    };
    for (const Case &c : cases) {
        hasShaderExtension = hasVboExtension = hasPointSpriteExtension = 1;
        std::string ext = without(c.missing);
        std::string out = captureStdout([&] { openGlExtensionsCheck(ext.c_str()); });
        EXPECT_EQ(messageLines(out), c.messages) << c.missing;
        EXPECT_EQ(hasShaderExtension, c.shader) << c.missing;
        EXPECT_EQ(hasVboExtension, c.vbo) << c.missing;
        EXPECT_EQ(hasPointSpriteExtension, c.point) << c.missing;
    }
}

TEST(Extensions, SubstringCounts)
{
    std::string ext = without("GL_ARB_vertex_shader") + " GL_ARB_vertex_shader_extended";
    std::string out = captureStdout([&] { openGlExtensionsCheck(ext.c_str()); });
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(hasShaderExtension, 1);
}

// The three limit lines as the driver's own figures make them.
static std::vector<std::string> driverFacts()
{
    GLfloat pointSize[2] = {0, 0};
    GLint units = 0, size = 0;
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    char point[64];
    std::snprintf(point, sizeof point, "Max Point Size: %.2f", pointSize[1]);
    return {"Max Texture Units: " + std::to_string(units), "Max Texture Size: " + std::to_string(size), point};
}

TEST(Extensions, RealDriverLogsAndFetches)
{
    ASSERT_TRUE(openTestWindow(320, 200));
    int result = -1;
    std::string out = captureStdout([&] { result = openGlExtensionsInit(); });
    std::vector<std::string> lines = messageLines(out);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Initializing OpenGL extensions");
    EXPECT_EQ(lines[1], std::string("OpenGL: ") + reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    std::vector<std::string> facts = driverFacts();
    EXPECT_EQ(lines[2], facts[0]);
    EXPECT_EQ(lines[3], facts[1]);
    EXPECT_EQ(lines[4], facts[2]);
    EXPECT_EQ(lines[5], "Checking for required OpenGL extensions");
    // Mesa's software renderer offers all fourteen.
    EXPECT_EQ(result, 1);
    EXPECT_NE(glCreateProgramObjectARB, nullptr);
    EXPECT_NE(glGenBuffersARB, nullptr);
    EXPECT_NE(glPointParameterfvARB, nullptr);
    EXPECT_NE(glActiveTextureARB_ptr, nullptr);
    EXPECT_NE(glMultiTexCoord2fARB_ptr, nullptr);
    // The fetched entry points work.
    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    closeTestWindow();
}

// openGlExtensionsInit on a real driver told (through Mesa's override variable, read once per
// process when the first context is made) to hide some extensions. Every group whose names the
// driver's string lacks must be reported and cleared and its entry points left unfetched,
// although the lookup would give each name an address; the groups it has are fetched, and the
// multitexture entry points always are. `hidden` is the group the case is about: it must be
// missing, or the driver did not do what the case needs.
struct ExtensionGroupCheck {
    const char *name;
    std::vector<const char *> extensions;
    const char *message;
    int *flag;
    std::vector<void *> entryPoints; // filled after the init
};

static void expectOnlyOfferedGroupsFetched(const char *overrideList, const char *hidden)
{
    setenv("MESA_EXTENSION_OVERRIDE", overrideList, 1);
    ASSERT_TRUE(openTestWindow(320, 200));
    std::string driver = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    int result = -1;
    std::string out = captureStdout([&] { result = openGlExtensionsInit(); });
    std::vector<std::string> lines = messageLines(out);
    auto has = [&lines](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };

    std::vector<ExtensionGroupCheck> groups = {
        {"shaders",
         {"GL_ARB_fragment_shader", "GL_ARB_fragment_program", "GL_ARB_shading_language_100", "GL_ARB_vertex_shader",
          "GL_ARB_shader_objects"},
         "->Extension is needed for Shaders to work",
         &hasShaderExtension,
         {}},
        {"vertex buffers", {"GL_ARB_vertex_buffer_object"}, "-> Extension is needed for Vertex Buffer Objects to work",
         &hasVboExtension, {}},
        {"point sprites", {"GL_ARB_point_sprite", "GL_ARB_point_parameters"},
         "->Extension is needed for Billboards to work", &hasPointSpriteExtension, {}},
    };
    groups[0].entryPoints = {(void *)glCreateProgramObjectARB, (void *)glDeleteObjectARB, (void *)glShaderSourceARB,
                             (void *)glLinkProgramARB, (void *)glUseProgramObjectARB, (void *)glUniform1iARB};
    groups[1].entryPoints = {(void *)glGenBuffersARB, (void *)glBindBufferARB, (void *)glBufferDataARB,
                             (void *)glDeleteBuffersARB};
    groups[2].entryPoints = {(void *)glPointParameterfARB, (void *)glPointParameterfvARB};

    bool allOffered = true;
    for (const ExtensionGroupCheck &g : groups) {
        SCOPED_TRACE(g.name);
        bool offered = true;
        for (const char *name : g.extensions) {
            bool here = driver.find(name) != std::string::npos;
            EXPECT_EQ(has(std::string("Graphics card doesn't support ") + name), !here) << name;
            offered = offered && here;
        }
        if (std::string(g.name) == hidden) {
            ASSERT_FALSE(offered) << "the driver still offers the group this case hides";
        }
        allOffered = allOffered && offered;
        EXPECT_EQ(has(g.message), !offered);
        EXPECT_EQ(*g.flag, offered ? 1 : 0);
        for (void *entry : g.entryPoints)
            EXPECT_EQ(entry != nullptr, offered);
    }
    EXPECT_EQ(result, allOffered ? 1 : 0);
    // Only the guards keep the entry points of a missing group null: the lookup knows them all.
    EXPECT_NE(SDL_GL_GetProcAddress("glCreateProgramObjectARB"), nullptr);
    EXPECT_NE(SDL_GL_GetProcAddress("glPointParameterfvARB"), nullptr);
    EXPECT_NE(glActiveTextureARB_ptr, nullptr);
    EXPECT_NE(glMultiTexCoord2fARB_ptr, nullptr);
    closeTestWindow();
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

TEST(Extensions, DriverWithoutShadersFetchesOnlyTheOtherGroups)
{
    expectOnlyOfferedGroupsFetched("-GL_ARB_fragment_shader", "shaders");
}

// Mesa cannot hide the point-sprite extensions alone: asked to, it drops every extension it
// always offers, the point sprites among them. What is left decides what must be fetched.
TEST(Extensions, DriverWithoutPointSpritesFetchesOnlyTheOtherGroups)
{
    expectOnlyOfferedGroupsFetched("-GL_ARB_point_parameters", "point sprites");
}

TEST(GlErrors, NewThenRepeatedThenStackErrorsDropped)
{
    ASSERT_TRUE(openTestWindow(64, 64));
    EXPECT_EQ(isOpenGlError(), 0);
    glEnable(0xFFFF); // invalid enumerant
    EXPECT_EQ(isOpenGlError(), 2);
    std::string out = captureStdout([] { printOpenGlErrors(); });
    EXPECT_EQ(out, "ERROR: OpenGL Error: invalid enumerant\n");
    glEnable(0xFFFF);
    EXPECT_EQ(isOpenGlError(), 1);
    printOpenGlErrors();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix(); // stack underflow
    EXPECT_EQ(isOpenGlError(), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    closeTestWindow();
}

TEST(GlErrors, PrintsUntilTheQueueIsEmpty)
{
    // Mesa keeps one error flag at a time, so one line here; the loop still drains the queue.
    ASSERT_TRUE(openTestWindow(64, 64));
    glLineWidth(-1); // invalid value
    ASSERT_EQ(isOpenGlError(), 2);
    std::string out = captureStdout([] { printOpenGlErrors(); });
    EXPECT_EQ(out, "ERROR: OpenGL Error: invalid value\n");
    EXPECT_EQ(getOpenGlError(), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    closeTestWindow();
}
