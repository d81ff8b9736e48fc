// Whole-file reads under one limit: what each kind of file gives, by path and from a stream.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/io/fileRead.h"

namespace {

// Scratch folder for one test. The process id in its name keeps test processes running at the same
// time apart, and since the destructor removes it, the next test in the same process can make it
// again under the same name.
struct TempFolder {
    std::string path = "/tmp/vandrel-file-read-" + std::to_string(getpid());
    std::vector<std::string> made;
    TempFolder() { mkdir(path.c_str(), 0700); }
    ~TempFolder()
    {
        // The folder has to be emptied first because rmdir refuses one that still holds entries,
        // so whatever a test creates here without write() must be added to made by hand. A name
        // listed twice does no harm: its second unlink just fails.
        for (const std::string &name : made)
            unlink(name.c_str());
        rmdir(path.c_str());
    }
    std::string write(const std::string &name, const std::string &content)
    {
        std::string full = path + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. An existing file of that name is truncated.
        std::ofstream(full, std::ios::binary) << content;
        made.push_back(full);
        return full;
    }
};

std::string text(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(FileRead, ByPath)
{
    TempFolder dir;
    // Small enough for rows of 15, 16 and 17 bytes to sit right around the boundary; 16 must still
    // pass.
    const size_t LIMIT = 16;
    std::string loop = dir.path + "/loop";
    // Resolving this link never ends, so opening it fails with ELOOP. That is kept apart from the
    // missing rows, where a name is absent or, as in plain.bin/x.bin, a plain file stands where a
    // folder is needed.
    symlink(loop.c_str(), loop.c_str());
    dir.made.push_back(loop);
    struct Row {
        const char *name;
        std::string path;
        fileReadResult_t expected;
        // Built with an explicit length of 9 for the first row, since a string made from the bare
        // literal would stop at the NUL after "one".
        std::string content;
    } rows[] = {
        {"a normal file", dir.write("plain.bin", std::string("one\0two\r\n", 9)), FILE_READ_OK,
         std::string("one\0two\r\n", 9)},
        {"empty file", dir.write("empty.bin", ""), FILE_READ_OK, ""},
        {"one byte under the limit", dir.write("under.bin", std::string(LIMIT - 1, 'u')), FILE_READ_OK,
         std::string(LIMIT - 1, 'u')},
        {"exactly the limit", dir.write("exact.bin", std::string(LIMIT, 'e')), FILE_READ_OK, std::string(LIMIT, 'e')},
        {"one byte over the limit", dir.write("over.bin", std::string(LIMIT + 1, 'o')), FILE_READ_TOO_LARGE, ""},
        {"far over the limit", dir.write("far.bin", std::string(200000, 'f')), FILE_READ_TOO_LARGE, ""},
        {"missing file", dir.path + "/missing.bin", FILE_READ_MISSING, ""},
        {"missing folder", dir.path + "/no-folder/x.bin", FILE_READ_MISSING, ""},
        {"a file as a folder", dir.path + "/plain.bin/x.bin", FILE_READ_MISSING, ""},
        {"a link to itself", loop, FILE_READ_OPEN_FAILED, ""},
        {"a folder", dir.path, FILE_READ_NOT_REGULAR, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Old bytes in the buffer show that every outcome replaces them: a refused read must leave
        // it empty, not untouched.
        std::vector<uint8_t> got = {'s', 't', 'a', 'l', 'e'};
        EXPECT_EQ(fileReadWhole(r.path.c_str(), &got, LIMIT), r.expected);
        EXPECT_EQ(text(got), r.content);
    }
    std::vector<uint8_t> got = {'s'};
    EXPECT_EQ(fileReadWhole(nullptr, &got), FILE_READ_MISSING);
    EXPECT_TRUE(got.empty());
    // The readers' own limit takes the largest music file a show is expected to play.
    EXPECT_GE(FILE_READ_MAX_BYTES, (size_t)512 << 20);
}

// A stream is read from where it stands; a pipe has no size to look at first, so the limit is
// found while reading.
TEST(FileRead, FromStream)
{
    TempFolder dir;
    const size_t LIMIT = 16;
    struct Row {
        const char *name;
        std::string content;
        bool pipe;
        // Applies to files only, as a pipe cannot seek. The limit counts what is left to read: of
        // 20 bytes, skipping 4 leaves 16 and passes, skipping 3 leaves 17 and is refused.
        long skip;
        fileReadResult_t expected;
        std::string result;
    } rows[] = {
        {"a file from its start", "0123456789", false, 0, FILE_READ_OK, "0123456789"},
        {"a file from its middle", "0123456789", false, 4, FILE_READ_OK, "456789"},
        {"a file at its end", "0123456789", false, 10, FILE_READ_OK, ""},
        {"the rest at the limit", std::string(LIMIT + 4, 'r'), false, 4, FILE_READ_OK, std::string(LIMIT, 'r')},
        {"the rest over the limit", std::string(LIMIT + 4, 'r'), false, 3, FILE_READ_TOO_LARGE, ""},
        {"a pipe", "piped", true, 0, FILE_READ_OK, "piped"},
        {"an empty pipe", "", true, 0, FILE_READ_OK, ""},
        {"a pipe at the limit", std::string(LIMIT, 'p'), true, 0, FILE_READ_OK, std::string(LIMIT, 'p')},
        {"a pipe over the limit", std::string(LIMIT + 1, 'p'), true, 0, FILE_READ_TOO_LARGE, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        FILE *stream = nullptr;
        if (r.pipe) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            // Nobody is reading yet, but at most 17 bytes fit in the pipe's buffer, so this does
            // not block.
            ASSERT_EQ(::write(ends[1], r.content.data(), r.content.size()), (ssize_t)r.content.size());
            // Without this close the reader would never see the end of the data and would wait for
            // more.
            close(ends[1]);
            stream = fdopen(ends[0], "rb");
        } else {
            stream = fopen(dir.write("stream.bin", r.content).c_str(), "rb");
            ASSERT_NE(stream, nullptr);
            ASSERT_EQ(fseek(stream, r.skip, SEEK_SET), 0);
        }
        ASSERT_NE(stream, nullptr);
        std::vector<uint8_t> got = {'s', 't', 'a', 'l', 'e'};
        EXPECT_EQ(fileReadWholeStream(stream, &got, LIMIT), r.expected);
        EXPECT_EQ(text(got), r.result);
        // The stream still belongs to the caller after the read, whatever the result; for a pipe
        // this also closes its read end.
        fclose(stream);
    }
    std::vector<uint8_t> got = {'s'};
    // A null stream counts as a failed read, whereas a null path counts as a missing file.
    EXPECT_EQ(fileReadWholeStream(nullptr, &got), FILE_READ_FAILED);
    EXPECT_TRUE(got.empty());
}

// A FIFO would hold the opening until a writer came, a device would be read without end: only
// regular files are opened, and anything else is refused at once with one line naming it.
TEST(FileRead, OnlyRegularFilesAreOpened)
{
    TempFolder dir;
    std::string fifo = dir.path + "/music.ogg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    dir.made.push_back(fifo);
    struct Row {
        std::string path;
        std::string line;
    } rows[] = {
        {fifo, "ERROR: \"" + fifo + "\" is a FIFO, not a regular file: it is not read."},
        {"/dev/zero", "ERROR: \"/dev/zero\" is a character device, not a regular file: it is not read."},
        {dir.path, "ERROR: \"" + dir.path + "\" is a folder, not a regular file: it is not read."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        // Polled by the test thread while the reader runs, hence atomic. The plain result and log
        // are looked at only after the join.
        std::atomic<bool> done{false};
        fileReadResult_t result = FILE_READ_OK;
        std::string log;
        std::thread reader([&] {
            log = captureStdout([&] {
                std::vector<uint8_t> got;
                result = fileReadWhole(r.path.c_str(), &got);
            });
            done = true;
        });
        bool returned = waitUntil([&] { return done.load(); });
        if (!returned) {
            // Lets a reader stuck in the opening go, so the case ends as a failure, not a hang.
            int writer = open(r.path.c_str(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing succeeds on a FIFO only if a reader is there, and
            // closing it again then gives that reader an end of file.
            if (writer >= 0)
                close(writer);
        }
        // Must come before any check that could leave the loop, because destroying a joinable
        // thread ends the whole program.
        reader.join();
        EXPECT_TRUE(returned) << "the read blocked";
        EXPECT_EQ(result, FILE_READ_NOT_REGULAR);
        EXPECT_EQ(splitLines(log), std::vector<std::string>{r.line});
        fileReadResult_t opened = FILE_READ_OK;
        // The opener alone must refuse too, returning null and giving the reason through its
        // second argument; opened starts as FILE_READ_OK so that an unset reason shows.
        captureStdout([&] { EXPECT_EQ(fileOpenRegular(r.path.c_str(), &opened), nullptr); });
        EXPECT_EQ(opened, FILE_READ_NOT_REGULAR);
    }
}
