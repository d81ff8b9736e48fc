// Live-sync tracks: the value at a fractional row under each interpolation, key editing, the
// track-file name, and track files read (whole, missing and every malformed kind, each with its
// one exact error line) and written (round trip, and a failed write that leaves the old file).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/support.h"
#include "system/sync/syncTrack.h"

// Every fsync of this program passes here first: which file or folder was synced, and what the
// watched track file held at that moment.
struct SyncedThing {
    dev_t device;
    ino_t inode;
    bool folder;
    std::string watchedContents;
};
// Grows by one entry per fsync anywhere in the program, in call order. A test that counts syncs
// has to clear it first, because earlier saves have left their entries here.
static std::vector<SyncedThing> synced;
// While this is empty, fsync records an empty string instead of reading a file. A test sets it
// just before the save it watches and clears it right after.
static std::string watchedPath;
// C linkage gives this definition the same symbol as the C library's fsync, so the save code
// linked into the test program calls it without being changed.
extern "C" int fsync(int fd)
{
    struct stat st{};
    fstat(fd, &st);
    // The entry is made before the real sync runs, so watchedContents shows whether the track file
    // had already been replaced when the sync was requested.
    synced.push_back({st.st_dev, st.st_ino, S_ISDIR(st.st_mode), watchedPath.empty() ? "" : readFile(watchedPath)});
    // The system call is made directly, since a call to fsync here would come back to this
    // function without end.
    return (int)syscall(SYS_fsync, fd);
}

