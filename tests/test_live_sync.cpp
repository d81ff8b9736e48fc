// Live sync in the engine: variables bound to tracks in play mode (track files from the data
// folder, rows per second, integer truncation, tracks without keys), the clock's pause and seek,
// the keyboard transport, and the edit-mode client against a fake sync editor on 127.0.0.1:
// greeting, GET_TRACK in binding order, every editor message, SET_ROW following the show, every
// malformed message, an editor that is not there and one that goes away.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "support/support.h"
#include "support/syncWire.h"
#include "system/io/dataPath.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

namespace {

// Appends v with its least significant byte first, so 16 becomes the bytes 10 00 00 00. The track
// file helper uses this order, while the editor's messages are built with be32, so the two must
// not be swapped.
void le32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (8 * i));
}

// Builds the bytes of a track file: a 4-byte key count, then 9 bytes a key (row, float bits,
// interpolation). Two keys make 4 + 2 * 9 = 22 bytes. Cases use it both to write input files and
// as the exact content expected after a save. An empty list gives just the four zero bytes of the
// count.
std::string trackFile(const std::vector<std::tuple<int32_t, float, uint8_t>> &keys)
{
    std::string s;
    le32(s, (uint32_t)keys.size());
    for (const auto &k : keys) {
        uint32_t bits;
        float value = std::get<1>(k);
        // The float's bits are copied, not converted: a cast to uint32_t would turn 0.25 into 0.
        std::memcpy(&bits, &value, sizeof bits);
        le32(s, (uint32_t)std::get<0>(k));
        le32(s, bits);
        s += (char)std::get<2>(k);
    }
    return s;
}

// A key on every row from 0 to rows whose value is the row: linear on the first track, a step on
// the second, so a variable tells which row, or which point between rows, the show reads.
std::string rowKeys(int32_t rows)
{
    // The last row is included, so each track gets rows + 1 keys, which is why callers wait for
    // ROWS + 1. On each row the key of track 1 follows that of track 0, so once track 1 has its
    // full count, track 0 has all its keys too.
    std::string keys;
    for (int32_t row = 0; row <= rows; row++)
        keys += setKey(0, row, (float)row, 1) + setKey(1, row, (float)row, 0);
    return keys;
}

// Relative paths land in the case's own folder, because SetUp has changed into it. A failed ASSERT
// here returns from this helper only, so the calling case runs on with its failure recorded.
void writeFile(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A sync editor as small as it gets: listens on 127.0.0.1, takes one show at a time, and reads
// and writes without ever waiting.
class FakeEditor {
public:
    // With port 0 the system picks a free port, and getsockname then tells which; a given port
    // lets a case put an editor where none was before. A failure to bind or listen does not throw:
    // it leaves bound false, which the case has to check.
    explicit FakeEditor(int port = 0)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        // Lets a port be bound again while earlier connections on it are still being wound down by
        // the system.
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons((uint16_t)port);
        bound = bind(listener, (sockaddr *)&address, sizeof address) == 0 && listen(listener, 4) == 0;
        socklen_t length = sizeof address;
        getsockname(listener, (sockaddr *)&address, &length);
        this->port = ntohs(address.sin_port);
        // Without this, accept in pump would block the test's only thread until a show came, and
        // the show runs on that same thread.
        fcntl(listener, F_SETFL, O_NONBLOCK);
    }
    ~FakeEditor()
    {
        drop();
        close(listener);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    // Takes a waiting show, reads what it sent; true while a show is connected.
    bool pump()
    {
        // Only one show is held at a time: while client is set, further attempts stay in the
        // listener's queue. After a drop the next pump takes the next one, so accepted counts
        // connections over the editor's whole life.
        if (client < 0) {
            client = accept(listener, nullptr, nullptr);
            if (client < 0)
                return false;
            fcntl(client, F_SETFL, O_NONBLOCK);
            int one = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            accepted++;
        }
        char buffer[4096];
        // Reads until recv has nothing more to give, so one pump collects all that has arrived,
        // even beyond the buffer's 4096 bytes. A negative result, as a non-blocking socket gives
        // when it is empty, ends the loop with the show still counted as connected.
        for (;;) {
            ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got > 0) {
                received.append(buffer, (size_t)got);
                continue;
            }
            // Zero bytes means that the show closed its end. The socket is dropped here, so cases
            // can wait for client < 0 to learn that the show hung up.
            if (got == 0) {
                peerClosed = true;
                drop();
                return false;
            }
            return true;
        }
    }
    // Needs a connected show, so a case first runs frames until something was received. The bytes
    // are only put on the way here; the show reads them in a later frame, which is why cases
    // follow a send with framesUntil.
    void send(const std::string &bytes)
    {
        ASSERT_GE(client, 0);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program. The socket does not wait, so a message that fits only
        // in part shows up as a short count and fails the case. The :: is needed because the
        // member of the same name hides the system call.
        ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
    }
    // Closes the show's connection but keeps listening, so the show can come back. Calling it with
    // nobody connected does nothing, which lets the destructor call it in any state.
    void drop()
    {
        if (client >= 0)
            close(client);
        client = -1;
    }
    int port = 0;
    bool bound = false;
    int listener = -1;
    int client = -1;
    int accepted = 0;
    // Set only when the show closes from its side, not when a case calls drop. Nothing sets it
    // back to false.
    bool peerClosed = false;
    // Grows until the case clears it. Cases that compare exact bytes or wait for a size therefore
    // clear it first, or count from the 19 bytes of the show's greeting.
    std::string received;
};

// Gives each case a fresh folder, a fake clock at 0 and a scene with three variables, and the
// means to run frames by hand. The show and the fake editor share one thread: nothing moves in the
// show unless a case calls a frame, and nothing moves in the editor unless it is pumped.
class LiveSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each case works in a folder of its own, with its own data folder.
        dir = folder.path;
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        dataPathReset();
        useFakeClock(0);
        // The caption as the engine's start-up hooks it to the clock.
        timerSetCaptionHook(windowSetTitleTimer);
        // Cases that need a show with an end call timerInit again with its length in seconds, such
        // as 87 or 6.
        timerInit(-1);
        clockAt(0);
    }
    void TearDown() override
    {
        // Sync ends before the scene that its bindings name is cleaned up. A FakeEditor declared
        // in a case is already destroyed by now. The output is captured to keep it out of the
        // test's own.
        captureStdout([] {
            syncDeinit();
            cleanPlayerScene();
        });
    }
    playerScene *picture()
    {
        // The scene's variables are tied to the fixture's members, so a case sees what a track
        // drives by reading brightness, count and other. Their starting values 0.5, 3 and 7 are
        // the own values that cases expect back when no key drives them.
        playerScene *s = addPlayerScene("Picture", "0:00", "#999:00", nullptr, nullptr, nullptr);
        addVariableDecimal(s, "BRIGHTNESS", &brightness);
        addVariableInteger(s, "COUNT", &count);
        addVariableDecimal(s, "OTHER", &other);
        return s;
    }
    // One frame of the show at the given show-clock second: the clock's update, then live sync.
    std::string frameAt(double seconds)
    {
        // Returns what the frame printed, so a case can also require that it printed nothing. The
        // editor is not pumped here.
        return captureStdout([&] {
            clockAt(seconds);
            syncUpdate();
        });
    }
    // Frames (10 ms of ticks each, with the editor pumped in between) until done() holds, up to
    // a limit of real time; returns the log of those frames.
    std::string framesUntil(FakeEditor &editor, const std::function<bool()> &done, int limitMs = 5000)
    {
        std::string log;
        // One round is clock, sync, pump, then done(), so done() already sees what the show sent
        // in that same frame. It is asked only after a frame, so at least one always runs. The
        // limit counts the 2 ms sleeps: 5000 allows 2500 frames, in which the fake clock moves 25
        // seconds, about five times as fast as real time.
        for (int waited = 0; waited < limitMs; waited += 2) {
            fakeTicks += 10;
            log += captureStdout([] {
                timerUpdate();
                syncUpdate();
            });
            editor.pump();
            if (done())
                return log;
            usleep(2000);
        }
        // This marks the case as failed without ending it, since a function that returns a string
        // cannot use ASSERT. The lines after the call still run.
        ADD_FAILURE() << "gave up waiting; log so far:\n" << log;
        return log;
    }
    // Connects the show to editor and answers its greeting; the show's GET_TRACKs follow.
    std::string connect(FakeEditor &editor, playerScene **scene = nullptr)
    {
        // The order of the two binds fixes the track indexes used throughout: BRIGHTNESS is track
        // 0 and COUNT is track 1. OTHER is left unbound.
        playerScene *s = picture();
        if (scene)
            *scene = s;
        std::string log = captureStdout([&] {
            syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
            syncBindVariable(s, "COUNT", "Picture:COUNT");
            syncEditInit(editor.address().c_str());
        });
        // 19 is the length of "hello, synctracker!". The show speaks first and sends its
        // GET_TRACKs only after the editor's answer, so the exact comparison below holds.
        log += framesUntil(editor, [&] { return editor.received.size() >= 19; });
        EXPECT_EQ(editor.received, "hello, synctracker!");
        editor.received.clear();
        editor.send("hello, demo!");
        // Each GET_TRACK is 5 bytes longer than its name: 18 + 5 = 23 for BRIGHTNESS and 13 + 5 =
        // 18 for COUNT. Together that is the 41 bytes other cases wait for. The requests are left
        // in received for the caller to check or clear.
        log += framesUntil(editor, [&] {
            return editor.received.size() >= getTrack("Picture:BRIGHTNESS").size() + getTrack("Picture:COUNT").size();
        });
        return log;
    }
    TempDir folder{"live-sync"};
    std::string dir;
    float brightness = 0.5f;
    int32_t count = 3;
    float other = 7;
};

}  // namespace

