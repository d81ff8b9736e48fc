// Saving by rename: symbolic links are followed to the file they name and stay links, a
// temporary file left by a killed save is replaced (never written through) or removed at the
// next start, and the outcome says how far a failed save came.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/support.h"
#include "system/io/fileSave.h"

namespace {

void writeFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool isLink(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int save(const std::string &path, const std::string &bytes, fileSaveStage_t *stage = nullptr)
{
    return fileSaveReplacing(path.c_str(), bytes.data(), bytes.size(), stage);
}

}  // namespace

// A link, absolute or relative, through a chain or to a file not made yet: the file at its end
// takes the new content and the link stays what it was.
TEST(FileSave, ThroughSymbolicLinksTheTargetIsSaved)
{
    TempDir dir("save");
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
    struct Row {
        const char *name;
        std::string link;     // the path saved to
        std::string linksTo;  // what the link holds
        std::string target;   // the file that must get the content
        bool targetExists;
    } rows[] = {
        {"absolute", dir.file("abs.dat"), dir.file("real/a.dat"), dir.file("real/a.dat"), true},
        {"relative, from the link's folder", dir.file("rel.dat"), "real/b.dat", dir.file("real/b.dat"), true},
        {"to a file not made yet", dir.file("new.dat"), "real/c.dat", dir.file("real/c.dat"), false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.targetExists)
            writeFile(r.target, "old");
        ASSERT_EQ(symlink(r.linksTo.c_str(), r.link.c_str()), 0);
        EXPECT_EQ(fileSaveTarget(r.link.c_str()), r.target);
        fileSaveStage_t stage;
        EXPECT_EQ(save(r.link, "new content", &stage), 0);
        EXPECT_EQ(stage, FILE_SAVE_DONE);
        EXPECT_TRUE(isLink(r.link)) << "the link was replaced by a file";
        EXPECT_EQ(readFile(r.target), "new content");
        EXPECT_EQ(readFile(r.link), "new content");
        EXPECT_FALSE(exists(r.target + ".new"));
        EXPECT_FALSE(exists(r.link + ".new"));
    }
    // A chain of two links ends in one file.
    writeFile(dir.file("real/d.dat"), "old");
    ASSERT_EQ(symlink("real/d.dat", dir.file("one.dat").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("one.dat").c_str(), dir.file("two.dat").c_str()), 0);
    EXPECT_EQ(save(dir.file("two.dat"), "chained"), 0);
    EXPECT_TRUE(isLink(dir.file("two.dat")));
    EXPECT_TRUE(isLink(dir.file("one.dat")));
    EXPECT_EQ(readFile(dir.file("real/d.dat")), "chained");
    // A loop is refused and changes nothing.
    ASSERT_EQ(symlink(dir.file("loop.dat").c_str(), dir.file("loop.dat").c_str()), 0);
    fileSaveStage_t stage;
    EXPECT_EQ(save(dir.file("loop.dat"), "x", &stage), ELOOP);
    EXPECT_EQ(stage, FILE_SAVE_OPENING);
    EXPECT_TRUE(isLink(dir.file("loop.dat")));
}

// A temporary file left by a killed save: the next save replaces it (and a link planted in its
// place is not written through); a start removes it with one note.
TEST(FileSave, AStaleTemporaryFileIsReplacedOrRemoved)
{
    TempDir dir("save");
    std::string path = dir.file("t.dat");
    writeFile(path, "old");
    writeFile(path + ".new", "half of a save that was killed");
    EXPECT_EQ(save(path, "saved"), 0);
    EXPECT_EQ(readFile(path), "saved");
    EXPECT_FALSE(exists(path + ".new"));

    std::string victim = dir.file("victim.dat");
    writeFile(victim, "someone else's file");
    ASSERT_EQ(symlink(victim.c_str(), (path + ".new").c_str()), 0);
    EXPECT_EQ(save(path, "saved again"), 0);
    EXPECT_EQ(readFile(path), "saved again");
    EXPECT_EQ(readFile(victim), "someone else's file");
    EXPECT_FALSE(exists(path + ".new"));

    writeFile(path + ".new", "half of a save that was killed");
    std::string log;
    int removed = 0;
    log = captureStdout([&] { removed = fileSaveRemoveStale(path.c_str()); });
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(messageLines(log),
              std::vector<std::string>{"Removed \"" + path + ".new\", left behind by a save that did not finish."});
    EXPECT_FALSE(exists(path + ".new"));
    EXPECT_EQ(readFile(path), "saved again");
    // Nothing there, or something that is no file of a save: left alone, nothing said.
    log = captureStdout([&] { removed = fileSaveRemoveStale(path.c_str()); });
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(log, "");
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0700), 0);
    log = captureStdout([&] { removed = fileSaveRemoveStale(path.c_str()); });
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(exists(path + ".new"));
    // Through a link, the temporary file beside the target is the one.
    rmdir((path + ".new").c_str());
    ASSERT_EQ(symlink(path.c_str(), dir.file("link.dat").c_str()), 0);
    writeFile(path + ".new", "stale");
    captureStdout([&] { removed = fileSaveRemoveStale(dir.file("link.dat").c_str()); });
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(exists(path + ".new"));
}

// What a failed save says of itself: nothing opened, or written only part way; the old file
// whole either way.
TEST(FileSave, AFailedSaveSaysHowFarItCame)
{
    TempDir dir("save");
    std::string path = dir.file("t.dat");
    writeFile(path, "old");
    fileSaveStage_t stage;
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0700), 0);
    EXPECT_EQ(save(path, "new", &stage), EISDIR);
    EXPECT_EQ(stage, FILE_SAVE_OPENING);
    EXPECT_EQ(readFile(path), "old");
    rmdir((path + ".new").c_str());
    // A folder or a FIFO in the file's place is no file to replace.
    EXPECT_EQ(save(dir.path, "new", &stage), EISDIR);
    EXPECT_EQ(stage, FILE_SAVE_OPENING);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_EQ(save(dir.file("fifo"), "new", &stage), EINVAL);
    EXPECT_EQ(stage, FILE_SAVE_OPENING);
    EXPECT_FALSE(exists(dir.file("fifo.new")));
    // An empty content is an empty file.
    EXPECT_EQ(fileSaveReplacing(path.c_str(), nullptr, 0), 0);
    EXPECT_EQ(readFile(path), "");
}