namespace {

// Starts from a zeroed track, which counts as one without keys, and clears it on leaving the
// scope. That also covers a failed ASSERT, which returns from the test early.
struct TrackHolder {
    syncTrack_t track{};
    ~TrackHolder() { syncTrackClear(&track); }
};

// Appends the lowest byte first whatever the machine's own byte order, so 258 (0x00000102) becomes
// 02 01 00 00.
void put32(std::string &bytes, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        bytes += (char)(v >> (8 * i));
}

// Builds one key as it is stored: 4 bytes of row, 4 bytes of float bits and 1 byte of
// interpolation, 9 in all. A negative row is kept in two's complement, so row -4 gives FC FF FF
// FF.
std::string keyBytes(int32_t row, float value, uint8_t interpolation)
{
    std::string bytes;
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f must give 0x3F800000, where a
    // cast would give 1.
    std::memcpy(&bits, &value, sizeof bits);
    put32(bytes, (uint32_t)row);
    put32(bytes, bits);
    bytes += (char)interpolation;
    return bytes;
}

// The count is passed separately from the keys so that the two can disagree, which the malformed
// cases need. A well-formed file of n keys is 4 + 9n bytes, so 31 bytes for three keys.
std::string fileBytes(int32_t count, const std::vector<std::string> &keys)
{
    std::string bytes;
    put32(bytes, (uint32_t)count);
    for (const std::string &k : keys)
        bytes += k;
    return bytes;
}


// A failed ASSERT here leaves only this helper, and the calling test goes on. An existing file is
// emptied and rewritten in place, so it keeps its permission bits.
void writeFile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

// ---- Interpolation ----

TEST(LiveSyncTracks, InterpolationTable)
{
    // Keys at rows 10 and 18 (values 2 and 10): a quarter of the way is row 12.
    struct Case {
        uint8_t interpolation;
        double row;
        float expected;
    };
    // With t = (row - 10) / 8 the value is 2 + 8 * w, where w is 0 for step, t for linear, t * t *
    // (3 - 2t) for smooth and t * t for ramp. At row 12, t is 0.25: linear gives 4, smooth 2 + 8 *
    // 0.15625 = 3.25, and ramp 2 + 8 * 0.0625 = 2.5.
    const Case cases[] = {
        {SYNC_STEP, 10, 2},    {SYNC_STEP, 12, 2},      {SYNC_STEP, 14, 2},      {SYNC_STEP, 16, 2},
        {SYNC_STEP, 18, 10},   {SYNC_LINEAR, 10, 2},    {SYNC_LINEAR, 12, 4},    {SYNC_LINEAR, 14, 6},
        {SYNC_LINEAR, 16, 8},  {SYNC_LINEAR, 18, 10},   {SYNC_SMOOTH, 10, 2},    {SYNC_SMOOTH, 12, 2 + 8 * 0.15625f},
        {SYNC_SMOOTH, 14, 6},  {SYNC_SMOOTH, 16, 2 + 8 * 0.84375f}, {SYNC_SMOOTH, 18, 10}, {SYNC_RAMP, 10, 2},
        {SYNC_RAMP, 12, 2.5f}, {SYNC_RAMP, 14, 4},      {SYNC_RAMP, 16, 6.5f},   {SYNC_RAMP, 18, 10},
        // Before the first key and after the last, whatever the interpolation.
        {SYNC_LINEAR, -100, 2}, {SYNC_LINEAR, 9.99, 2}, {SYNC_LINEAR, 18.5, 10}, {SYNC_RAMP, 1e9, 10},
        // The fractional row counts, not the row it rounds to.
        {SYNC_LINEAR, 10.5, 2.5f},
    };
    for (const Case &c : cases) {
        TrackHolder h;
        // The key at the start of a span decides how the span is interpolated. The key at row 18
        // is always a step, so taking the type from the wrong end would show up in the linear,
        // smooth and ramp rows.
        ASSERT_EQ(syncTrackSetKey(&h.track, 10, 2, c.interpolation), 0);
        ASSERT_EQ(syncTrackSetKey(&h.track, 18, 10, SYNC_STEP), 0);
        EXPECT_NEAR(syncTrackValue(&h.track, c.row), c.expected, 1e-5)
            << "interpolation " << (int)c.interpolation << " at row " << c.row;
    }
}

TEST(LiveSyncTracks, SingleKeyEmptyTrackAndSameRowReplaced)
{
    TrackHolder h;
    EXPECT_EQ(syncTrackValue(&h.track, 5), 0.0f) << "a track without keys";
    ASSERT_EQ(syncTrackSetKey(&h.track, 4, 7.5f, SYNC_LINEAR), 0);
    for (double row : {-1e6, 0.0, 4.0, 4.5, 1e6})
        EXPECT_EQ(syncTrackValue(&h.track, row), 7.5f) << "single key, row " << row;

    // Value and interpolation both differ from the first key's, so the checks below notice a
    // replacement that updates only one of them.
    ASSERT_EQ(syncTrackSetKey(&h.track, 4, -3.0f, SYNC_STEP), 0);
    ASSERT_EQ(h.track.count, 1u) << "a key on the same row replaces the earlier one";
    EXPECT_EQ(h.track.keys[0].value, -3.0f);
    EXPECT_EQ(h.track.keys[0].interpolation, SYNC_STEP);
}

TEST(LiveSyncTracks, KeysStaySortedThroughSetAndDelete)
{
    TrackHolder h;
    // Rows arrive unsorted and 10 comes twice, so six calls leave five keys. Each value equals its
    // row, which makes interpolated results easy to predict.
    for (int32_t row : {30, -5, 10, 20, 0, 10})
        ASSERT_EQ(syncTrackSetKey(&h.track, row, (float)row, SYNC_LINEAR), 0);
    std::vector<int32_t> rows;
    for (uint32_t i = 0; i < h.track.count; i++)
        rows.push_back(h.track.keys[i].row);
    EXPECT_EQ(rows, (std::vector<int32_t>{-5, 0, 10, 20, 30}));

    EXPECT_EQ(syncTrackDeleteKey(&h.track, 10), 0);
    EXPECT_EQ(syncTrackDeleteKey(&h.track, 10), -1) << "no key left on that row";
    EXPECT_EQ(h.track.count, 4u);
    // Row 10 is halfway between the remaining neighbours, 0 at row 0 and 20 at row 20, so the
    // result is 0 + 20 * 0.5 = 10.
    EXPECT_EQ(syncTrackValue(&h.track, 10), 10.0f) << "linear from row 0 to row 20 now";
    // The refusal has to come before the track is touched: row 50 is new, so a key inserted first
    // and checked later would raise the count to 5.
    EXPECT_EQ(syncTrackSetKey(&h.track, 50, 1, 4), -1) << "interpolation 4 is refused";
    EXPECT_EQ(h.track.count, 4u);
}

// ---- Names ----

TEST(LiveSyncTracks, FileNameEncoding)
{
    struct Case {
        const char *name;
        const char *file;
    };
    // Letters, digits, dots and underscores stay; every other byte in these names becomes a dash
    // and two upper-case hex digits. The dash is escaped too, as -2D, so a name that contains
    // "-3A" cannot share a file with one that contains a colon. Escaping goes by byte, so the
    // two-byte UTF-8 letter gives two escapes.
    const Case cases[] = {
        {"Picture:BRIGHTNESS", "data/sync_Picture-3ABRIGHTNESS.track"},
        {"a.b_c/D9", "data/sync_a.b_c-2FD9.track"},
        {"with space#", "data/sync_with-20space-23.track"},
        {"\xc3\xa4", "data/sync_-C3-A4.track"},
        {"", "data/sync_.track"},
        {"-", "data/sync_-2D.track"},
    };
    for (const Case &c : cases) {
        char buffer[256];
        // The return value is the length without the terminating zero, as with strlen.
        EXPECT_EQ(syncTrackFileName(c.name, buffer, sizeof buffer), (int)std::strlen(c.file)) << c.name;
        EXPECT_STREQ(buffer, c.file);
    }
    char small[16];
    // The full name has 36 characters and needs 37 bytes. A buffer that is too small gets an empty
    // string and -1, never a shortened name that might belong to another track.
    EXPECT_EQ(syncTrackFileName("Picture:BRIGHTNESS", small, sizeof small), -1);
    EXPECT_STREQ(small, "");

    // The names files had while '/' made a sub-folder, still read: only for names with '/'.
    char old[256];
    // Only the slash is treated differently from the current encoding: it stays as a folder
    // separator, while the colon still becomes -3A.
    EXPECT_EQ(syncTrackOldFileName("Group/Sub:X", old, sizeof old), (int)std::strlen("data/sync_Group/Sub-3AX.track"));
    EXPECT_STREQ(old, "data/sync_Group/Sub-3AX.track");
    // Without a slash the old and the current name would be the same, so there is no second file
    // to look for, and the buffer is emptied.
    EXPECT_EQ(syncTrackOldFileName("Picture:BRIGHTNESS", old, sizeof old), -1);
    EXPECT_STREQ(old, "");
}

// ---- Loading ----

TEST(LiveSyncTracks, LoadsWholeFile)
{
    // The rows are negative, zero and positive, and strictly ascending as the loader demands. Each
    // key differs in value and interpolation, so a key read from the wrong offset would be
    // noticed.
    std::string bytes = fileBytes(3, {keyBytes(-4, 1.5f, SYNC_STEP), keyBytes(0, -2, SYNC_SMOOTH),
                                      keyBytes(64, 8, SYNC_RAMP)});
    TrackHolder h;
    std::string log = captureStdout([&] {
        EXPECT_EQ(syncTrackLoadMemory(&h.track, (const unsigned char *)bytes.data(), bytes.size(), "t.track"),
                  SYNC_LOAD_OK);
    });
    EXPECT_EQ(log, "");
    ASSERT_EQ(h.track.count, 3u);
    EXPECT_EQ(h.track.keys[0].row, -4);
    EXPECT_EQ(h.track.keys[1].value, -2.0f);
    EXPECT_EQ(h.track.keys[2].interpolation, SYNC_RAMP);
}

TEST(LiveSyncTracks, MalformedFilesGiveOneErrorAndKeepWhatWasWhole)
{
    // The good keys are on rows 0, 8 and 16, so whatever a load keeps must have key i on row 8 *
    // i. The loop at the end of the test relies on this.
    const std::string k1 = keyBytes(0, 1, SYNC_LINEAR), k2 = keyBytes(8, 2, SYNC_LINEAR), k3 = keyBytes(16, 3, 0);
    struct Case {
        const char *what;
        std::string bytes;
        unsigned keptKeys;
        const char *error;
    };
    // A file that is cut short or has an unknown interpolation keeps the whole keys before the
    // fault. A bad count or a wrong row order leaves no keys, even if some were read before it.
    // The truncated case has 4 + 9 + 9 + 5 = 27 bytes where three keys need 31, so two keys stay.
    const Case cases[] = {
        {"empty", "", 0, "ERROR: Track file \"f\" is 0 bytes long, too short for its key count; the track has no keys."},
        {"short count", std::string("\x01\x00", 2), 0,
         "ERROR: Track file \"f\" is 2 bytes long, too short for its key count; the track has no keys."},
        {"negative count", fileBytes(-1, {k1}), 0,
         "ERROR: Track file \"f\" holds a negative key count (-1); the track has no keys."},
        {"oversized count", fileBytes(SYNC_TRACK_MAX_KEYS + 1, {k1}), 0,
         "ERROR: Track file \"f\" holds 1048577 keys, more than the 1048576 a track may have; the track has no keys."},
        {"truncated", fileBytes(3, {k1, k2}) + k3.substr(0, 5), 2,
         "ERROR: Track file \"f\" ends inside key 3 of 3; the 2 keys before it are kept."},
        {"count beyond file", fileBytes(1000, {k1}), 1,
         "ERROR: Track file \"f\" ends inside key 2 of 1000; the 1 keys before it are kept."},
        {"out of order", fileBytes(3, {k1, k3, k2}), 0,
         "ERROR: Track file \"f\": key 3 is on row 8, not after row 16 of the key before it; the track has no keys."},
        {"same row twice", fileBytes(2, {k1, k1}), 0,
         "ERROR: Track file \"f\": key 2 is on row 0, not after row 0 of the key before it; the track has no keys."},
        {"unknown interpolation", fileBytes(3, {k1, k2, keyBytes(20, 1, 4)}), 2,
         "ERROR: Track file \"f\": key 3 has the unknown interpolation 4; the 2 keys before it are kept."},
        {"trailing bytes", fileBytes(1, {k1}) + "xy", 1,
         "ERROR: Track file \"f\" has 2 bytes after its 1 keys; they are ignored."},
    };
    for (const Case &c : cases) {
        TrackHolder h;
        syncTrackSetKey(&h.track, 99, 9, 0);  // replaced by the load, whatever it finds
        int result = 0;
        std::string log = captureStdout([&] {
            result = syncTrackLoadMemory(&h.track, (const unsigned char *)c.bytes.data(), c.bytes.size(), "f");
        });
        // Trailing bytes count as malformed too, although every announced key was read. This
        // result therefore does not mean that the track is empty.
        EXPECT_EQ(result, SYNC_LOAD_MALFORMED) << c.what;
        EXPECT_EQ(splitLines(log), (std::vector<std::string>{c.error})) << c.what;
        EXPECT_EQ(h.track.count, c.keptKeys) << c.what;
        for (uint32_t i = 0; i < h.track.count; i++)
            EXPECT_EQ(h.track.keys[i].row, (int32_t)(8 * i)) << c.what;
    }
}

TEST(LiveSyncTracks, MissingFileIsQuietAndEmpty)
{
    TrackHolder h;
    // This key must be gone afterwards: a load that finds no file still empties the track instead
    // of leaving the earlier keys in place.
    syncTrackSetKey(&h.track, 1, 1, 0);
    std::string log = captureStdout(
        [&] { EXPECT_EQ(syncTrackLoad(&h.track, "/tmp/vandrel-no-such-dir/sync_x.track"), SYNC_LOAD_MISSING); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(h.track.count, 0u);
}

// ---- Saving ----

TEST(LiveSyncTracks, SaveThenLoadGivesTheSameKeysAndBytes)
{
    TempDir scratch("tracks");
    std::string dir = scratch.path;
    std::string path = dir + "/sync_t.track";
    TrackHolder saved, loaded;
    // The values test the stored bits: 0.1f has no exact binary form and -1e30f is very large. The
    // last row is close to the int32_t limit of 2147483647.
    syncTrackSetKey(&saved.track, -3, 0.1f, SYNC_RAMP);
    syncTrackSetKey(&saved.track, 7, -1e30f, SYNC_SMOOTH);
    syncTrackSetKey(&saved.track, 2000000000, 42, SYNC_STEP);
    std::string log = captureStdout([&] {
        EXPECT_EQ(syncTrackSave(&saved.track, path.c_str()), 0);
        EXPECT_EQ(syncTrackLoad(&loaded.track, path.c_str()), SYNC_LOAD_OK);
    });
    EXPECT_EQ(log, "");
    // Comparing with bytes built by hand fixes the format itself. A load of the saved file alone
    // would also pass if both sides shared the same mistake.
    EXPECT_EQ(readFile(path), fileBytes(3, {keyBytes(-3, 0.1f, SYNC_RAMP), keyBytes(7, -1e30f, SYNC_SMOOTH),
                                            keyBytes(2000000000, 42, SYNC_STEP)}));
    ASSERT_EQ(loaded.track.count, 3u);
    // Exact equality is right here because the float bits are stored unchanged. The rows lie
    // before, on, between and after the keys, and 3e9 is beyond int32_t, which the double
    // parameter allows.
    for (double row : {-10.0, -3.0, 0.0, 3.3, 7.0, 1e5, 3e9})
        EXPECT_EQ(syncTrackValue(&loaded.track, row), syncTrackValue(&saved.track, row)) << row;
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0) << "no temporary file is left";

    TrackHolder empty;
    // Saving a track without keys over the three-key file succeeds and leaves four zero bytes, the
    // count alone. The file is neither removed nor left with its old keys.
    captureStdout([&] { EXPECT_EQ(syncTrackSave(&empty.track, path.c_str()), 0); });
    EXPECT_EQ(readFile(path), fileBytes(0, {}));
}

TEST(LiveSyncTracks, FailedSaveLeavesTheOldFileWhole)
{
    TempDir scratch("tracks");
    std::string dir = scratch.path;
    std::string path = dir + "/sync_t.track";
    writeFile(path, "old contents");
    TrackHolder h;
    syncTrackSetKey(&h.track, 1, 1, 0);

    // The new file cannot be made: its name is taken by a folder.
    ASSERT_EQ(mkdir((path + ".new").c_str(), 0700), 0);
    // Opening a folder for writing fails with "Is a directory", so the save stops before it has
    // touched the track file.
    std::string log = captureStdout([&] { EXPECT_EQ(syncTrackSave(&h.track, path.c_str()), -1); });
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: Couldn't write track file \"" + path +
                                                          "\": Is a directory; the old file is left as it was."}));
    EXPECT_EQ(readFile(path), "old contents");
    rmdir((path + ".new").c_str());

    // The new file is written but cannot replace a folder of the track's name.
    std::string folder = dir + "/sync_dir.track";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // This time the temporary file can be written and the failure comes from the rename, since a
    // file cannot replace a folder. The error line is the same, but now there is a temporary file
    // to remove.
    log = captureStdout([&] { EXPECT_EQ(syncTrackSave(&h.track, folder.c_str()), -1); });
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: Couldn't write track file \"" + folder +
                                                          "\": Is a directory; the old file is left as it was."}));
    EXPECT_NE(access((folder + ".new").c_str(), F_OK), 0) << "the new file is removed again";
}