// ---- Play mode ----

TEST_F(LiveSync, PlayModeFollowsTheTrackFiles)
{
    // The colon of the track name is written as -3A, its hexadecimal code, in the file name. The
    // key on row 32 lies at 2 seconds, the one on row 16 of the next file at 1 second.
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", trackFile({{0, 0.0f, 1}, {32, 1.0f, 0}}));
    writeFile("data/sync_Picture-3ACOUNT.track", trackFile({{0, 0.0f, 1}, {16, 10.0f, 0}}));
    playerScene *s = picture();
    std::string log = captureStdout([&] {
        EXPECT_EQ(syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS"), 0);
        EXPECT_EQ(syncBindVariable(s, "COUNT", "Picture:COUNT"), 0);
        EXPECT_EQ(syncBindVariable(s, "OTHER", "Picture:OTHER"), 0);
    });
    // Only the track without a file is mentioned, once and at the bind. A missing file is no
    // error: the bind still returns 0.
    EXPECT_EQ(messageLines(log), (std::vector<std::string>{
                                     "Track file \"data/sync_Picture-3AOTHER.track\" not found: track "
                                     "\"Picture:OTHER\" has no keys."}));
    ASSERT_NE(syncGetTrack("Picture:BRIGHTNESS"), nullptr);
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 2u);

    struct Case {
        double seconds;
        float brightness;
        int32_t count;
    };
    // 16 rows per second: a second is row 16, half a second row 8.
    const Case cases[] = {{0, 0, 0}, {0.5, 0.25f, 5}, {0.95, 0.475f, 9}, {1.0, 0.5f, 10}, {2.0, 1.0f, 10},
                          {99, 1.0f, 10}};
    // At 0.95 seconds the row is 15.2: brightness is 15.2 / 32 = 0.475, and COUNT's track gives
    // 15.2 / 16 * 10 = 9.5, which is cut to 9 and not rounded to 10. At 99 seconds both tracks are
    // past their last key and hold its value.
    for (const Case &c : cases) {
        EXPECT_EQ(frameAt(c.seconds), "");
        EXPECT_NEAR(brightness, c.brightness, 1e-6) << c.seconds;
        EXPECT_EQ(count, c.count) << "an integer variable truncates, at " << c.seconds;
        EXPECT_NEAR(getVariable(s, "BRIGHTNESS")->value.decimal, c.brightness, 1e-6) << "the held value too";
        EXPECT_EQ(other, 7.0f) << "a track without keys leaves its variable alone";
    }
}

