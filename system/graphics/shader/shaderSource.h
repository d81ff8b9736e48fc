// A shader's text as the driver gets it: the engine's prelude, the file with its includes spliced
// in, and "#line" directives that give every file a source-string number of its own, so that the
// driver's "string:line" positions are the files' own lines; and the way back from the driver's
// info log to "FILE:LINE: message". Pure text work, testable without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The version a file without its own "#version" line is compiled as: the compatibility profile,
// so the fixed-function names (gl_FragColor, gl_TexCoord) and the newer ones (texture, out) both work.
#define SHADER_SOURCE_DEFAULT_VERSION "#version 330 compatibility"

// Deepest nesting of includes; deeper is taken as a loop.
#define SHADER_SOURCE_MAX_DEPTH 16

typedef enum { SHADER_SOURCE_FRAGMENT, SHADER_SOURCE_VERTEX } shaderSourceStage_t;

// Reads one file named as the show names it ("data/common.glsl") into *text; false when it cannot.
typedef std::function<bool(const std::string &name, std::string *text)> shaderSourceReader_t;

struct shaderSource_t {
    std::string text;                // what the driver compiles
    std::vector<std::string> files;  // by source-string number: [0] the file itself, then its includes, last "prelude"
    bool mainImage = false;          // the file's entry is mainImage(out vec4, in vec2), as pasted from the web
    std::string error;               // not empty: the text could not be put together ("FILE:LINE: message")
};

// Puts the shader named name together (a fragment or vertex file). Includes are
// #include "file" lines, named relative to the including file's folder. False, with
// out->error set, when the file or an include cannot be read or the includes loop.
bool shaderSourceBuild(const std::string &name, shaderSourceStage_t stage, const shaderSourceReader_t &read,
                       shaderSource_t *out);

// True when the text's entry is mainImage rather than main (comments are not looked into).
bool shaderSourceIsMainImage(const std::string &text);

// The driver's info log with each position the driver gave turned into "FILE:LINE: "; lines
// without a position are kept, after "FILE: ". One line per entry, empty lines dropped.
std::vector<std::string> shaderSourceMapLog(const shaderSource_t &source, const std::string &log);