// A replaced file keeps its permission bits (not the new file's defaults), and a file its user
// may not write is left alone with one error line, as the drawing program does.
TEST(LiveSyncTracks, SaveKeepsPermissionsAndRefusesAReadOnlyFile)
{
    TempDir scratch("tracks");
    std::string dir = scratch.path;
    // The child below may run as another user. With a folder open to everyone, a refused save can
    // come only from the permissions of the track file.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    std::string path = dir + "/sync_t.track";
    TrackHolder h;
    syncTrackSetKey(&h.track, 1, 1, 0);
    struct stat st;
    // A newly created file has its bits cut by the umask, with the common 022 turning 0666 into
    // 0644. All three modes survive only if the save sets them explicitly.
    for (mode_t bits : {0600, 0640, 0666}) {
        writeFile(path, "old contents");
        ASSERT_EQ(chmod(path.c_str(), bits), 0);
        std::string log = captureStdout([&] { EXPECT_EQ(syncTrackSave(&h.track, path.c_str()), 0); });
        EXPECT_EQ(log, "");
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, bits);
        EXPECT_EQ(readFile(path), fileBytes(1, {keyBytes(1, 1, 0)}));
    }

    writeFile(path, "old contents");
    // Replacing a file by rename needs write permission on the folder, not on the file, so the
    // save has to check the file's own permission to refuse this one.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Output still buffered would be copied into the child and could then be printed twice.
    std::fflush(stdout);
    pid_t pid = fork();
    // The group is changed before the user, because after giving up the superuser's id the process
    // may no longer change its group. The child ends through _exit, which runs no destructors and
    // none of the test framework's reporting, and hands its result over as the exit code.
    if (pid == 0) {
        // The superuser writes anything: become nobody, for whom the file is read-only.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        int result = 0;
        std::string log = captureStdout([&] { result = syncTrackSave(&h.track, path.c_str()); });
        _exit(result == -1 && log == "ERROR: Couldn't write track file \"" + path +
                                         "\": Permission denied; the old file is left as it was.\n"
                  ? 0
                  : 5);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not change user; 5: another outcome";
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    remove(path.c_str());
    rmdir(dir.c_str());
}