TEST_F(LiveSync, RowsPerSecondAndRefusals)
{
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", trackFile({{0, 0.0f, 1}, {32, 1.0f, 0}}));
    playerScene *s = picture();
    std::string log = captureStdout([&] {
        // A valid rate is taken without a word; the 0 after it is refused and must leave the 8 in
        // force, as both the message and the getter confirm.
        syncSetRowsPerSecond(8);
        syncSetRowsPerSecond(0);
        EXPECT_EQ(syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS"), 0);
        // One variable follows at most one track. The refusal comes before the new track is looked
        // for, since the log has no "not found" line for "Picture:Again".
        EXPECT_EQ(syncBindVariable(s, "BRIGHTNESS", "Picture:Again"), -1);
        EXPECT_EQ(syncBindVariable(s, "MISSING", "Picture:BRIGHTNESS"), -1);
    });
    EXPECT_EQ(messageLines(log),
              (std::vector<std::string>{
                  "Rows per second must be above 0: 0 is refused, 8 stays.",
                  "syncBindVariable error: variable 'Picture'.'BRIGHTNESS' already follows track \"Picture:BRIGHTNESS\"",
                  "syncBindVariable error: variable name 'MISSING' not found in scene 'Picture'"}));
    EXPECT_EQ(syncGetRowsPerSecond(), 8.0f);
    // Row 8 is a quarter of the way from row 0 to row 32, hence 0.25; the default of 16 rows per
    // second would give 0.5.
    frameAt(1.0);
    EXPECT_NEAR(brightness, 0.25f, 1e-6) << "8 rows per second: one second is row 8";
}

TEST_F(LiveSync, MalformedTrackFileGivesOneErrorAndTheShowGoesOn)
{
    // 17 bytes are the count (4), the whole first key (9) and only the row of the second (4). The
    // first key survives, and as a step it still gives 0.25 at 3 seconds, which is row 48.
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", trackFile({{0, 0.25f, 0}, {8, 1.0f, 0}}).substr(0, 17));
    playerScene *s = picture();
    std::string log = captureStdout([&] { EXPECT_EQ(syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS"), 0); });
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: Track file \"data/sync_Picture-3ABRIGHTNESS.track\" "
                                                          "ends inside key 2 of 2; the 1 keys before it are kept."}));
    frameAt(3);
    EXPECT_EQ(brightness, 0.25f);
}

// ---- The clock's transport ----

TEST_F(LiveSync, PauseHoldsTheShowTimeAndTheCaptionSaysSo)
{
    windowSetTitle("Vandrel");
    // 87 seconds is the 1:27 that the captions below show as the length.
    timerInit(87);
    clockAt(10);
    float before = timerGetTime();
    // Pausing takes hold at show time 10. The fake clock then runs on to 15, and those 5 seconds
    // must not turn up in the show time, now or after playing resumes.
    timerSetPaused(1);
    EXPECT_EQ(timerIsPaused(), 1);
    clockAt(15);
    EXPECT_EQ(timerGetTime(), before) << "the show time stands while paused";
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:10/1:27 paused");
    timerSetTime(42.5f);
    clockAt(15.01);
    EXPECT_EQ(timerGetTime(), 42.5f) << "a seek while paused";
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:42/1:27 paused") << "shown at once";
    timerSetPaused(0);
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:42/1:27") << "no longer paused; no rate measured yet";
    // One second after the last update at 15.01, so the show goes from 42.5 to 43.5. One frame
    // fell into that second, which gives the rate of 1.
    clockAt(16.01);
    EXPECT_NEAR(timerGetTime(), 43.5f, 1e-3) << "playing again goes on from the time that stood";
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:43/1:27 FPS: 1") << "the rate is measured afresh";
    // The seek counts from the last update at 16.01, so the frame at 17.01 reads 5 + 1 = 6.
    timerSetTime(5);
    clockAt(17.01);
    EXPECT_NEAR(timerGetTime(), 6.0f, 1e-3) << "a seek while playing";
}

// The transport keys, from a clock that plays at t seconds: each press is taken by the frame at
// its time, the next frame shows where the clock went.
static void expectTransportKeys(const std::function<void(double)> &frameAt, double t)
{
    // The key variables count presses since the last poll. The test plays the part of the input
    // poll and sets them back to 0 after each frame, or the next frame would take the same press
    // again. The show must be playing on entry, because Space toggles, and must be at least a
    // second in, as the second step goes one second below the starting time.
    spacePressed = 1;
    frameAt(t);
    spacePressed = 0;
    EXPECT_EQ(timerIsPaused(), 1) << "Space pauses";
    float at = timerGetTime();
    // The show is paused from here until the last Space, so the frames at t + 1 and t + 2 add
    // nothing and each change of time comes from a key alone. The first Left step goes from at + 1
    // back two seconds to at - 1.
    rightPressed = 1;
    frameAt(t + 1);
    rightPressed = 0;
    frameAt(t + 2);
    EXPECT_NEAR(timerGetTime(), at + 1, 1e-3) << "Right: one second forward";
    leftPressed = 2;
    frameAt(t + 2);
    leftPressed = 0;
    frameAt(t + 2);
    EXPECT_NEAR(timerGetTime(), at - 1, 1e-3) << "Left twice in one poll: two seconds back";
    // Both keys in one poll tell the order: Home is applied before Right, giving 0 + 1 = 1. The
    // other way round would end at 0.
    homePressed = rightPressed = 1;
    frameAt(t + 2);
    homePressed = rightPressed = 0;
    frameAt(t + 2);
    EXPECT_NEAR(timerGetTime(), 1.0f, 1e-3) << "Home then Right in one poll: the first second";
    // Three seconds back from 1 would be -2; the time is held at 0.
    leftPressed = 3;
    frameAt(t + 2);
    leftPressed = 0;
    frameAt(t + 2);
    EXPECT_EQ(timerGetTime(), 0.0f) << "never before the start";
    homePressed = 1;
    frameAt(t + 2);
    homePressed = 0;
    frameAt(t + 2);
    EXPECT_EQ(timerGetTime(), 0.0f) << "Home: the start";
    spacePressed = 1;
    frameAt(t + 2);
    spacePressed = 0;
    EXPECT_EQ(timerIsPaused(), 0) << "Space plays again";
    frameAt(t + 3);
    EXPECT_NEAR(timerGetTime(), 1.0f, 1e-3);
}

TEST_F(LiveSync, KeyboardTransportInEditMode)
{
    FakeEditor editor;  // there, but never answering the greeting: the keyboard still works
    captureStdout([&] { syncEditInit(editor.address().c_str()); });
    clockAt(10);
    expectTransportKeys([&](double t) { frameAt(t); }, 10);
}

// Off in play mode unless turned on (as live code does), and then the same keys as in edit mode.
TEST_F(LiveSync, KeyboardTransportIsOffInPlayModeUnlessTurnedOn)
{
    clockAt(10);
    // Both keys are pressed at once: had Space been taken, the show would be paused, and had Right
    // been taken, the frame at 11 would read 12.
    spacePressed = rightPressed = 1;
    frameAt(10);
    spacePressed = rightPressed = 0;
    EXPECT_EQ(timerIsPaused(), 0);
    frameAt(11);
    EXPECT_NEAR(timerGetTime(), 11.0f, 1e-3);

    syncSetKeyboardTransport(1);
    // Starts at 11, where the clock stands, and its last frame is at 14. The frame at 15 below
    // therefore still moves forward.
    expectTransportKeys([&](double t) { frameAt(t); }, 11);

    syncSetKeyboardTransport(0);
    spacePressed = 1;
    frameAt(15);
    spacePressed = 0;
    EXPECT_EQ(timerIsPaused(), 0) << "off again: Space does nothing";
}

// ---- Edit mode ----

TEST_F(LiveSync, EditorSessionWithEveryMessage)
{
    FakeEditor editor;
    ASSERT_TRUE(editor.bound);
    playerScene *s = nullptr;
    std::string log = connect(editor, &s);
    std::string getTracks = getTrack("Picture:BRIGHTNESS") + getTrack("Picture:COUNT");
    // Only the front is compared, because rows of the playing show may already follow the
    // requests.
    EXPECT_EQ(editor.received.substr(0, getTracks.size()), getTracks)
        << "GET_TRACK for every bound track, in binding order";
    std::vector<std::string> notes = messageLines(log);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Connected to the sync editor at " + editor.address() + "."),
              notes.end())
        << log;

    // SET_KEY: the value the scene sees on the next frame.
    editor.received.clear();
    // The key for track 1 is sent last, so its arrival shows that all three were read. At 0.5
    // seconds, row 8, brightness is halfway from 0 to 1, and 4.9 is cut to 4.
    editor.send(setKey(0, 0, 0.0f, 1) + setKey(0, 16, 1.0f, 0) + setKey(1, 0, 4.9f, 0));
    framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == 1; });
    clockAt(0.5);
    syncUpdate();
    EXPECT_NEAR(brightness, 0.5f, 1e-6);
    EXPECT_EQ(count, 4);

    // DELETE_KEY.
    editor.send(std::string(1, '\1') + be32(0) + be32(16));
    // With the key on row 16 gone, the one on row 0 is the only one left, and its 0.0 holds at row
    // 8 too.
    framesUntil(editor, [&] { return syncGetTrack("Picture:BRIGHTNESS")->count == 1; });
    clockAt(0.5);
    syncUpdate();
    EXPECT_EQ(brightness, 0.0f);

    // While playing, SET_ROW goes out whenever the row changes.
    editor.received.clear();
    // At 16 rows per second, 2.0 is row 32, 2.01 is row 32.16 and so still 32, and 2.07 is row
    // 33.12. Three frames thus give two messages of 5 bytes, the 10 waited for below.
    clockAt(2.0);
    syncUpdate();
    editor.pump();
    clockAt(2.01);
    syncUpdate();
    editor.pump();
    clockAt(2.07);
    syncUpdate();
    framesUntil(editor, [&] { return editor.received.size() >= 10; });
    EXPECT_EQ(editor.received.substr(0, 10), std::string(1, '\3') + be32(32) + std::string(1, '\3') + be32(33))
        << "rows 32 and 33; nothing for a frame on the same row";

    // PAUSE 1 and SET_ROW: the show waits, paused, at that row.
    editor.send(std::string("\4\1", 2) + std::string(1, '\3') + be32(160));
    // Row 160 at 16 rows per second is exactly 10 seconds, a value a float holds without rounding,
    // so it can be compared with ==.
    framesUntil(editor, [&] { return timerIsPaused() && timerGetTime() == 10.0f; });
    editor.received.clear();
    fakeTicks += 3000;
    timerUpdate();
    syncUpdate();
    editor.pump();
    EXPECT_EQ(timerGetTime(), 10.0f) << "paused: the clock stands";
    EXPECT_EQ(editor.received, "") << "no rows are sent while paused";

    // PAUSE 0: playing again from row 160.
    editor.send(std::string("\4\0", 2));
    framesUntil(editor, [&] { return !timerIsPaused(); });
    fakeTicks += 1000;
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 11.0f, 0.05f);

    // SAVE_TRACKS: the files play mode then loads to the same values.
    editor.send(setKey(1, 8, -2.5f, 2) + std::string(1, '\5'));
    log = framesUntil(editor, [&] { return access("data/sync_Picture-3ACOUNT.track", F_OK) == 0; });
    EXPECT_NE(log.find("Sync editor asked to save: 2 of 2 track files written."), std::string::npos) << log;
    // Read back byte by byte: the deleted key on row 16 is not in the file, and COUNT holds the
    // key sent just ahead of the save command, so messages are applied in the order they came.
    EXPECT_EQ(readFile("data/sync_Picture-3ABRIGHTNESS.track"), trackFile({{0, 0.0f, 1}}));
    EXPECT_EQ(readFile("data/sync_Picture-3ACOUNT.track"), trackFile({{0, 4.9f, 0}, {8, -2.5f, 2}}));
    syncTrack_t loaded{};
    captureStdout([&] { syncTrackLoad(&loaded, "data/sync_Picture-3ACOUNT.track"); });
    // The rows cover each kind of place: before the first key, on a key, between the two, on the
    // last key and past it.
    for (double row : {-1.0, 0.0, 3.0, 8.0, 100.0})
        EXPECT_EQ(syncTrackValue(&loaded, row), syncTrackValue(syncGetTrack("Picture:COUNT"), row)) << row;
    syncTrackClear(&loaded);
}

