// The data pack a release carries: what it serves and when a file on disk wins over it, and
// that every kind of damage is one error line and no pack.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/io/dataPack.h"
#include "system/io/dataPath.h"
#include "system/io/fileRead.h"
#include "system/graphics/image/image.h"
#include "system/sync/syncTrack.h"
#include "system/ui/editors/splineEditor.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A file that starts with `prefix` bytes of something else (as a program would), then the pack.
std::string writePack(const TempDir &t, const std::vector<dataPackEntry_t> &files, size_t prefix = 0)
{
    std::string path = t.file("program");
    FILE *out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    for (size_t i = 0; i < prefix; i++)
        std::fputc('x', out);
    EXPECT_EQ(dataPackWrite(out, files), 1);
    std::fclose(out);
    return path;
}

std::vector<dataPackEntry_t> showFiles()
{
    return {{"data/bg.PNG", bytesOf("background")}, {"data/empty.txt", {}}, {"data/sub/track", bytesOf("keys")}};
}

std::string text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

class DataPack : public ::testing::Test {
protected:
    void TearDown() override
    {
        dataPackClose();
        dataPathReset();
        ASSERT_EQ(chdir(VANDREL_BUILD_DIR), 0);
    }
};

}  // namespace

TEST_F(DataPack, ServesEveryFileByItsDataName)
{
    TempDir t("pack");
    std::string path = writePack(t, showFiles(), 100);
    ASSERT_EQ(dataPackOpenFile(path.c_str(), 100), DATA_PACK_OK);
    EXPECT_TRUE(dataPackPresent());
    size_t size = 99;
    const uint8_t *bytes = dataPackFind("data/bg.PNG", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string((const char *)bytes, size), "background");
    EXPECT_NE(dataPackFind("./data/sub/track", &size), nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_NE(dataPackFind("data/empty.txt", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(dataPackFind("data/BG.PNG", &size), nullptr) << "names are exact";
    EXPECT_EQ(dataPackFind("bg.PNG", &size), nullptr);
}

// In a folder without data/, every loader's reader gets the packed bytes; a data/ folder in the
// working folder that has the file wins, one that lacks it does not hide the pack.
TEST_F(DataPack, FileOnDiskWinsOverThePack)
{
    TempDir t("pack");
    std::string path = writePack(t, showFiles());
    ASSERT_EQ(dataPackOpenFile(path.c_str(), 0), DATA_PACK_OK);
    ASSERT_EQ(chdir(t.path.c_str()), 0);
    dataPathUseProgramFolder(t.path.c_str());

    std::vector<uint8_t> bytes;
    char buffer[4096];
    std::string log = captureStdout([&] {
        EXPECT_EQ(fileReadWhole(dataPathResolve("data/bg.PNG", buffer, sizeof buffer), &bytes), FILE_READ_OK);
    });
    EXPECT_EQ(text(bytes), "background");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << "a release without data/ folders is no error: " << log;
    EXPECT_EQ(fileReadWhole("data/missing.png", &bytes), FILE_READ_MISSING);
    EXPECT_EQ(fileReadWhole("bg.PNG", &bytes), FILE_READ_MISSING) << "only data/ names come from the pack";

    ASSERT_EQ(mkdir("data", 0755), 0);
    std::ofstream("data/bg.PNG") << "swapped";
    EXPECT_EQ(fileReadWhole(dataPathResolve("data/bg.PNG", buffer, sizeof buffer), &bytes), FILE_READ_OK);
    EXPECT_EQ(text(bytes), "swapped");
    EXPECT_EQ(fileReadWhole(dataPathResolve("data/sub/track", buffer, sizeof buffer), &bytes), FILE_READ_OK);
    EXPECT_EQ(text(bytes), "keys");
    unlink("data/bg.PNG");
    rmdir("data");
}

// Each kind of damage, made to a good pack: one ERROR line naming the file, and no pack.
TEST_F(DataPack, DamageIsOneErrorLine)
{
    struct Case {
        const char *name;
        void (*damage)(std::string &bytes);
        const char *reason;
    } cases[] = {
        {"a file's byte", [](std::string &b) { b[3] ^= 1; }, "'data/bg.PNG' is damaged"},
        {"an index byte", [](std::string &b) { b[b.size() - DATA_PACK_TRAILER_BYTES - 3] ^= 1; }, "its index is damaged"},
        {"cut short", [](std::string &b) { b.resize(b.size() - 10); }, "its end is missing"},
        {"bytes added", [](std::string &b) { b += "more"; }, "its end is missing"},
        {"size changed", [](std::string &b) { b[b.size() - DATA_PACK_TRAILER_BYTES + 8] ^= 4; }, "its size does not match"},
        {"a few bytes only", [](std::string &b) { b = "junk"; }, "it is cut short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t("pack");
        std::string path = writePack(t, showFiles());
        std::string bytes = readFile(path);
        c.damage(bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        dataPackState_t state = DATA_PACK_OK;
        std::string log = captureStdout([&] { state = dataPackOpenFile(path.c_str(), 0); });
        EXPECT_EQ(state, DATA_PACK_DAMAGED);
        EXPECT_FALSE(dataPackPresent());
        EXPECT_EQ(log, "ERROR: The show's packed data in '" + path + "' is damaged: " + c.reason + "\n");
        EXPECT_EQ(dataPackFind("data/bg.PNG", nullptr), nullptr);
    }
}

// The test program itself carries no pack: its ELF image ends where the file does.
TEST_F(DataPack, AProgramWithoutPackHasNone)
{
    EXPECT_EQ(dataPackOpen(), DATA_PACK_NONE);
    EXPECT_FALSE(dataPackPresent());
    struct stat info;
    ASSERT_EQ(stat("/proc/self/exe", &info), 0);
    EXPECT_EQ(dataPackProgramEnd("/proc/self/exe"), (uint64_t)info.st_size);
    TempDir t("pack");
    std::ofstream(t.file("text")) << "not a program";
    EXPECT_EQ(dataPackProgramEnd(t.file("text").c_str()), 0u);
}

// The loaders themselves, from a folder without data/: a picture, a drawing and a track file,
// each from the pack under its data/ name.
TEST_F(DataPack, EveryLoaderReadsThePack)
{
    auto corpus = [](const char *name) {
        std::string bytes = readFile(std::string(VANDREL_SOURCE_DIR "/fuzz/corpus/") + name);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    std::vector<dataPackEntry_t> files = {{"data/gray8.png", corpus("png/gray8.png")},
                                          {"data/draw1.dat", corpus("drawing/seed-one")},
                                          {"data/sync_x.track", corpus("synctrack/seed-four")}};
    for (const dataPackEntry_t &file : files)
        ASSERT_FALSE(file.bytes.empty()) << file.name;
    TempDir t("pack");
    std::string path = writePack(t, files);
    ASSERT_EQ(dataPackOpenFile(path.c_str(), 0), DATA_PACK_OK);
    ASSERT_EQ(chdir(t.path.c_str()), 0);
    dataPathUseProgramFolder(t.path.c_str());

    imageData_t *image = nullptr;
    captureStdout([&] { image = imageLoadPNG("data/gray8.png"); });
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->w, 0u);
    imageFree(image);

    int whole = 0;
    std::string log = captureStdout([&] {
        splineEditorInit();
        whole = splineEditorLoad("data/draw1.dat");
        splineEditorDeinit();
    });
    EXPECT_EQ(whole, 1) << log;

    syncTrack_t track = {};
    EXPECT_EQ(syncTrackLoad(&track, "data/sync_x.track"), SYNC_LOAD_OK);
    EXPECT_GT(track.count, 0u);
    syncTrackClear(&track);
}