// After the rename the folder is synced, so the new name survives a power cut with the file.
TEST(LiveSyncTracks, SaveSyncsTheFolderAfterTheRename)
{
    TempDir scratch("tracks");
    std::string dir = scratch.path;
    std::string path = dir + "/sync_t.track";
    writeFile(path, "old contents");
    TrackHolder h;
    syncTrackSetKey(&h.track, 1, 1, 0);
    // Drops what earlier saves in this program recorded, so that the count of two below covers
    // this save alone.
    synced.clear();
    watchedPath = path;
    std::string log = captureStdout([&] { EXPECT_EQ(syncTrackSave(&h.track, path.c_str()), 0); });
    watchedPath.clear();
    EXPECT_EQ(log, "");
    struct stat folder;
    ASSERT_EQ(stat(dir.c_str(), &folder), 0);
    const std::string saved = fileBytes(1, {keyBytes(1, 1, 0)});
    // An ASSERT, because the checks below index both entries.
    ASSERT_EQ(synced.size(), 2u) << "the new file, then its folder";
    EXPECT_FALSE(synced[0].folder);
    EXPECT_EQ(synced[0].watchedContents, "old contents") << "the new file is synced before it replaces the old";
    EXPECT_TRUE(synced[1].folder);
    // Device and inode together identify the folder whatever path it was opened by.
    EXPECT_EQ(synced[1].device, folder.st_dev);
    EXPECT_EQ(synced[1].inode, folder.st_ino) << "the track file's own folder";
    EXPECT_EQ(synced[1].watchedContents, saved) << "synced after the rename";
    remove(path.c_str());
    rmdir(dir.c_str());
}

