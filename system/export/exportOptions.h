// The exporter's command line: switches, their defaults and checks. Pure logic, no window:
// a bad command line is refused here, before any work starts.
#pragma once

#include <string>

struct exportOptions_t {
    std::string output = "vandrel.mp4"; // the MP4 file (--output or --export), unless framesDir is given
    std::string framesDir;              // non-empty: numbered PNG frames and a WAV file there
    int fps = 60;
    int width = 1280, height = 720;     // the canvas, drawn at this size
    float from = 0;                     // show seconds of the first frame
    float to = -1;                      // show seconds where the export ends; -1: the show's end
    int crf = 18;                       // H.264 quality, 0 (lossless) to 51
    bool help = false;
};

// Reads the switches of argv[1..argc-1] into options. "--export FILE" is "--output FILE" (the
// standard entry's form), and "--noMenu" is taken and changes nothing: an export has no menu.
// On a bad command line returns false with a one-line message (no line feed) in *message.
bool exportParseOptions(int argc, char **argv, exportOptions_t *options, std::string *message);

// Puts the default end (the show's length, known once the playlist is in) into options and
// checks that the range holds a frame; false with a message otherwise. An end given past the
// show's end stays, with a one-line note (no line feed) in *note, if given.
bool exportResolveRange(exportOptions_t *options, float showLength, std::string *message,
                        std::string *note = nullptr);

// The usage text printed for --help: vandrel-export's (entryForm false: --output FILE), or a
// show program's on the standard entry (program --export FILE).
std::string exportUsage(const char *program = "vandrel-export", bool entryForm = false);

// The lines the standard entry's --help prints on --export and the switches that go with it.
extern const char *const exportHelpLines[];

// The number of frames of the range [from, to) at fps.
int exportFrameCount(const exportOptions_t &options);

// Frames of a whole export (from 0:00) that lie before the range's start: the frames an export
// of the range plays first, unencoded, so that its scenes reach the start as a whole export's do.
int exportLeadInFrames(const exportOptions_t &options);

// Show seconds of frame n, in double, before it is handed to the float show clock. A range that
// starts on the whole export's frame grid (from a whole number of frames) has exactly the whole
// export's frame times, (lead-in + n) / fps; any other start, from + n / fps.
double exportFrameTime(const exportOptions_t &options, int n);
