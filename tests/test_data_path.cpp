// The data folder looked up file by file: each "data/..." file from the working folder's data/
// if it is there, else from the data/ beside the program; and where a file of the data folder
// is saved: back where it was read from, a new one where the guide says.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/support.h"
#include "system/io/dataPath.h"

namespace {

class DataPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vandrel-datapath-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        work = root + "/work";
        program = root + "/program";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        ASSERT_EQ(chdir(work.c_str()), 0);
        dataPathUseProgramFolder(program.c_str());
    }
    void TearDown() override
    {
        dataPathReset();
        ASSERT_EQ(chdir(oldDir), 0);
        ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
    }
    void touch(const std::string &path) { std::ofstream(path) << "x"; }
    std::string resolve(const char *path)
    {
        char buffer[PATH_MAX];
        std::string out;
        std::string log = captureStdout([&] { out = dataPathResolve(path, buffer, sizeof buffer); });
        EXPECT_EQ(log, "");
        return out;
    }
    std::string saving(const char *path)
    {
        char buffer[PATH_MAX];
        std::string out;
        std::string log = captureStdout([&] { out = dataPathForSaving(path, buffer, sizeof buffer); });
        EXPECT_EQ(log, "");
        return out;
    }
    std::string root, work, program;
    char oldDir[PATH_MAX];
};

}  // namespace

// A copied show folder: its data/ holds the track file, the build put the picture beside the
// program. Each file is found where it is.
TEST_F(DataPath, EachFileFromWhereItIs)
{
    ASSERT_EQ(mkdir("data", 0700), 0);
    ASSERT_EQ(mkdir((program + "/data").c_str(), 0700), 0);
    touch("data/track.track");
    touch(program + "/data/picture.png");
    touch(program + "/data/track.track");
    touch("data/both.png");
    touch(program + "/data/both.png");

    EXPECT_EQ(resolve("data/track.track"), "data/track.track");
    EXPECT_EQ(resolve("data/picture.png"), program + "/data/picture.png");
    EXPECT_EQ(resolve("data/both.png"), "data/both.png");
    // Nowhere: the name as given, for the loader's own message.
    EXPECT_EQ(resolve("data/absent.png"), "data/absent.png");
    // Not a data file: as it is.
    EXPECT_EQ(resolve("other/picture.png"), "other/picture.png");
}

TEST_F(DataPath, SavedBackWhereReadANewOneInTheWorkingFoldersData)
{
    ASSERT_EQ(mkdir("data", 0700), 0);
    ASSERT_EQ(mkdir((program + "/data").c_str(), 0700), 0);
    touch("data/here.track");
    touch(program + "/data/beside.track");
    EXPECT_EQ(saving("data/here.track"), "data/here.track");
    EXPECT_EQ(saving("data/beside.track"), program + "/data/beside.track");
    EXPECT_EQ(saving("data/new.track"), "data/new.track");
}

TEST_F(DataPath, ANewOneBesideTheProgramWhenOnlyThatDataFolderIsThere)
{
    ASSERT_EQ(mkdir((program + "/data").c_str(), 0700), 0);
    EXPECT_EQ(saving("data/new.track"), program + "/data/new.track");
}

TEST_F(DataPath, NoDataFolderIsOneErrorNamingEachFolderOnce)
{
    char buffer[PATH_MAX];
    std::string log = captureStdout([&] {
        dataPathResolve("data/a.png", buffer, sizeof buffer);
        dataPathResolve("data/b.png", buffer, sizeof buffer);
    });
    EXPECT_EQ(log, "ERROR: No data folder found: looked in '" + work + "/data' and '" + program + "/data'\n");
    // The program in the working folder: that folder once.
    dataPathUseProgramFolder(work.c_str());
    log = captureStdout([&] { dataPathResolve("data/a.png", buffer, sizeof buffer); });
    EXPECT_EQ(log, "ERROR: No data folder found: looked in '" + work + "/data'\n");
    // Nowhere to save but the working folder's data/.
    EXPECT_EQ(saving("data/new.track"), "data/new.track");
}