TEST_F(LiveSync, MalformedMessagesDropTheConnectionWithOneError)
{
    struct Case {
        std::string bytes;
        const char *reason;
    };
    // Most values here are the first ones past a limit: index 2 where the tracks are 0 and 1,
    // interpolation 4 where 3 is the highest. The index is checked for both SET_KEY and
    // DELETE_KEY.
    const Case cases[] = {
        {std::string(1, '\7'), "unknown command byte 7"},
        {setKey(2, 0, 1, 0), "track index 2 out of range (2 tracks)"},
        {std::string(1, '\1') + be32(99) + be32(0), "track index 99 out of range (2 tracks)"},
        {setKey(0, 0, 1, 4), "interpolation 4 above 3"},
        {std::string("\4\3", 2), "pause flag 3 is neither 0 nor 1"},
    };
    FakeEditor editor;
    connect(editor);
    for (const Case &c : cases) {
        int acceptedBefore = editor.accepted;
        editor.send(c.bytes);
        std::string log = framesUntil(editor, [&] { return editor.client < 0; });
        // splitLines is used for the whole output, so any second line, such as a note about the
        // lost connection, would fail the case too.
        EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: The sync editor at " + editor.address() +
                                                              " sent a malformed message (" + c.reason +
                                                              "); the connection is dropped."}))
            << c.reason;
        EXPECT_TRUE(editor.peerClosed);
        // Tried again about a second later, and taken up where a session starts.
        editor.received.clear();
        // The fresh session has to begin with the greeting and its 41 bytes of requests again:
        // nothing of the refused message may be left to confuse the reading of the new one.
        // Exactly one new connection is taken for it.
        log = framesUntil(editor, [&] { return editor.received.size() >= 19; });
        EXPECT_EQ(editor.accepted, acceptedBefore + 1);
        EXPECT_EQ(editor.received, "hello, synctracker!");
        editor.received.clear();
        editor.send("hello, demo!");
        log += framesUntil(editor, [&] { return editor.received.size() >= 41; });
        EXPECT_EQ(messageLines(log), (std::vector<std::string>{"Connected to the sync editor at " + editor.address() + "."}));
    }
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 0u) << "nothing of a malformed message is applied";
}

TEST_F(LiveSync, MessageCutShortByTheEditorClosing)
{
    FakeEditor editor;
    connect(editor);
    // The first 6 bytes of a SET_KEY, too few for a whole message. The error below must name this
    // same number.
    editor.send(setKey(0, 0, 1, 0).substr(0, 6));
    std::string log;
    for (int i = 0; i < 20; i++) {
        log += frameAt(0.01 * i);
        usleep(1000);
    }
    EXPECT_EQ(log, "") << "half a message waits for the rest";
    editor.drop();
    int frames = 0;
    // The loop above ended at 0.19 seconds, and the frames go on from 0.2 so that the clock never
    // runs back. How soon the close reaches the show is up to the system, so frames are run until
    // something is printed.
    waitUntil([&] {
        log += frameAt(0.2 + 0.01 * frames++);
        return !log.empty();
    }, WAIT_LIMIT_SECONDS, 2);
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: The sync editor at " + editor.address() +
                                                          " sent a malformed message (the connection closed inside a "
                                                          "message, 6 bytes into it); the connection is dropped."}));
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 0u);
}

TEST_F(LiveSync, WrongGreetingIsDropped)
{
    FakeEditor editor;
    playerScene *s = picture();
    captureStdout([&] {
        syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
        syncEditInit(editor.address().c_str());
    });
    framesUntil(editor, [&] { return editor.received.size() >= 19; });
    editor.send("hello, world!");
    // The wrong greeting ends the connection before the session starts, so no "Connected" line may
    // appear beside the error.
    std::string log = framesUntil(editor, [&] { return editor.client < 0; });
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: The sync editor at " + editor.address() +
                                                          " sent a malformed message (the editor's greeting is not "
                                                          "\"hello, demo!\"); the connection is dropped."}));
}

TEST_F(LiveSync, NoEditorThereThenOneAppearsThenItLeaves)
{
    int port;
    {
        // The probe's destructor closes its socket at the end of this block. Attempts at the port
        // are then refused at once instead of left waiting, which is the "Connection refused" in
        // the note.
        FakeEditor probe;  // a free port, closed again: nobody listens there
        port = probe.port;
    }
    playerScene *s = picture();
    std::string address = "127.0.0.1:" + std::to_string(port);
    std::string log = captureStdout([&] {
        syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
        EXPECT_EQ(syncEditInit(address.c_str()), 0);
    });
    // About two and a half seconds of frames: several attempts, one note.
    for (int i = 0; i < 250; i++) {
        fakeTicks += 10;
        log += captureStdout([] {
            timerUpdate();
            syncUpdate();
        });
        usleep(10000);
    }
    EXPECT_EQ(messageLines(log),
              (std::vector<std::string>{"Track file \"data/sync_Picture-3ABRIGHTNESS.track\" not found: track "
                                        "\"Picture:BRIGHTNESS\" has no keys.",
                                        "Edit mode: connecting to a sync editor at " + address + ".",
                                        "No sync editor at " + address +
                                            " (Connection refused); playing from the track files, trying again "
                                            "every second."}));
    EXPECT_GT(timerGetTime(), 2.4f) << "the show played on meanwhile";

    // Held by pointer so that reset() below can take away both the connection and the listener in
    // mid-case; drop() would leave it listening, and the show would connect again.
    std::unique_ptr<FakeEditor> editor(new FakeEditor(port));
    ASSERT_TRUE(editor->bound);
    log = framesUntil(*editor, [&] { return editor->received.size() >= 19; });
    editor->send("hello, demo!");
    log += framesUntil(*editor, [&] { return editor->received.size() >= 19 + 23; });
    EXPECT_EQ(editor->received.substr(19, 23), getTrack("Picture:BRIGHTNESS"));
    editor.reset();
    // Gone again: one note, then retried quietly.
    for (int i = 0; i < 250; i++) {
        fakeTicks += 10;
        log += captureStdout([] {
            timerUpdate();
            syncUpdate();
        });
        usleep(10000);
    }
    std::vector<std::string> notes = messageLines(log);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Connected to the sync editor at " + address + ".",
                         "The sync editor at " + address + " closed the connection; trying again every second."}));
}

TEST_F(LiveSync, AddressesThatCannotBeUsed)
{
    // Covers port 0, a port above 65535, an empty port and letters after the digits, then for
    // brackets one never closed, one with no host, a missing colon and the empty and zero ports.
    // Each must leave edit mode off, not merely print the note.
    for (const char *bad : {"127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:", "127.0.0.1:12x", "[::1", "[]:1338",
                            "[::1]1338", "[::1]:", "[::1]:0"}) {
        std::string log = captureStdout([&] { EXPECT_EQ(syncEditInit(bad), -1) << bad; });
        EXPECT_EQ(messageLines(log), (std::vector<std::string>{std::string("Sync editor address '") + bad +
                                                                "' is not HOST:PORT with a port from 1 to 65535; no "
                                                                "sync editor is used."}));
        EXPECT_EQ(syncIsEditing(), 0);
    }
}

