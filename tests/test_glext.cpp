// OpenGL extension checks and error reporting, against the real driver and against
// extension strings that lack names.
#include <gtest/gtest.h>

#include <GL/gl.h>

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

TEST(Extensions, RealDriverLogsAndFetches)
{
    ASSERT_TRUE(openTestWindow(320, 200));
    int result = -1;
    std::string out = captureStdout([&] { result = openGlExtensionsInit(); });
    std::vector<std::string> lines = messageLines(out);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Initializing OpenGL extensions");
    EXPECT_EQ(lines[1].rfind("OpenGL: ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Max Texture Units: ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Max Texture Size: ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("Max Point Size: ", 0), 0u);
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
