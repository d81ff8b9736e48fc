// The exporter's command line (see exportOptions.h).
#include "exportOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/player/player.h"

// These limits are also written out as numbers in the error messages below, and the frame rate's
// in FPS_TEXT, so a change here must be made there too.
static const int MAX_FPS = 1000;
static const int MAX_EDGE = 8192;
static const int MIN_EDGE = 16;

// fmt is used as a printf format, so it must be one of this file's own texts; words from the
// command line go in only as a or b. A format with one %s ignores b. Text beyond 511 characters is
// cut off.
static std::string format(const char *fmt, const char *a, const char *b = "")
{
    char text[512];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// A whole decimal number and nothing else.
static bool readInt(const char *text, int *value)
{
    if (!text || !*text)
        return false;
    // strtol alone would skip leading spaces and stop quietly at trailing letters, so " 60" or
    // "60fps" would pass. Checking each character first refuses both.
    for (const char *p = (*text == '-' || *text == '+') ? text + 1 : text; *p; ++p)
        if (!std::isdigit((unsigned char)*p))
            return false;
    // A lone "-" or "+" gets through the loop above, which then has no characters to look at; this
    // asks for at least one digit.
    if (!std::isdigit((unsigned char)text[*text == '-' || *text == '+' ? 1 : 0]))
        return false;
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    // Both checks are needed: ERANGE catches what does not fit a long, the comparison what fits a
    // 64-bit long but not an int. *value is untouched on failure.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = (int)v;
    return true;
}

// The show's time-string form, minutes:seconds with an optional fraction ("0:40", "1:02.5");
// a leading '#' (absolute) is accepted, as it means the same here.
static bool isTimeString(const char *text)
{
    const char *p = text;
    if (*p == '#')
        ++p;
    if (!std::isdigit((unsigned char)*p))
        return false;
    while (std::isdigit((unsigned char)*p))
        ++p;
    // Steps past the colon. If the text ended here, the function returns before p is read again.
    if (*p++ != ':')
        return false;
    if (!std::isdigit((unsigned char)*p))
        return false;
    while (std::isdigit((unsigned char)*p))
        ++p;
    // The fraction is optional, but a dot needs a digit after it: "1:02.5" passes and "1:02." does
    // not.
    if (*p == '.') {
        ++p;
        if (!std::isdigit((unsigned char)*p))
            return false;
        while (std::isdigit((unsigned char)*p))
            ++p;
    }
    // Anything left over refuses the text, and so does a length of 16 or more, counting a leading
    // '#'.
    return *p == '\0' && std::strlen(text) < 16;
}

// Splits at the first 'x': "1280x720" gives "1280" and "720". In "1280x720x2" the second part is
// "720x2", which readInt refuses. *width may already be set when the height fails;
// exportParseOptions parses into its own copy, so that does not reach its caller.
static bool readResolution(const char *text, int *width, int *height)
{
    const char *x = std::strchr(text, 'x');
    if (!x)
        return false;
    std::string w(text, (size_t)(x - text));
    return readInt(w.c_str(), width) && readInt(x + 1, height);
}

bool exportParseOptions(int argc, char **argv, exportOptions_t *options, std::string *message)
{
    // All switches go into this copy, and *options is assigned only on success, so a refused
    // command line leaves the caller's options as they were.
    exportOptions_t o;
    std::string fromText = "0:00", toText;
    bool exportGiven = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            // Parsing goes on after --help, so an unknown switch or a bad value later on the line
            // is still refused.
            o.help = true;
            continue;
        }
        if (!std::strcmp(arg, "--noMenu"))
            continue;
        // A switch that takes a value must be listed here as well as in the chain below; otherwise
        // it is refused as unknown before the chain is reached.
        static const char *const valueSwitches[] = {"--output", "--export", "--fps",    "--resolution",
                                                    "--from",   "--to",     "--crf",    "--frames"};
        bool known = false;
        for (const char *s : valueSwitches)
            known = known || !std::strcmp(arg, s);
        if (!known) {
            *message = format("unknown switch '%s' (see --help)", arg);
            return false;
        }
        if (i + 1 >= argc) {
            *message = format("%s needs a value (see --help)", arg);
            return false;
        }
        // Takes the next argument whatever it looks like, and moves i past it: "--output --fps"
        // names a file "--fps".
        const char *value = argv[++i];
        if (!std::strcmp(arg, "--output") || !std::strcmp(arg, "--export")) {
            if (!*value) {
                *message = format("%s needs a file name", arg);
                return false;
            }
            o.output = value;
            // Stays set once --export was seen, even if a later --output changes the name. Only
            // --export conflicts with --frames; --output beside --frames is accepted, and the
            // folder wins.
            exportGiven = exportGiven || !std::strcmp(arg, "--export");
        } else if (!std::strcmp(arg, "--frames")) {
            if (!*value) {
                *message = "--frames needs a folder name";
                return false;
            }
            o.framesDir = value;
        } else if (!std::strcmp(arg, "--fps")) {
            if (!readInt(value, &o.fps) || o.fps < 1 || o.fps > MAX_FPS) {
                *message = format("--fps '%s' is not a whole number of frames per second from 1 to 1000", value);
                return false;
            }
        } else if (!std::strcmp(arg, "--crf")) {
            if (!readInt(value, &o.crf) || o.crf < 0 || o.crf > 51) {
                *message = format("--crf '%s' is not a quality from 0 (lossless) to 51", value);
                return false;
            }
        } else if (!std::strcmp(arg, "--resolution")) {
            if (!readResolution(value, &o.width, &o.height) || o.width < MIN_EDGE || o.height < MIN_EDGE ||
                o.width > MAX_EDGE || o.height > MAX_EDGE) {
                *message = format("--resolution '%s' is not a size WIDTHxHEIGHT from 16x16 to 8192x8192", value);
                return false;
            }
        } else if (!std::strcmp(arg, "--from") || !std::strcmp(arg, "--to")) {
            if (!isTimeString(value)) {
                *message = format("%s '%s' is not a show time like 0:40 or 1:02.5", arg, value);
                return false;
            }
            (arg[2] == 'f' ? fromText : toText) = value;
        }
    }
    // Asking for help skips the checks between switches below, so "--help" together with an odd
    // size still succeeds.
    if (o.help) {
        *options = o;
        return true;
    }
    if (exportGiven && !o.framesDir.empty()) {
        *message = "--export FILE and --frames DIR name two outputs: give one";
        return false;
    }
    // Converted after the loop because the switches may come in any order and the last --from or
    // --to counts. The texts are kept for the messages.
    o.from = convertTimeToSeconds(fromText.c_str());
    o.to = toText.empty() ? -1.0f : convertTimeToSeconds(toText.c_str());
    // Also refuses "--to 0:00", as the start is at least 0. Past this check, o.to is above 0
    // exactly when --to was given.
    if (!toText.empty() && o.to <= o.from) {
        *message = format("--to %s is not after --from %s", toText.c_str(), fromText.c_str());
        return false;
    }
    // H.264 in 4:2:0 halves the colour planes: both edges must be even.
    if (o.framesDir.empty() && (o.width % 2 || o.height % 2)) {
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", o.width, o.height);
        *message = format("--resolution %s: H.264 video needs an even width and height (or use --frames)", size);
        return false;
    }
    // A range can be longer than zero and still hold no frame, through the tolerance in
    // framesBefore. From 0:40 to 0:40.0001 at 5 fps ends at 200.0005 frames, which counts as 200,
    // the number of the first frame. Without --to the check waits for exportResolveRange, when the
    // show's length is known.
    if (o.to > 0 && exportFrameCount(o) < 1) {
        *message = format("the range from %s to %s holds no frame", fromText.c_str(), toText.c_str());
        return false;
    }
    *options = o;
    return true;
}