// ---- What an editor's session means for the show ----

TEST_F(LiveSync, GreetingReplacesTheTrackFilesKeysWithTheEditors)
{
    // The values differ from the variables' own 0.5 and 3, so that the checks below can tell a
    // file's key still in force from a variable left to itself.
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", trackFile({{0, 0.9f, 0}, {8, 0.1f, 0}}));
    writeFile("data/sync_Picture-3ACOUNT.track", trackFile({{0, 42.0f, 0}}));
    FakeEditor editor;
    connect(editor);
    frameAt(0.1);
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 0u) << "the files' keys are gone once greeted";
    EXPECT_EQ(syncGetTrack("Picture:COUNT")->count, 0u);
    EXPECT_EQ(brightness, 0.5f) << "until the editor sends keys the variables have their own values";
    EXPECT_EQ(count, 3);

    editor.send(setKey(0, 4, 0.25f, 0));
    framesUntil(editor, [&] { return syncGetTrack("Picture:BRIGHTNESS")->count == 1; });
    // 0.2 seconds is row 3.2, in front of the only key on row 4: a track gives its first key's
    // value before that key as well.
    frameAt(0.2);
    EXPECT_EQ(brightness, 0.25f) << "the editor's one key, none of the file's";
    editor.send(std::string(1, '\5'));
    // The file was there from the start, so waiting for it to exist would prove nothing; its
    // content is awaited instead. A track that has no keys is saved too, which replaces the 42 in
    // COUNT's file.
    framesUntil(editor, [&] { return readFile("data/sync_Picture-3ABRIGHTNESS.track") == trackFile({{4, 0.25f, 0}}); });
    EXPECT_EQ(readFile("data/sync_Picture-3ACOUNT.track"), trackFile({})) << "saved: what the editor has";

    // Every greeting starts afresh: a new session holds only what its editor sends.
    editor.drop();
    // Searched for and not compared, since received still holds the requests and rows of the first
    // session. The greeting is not answered yet at this point, so the old key must still be there.
    framesUntil(editor, [&] { return editor.received.find("hello, synctracker!") != std::string::npos; });
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 1u) << "between sessions the keys stay";
    editor.received.clear();
    editor.send("hello, demo!");
    framesUntil(editor, [&] { return editor.received.size() >= 41; });
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 0u);
}

TEST_F(LiveSync, TrackLosingItsLastKeyGivesTheVariablesTheirValuesBack)
{
    FakeEditor editor;
    playerScene *s = nullptr;
    connect(editor, &s);
    // The second round shows that the variables' own values outlast being driven: had the first
    // round overwritten them, 0.5 and 3 could not come back again.
    for (int round = 0; round < 2; round++) {
        editor.send(setKey(0, 0, 0.75f, 0) + setKey(1, 0, 9.0f, 1) + setKey(1, 16, 12.0f, 0));
        framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == 2; });
        // Row 8 is halfway between 9 on row 0 and 12 on row 16: 10.5, cut to 10.
        frameAt(0.5);
        EXPECT_EQ(brightness, 0.75f);
        EXPECT_EQ(count, 10);
        editor.send(std::string(1, '\1') + be32(1) + be32(0));
        framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == 1; });
        frameAt(0.5);
        EXPECT_EQ(count, 12) << "one key left: the track still drives";
        // The deletion on track 1 comes second, so COUNT reaching no keys means that BRIGHTNESS
        // has lost its key as well.
        editor.send(std::string(1, '\1') + be32(0) + be32(0) + std::string(1, '\1') + be32(1) + be32(16));
        framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == 0; });
        frameAt(0.6);
        EXPECT_EQ(brightness, 0.5f) << "the decimal's own value, round " << round;
        EXPECT_EQ(count, 3) << "the integer's own value, round " << round;
        EXPECT_EQ(getVariable(s, "BRIGHTNESS")->value.decimal, 0.5f) << "the held value too";
        EXPECT_EQ(getVariable(s, "COUNT")->value.integer, 3);
    }
}

// The editor's cursor names a row; while the clock stands there, the keys on that row are what
// the scenes see, whatever the rows per second.
TEST_F(LiveSync, KeyOnTheEditorsCursorRowIsShownWhilePaused)
{
    FakeEditor editor;
    connect(editor);
    const int32_t ROWS = 200;
    editor.send(std::string("\4\1", 2) + rowKeys(ROWS));
    framesUntil(editor, [&] { return timerIsPaused() && syncGetTrack("Picture:COUNT")->count == ROWS + 1; });
    // Rates such as 9.33 have no exact float form, so row / rate may round to a time that reads
    // back as a hair less than the row. A step key would then show the row before, and a linear
    // key a fraction below it.
    for (float rowsPerSecond : {16.0f, 9.33f, 10.0f, 8.75f, 24.0f}) {
        captureStdout([&] { syncSetRowsPerSecond(rowsPerSecond); });
        for (int32_t row = 0; row < ROWS; row++) {
            editor.send(std::string(1, '\3') + be32((uint32_t)row));
            // A quarter of a row is close enough to know that the message was applied, and loose
            // enough to leave the exact row to the checks below.
            framesUntil(editor, [&] { return std::fabs(timerGetTime() - row / rowsPerSecond) < 0.25f / rowsPerSecond; });
            frameAt(0);  // one more frame, the clock standing
            EXPECT_EQ(count, row) << "a step key at row " << row << ", " << rowsPerSecond << " rows per second";
            EXPECT_EQ(brightness, (float)row) << "a linear key read at exactly row " << row << ", " << rowsPerSecond
                                              << " rows per second";
            EXPECT_GE(std::floor((double)timerGetTime() * rowsPerSecond), row)
                << "the time the row became reads back as the row";
        }
    }
}

// The show's own transport keys tell the editor the row, paused or not; nothing else is sent
// while paused.
TEST_F(LiveSync, TransportKeysTellTheEditorTheRow)
{
    FakeEditor editor;
    connect(editor);
    editor.send(std::string("\4\1", 2) + std::string(1, '\3') + be32(160));
    framesUntil(editor, [&] { return timerIsPaused() && timerGetTime() == 10.0f; });
    editor.received.clear();
    struct Press {
        char *key;
        int32_t row;
    };
    // Right and Left move one second, which is 16 rows: 160 to 176 and back to 160, then Home to 0
    // and Right to 16. The order matters, since each press starts from the row the last one left.
    const Press presses[] = {{&rightPressed, 176}, {&leftPressed, 160}, {&homePressed, 0}, {&rightPressed, 16}};
    for (const Press &p : presses) {
        *p.key = 1;
        frameAt(0);
        *p.key = 0;
        framesUntil(editor, [&] { return editor.received.size() >= 5; });
        // The whole of received is compared, so a press sends one SET_ROW and nothing else.
        EXPECT_EQ(editor.received, std::string(1, '\3') + be32((uint32_t)p.row)) << "row " << p.row;
        editor.received.clear();
    }
    for (int i = 0; i < 5; i++)
        frameAt(0);
    editor.pump();
    EXPECT_EQ(editor.received, "") << "standing: nothing more";
    spacePressed = 1;
    frameAt(0);
    spacePressed = 0;
    EXPECT_FALSE(timerIsPaused());
    // 125 ms is two rows at 16 rows per second, so the row is sure to change and a message to be
    // due.
    fakeTicks += 125;
    framesUntil(editor, [&] { return editor.received.size() >= 5; });
    EXPECT_EQ(editor.received.substr(0, 5)[0], '\3') << "playing: the rows follow";
}

namespace {
// The row of the last message in bytes the show sent, if it is a SET_ROW; else -1.
int32_t lastSetRow(const std::string &bytes)
{
    // Looks at the last 5 bytes only: the command byte 3 and a row with its most significant byte
    // first, so 03 00 00 00 A0 gives 160. Fewer than 5 bytes, as when nothing was sent, give -1,
    // and callers wait for a result of 0 or more.
    if (bytes.size() < 5 || bytes[bytes.size() - 5] != '\3')
        return -1;
    uint32_t row = 0;
    for (size_t i = bytes.size() - 4; i < bytes.size(); i++)
        row = row << 8 | (unsigned char)bytes[i];
    return (int32_t)row;
}
}  // namespace