// A track file is read only when it is a regular file no larger than the largest a track can
// have written: anything else is refused before it is read (a FIFO without waiting for a
// writer), with one line.
TEST(LiveSyncTracks, FilesNoTrackCanHaveAreRefusedUnread)
{
    TempDir scratch("tracks");
    std::string path = scratch.file("sync_t.track");
    TrackHolder h;
    // The largest valid file: every key a track may hold.
    {
        std::string bytes = fileBytes(SYNC_TRACK_MAX_KEYS, {});
        bytes.reserve(SYNC_TRACK_MAX_FILE_BYTES);
        for (int32_t row = 0; row < SYNC_TRACK_MAX_KEYS; row++)
            bytes += keyBytes(row, (float)row, SYNC_STEP);
        ASSERT_EQ(bytes.size(), SYNC_TRACK_MAX_FILE_BYTES);
        writeFile(path, bytes);
    }
    std::string log = captureStdout([&] { EXPECT_EQ(syncTrackLoad(&h.track, path.c_str()), SYNC_LOAD_OK); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(h.track.count, (uint32_t)SYNC_TRACK_MAX_KEYS);
    // One byte more, even far more, is no track's file.
    for (off_t size : {(off_t)SYNC_TRACK_MAX_FILE_BYTES + 1, (off_t)900 << 20}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        log = captureStdout([&] { EXPECT_EQ(syncTrackLoad(&h.track, path.c_str()), SYNC_LOAD_MALFORMED); });
        EXPECT_EQ(splitLines(log), std::vector<std::string>{"ERROR: Track file \"" + path + "\" is over " +
                                                            std::to_string(SYNC_TRACK_MAX_FILE_BYTES) +
                                                            " bytes, more than a track of 1048576 keys needs; the "
                                                            "track has no keys."});
        EXPECT_EQ(h.track.count, 0u);
    }
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    log = captureStdout([&] { EXPECT_EQ(syncTrackLoad(&h.track, path.c_str()), SYNC_LOAD_MALFORMED); });
    EXPECT_EQ(splitLines(log),
              std::vector<std::string>{"ERROR: \"" + path + "\" is a FIFO, not a regular file: it is not read."});
}

// A track file that is a symbolic link (say, into a folder the show's files are kept in) is
// saved into the file the link names, and stays a link.
TEST(LiveSyncTracks, SavingThroughASymbolicLinkSavesItsTarget)
{
    TempDir scratch("tracks");
    ASSERT_EQ(mkdir(scratch.file("kept").c_str(), 0700), 0);
    std::string target = scratch.file("kept/brightness.track");
    std::string link = scratch.file("sync_t.track");
    writeFile(target, fileBytes(0, {}));
    ASSERT_EQ(symlink("kept/brightness.track", link.c_str()), 0);
    TrackHolder h;
    syncTrackSetKey(&h.track, 4, 0.5f, SYNC_LINEAR);
    std::string log = captureStdout([&] { EXPECT_EQ(syncTrackSave(&h.track, link.c_str()), 0); });
    EXPECT_EQ(log, "");
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(target), fileBytes(1, {keyBytes(4, 0.5f, SYNC_LINEAR)}));
    EXPECT_NE(access((link + ".new").c_str(), F_OK), 0);
    EXPECT_NE(access((target + ".new").c_str(), F_OK), 0);
}

// Keys arriving in falling row order go in as cheaply as in rising order (a whole track of them
// in well under a second, where moving every key for each would take hours), and inserts and
// deletes at both ends and in the middle keep the keys sorted and true to a reference.
TEST(LiveSyncTracks, KeysGoInAtEitherEndWithoutMovingTheOthers)
{
    TrackHolder falling;
    for (int32_t row = SYNC_TRACK_MAX_KEYS; row > 0; row--)
        ASSERT_EQ(syncTrackSetKey(&falling.track, row, (float)row, SYNC_LINEAR), 0);
    ASSERT_EQ(falling.track.count, (uint32_t)SYNC_TRACK_MAX_KEYS);
    for (uint32_t i = 0; i < falling.track.count; i++)
        ASSERT_EQ(falling.track.keys[i].row, (int32_t)i + 1);
    EXPECT_EQ(syncTrackSetKey(&falling.track, 0, 1, 0), -1) << "full";
    EXPECT_EQ(syncTrackSetKey(&falling.track, 5, -5, SYNC_STEP), 0) << "a key on a row it has is replaced";
    EXPECT_EQ(syncTrackValue(&falling.track, 5), -5.0f);

    std::map<int32_t, float> reference;
    TrackHolder mixed;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int step = 0; step < 20000; step++) {
        uint32_t r = next();
        int32_t row;
        switch (r % 4) {
        case 0: row = reference.empty() ? 0 : reference.begin()->first - 1 - (int32_t)(r >> 28); break;
        case 1: row = reference.empty() ? 0 : reference.rbegin()->first + 1 + (int32_t)(r >> 28); break;
        default: row = (int32_t)(r >> 20) - 2048; break;
        }
        if (r % 7 == 0 && !reference.empty()) {
            int32_t gone = (r & 1) ? reference.begin()->first : reference.rbegin()->first;
            ASSERT_EQ(syncTrackDeleteKey(&mixed.track, gone), 0);
            reference.erase(gone);
            continue;
        }
        ASSERT_EQ(syncTrackSetKey(&mixed.track, row, (float)step, SYNC_STEP), 0);
        reference[row] = (float)step;
    }
    ASSERT_EQ(mixed.track.count, reference.size());
    uint32_t i = 0;
    for (const auto &key : reference) {
        ASSERT_EQ(mixed.track.keys[i].row, key.first);
        ASSERT_EQ(mixed.track.keys[i].value, key.second);
        i++;
    }
    // Emptied and filled again from a file, the track reads as the file says.
    std::string bytes = fileBytes(2, {keyBytes(1, 1, 0), keyBytes(2, 2, 0)});
    captureStdout([&] { syncTrackLoadMemory(&mixed.track, (const unsigned char *)bytes.data(), bytes.size(), "t"); });
    ASSERT_EQ(mixed.track.count, 2u);
    EXPECT_EQ(mixed.track.keys[1].row, 2);
}
