// A shader's text as the driver gets it, without a window: the version line first, the prelude a
// pasted shader needs, includes spliced in with "#line" for each file, the errors they can have,
// and the driver's log mapped back to the files' own lines.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "system/graphics/shader/shaderSource.h"

namespace {
// Source files held in memory, keyed by the full path that the builder asks for, so a test can set
// up any include tree, or leave a file out, without touching the disk.
struct Files {
    std::map<std::string, std::string> files;
    // The returned reader captures this object by pointer: the Files must outlive it, and it sees
    // whatever the map holds at the time of the call. Lookup is by exact name, so
    // "data/lib/noise.glsl" is found only if the builder has already joined the folder to the
    // include's name. A missing name returns false and leaves *text untouched.
    shaderSourceReader_t reader()
    {
        return [this](const std::string &name, std::string *text) {
            auto it = files.find(name);
            if (it == files.end())
                return false;
            *text = it->second;
            return true;
        };
    }
};

// Whether needle occurs in text.
bool contains(const std::string &text, const std::string &needle) { return text.find(needle) != std::string::npos; }
} // namespace

TEST(ShaderSource, PlainFileGetsTheDefaultVersionAndItsOwnLines)
{
    Files f;
    f.files["data/a.frag"] = "void main()\n{\n    gl_FragColor = vec4(1.0);\n}\n";
    shaderSource_t s;
    ASSERT_TRUE(shaderSourceBuild("data/a.frag", SHADER_SOURCE_FRAGMENT, f.reader(), &s)) << s.error;
    // With a start position of 0, rfind can match only at the very beginning, so 0 means "starts
    // with" and a later occurrence gives npos.
    EXPECT_EQ(s.text.rfind(SHADER_SOURCE_DEFAULT_VERSION "\n", 0), 0u) << s.text;
    // The second number of "#line" is an index into s.files, which is how a position in the
    // driver's log finds its file again.
    EXPECT_TRUE(contains(s.text, "#line 1 0\nvoid main()\n")) << s.text;
    EXPECT_FALSE(s.mainImage);
    ASSERT_EQ(s.files.size(), 2u);
    EXPECT_EQ(s.files[0], "data/a.frag");
    EXPECT_EQ(s.files[1], "prelude");
}

TEST(ShaderSource, OwnVersionLineMovesToTheTopAndLeavesABlankLine)
{
    Files f;
    f.files["data/a.frag"] = "// old style\n#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    shaderSource_t s;
    ASSERT_TRUE(shaderSourceBuild("data/a.frag", SHADER_SOURCE_FRAGMENT, f.reader(), &s)) << s.error;
    EXPECT_EQ(s.text.rfind("#version 120\n", 0), 0u) << s.text;
    // Before 3.30 a "#line N" numbers the next line N + 1, so the directive says one less.
    EXPECT_TRUE(contains(s.text, "#line 0 0\n// old style\n\nvoid main()")) << s.text;
}

TEST(ShaderSource, IncludesAreSplicedWithTheirOwnNumbers)
{
    Files f;
    f.files["data/a.frag"] = "float x;\n#include \"lib/common.glsl\"\nvoid main() {}\n";
    f.files["data/lib/common.glsl"] = "#include \"noise.glsl\"\nfloat common1;\n";
    f.files["data/lib/noise.glsl"] = "float noise;\n";
    shaderSource_t s;
    ASSERT_TRUE(shaderSourceBuild("data/a.frag", SHADER_SOURCE_FRAGMENT, f.reader(), &s)) << s.error;
    ASSERT_EQ(s.files.size(), 4u);
    EXPECT_EQ(s.files[1], "data/lib/common.glsl");
    EXPECT_EQ(s.files[2], "data/lib/noise.glsl");
    EXPECT_EQ(s.files[3], "prelude");
    EXPECT_TRUE(contains(s.text, "#line 1 0\nfloat x;\n#line 1 1\n#line 1 2\nfloat noise;\n#line 2 1\n"
                                 "float common1;\n#line 3 0\nvoid main() {}\n"))
        << s.text;
}

