// The sync editors' wire protocol: the greeting, every editor message read whole or waited for,
// every malformed message refused with its reason, and the show's own messages byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/syncWire.h"
#include "system/sync/syncProtocol.h"

namespace {

// Runs the reader once over bytes, with tracks as the number of tracks an index may refer to. The
// result is passed on unchanged: the length of the message read, SYNC_READ_MORE or
// SYNC_READ_MALFORMED.
int readOne(const std::string &bytes, uint32_t tracks, syncMessage_t *out, std::string *reason = nullptr)
{
    // Starts empty, so that a caller asking for the reason gets a valid string even if the reader
    // writes none.
    char text[128] = "";
    int result = syncProtocolRead((const unsigned char *)bytes.data(), bytes.size(), tracks, out, text, sizeof text);
    if (reason)
        *reason = text;
    return result;
}

}  // namespace

TEST(LiveSyncProtocol, Greeting)
{
    char reason[128];
    const std::string good = "hello, demo!";
    // Starts at n = 0: having received nothing yet also means waiting, not a malformed greeting.
    for (size_t n = 0; n < good.size(); n++)
        EXPECT_EQ(syncProtocolReadGreeting((const unsigned char *)good.data(), n, reason, sizeof reason),
                  SYNC_READ_MORE)
            << n << " bytes";
    EXPECT_EQ(syncProtocolReadGreeting((const unsigned char *)good.data(), good.size(), reason, sizeof reason), 12);
    // The result stays 12, not 14: the two bytes of the PAUSE behind the greeting are left for the
    // message reader.
    std::string more = good + std::string("\x04\x01", 2);
    EXPECT_EQ(syncProtocolReadGreeting((const unsigned char *)more.data(), more.size(), reason, sizeof reason), 12)
        << "messages may follow at once";
    const std::string bad = "hello, tracker";
    // Only "hello, t" is passed. Its eighth byte already differs from "hello, d", so the refusal
    // must come before twelve bytes have arrived.
    EXPECT_EQ(syncProtocolReadGreeting((const unsigned char *)bad.data(), 8, reason, sizeof reason),
              SYNC_READ_MALFORMED);
    EXPECT_STREQ(reason, "the editor's greeting is not \"hello, demo!\"");
}