// However the show comes to stand (the editor's pause, Space, a step while paused), it stands
// exactly on a row and the editor's cursor hears that row: a key typed there is what the picture
// shows. The pause lands in a frame a row past the one the editor last heard of.
TEST_F(LiveSync, PausedShowStandsOnTheRowItToldTheEditor)
{
    FakeEditor editor;
    connect(editor);
    // The clock plays on through all the cases and must stay within these rows: past the last key
    // the value would stop rising and no longer name the row.
    const int32_t ROWS = 600;
    editor.send(rowKeys(ROWS));
    framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == ROWS + 1; });
    enum How { EDITOR_PAUSE, SPACE, RIGHT, LEFT };
    const struct {
        const char *name;
        float rowsPerSecond;
        How how;
    } cases[] = {
        {"the editor's pause", 16, EDITOR_PAUSE}, {"Space", 16, SPACE}, {"the editor's pause", 9.33f, EDITOR_PAUSE},
        {"Space", 9.33f, SPACE},                  {"Right", 9.33f, RIGHT}, {"Left", 9.33f, LEFT},
        {"Right", 16, RIGHT},
    };
    // done() is true at once, so this runs exactly one frame of 10 ms and pumps the editor.
    auto frame = [&] { framesUntil(editor, [] { return true; }); };
    auto press = [&](char *key) {
        *key = 1;
        frame();
        *key = 0;
    };
    // The cases share one session and one clock. Each begins by playing again if the one before
    // left the show paused.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rowsPerSecond) + " rows per second");
        captureStdout([&] { syncSetRowsPerSecond(c.rowsPerSecond); });
        if (timerIsPaused()) {
            // The length is given because the second byte is 0: without it the string would end
            // after the command byte.
            editor.send(std::string("\4\0", 2));
            framesUntil(editor, [&] { return !timerIsPaused(); });
        }
        // Playing: the editor hears this frame's row, then the clock moves into the middle of a
        // later row before the next frame.
        frame();
        framesUntil(editor, [&] { return lastSetRow(editor.received) >= 0; });
        double row = std::floor((double)timerGetTime() * c.rowsPerSecond);
        // Moves to the middle of the next row, rounded up to whole ticks. At 2.0 seconds and 16
        // rows per second the row is 32, so the aim is 33.5 / 16 = 2.09375, 94 ticks on. The pause
        // thus falls between two rows, where a clock that just stopped would give a linear key a
        // fraction.
        fakeTicks += (uint32_t)std::ceil(((row + 1.5) / c.rowsPerSecond - timerGetTime()) * 1000);
        // Drops the rows heard while playing, so that what lastSetRow finds later was sent because
        // of the pause.
        editor.received.clear();
        if (c.how == EDITOR_PAUSE) {
            editor.send(std::string("\4\1", 2));
            framesUntil(editor, [&] { return timerIsPaused(); });
        } else {
            press(&spacePressed);
            if (c.how != SPACE) {
                // The row told for the pause itself is awaited and cleared first; otherwise it
                // could be taken for the row of the step that follows.
                framesUntil(editor, [&] { return lastSetRow(editor.received) >= 0; });
                editor.received.clear();
                press(c.how == RIGHT ? &rightPressed : &leftPressed);
            }
        }
        framesUntil(editor, [&] { return lastSetRow(editor.received) >= 0; });
        // Two more frames let a late message arrive, so the row compared is the last one told and
        // the variables have been driven from the time the clock stands at.
        frame();
        frame();
        ASSERT_TRUE(timerIsPaused());
        int32_t told = lastSetRow(editor.received);
        EXPECT_GT(told, 0);
        EXPECT_EQ(std::floor((double)timerGetTime() * c.rowsPerSecond), told) << "the clock stands in the row told";
        EXPECT_EQ(count, told) << "a step key";
        EXPECT_EQ(brightness, (float)told) << "a linear key, read at the row itself and not between rows";
    }
    // The editor's row, then its pause, in one go: the show stands on the editor's row.
    editor.send(std::string("\4\0", 2));
    framesUntil(editor, [&] { return !timerIsPaused(); });
    editor.received.clear();
    editor.send(std::string(1, '\3') + be32(300) + std::string("\4\1", 2));
    framesUntil(editor, [&] { return timerIsPaused() && count == 300; });
    frame();
    EXPECT_EQ(brightness, 300.0f);
    int32_t heard = lastSetRow(editor.received);
    // The editor named this row itself, so the show may stay silent or repeat it, but it must not
    // send the editor's cursor to another row.
    EXPECT_TRUE(heard == -1 || heard == 300) << "told row " << heard;
}

// The clock held at the end reads the end in the caption however it got there: played into
// it, or sent past it by the editor's cursor while paused.
TEST_F(LiveSync, HeldEndReadsTheEndWhetherPlayedIntoOrSentPast)
{
    windowSetTitle("Vandrel");
    timerInit(6);
    clockAt(0);
    FakeEditor editor;
    connect(editor);
    // One second beyond the 6 of the show. No one asks for a pause: the clock comes to stand at
    // its end by itself.
    fakeTicks += 7000;
    framesUntil(editor, [] { return timerIsPaused() != 0; });
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:06/0:06 paused") << "played into the end";

    editor.send(std::string(1, '\3') + be32(16));
    // A row sent to a clock held at its end sets it playing again, so a pause has to be sent
    // before the second half can test a paused show.
    framesUntil(editor, [] { return !timerIsPaused() && timerGetTime() < 2; });
    editor.send(std::string("\4\1", 2));
    framesUntil(editor, [] { return timerIsPaused() != 0; });
    framesUntil(editor, [] { return true; });
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:01/0:06 paused");
    // Row 200 is 12.5 seconds, more than twice the length; the caption must still read the end.
    // The extra frame afterwards gives the caption an update with the new time.
    editor.send(std::string(1, '\3') + be32(200));
    framesUntil(editor, [] { return timerGetTime() > 5.9f; });
    framesUntil(editor, [] { return true; });
    EXPECT_STREQ(windowGetCaption(), "Vandrel - Time: 0:06/0:06 paused") << "the cursor put past the end";
}

// An editor that serves another show takes each attempt and closes it before answering the
// greeting: the show says so once, not at every attempt, and connects once the editor is free.
TEST_F(LiveSync, EditorBusyWithAnotherShowIsSaidOnce)
{
    FakeEditor editor;
    playerScene *s = picture();
    std::string log = captureStdout([&] {
        syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
        syncEditInit(editor.address().c_str());
    });
    log += framesUntil(
        editor,
        [&] {
            // done() runs right after pump, so each connection is closed in the very frame it was
            // accepted and the greeting is never answered. Three attempts are enough to show that
            // the note does not repeat.
            editor.drop();
            return editor.accepted >= 3;
        },
        20000);
    std::vector<std::string> notes = messageLines(log);
    const std::string busy = "The sync editor at " + editor.address() +
                             " is busy (it closed the connection before answering the greeting); trying again every "
                             "second.";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), busy), 1) << log;
    EXPECT_EQ(log.find("closed the connection; trying again"), std::string::npos) << log;

    editor.received.clear();
    // The last attempt was dropped as well, so this waits for a new connection that is left open,
    // and for its whole greeting.
    log = framesUntil(editor, [&] { return editor.client >= 0 && editor.received.size() >= 19; }, 20000);
    editor.send("hello, demo!");
    log += framesUntil(editor, [&] { return editor.received.size() >= 19 + getTrack("Picture:BRIGHTNESS").size(); });
    notes = messageLines(log);
    EXPECT_NE(std::find(notes.begin(), notes.end(), "Connected to the sync editor at " + editor.address() + "."),
              notes.end())
        << log;
}

// ---- Reaching the editor ----

