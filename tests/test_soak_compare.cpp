// The soak script's verdict on memory growth: the median of each run's samples is compared, so
// a last sample that happens to land before a release (or after one) reports no growth that is
// not there, while a run that holds more throughout fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

std::string samplesFile(const TempDir &dir, const std::string &name, const std::vector<long> &samples)
{
    std::ofstream out(dir.file(name));
    for (long kB : samples)
        out << kB << "\n";
    return dir.file(name);
}

}  // namespace

TEST(SoakCompare, TheMediansOfTwoRunsAreCompared)
{
    TempDir dir("soak");
    struct Row {
        const char *name;
        std::vector<long> second, last;
        int exitCode;
        std::string line;
    } rows[] = {
        // The second run's very last sample fell after a release, 1.5 MB below the rest; the
        // last run ends as its middle did: the same memory, no growth.
        {"a low last sample in run 2", {90000, 90100, 90050, 90080, 88500}, {90020, 90090, 90060, 90100, 90110}, 0,
         "median VmRSS 90050 kB, then 90090 kB: growth 40 kB (limit 1024 kB)"},
        // A spike at the end of the last run is one sample, not growth.
        {"a spike at the end of the last run", {90000, 90000, 90000}, {90010, 90020, 95000}, 0,
         "median VmRSS 90000 kB, then 90020 kB: growth 20 kB (limit 1024 kB)"},
        {"more memory throughout", {90000, 90010, 90020}, {92000, 92010, 92030}, 1,
         "median VmRSS 90010 kB, then 92010 kB: growth 2000 kB (limit 1024 kB)"},
        {"no samples", {}, {90000}, 1, "no samples to compare"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Shell run = sh(std::string(VANDREL_SOURCE_DIR) + "/scripts/soak.sh --compare " +
                       samplesFile(dir, "second.txt", r.second) + " " + samplesFile(dir, "last.txt", r.last));
        EXPECT_EQ(run.exitCode, r.exitCode) << run.out;
        EXPECT_EQ(run.out, r.line + "\n");
    }
}
