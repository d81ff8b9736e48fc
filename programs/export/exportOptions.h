// The exporter's command line: switches, their defaults and checks. Pure logic, no window:
// a bad command line is refused here, before any work starts.
#pragma once

#include <string>

struct exportOptions_t {
    std::string output = "vandrel.mp4"; // the MP4 file, unless framesDir is given
    std::string framesDir;              // non-empty: numbered PNG frames and a WAV file there
    int fps = 60;
    int width = 1280, height = 720;     // the canvas, drawn at this size
    float from = 0;                     // show seconds of the first frame
    float to = -1;                      // show seconds where the export ends; -1: the show's end
    int crf = 18;                       // H.264 quality, 0 (lossless) to 51
    bool help = false;
};

// Reads the switches of argv[1..argc-1] into options. On a bad command line returns false
// with a one-line message (no line feed) in *message.
bool exportParseOptions(int argc, char **argv, exportOptions_t *options, std::string *message);

// Puts the default end (the show's length, known once the playlist is in) into options and
// checks that the range holds a frame; false with a message otherwise. An end given past the
// show's end stays, with a one-line note (no line feed) in *note, if given.
bool exportResolveRange(exportOptions_t *options, float showLength, std::string *message,
                        std::string *note = nullptr);

// The usage text printed for --help.
const char *exportUsage(void);

// The number of frames of the range [from, to) at fps: frame n is at from + n / fps.
int exportFrameCount(const exportOptions_t &options);

// Show seconds of frame n, in double, before it is handed to the float show clock.
double exportFrameTime(const exportOptions_t &options, int n);