namespace {
// The resolver is a plain function with no argument of the case's own, so the ports it hands out
// are passed through variables at file level.
int resolvedPort = 0;
// Stands in for the name lookup: it ignores host and port, fills at most most entries, sets count
// and returns 0 or an EAI_ error. Without room for both addresses it fails with count 0, since
// handing out only one would defeat the case that uses it.
int loopbackBothWays(const char *, int, syncAddress_t *addresses, int most, int *count)
{
    // As a stock system resolves "localhost": IPv6 first.
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_loopback;
    six.sin6_port = htons((uint16_t)resolvedPort);
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    four.sin_port = htons((uint16_t)resolvedPort);
    *count = 0;
    if (most < 2)
        return EAI_MEMORY;
    std::memcpy(&addresses[0].address, &six, sizeof six);
    addresses[0].length = sizeof six;
    std::memcpy(&addresses[1].address, &four, sizeof four);
    addresses[1].length = sizeof four;
    *count = 2;
    return 0;
}
int hangingPort = 0;
// Gives two addresses on the same host that differ only in port, the hanging one first, so that
// the second is reached only if the show gives up on the first. It stops early when most is
// smaller.
int hangingThenAnswering(const char *, int, syncAddress_t *addresses, int most, int *count)
{
    *count = 0;
    for (int port : {hangingPort, resolvedPort}) {
        if (*count >= most)
            break;
        sockaddr_in four{};
        four.sin_family = AF_INET;
        four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        four.sin_port = htons((uint16_t)port);
        std::memcpy(&addresses[*count].address, &four, sizeof four);
        addresses[*count].length = sizeof four;
        (*count)++;
    }
    return 0;
}
}  // namespace

TEST_F(LiveSync, EveryAddressOfTheHostIsTried)
{
    FakeEditor editor;  // on 127.0.0.1 only: nobody answers at [::1]
    resolvedPort = editor.port;
    syncSetResolver(loopbackBothWays);
    playerScene *s = picture();
    std::string log = captureStdout([&] {
        syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
        EXPECT_EQ(syncEditInit(("localhost:" + std::to_string(editor.port)).c_str()), 0);
    });
    // Set back before any frame runs, so no later case gets these addresses. The attempts that
    // follow still reach the editor.
    syncSetResolver(nullptr);
    log += framesUntil(editor, [&] { return editor.received.size() >= 19; });
    editor.send("hello, demo!");
    log += framesUntil(editor, [&] { return editor.received.size() >= 19 + 23; });
    // The refused attempt at [::1] is not mentioned, because another address of the same host
    // answered.
    EXPECT_EQ(messageLines(log),
              (std::vector<std::string>{"Track file \"data/sync_Picture-3ABRIGHTNESS.track\" not found: track "
                                        "\"Picture:BRIGHTNESS\" has no keys.",
                                        "Edit mode: connecting to a sync editor at localhost:" +
                                            std::to_string(editor.port) + ".",
                                        "Connected to the sync editor at localhost:" + std::to_string(editor.port) +
                                            "."}));
}

TEST_F(LiveSync, HungAttemptIsSaidOnceAndTheNextAddressTried)
{
    // A listener whose queue is full drops new attempts unanswered: they hang.
    int port = 0;
    int full = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(full, (sockaddr *)&address, sizeof address), 0);
    // A queue length of 0, and accept is never called on this socket, so the few places it has are
    // never freed.
    ASSERT_EQ(listen(full, 0), 0);
    socklen_t length = sizeof address;
    getsockname(full, (sockaddr *)&address, &length);
    port = ntohs(address.sin_port);
    std::vector<int> fillers;
    for (int i = 0; i < 4; i++) {
        // Non-blocking, since a filler that finds the queue full would otherwise hang the test
        // itself. The sockets are kept open to the end, as the places they hold must stay taken
        // while the show tries.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, (sockaddr *)&address, sizeof address);
        fillers.push_back(s);
    }
    FakeEditor editor;
    hangingPort = port;
    resolvedPort = editor.port;
    syncSetResolver(hangingThenAnswering);
    playerScene *s = picture();
    std::string log = captureStdout([&] {
        syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS");
        EXPECT_EQ(syncEditInit("editor.example:1338"), 0);
    });
    syncSetResolver(nullptr);
    // A longer limit than usual: the first address has to hang for 3 seconds before the second is
    // tried. The resolver is already set back here, yet both ports are expected, so the addresses
    // must have been taken during syncEditInit.
    log += framesUntil(editor, [&] { return editor.received.size() >= 19; }, 30000);
    editor.send("hello, demo!");
    log += framesUntil(editor, [&] { return editor.received.size() >= 19 + 23; });
    EXPECT_EQ(messageLines(log),
              (std::vector<std::string>{
                  "Track file \"data/sync_Picture-3ABRIGHTNESS.track\" not found: track \"Picture:BRIGHTNESS\" has "
                  "no keys.",
                  "Edit mode: connecting to a sync editor at editor.example:1338.",
                  "Connecting to the sync editor at editor.example:1338 (127.0.0.1:" + std::to_string(port) +
                      ") has hung for 3 seconds; trying its next address.",
                  "Connected to the sync editor at editor.example:1338."}));
    for (int s : fillers)
        close(s);
    close(full);
}

