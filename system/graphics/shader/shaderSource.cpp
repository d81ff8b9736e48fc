// A shader's text put together for the driver and the driver's log mapped back (see shaderSource.h).
#include "system/graphics/shader/shaderSource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

// ==== [SECTION] Prelude ====

// What a pasted shader expects to find declared: the names shader sites give their uniforms.
// vandrelOrigin is where the drawn area starts in the window, so fragCoord counts from its corner.
static const char *MAIN_IMAGE_PRELUDE = "uniform vec3 iResolution;\n"
                                        "uniform float iTime;\n"
                                        "uniform float iTimeDelta;\n"
                                        "uniform float iFrameRate;\n"
                                        "uniform int iFrame;\n"
                                        "uniform vec4 iMouse;\n"
                                        "uniform vec4 iDate;\n"
                                        "uniform float iSampleRate;\n"
                                        "uniform sampler2D iChannel0;\n"
                                        "uniform sampler2D iChannel1;\n"
                                        "uniform sampler2D iChannel2;\n"
                                        "uniform sampler2D iChannel3;\n"
                                        "uniform vec3 iChannelResolution[4];\n"
                                        "uniform float iChannelTime[4];\n"
                                        "uniform vec2 vandrelOrigin;\n";

// The entry a pasted shader lacks. Its alpha is ignored, as the sites it comes from show it opaque.
static const char *MAIN_IMAGE_EPILOGUE = "void main()\n"
                                         "{\n"
                                         "    vec4 color = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                         "    mainImage(color, gl_FragCoord.xy - vandrelOrigin);\n"
                                         "    gl_FragColor = vec4(color.rgb, 1.0);\n"
                                         "}\n";

// ==== [SECTION] Putting the text together ====

namespace {
// Shared by all levels of the splice recursion during one shaderSourceBuild. The reader is held by
// reference, so it must outlive the record.
struct Builder {
    const shaderSourceReader_t &read;
    shaderSource_t *out;
    // Names of the files being spliced right now, outermost first. Its size is the nesting depth,
    // and a name found in it again means a loop.
    std::vector<std::string> stack;
    // Before GLSL 3.30 "#line N" numbers the line after the directive N + 1; from 3.30 on, N.
    int lineBias = 0;
};
} // namespace

// The slash is kept so an include name can be appended directly: "data/tunnel.frag" gives "data/".
// Without a slash the result is empty and the include name stands alone.
static std::string folderOf(const std::string &name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

static std::string lineDirective(const Builder &b, int line, int file)
{
    char text[48];
    std::snprintf(text, sizeof text, "#line %d %d\n", line - b.lineBias, file);
    return text;
}

// The number goes into the #line directives, comes back in the driver's log, and is the index
// shaderSourceMapLog looks up. A file included twice keeps its first number.
static int fileNumber(shaderSource_t *out, const std::string &name)
{
    for (size_t i = 0; i < out->files.size(); i++)
        if (out->files[i] == name)
            return (int)i;
    out->files.push_back(name);
    return (int)out->files.size() - 1;
}

// Blank lines are kept, so index + 1 is the line number in the file. "a\n\nb\n" gives "a", "" and
// "b"; the final newline adds no fourth line, and a last line without one still counts.
static std::vector<std::string> splitKeepingLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        std::string line = text.substr(start, end - start);
        // Drops the carriage return of files with Windows line ends, so it does not end up in the
        // version line or the text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The name an #include line asks for, or false when the line is no include.
static bool includeName(const std::string &line, std::string *name, bool *malformed)
{
    // Blanks are allowed before and after the '#', as GLSL allows them in directives. A line that
    // starts with "//" fails here, so a commented-out include is left alone.
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    size_t open = line.find('"', i + 7);
    // close stays npos when there is no opening quote, so one test covers a missing quote on
    // either side, the <name> form and an empty "". The name is set only when the line is well
    // formed.
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    *malformed = close == std::string::npos || close == open + 1;
    if (!*malformed)
        *name = line.substr(open + 1, close - open - 1);
    return true;
}

static bool isVersionLine(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    return i != std::string::npos && line.compare(i, 7, "version") == 0;
}

// Appends one file to body, calling itself for each include. On failure the error names the file
// and line of the include at fault, and the stack is left unwound because the whole build ends
// there.
static bool splice(Builder &b, const std::string &name, const std::string &text, std::string *body)
{
    // Taken before any include is read, so the outermost file gets number 0; shaderSourceBuild
    // relies on that when it switches back to the main text.
    int number = fileNumber(b.out, name);
    std::vector<std::string> lines = splitKeepingLines(text);
    b.stack.push_back(name);
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        int lineNumber = (int)i + 1;
        std::string included;
        bool malformed = false;
        if (!includeName(line, &included, &malformed)) {
            // The file's own version line went to the top; its place stays, blank, so the lines count on.
            *body += (b.stack.size() == 1 && isVersionLine(line)) ? std::string() : line;
            *body += '\n';
            continue;
        }
        char where[32];
        std::snprintf(where, sizeof where, ":%d: ", lineNumber);
        if (malformed) {
            b.out->error = name + where + "#include needs a file name in double quotes";
            return false;
        }
        // Relative names count from the folder of the including file, not of the main one:
        // "noise.glsl" inside "data/lib/fog.glsl" is read as "data/lib/noise.glsl".
        std::string path = included[0] == '/' ? included : folderOf(name) + included;
        // Only files still open count as a loop; a file included twice side by side is spliced
        // twice.
        for (const std::string &open : b.stack)
            if (open == path) {
                b.out->error = name + where + "\"" + included + "\" includes itself";
                return false;
            }
        // Also ends loops the name test cannot see, because paths are compared as text: a file
        // "data/a.glsl" that includes "./a.glsl" gives "data/./a.glsl", then "data/././a.glsl",
        // never the same name twice.
        if (b.stack.size() >= SHADER_SOURCE_MAX_DEPTH) {
            b.out->error = name + where + "includes nested too deeply at \"" + included + "\"";
            return false;
        }
        std::string includedText;
        if (!b.read(path, &includedText)) {
            b.out->error = name + where + "the include \"" + included + "\" cannot be read";
            return false;
        }
        *body += lineDirective(b, 1, fileNumber(b.out, path));
        if (!splice(b, path, includedText, body))
            return false;
        *body += lineDirective(b, lineNumber + 1, number);
    }
    // Taken off again so that a later include of the same file is not mistaken for a loop.
    b.stack.pop_back();
    return true;
}