bool exportResolveRange(exportOptions_t *o, float showLength, std::string *message, std::string *note)
{
    // A negative end is the mark for "no --to given"; anything from 0 up was chosen by the user
    // and is kept.
    if (o->to >= 0) {
        // Allowed (a few seconds of blank frames may be wanted), but never by mistake unseen.
        if (o->to > showLength && note) {
            char to[16], length[16];
            convertSecondsToTime(o->to, to);
            convertSecondsToTime(showLength, length);
            *note = format("--to %s lies past the show's end at %s: the frames after it are blank", to, length);
        }
        return true;
    }
    // Set before the checks, because exportFrameCount reads the end from o. When the call fails,
    // o->to therefore already holds the show's length.
    o->to = showLength;
    char from[16], length[16];
    convertSecondsToTime(o->from, from);
    convertSecondsToTime(showLength, length);
    // A start at or after the end is refused: in a show of 60 seconds, --from 1:00 fails here.
    if (o->to <= o->from || exportFrameCount(*o) < 1) {
        *message = format("--from %s is not before the show's end at %s", from, length);
        return false;
    }
    return true;
}

// The range's start in whole frames of a whole export, when it lies on that grid (within a
// thousandth of a frame, the float's error in a time written with a fraction); else -1.
static long long gridIndex(const exportOptions_t &o)
{
    // Multiplied in double, so only the float's own error is left. 10.1 is stored as about
    // 10.1000004; at 60 fps that gives 606.00002, which counts as frame 606. A start of 0.01 gives
    // 0.6 and is off the grid.
    double frames = (double)o.from * o.fps;
    double whole = std::round(frames);
    return std::fabs(frames - whole) < 1e-3 && whole >= 0 ? (long long)whole : -1;
}

// Frames whose time lies before t: n / fps < t. A time within a thousandth of a frame of a
// frame's time counts as that time, as in gridIndex: a time written with a fraction (0:10.1) is
// a float a little off it, which must not gain the range a frame.
static double framesBefore(double t, int fps) { return std::ceil(t * fps - 1e-3); }

// Clamps before the cast, since converting a double outside int's range is undefined. A range that
// ends before it starts counts as 0 frames.
static int clampFrames(double frames)
{
    if (frames < 0)
        return 0;
    if (frames > (double)INT_MAX)
        return INT_MAX;
    return (int)frames;
}