TEST_F(LiveSync, BracketedIpv6Address)
{
    int listener = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // A machine may have no IPv6 loopback; the case is then skipped and not failed.
    if (listener < 0 || bind(listener, (sockaddr *)&address, sizeof address) != 0 || listen(listener, 1) != 0) {
        close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t length = sizeof address;
    getsockname(listener, (sockaddr *)&address, &length);
    std::string where = "[::1]:" + std::to_string(ntohs(address.sin6_port));
    std::string log = captureStdout([&] { EXPECT_EQ(syncEditInit(where.c_str()), 0); });
    EXPECT_EQ(messageLines(log), (std::vector<std::string>{"Edit mode: connecting to a sync editor at " + where + "."}));
    int show = -1;
    // Runs frames until the listener has a connection waiting. Arriving is all that is checked: no
    // greeting is read or answered.
    for (int i = 0; i < 5000 && show < 0; i++) {
        frameAt(0.01 * i);
        if (readable(listener, 2))
            show = accept(listener, nullptr, nullptr);
    }
    ASSERT_GE(show, 0) << "the show reached [::1]";
    close(show);
    close(listener);
}

// ---- Track files of names with '/' ----

TEST_F(LiveSync, SlashInATrackNameIsEscapedAndItsOldFileStillRead)
{
    // A slash taken as it stands makes "sync_Picture" a folder, which is where the older form of
    // the name puts the file.
    ASSERT_EQ(mkdir("data/sync_Picture", 0700), 0);
    writeFile("data/sync_Picture/Sub-3AOTHER.track", trackFile({{0, 2.5f, 0}}));
    playerScene *s = picture();
    std::string log = captureStdout([&] { EXPECT_EQ(syncBindVariable(s, "OTHER", "Picture/Sub:OTHER"), 0); });
    EXPECT_EQ(messageLines(log), (std::vector<std::string>{"Track \"Picture/Sub:OTHER\" is read from "
                                                            "\"data/sync_Picture/Sub-3AOTHER.track\"; it is saved as "
                                                            "\"data/sync_Picture-2FSub-3AOTHER.track\"."}));
    frameAt(1);
    EXPECT_EQ(other, 2.5f);

    FakeEditor editor;
    captureStdout([&] { syncEditInit(editor.address().c_str()); });
    framesUntil(editor, [&] { return editor.received.size() >= 19; });
    // Greeting, key and save go out together, which tests their order: the greeting drops the 2.5
    // read from the file, the key is stored after it, and the save then writes the 4.0 alone.
    editor.send("hello, demo!" + setKey(0, 0, 4.0f, 0) + std::string(1, '\5'));
    log = framesUntil(editor, [&] { return access("data/sync_Picture-2FSub-3AOTHER.track", F_OK) == 0; });
    EXPECT_NE(log.find("Sync editor asked to save: 1 of 1 track files written."), std::string::npos) << log;
    EXPECT_EQ(readFile("data/sync_Picture-2FSub-3AOTHER.track"), trackFile({{0, 4.0f, 0}}));
}

// ---- Floods from an editor ----

namespace {
// Kept outside the case because the hook is a plain function; the case sets it to 0 before use.
int jumpsHeard = 0;
void countJump(float) { jumpsHeard++; }

int lineCount(const std::vector<std::string> &lines, const std::string &line)
{
    return (int)std::count(lines.begin(), lines.end(), line);
}
}  // namespace

// Saves asked within one frame are made once; a refused save that repeats is said once and its
// repeats counted when a save goes through again.
TEST_F(LiveSync, AFloodOfSavesIsOneSaveAFrameAndARepeatedRefusalIsSaidOnce)
{
    FakeEditor editor;
    ASSERT_TRUE(editor.bound);
    connect(editor);
    const std::string saved = "Sync editor asked to save: 2 of 2 track files written.";
    // 500 saves in one message stream, then a key as a mark that all were read.
    editor.send(std::string(500, '\5') + setKey(1, 3, 1.0f, 0));
    int frames = 0;
    // done() is called once a frame, so frames counts exactly the frames that ran. How many the
    // 500 saves are spread over depends on how the bytes arrive, so the case compares with that
    // count instead of a fixed number.
    std::string log = framesUntil(editor, [&] {
        frames++;
        return syncGetTrack("Picture:COUNT")->count == 1;
    });
    std::vector<std::string> lines = messageLines(log);
    EXPECT_GE(lineCount(lines, saved), 1) << log;
    EXPECT_LE(lineCount(lines, saved), frames) << "more than one save a frame";

    // The file cannot be replaced: a folder holds its name. One save a frame, all refused.
    ASSERT_EQ(unlink("data/sync_Picture-3ABRIGHTNESS.track"), 0);
    // The first saves wrote this file, so it is removed before a folder can take its name. COUNT's
    // file is still written, which makes the "1 of 2" below.
    ASSERT_EQ(mkdir("data/sync_Picture-3ABRIGHTNESS.track", 0700), 0);
    log.clear();
    for (int i = 0; i < 20; i++) {
        editor.send(std::string(1, '\5') + setKey(1, 4 + i, 1.0f, 0));
        // One key is there from the flood above, on row 3, and each round adds one on a new row: 2
        // after the first round, 21 after the last. Waiting for it keeps the 20 saves in separate
        // frames, so each is truly tried.
        log += framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == (uint32_t)(2 + i); });
    }
    const std::string refusal = "ERROR: Couldn't write track file \"data/sync_Picture-3ABRIGHTNESS.track\": Is a "
                                "directory; the old file is left as it was.";
    EXPECT_EQ(messageLines(log), (std::vector<std::string>{refusal, "Sync editor asked to save: 1 of 2 track files "
                                                                     "written."}));
    // The folder goes; the next save is written and the repeats are counted.
    ASSERT_EQ(rmdir("data/sync_Picture-3ABRIGHTNESS.track"), 0);
    editor.send(std::string(1, '\5') + setKey(1, 100, 1.0f, 0));
    log = framesUntil(editor, [&] { return access("data/sync_Picture-3ABRIGHTNESS.track", F_OK) == 0; });
    // 20 saves were refused and the first was reported in full, which leaves 19. The count is said
    // before the save that went through.
    EXPECT_EQ(messageLines(log),
              (std::vector<std::string>{"ERROR: The sync editor's save was refused 19 more times, as above.", saved}));
}

// Rows sent many at once move the show once: the music is placed once a frame, not once a row.
TEST_F(LiveSync, AFloodOfRowsIsOneSeekAFrame)
{
    FakeEditor editor;
    ASSERT_TRUE(editor.bound);
    connect(editor);
    editor.send(std::string("\4\1", 2));
    framesUntil(editor, [] { return timerIsPaused(); });
    jumpsHeard = 0;
    // Hooked only after the pause has arrived, so the jumps counted come from the rows alone. It
    // is taken off again below, as later cases share the timer.
    timerSetJumpHook(countJump);
    std::string rows;
    for (int32_t row = 1; row <= 800; row++)
        rows += std::string(1, '\3') + be32((uint32_t)row);
    editor.send(rows);
    int frames = 0;
    framesUntil(editor, [&] {
        frames++;
        // 800 / 16 = 50 seconds: only the last of the 800 rows gives this time.
        return timerGetTime() == 50.0f;
    });
    timerSetJumpHook(nullptr);
    EXPECT_GE(jumpsHeard, 1);
    EXPECT_LE(jumpsHeard, frames) << "more than one seek a frame";
    EXPECT_EQ(timerGetTime(), 50.0f) << "the last row is where the show stands";
}

// Keys past the most a track may hold are refused; the refusal is said once, and how many more
// were refused is said when a key is stored again.
TEST_F(LiveSync, AFloodOfKeysPastTheLimitIsSaidOnce)
{
    FakeEditor editor;
    ASSERT_TRUE(editor.bound);
    connect(editor);
    // The track filled as an editor would over a long session, in falling row order.
    syncTrack_t *full = const_cast<syncTrack_t *>(syncGetTrack("Picture:BRIGHTNESS"));
    for (int32_t row = SYNC_TRACK_MAX_KEYS; row > 0; row--)
        ASSERT_EQ(syncTrackSetKey(full, row, 0.5f, SYNC_STEP), 0);
    ASSERT_EQ(full->count, (uint32_t)SYNC_TRACK_MAX_KEYS);
    std::string flood;
    for (int32_t row = -300; row < 0; row++)
        flood += setKey(0, row, 1.0f, 0);
    // The key for the other track comes last and is stored in spite of the full one, so it marks
    // that all 300 refused keys were read.
    editor.send(flood + setKey(1, 7, 1.0f, 0));
    std::string log = framesUntil(editor, [&] { return syncGetTrack("Picture:COUNT")->count == 1; });
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: Track \"Picture:BRIGHTNESS\" holds the 1048576 keys a "
                                                          "track may have: the key on row -300 is not stored (more "
                                                          "such keys are counted, not each said)."}));
    // A key on a row the track has is stored: the refusals have stopped.
    editor.send(setKey(0, 5, 2.0f, 0));
    log = framesUntil(editor, [&] { return syncTrackValue(syncGetTrack("Picture:BRIGHTNESS"), 5) == 2.0f; });
    // 300 keys were refused and the one on row -300 was reported, which leaves 299. Row 5 already
    // had a key, so its value is replaced and the count below stays at the limit.
    EXPECT_EQ(splitLines(log), (std::vector<std::string>{"ERROR: Track \"Picture:BRIGHTNESS\": 299 more keys from the "
                                                          "sync editor were not stored."}));
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, (uint32_t)SYNC_TRACK_MAX_KEYS);
}

// A temporary file that a killed save left beside a track file goes when the track is bound.
TEST_F(LiveSync, AStaleTemporaryTrackFileIsRemovedAtTheStart)
{
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", trackFile({{0, 0.25f, 0}}));
    // The unfinished save has the track file's name with ".new" added. Its content is no valid
    // track, so the one key found at the end can only come from the real file, which must be left
    // alone.
    writeFile("data/sync_Picture-3ABRIGHTNESS.track.new", "half a save");
    playerScene *s = picture();
    std::string log = captureStdout([&] { EXPECT_EQ(syncBindVariable(s, "BRIGHTNESS", "Picture:BRIGHTNESS"), 0); });
    EXPECT_EQ(messageLines(log), (std::vector<std::string>{"Removed \"data/sync_Picture-3ABRIGHTNESS.track.new\", left "
                                                            "behind by a save that did not finish."}));
    EXPECT_NE(access("data/sync_Picture-3ABRIGHTNESS.track.new", F_OK), 0);
    EXPECT_EQ(syncGetTrack("Picture:BRIGHTNESS")->count, 1u);
}