TEST(LiveSyncProtocol, EveryEditorMessage)
{
    struct Case {
        const char *what;
        std::string bytes;
        syncMessage_t expected;
    };
    // The expected values stand in the order command, track, row, value, interpolation, pause,
    // with 0 for what a message does not carry. Command bytes and flags of zero need an explicit
    // length, since a plain literal would end at them. Rows are signed: 0xfffffff0 reads as -16.
    const Case cases[] = {
        {"SET_KEY", std::string(1, '\0') + be32(2) + be32(96) + floatBits(-1.25f) + std::string(1, '\3'),
         {SYNC_CMD_SET_KEY, 2, 96, -1.25f, 3, 0}},
        {"SET_KEY on a negative row", std::string(1, '\0') + be32(0) + be32(0xfffffff0u) + floatBits(4) +
                                          std::string(1, '\0'),
         {SYNC_CMD_SET_KEY, 0, -16, 4, 0, 0}},
        {"DELETE_KEY", std::string(1, '\1') + be32(1) + be32(7), {SYNC_CMD_DELETE_KEY, 1, 7, 0, 0, 0}},
        {"SET_ROW", std::string(1, '\3') + be32(1234), {SYNC_CMD_SET_ROW, 0, 1234, 0, 0, 0}},
        {"PAUSE 1", std::string("\4\1", 2), {SYNC_CMD_PAUSE, 0, 0, 0, 0, 1}},
        {"PAUSE 0", std::string("\4\0", 2), {SYNC_CMD_PAUSE, 0, 0, 0, 0, 0}},
        {"SAVE_TRACKS", std::string(1, '\5'), {SYNC_CMD_SAVE_TRACKS, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Every prefix waits for the rest; the whole message is read; bytes behind it stay.
        for (size_t n = 0; n < c.bytes.size(); n++) {
            syncMessage_t m;
            EXPECT_EQ(readOne(c.bytes.substr(0, n), 3, &m), SYNC_READ_MORE) << c.what << ", " << n << " bytes";
        }
        syncMessage_t m;
        // Fills the message with a pattern first, so a field the reader forgets to set shows up
        // instead of passing as 0 by chance.
        std::memset(&m, 0xaa, sizeof m);
        // The added byte is a whole SAVE_TRACKS by itself, yet must not be counted: SET_ROW gives
        // 5, not 6.
        ASSERT_EQ(readOne(c.bytes + "\5", 3, &m), (int)c.bytes.size()) << c.what;
        EXPECT_EQ(m.command, c.expected.command) << c.what;
        EXPECT_EQ(m.track, c.expected.track) << c.what;
        EXPECT_EQ(m.row, c.expected.row) << c.what;
        // Exact comparison works here because -1.25, 4 and 0 have exact float representations.
        EXPECT_EQ(m.value, c.expected.value) << c.what;
        EXPECT_EQ(m.interpolation, c.expected.interpolation) << c.what;
        EXPECT_EQ(m.pause, c.expected.pause) << c.what;
    }
}

TEST(LiveSyncProtocol, MalformedMessagesAreRefused)
{
    struct Case {
        std::string bytes;
        const char *reason;
    };
    // The limits are tried at the first bad value: with 3 tracks index 3, and interpolation 4.
    // Index 0xffffffff must be compared unsigned, since as -1 it would pass a check for below 3.
    // Command 2 is refused here although the show itself sends it, as GET_TRACK.
    const Case cases[] = {
        {std::string(1, '\2') + be32(3) + "abc", "unknown command byte 2"},
        {std::string(1, '\6'), "unknown command byte 6"},
        {std::string(1, '\xff'), "unknown command byte 255"},
        {std::string(1, '\0') + be32(3) + be32(0) + floatBits(1) + std::string(1, '\0'),
         "track index 3 out of range (3 tracks)"},
        {std::string(1, '\0') + be32(0xffffffffu) + be32(0) + floatBits(1) + std::string(1, '\0'),
         "track index 4294967295 out of range (3 tracks)"},
        {std::string(1, '\1') + be32(7) + be32(0), "track index 7 out of range (3 tracks)"},
        {std::string(1, '\0') + be32(0) + be32(0) + floatBits(1) + std::string(1, '\4'), "interpolation 4 above 3"},
        {std::string("\4\2", 2), "pause flag 2 is neither 0 nor 1"},
    };
    for (const Case &c : cases) {
        syncMessage_t m;
        std::string reason;
        EXPECT_EQ(readOne(c.bytes, 3, &m, &reason), SYNC_READ_MALFORMED) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
    syncMessage_t m;
    std::string reason;
    EXPECT_EQ(readOne(std::string(1, '\1') + be32(0) + be32(0), 0, &m, &reason), SYNC_READ_MALFORMED)
        << "no tracks: no index is in range";
    EXPECT_EQ(reason, "track index 0 out of range (0 tracks)");
}

TEST(LiveSyncProtocol, ShowMessages)
{
    unsigned char buffer[64];
    size_t n = syncProtocolWriteGetTrack("Picture:BRIGHTNESS", buffer, sizeof buffer);
    EXPECT_EQ(std::string((char *)buffer, n), std::string(1, '\2') + be32(18) + "Picture:BRIGHTNESS");
    // The message takes 1 + 4 + 18 = 23 bytes, so 22 is one too few and the writer reports 0
    // instead of a shortened length.
    EXPECT_EQ(syncProtocolWriteGetTrack("Picture:BRIGHTNESS", buffer, 22), 0u) << "does not fit";
    n = syncProtocolWriteSetRow(-2, buffer, sizeof buffer);
    EXPECT_EQ(std::string((char *)buffer, n), std::string(1, '\3') + be32(0xfffffffeu));
    // A SET_ROW takes 5 bytes, so a buffer of 4 is again one short.
    EXPECT_EQ(syncProtocolWriteSetRow(1, buffer, 4), 0u);
}
