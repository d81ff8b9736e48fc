// The show program in edit mode: "vandrel --sync HOST:PORT" beside a fake sync editor on
// 127.0.0.1. The shipped show binds no track, so apart from the transport and the connection's
// notes it behaves as without the switch; the editor's pause holds it and its seek moves it, and
// it ends once the editor has left.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "support/syncWire.h"

namespace {

// The rows of the SET_ROW messages in bytes from the show; false if anything else is there.
bool setRows(const std::string &bytes, std::vector<int32_t> *rows)
{
    if (bytes.size() % 5)
        return false;
    for (size_t i = 0; i < bytes.size(); i += 5) {
        if (bytes[i] != 3)
            return false;
        uint32_t row = 0;
        for (int k = 1; k <= 4; k++)
            row = row << 8 | (unsigned char)bytes[i + k];
        rows->push_back((int32_t)row);
    }
    return true;
}

std::vector<std::string> withoutSyncNotes(const std::vector<std::string> &lines)
{
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (line.rfind("Edit mode: ", 0) != 0 && line.rfind("Connected to the sync editor", 0) != 0 &&
            line.rfind("The sync editor at", 0) != 0 && line.rfind("No sync editor at", 0) != 0)
            kept.push_back(line);
    return kept;
}

}  // namespace

TEST(LiveSyncProgram, ShippedShowUnderAnEditorPausesSeeksAndOtherwiseBehavesAsWithout)
{
    int port = 0;
    int listener = listenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    std::string address = "127.0.0.1:" + std::to_string(port);

    // The editor: greets, hears rows while the show plays from 75 s, then pauses it, seeks it to
    // row 1376 (86 s), holds it there for a second and lets it play to its end. It waits for
    // what it hears, however slow the machine; only a hang meets the limits.
    std::string greeting, rowsPlaying, rowsPaused, rowsAfter;
    double secondsToFirstRowAfter = -1;
    std::thread editor([&] {
        if (!readable(listener, 60000))
            return;
        int show = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(show, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[4096];
        while (greeting.size() < 19 && readable(show, 10000)) {
            ssize_t got = recv(show, buffer, 19 - greeting.size(), 0);
            if (got <= 0)
                break;
            greeting.append(buffer, (size_t)got);
        }
        send(show, "hello, demo!", 12, MSG_NOSIGNAL);
        auto collect = [&](std::string &into, int ms) {
            for (int waited = 0; waited < ms; waited += 10)
                if (readable(show, 10)) {
                    ssize_t got = recv(show, buffer, sizeof buffer, 0);
                    if (got <= 0)
                        return;
                    into.append(buffer, (size_t)got);
                }
        };
        // Two rows at least while playing.
        while (rowsPlaying.size() < 10 && readable(show, 60000)) {
            ssize_t got = recv(show, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            rowsPlaying.append(buffer, (size_t)got);
        }
        std::string pauseAndSeek = std::string("\4\1", 2) + std::string(1, '\3') + be32(1376);
        send(show, pauseAndSeek.data(), pauseAndSeek.size(), MSG_NOSIGNAL);
        // Held for a second: rows that come now were on their way before the show took the
        // pause (below the row set), or were sent while paused.
        collect(rowsPaused, 1000);
        send(show, "\4\0", 2, MSG_NOSIGNAL);
        // Close to the end the editor leaves (at the end the show would wait for it); the show
        // plays on to its end alone.
        auto lastRowIn = [](const std::string &bytes) {
            uint32_t row = 0;
            for (size_t k = bytes.size() >= 5 ? bytes.size() - 4 : bytes.size(); k < bytes.size(); k++)
                row = row << 8 | (unsigned char)bytes[k];
            return bytes.size() >= 5 && bytes.size() % 5 == 0 && row >= 1384;
        };
        auto resumed = std::chrono::steady_clock::now();
        while (!lastRowIn(rowsAfter) && readable(show, 60000)) {
            ssize_t got = recv(show, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            if (rowsAfter.empty())
                secondsToFirstRowAfter =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
            rowsAfter.append(buffer, (size_t)got);
        }
        close(show);
    });

    // Ten seconds of show before the row set: a busy machine may take seconds to connect.
    RunResult with = runShow({"--noMenu", "--muteSound", "--changePosition", "1:15", "--sync", address}, {}, 120);
    editor.join();
    close(listener);
    RunResult without = runShow({"--noMenu", "--muteSound", "--changePosition", "1:15"}, {}, 120);

    EXPECT_EQ(with.exitCode, 0) << with.out << with.err;
    EXPECT_EQ(greeting, "hello, synctracker!");
    std::vector<std::string> lines = messageLines(with.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Connected to the sync editor at " + address + "."), lines.end())
        << with.out;
    EXPECT_EQ(withoutSyncNotes(lines), messageLines(without.out)) << "apart from the sync notes, the same log";

    std::vector<int32_t> playing, paused, after;
    ASSERT_TRUE(setRows(rowsPlaying, &playing)) << "no GET_TRACK: the shipped show binds no track";
    ASSERT_TRUE(setRows(rowsPaused, &paused));
    ASSERT_TRUE(setRows(rowsAfter, &after));
    ASSERT_GE(playing.size(), 2u);
    for (int32_t row : paused)
        EXPECT_LT(row, 1376) << "a row sent while paused";
    playing.insert(playing.end(), paused.begin(), paused.end());
    EXPECT_GE(playing.front(), 1200) << "row of 75 s at 16 rows per second";
    for (size_t i = 1; i < playing.size(); i++)
        EXPECT_GT(playing[i], playing[i - 1]) << "one SET_ROW per new row";
    ASSERT_FALSE(after.empty());
    std::printf("%zu rows before the pause; row %d came %.3f s after the editor let the show play on\n",
                playing.size(), after.front(), secondsToFirstRowAfter);
    EXPECT_GE(after.front(), 1376) << "playing on from the row the editor set";
    // Paused, the clock stood: the first row after the pause is no further from the row set
    // than the time since the editor let it play allows (16 rows per second).
    EXPECT_LE(after.front(), 1376 + 1 + (int)(16 * secondsToFirstRowAfter)) << secondsToFirstRowAfter << " s";
    EXPECT_GE(after.back(), 1384) << "and on towards the show's end at 87 s (row 1392)";
}

TEST(LiveSyncProgram, NoEditorThereIsOneNoteAndTheShowPlaysOn)
{
    int port = 0;
    int listener = listenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    close(listener);  // nobody listens there now
    std::string address = "127.0.0.1:" + std::to_string(port);
    RunResult run = runShow({"--noMenu", "--muteSound", "--changePosition", "1:24", "--sync", address}, {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "No sync editor at " + address +
                             " (Connection refused); playing from the track files, trying again every second."),
              1)
        << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end());
}

// A host without a port is the editor's host on the default port, not an unknown switch.
TEST(LiveSyncProgram, HostWithoutAPortTakesTheDefaultPort)
{
    RunResult run = runShow({"--noMenu", "--muteSound", "--changePosition", "1:25", "--sync", "127.0.0.1"}, {}, 120);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> lines = messageLines(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Edit mode: connecting to a sync editor at 127.0.0.1:1338."),
              lines.end())
        << run.out;
    EXPECT_EQ(run.out.find("Unknown command line switch"), std::string::npos) << run.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "System deinitialized successfully, program exits."), lines.end());
}