TEST(ShaderSource, FaultsNameTheFileAndLine)
{
    struct Case {
        const char *what;
        std::map<std::string, std::string> files;
        const char *error;
    } cases[] = {
        {"missing file", {}, "data/a.frag: the file cannot be read"},
        {"missing include", {{"data/a.frag", "\n\n#include \"gone.glsl\"\n"}},
         "data/a.frag:3: the include \"gone.glsl\" cannot be read"},
        {"include without quotes", {{"data/a.frag", "#include <x.glsl>\n"}},
         "data/a.frag:1: #include needs a file name in double quotes"},
        {"loop", {{"data/a.frag", "#include \"b.glsl\"\n"}, {"data/b.glsl", "\n#include \"a.frag\"\n"}},
         "data/b.glsl:2: \"a.frag\" includes itself"},
    };
    for (const Case &c : cases) {
        Files f;
        f.files = c.files;
        shaderSource_t s;
        EXPECT_FALSE(shaderSourceBuild("data/a.frag", SHADER_SOURCE_FRAGMENT, f.reader(), &s)) << c.what;
        EXPECT_EQ(s.error, c.error) << c.what;
        // A failed build must leave no partial text behind.
        EXPECT_EQ(s.text, "") << c.what;
    }
}

TEST(ShaderSource, PastedShaderGetsThePreludeAndAnEntry)
{
    Files f;
    f.files["data/web.frag"] = "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n{\n"
                               "    fragColor = vec4(fragCoord / iResolution.xy, 0.0, 1.0);\n}\n";
    shaderSource_t s;
    ASSERT_TRUE(shaderSourceBuild("data/web.frag", SHADER_SOURCE_FRAGMENT, f.reader(), &s)) << s.error;
    EXPECT_TRUE(s.mainImage);
    EXPECT_TRUE(contains(s.text, "uniform vec3 iResolution;")) << s.text;
    EXPECT_TRUE(contains(s.text, "uniform sampler2D iChannel3;")) << s.text;
    EXPECT_TRUE(contains(s.text, "#line 1 0\nvoid mainImage(")) << s.text;
    EXPECT_TRUE(contains(s.text, "mainImage(color, gl_FragCoord.xy - vandrelOrigin);")) << s.text;
    // The same file as a vertex shader, and a file with its own main, get no prelude.
    ASSERT_TRUE(shaderSourceBuild("data/web.frag", SHADER_SOURCE_VERTEX, f.reader(), &s));
    EXPECT_FALSE(s.mainImage);
    // The semicolon matters: the file's own text holds "iResolution.xy", so only the prelude's
    // declaration can match. As s is reused from the fragment build, this also checks that the old
    // text and flag are replaced.
    EXPECT_FALSE(contains(s.text, "iResolution;"));
}

// A file that defines both mainImage and main counts as having its own entry, and blanks or line
// breaks inside the signature make no difference.
TEST(ShaderSource, EntryIsFoundOutsideComments)
{
    struct Case {
        const char *text;
        bool mainImage;
    } cases[] = {
        {"void mainImage( out vec4 c, in vec2 p ) { c = vec4(1); }", true},
        {"void  mainImage\n(out vec4 c, in vec2 p) {}", true},
        {"void main() {}\n// void mainImage(out vec4 c, in vec2 p)", false},
        {"/* void mainImage(out vec4 c, in vec2 p) */ void main() {}", false},
        {"void mainImage(out vec4 c, in vec2 p) {}\nvoid main() { mainImage(gl_FragColor, vec2(0)); }", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shaderSourceIsMainImage(c.text), c.mainImage) << c.text;
}

TEST(ShaderSource, DriverLogsAreMappedToTheFiles)
{
    shaderSource_t s;
    s.files = {"data/a.frag", "data/common.glsl", "prelude"};
    struct Case {
        const char *log;
        const char *line;
    } cases[] = {
        {"0:12(5): error: `foo' undeclared\n", "data/a.frag:12: error: `foo' undeclared"},
        {"1:3(1): warning: unused\n", "data/common.glsl:3: warning: unused"},
        {"0(7) : error C1008: undefined variable \"x\"", "data/a.frag:7: error C1008: undefined variable \"x\""},
        {"ERROR: 1:4: 'y' : undeclared identifier", "data/common.glsl:4: error: 'y' : undeclared identifier"},
        {"error: linking failed\n\n", "data/a.frag: error: linking failed"},
        {"9:2(1): error: odd", "data/a.frag:2: error: odd"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = shaderSourceMapLog(s, c.log);
        // Trailing newlines must add no empty entries, and the assertion guards the lines[0]
        // below.
        ASSERT_EQ(lines.size(), 1u) << c.log;
        EXPECT_EQ(lines[0], c.line) << c.log;
    }
    EXPECT_TRUE(shaderSourceMapLog(s, "").empty());
}