// On the grid, both ends are counted from 0:00 and subtracted: 0:10.1 to 0:12 at 60 fps is 720 -
// 606 = 114. Off the grid, only the length matters: 0.01 to 1 is 59.4 frame steps, so 60 frames,
// the last at about 0.993. The two branches must match those of exportFrameTime, or the last frame
// would miss the end.
int exportFrameCount(const exportOptions_t &o)
{
    long long first = gridIndex(o);
    if (first >= 0)
        return clampFrames(framesBefore(o.to, o.fps) - (double)first);
    return clampFrames(framesBefore((double)o.to - (double)o.from, o.fps));
}

// On the grid, the start's own index is the number of frames before it: 606 for 0:10.1 at 60 fps.
// Off the grid, a start of 0.01 gives 0.6, rounded up to 1, because frame 0 lies before it.
int exportLeadInFrames(const exportOptions_t &o)
{
    long long first = gridIndex(o);
    return clampFrames(first >= 0 ? (double)first : framesBefore(o.from, o.fps));
}

// On the grid, the time comes from the whole frame number and not from the float start, so the
// float's error does not carry into it: frame 0 of a range from 0:10.1 at 60 fps is 606 / 60.
// Adding steps to o.from would give times slightly off those of a whole export.
double exportFrameTime(const exportOptions_t &o, int n)
{
    long long first = gridIndex(o);
    if (first >= 0)
        return (double)(first + n) / o.fps;
    return (double)o.from + (double)n / o.fps;
}

// What a switch does, in the same words in the exporter's usage and the entry's --help lines,
// so that a changed default or range is changed in both.
#define FPS_TEXT "frames per second, 1 to 1000 (default 60)"
// Must stay a macro that expands to a string literal: exportHelpLines joins it to the literal
// before it. The defaults named in these texts are typed by hand and have to agree with those in
// exportOptions_t.
#define RESOLUTION_TEXT "the size the canvas is drawn at (default 1280x720)"
#define CRF_TEXT "H.264 quality, 0 lossless to 51, lower is better (default 18)"

// The export switches, shared by both usage texts.
static const char *const SWITCHES[][2] = {
    {"--fps N", FPS_TEXT},
    {"--resolution WxH", RESOLUTION_TEXT},
    {"--from TIME", "show time of the first frame, like 0:40 (default 0:00); the show first plays from 0:00 up to it "
                    "without encoding, so the frames are those of a whole export"},
    {"--to TIME", "show time where the export ends (default the show's end; frames past the show's end are blank)"},
    {"--crf N", CRF_TEXT},
    {"--frames DIR", "write DIR/frame000000.png ... and DIR/music.wav instead"},
};

// exportHelpLines words the same codes separately, so a changed code has to be changed in both.
static const char EXIT_CODES[] = "Exit codes: 0 done, 1 bad command line, 2 the export failed (nothing is left under "
                                 "the output's name), 130 interrupted.";

// The two forms differ only in the first line and the first switch row; the other rows come from
// SWITCHES. Each row is built in line, so one longer than 511 characters would be cut.
std::string exportUsage(const char *program, bool entryForm)
{
    std::string text = std::string("Usage: ") + program + (entryForm ? " --export FILE [switches]\n" : " [switches]\n");
    text += "Renders the show at a fixed frame rate, however long each frame takes, and writes it\n"
            "with its music to an MP4 file (H.264 and AAC), or to PNG frames and a WAV file.\n";
    char line[512];
    if (entryForm)
        std::snprintf(line, sizeof line, "  %-20s %s\n", "--export FILE", "the MP4 file to write (or --frames DIR)");
    else
        std::snprintf(line, sizeof line, "  %-20s %s\n", "--output FILE", "the MP4 file to write (default vandrel.mp4)");
    text += line;
    for (const auto &s : SWITCHES) {
        std::snprintf(line, sizeof line, "  %-20s %s\n", s[0], s[1]);
        text += line;
    }
    return text + EXIT_CODES + "\n";
}

// The closing nullptr marks the end for whoever walks the list, as no count is exported.
// Neighbouring literals without a comma between them form one entry, so a lost comma would merge
// two lines.
const char *const exportHelpLines[] = {
    "--export FILE - Writes the show to FILE, an MP4 video (H.264 and AAC), instead of playing it: every frame at a "
    "fixed step however long it takes to draw; these switches go with it:",
    "  --fps N - " FPS_TEXT,
    "  --resolution WxH - " RESOLUTION_TEXT,
    "  --from TIME, --to TIME - the range (default the whole show); the show first plays from 0:00 up to --from "
    "without encoding, so the frames are those of a whole export",
    "  --crf N - " CRF_TEXT,
    "--frames DIR - Writes DIR/frame000000.png ... and DIR/music.wav instead of a video, with the same switches",
    "  Exit codes of an export: 0 done, 1 bad command line, 2 failed (nothing is left under FILE's name), 130 "
    "interrupted",
    nullptr,
};
