// The shipped show from start to end, as a viewer starts it: every picture loads, nothing
// goes wrong on the way, and the show ends on its own at 1:27 with exit code 0.
#include <gtest/gtest.h>

#include "support/support.h"

TEST(Show, PlaysToTheEndWithEveryPicture)
{
    RunResult r = runShow({"--noMenu", "--muteSound"}, {}, 240);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("ERROR:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Couldn't load image"), std::string::npos) << r.out;
    std::vector<std::string> m = messageLines(r.out);
    int loaded = 0;
    for (const std::string &line : m)
        if (line.rfind("\tImageData* Image::loadPNG(\"data/", 0) == 0)
            loaded++;
    EXPECT_EQ(loaded, 22) << "background, logo, ten pictures and ten captions";
    // The clock, not Escape, ended it: the last frame's time is 1:27.
    std::vector<std::string> lines = splitLines(r.out);
    std::string lastHeader;
    for (const std::string &line : lines)
        if (!line.empty() && line[0] == '[')
            lastHeader = line;
    EXPECT_EQ(lastHeader.rfind("[1:27.", 0), 0u) << lastHeader;
    EXPECT_EQ(r.out.find("User requested exit."), std::string::npos);
}