// Meant for searching only, as a block comment takes its line breaks with it and the lines no
// longer count. An unclosed block comment drops the rest of the text.
static std::string withoutComments(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 2, "//") == 0) {
            // i lands on the newline itself and the loop's own step moves past it; the newline is
            // put back so the next line does not join this one.
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            out += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                break;
            out += ' ';
            i = end + 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool shaderSourceIsMainImage(const std::string &text)
{
    static const std::regex mainImage("void\\s+mainImage\\s*\\(");
    static const std::regex main("void\\s+main\\s*\\(");
    std::string code = withoutComments(text);
    // A file with its own main is already complete, and a second one from the epilogue would not
    // link. The main pattern does not match "void mainImage(", since only blanks may stand between
    // "main" and the bracket. Comments go first, so a commented-out main does not count.
    return std::regex_search(code, mainImage) && !std::regex_search(code, main);
}

bool shaderSourceBuild(const std::string &name, shaderSourceStage_t stage, const shaderSourceReader_t &read,
                       shaderSource_t *out)
{
    *out = shaderSource_t();
    std::string text;
    if (!read(name, &text)) {
        out->error = name + ": the file cannot be read";
        return false;
    }
    std::string version = SHADER_SOURCE_DEFAULT_VERSION;
    for (const std::string &line : splitKeepingLines(text))
        if (isVersionLine(line)) {
            // Starts at the '#', without leading blanks, and only the first version line is used.
            // With none, the default version stands.
            version = line.substr(line.find('#'));
            break;
        }
    Builder b{read, out, {}, 0};
    // atoi stops at the first character that is no digit: "#version 330 core" gives 330 and no
    // bias, "#version 120" gives 120 and a bias of 1.
    const char *digits = std::strpbrk(version.c_str(), "0123456789");
    if (digits && std::atoi(digits) < 330)
        b.lineBias = 1;
    // Only the main file's own text is searched, before its includes are spliced in.
    out->mainImage = stage == SHADER_SOURCE_FRAGMENT && shaderSourceIsMainImage(text);

    std::string body;
    if (!splice(b, name, text, &body)) {
        // No half-built text is left behind; error holds the reason.
        out->text.clear();
        return false;
    }
    // Registered after the splice so the real files keep the numbers from 0 up. With one include
    // the prelude is number 2, and a message about it reads "prelude:LINE:".
    int prelude = fileNumber(out, "prelude");
    // GLSL wants the version before everything but blanks and comments, which is why splice blanks
    // it in the body and it is written here.
    out->text = version + "\n";
    out->text += lineDirective(b, 1, prelude);
    int preludeLines = 0;
    if (out->mainImage) {
        out->text += MAIN_IMAGE_PRELUDE;
        for (const char *p = MAIN_IMAGE_PRELUDE; *p; p++)
            preludeLines += *p == '\n';
    }
    out->text += lineDirective(b, 1, 0);
    out->text += body;
    if (out->mainImage) {
        out->text += lineDirective(b, preludeLines + 1, prelude);
        out->text += MAIN_IMAGE_EPILOGUE;
    }
    return true;
}

// ==== [SECTION] The log mapped back ====

std::vector<std::string> shaderSourceMapLog(const shaderSource_t &source, const std::string &log)
{
    // The ways drivers write a position: "0:12(5): error", "0(12) : error", "ERROR: 0:12: error".
    static const std::regex colonForm("^\\s*(\\d+):(\\d+)\\(\\d+\\):\\s*(.*)$");
    static const std::regex parenForm("^\\s*(\\d+)\\((\\d+)\\)\\s*:\\s*(.*)$");
    static const std::regex prefixForm("^\\s*(ERROR|WARNING):\\s*(\\d+):(\\d+):\\s*(.*)$");
    // Stands in when a log line has no usable file number; a source without files still gets a
    // name.
    const std::string mainFile = source.files.empty() ? std::string("shader") : source.files[0];
    std::vector<std::string> lines;
    for (const std::string &line : splitKeepingLines(log)) {
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::smatch m;
        std::string file, lineNumber, message;
        if (std::regex_match(line, m, colonForm) || std::regex_match(line, m, parenForm)) {
            file = m[1];
            lineNumber = m[2];
            message = m[3];
        } else if (std::regex_match(line, m, prefixForm)) {
            file = m[2];
            lineNumber = m[3];
            message = std::string(m[1] == "ERROR" ? "error: " : "warning: ") + std::string(m[4]);
        } else {
            // Lines in no known form, such as most link messages, are kept whole under the main
            // file's name rather than lost.
            lines.push_back(mainFile + ": " + line);
            continue;
        }
        // The patterns allow only digits here, so the conversion cannot fail; a number beyond the
        // list, even one too large to hold, falls back to the main file.
        size_t number = std::strtoul(file.c_str(), nullptr, 10);
        const std::string &name = number < source.files.size() ? source.files[number] : mainFile;
        lines.push_back(name + ":" + lineNumber + ": " + message);
    }
    return lines;
}
