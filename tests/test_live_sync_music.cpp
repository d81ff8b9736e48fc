// The music under a sync editor's transport, heard through the windowing library's disk audio
// driver: the editor's pause silences the music while the show stands, and after its seek the
// music goes on from the row's time, within one frame of the show time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"
#include "support/syncWire.h"
#include "test_audio_standin.h"

namespace {

const std::string MUSIC = std::string(VANDREL_BUILD_DIR) + "/data/biisi.ogg";
const int RATE = 44100;
const int FRAME_FRAMES = RATE * 12 / 1000;  // one 12 ms frame of the show, in audio frames

double correlation(const int16_t *a, const int16_t *b, int count)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < count; i++) {
        double x = a[2 * i], y = b[2 * i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

TEST(LiveSyncMusic, PauseSilencesTheMusicAndASeekMovesItWithTheClock)
{
    int port = 0;
    int listener = listenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    std::string where = "127.0.0.1:" + std::to_string(port);

    // The editor: greets, lets the show play from 80 s until it sends rows, pauses it and puts it
    // at row 1296 (81 s), holds it there until the device has taken a second of silence, then
    // lets it play and leaves shortly before the end (at the end the show would wait for it).
    // It waits for what it hears and what the device wrote, however slow the machine; only a
    // hang meets the limits.
    std::string raw = "/tmp/vandrel-live-sync-audio-" + std::to_string(getpid()) + ".raw";
    std::thread editor([&] {
        if (!readable(listener, 60000))
            return;
        int show = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(show, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[4096];
        std::string rows;  // every SET_ROW the show sent
        auto drain = [&](int ms) {
            for (int waited = 0; waited < ms; waited += 10) {
                if (!readable(show, 10))
                    continue;
                ssize_t got = recv(show, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                rows.append(buffer, (size_t)got);
            }
        };
        auto lastRow = [&]() {
            size_t whole = rows.size() / 5 * 5;
            uint32_t row = 0;
            for (size_t k = whole >= 5 ? whole - 4 : whole; k < whole; k++)
                row = row << 8 | (unsigned char)rows[k];
            return whole >= 5 ? (int32_t)row : -1;
        };
        send(show, "hello, demo!", 12, MSG_NOSIGNAL);
        // Playing: the greeting and two SET_ROWs.
        size_t heard = 0;
        while (heard < 19 + 10 && readable(show, 60000)) {
            ssize_t got = recv(show, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            heard += (size_t)got;
        }
        std::string pauseAndSeek = std::string("\4\1", 2) + std::string(1, '\3') + be32(1296);
        send(show, pauseAndSeek.data(), pauseAndSeek.size(), MSG_NOSIGNAL);
        // The last second the device wrote is silence.
        waitUntil([&] {
            drain(10);
            std::ifstream file(raw, std::ios::binary | std::ios::ate);
            std::streamoff size = file ? (std::streamoff)file.tellg() : 0;
            if (size < 4 * RATE)
                return false;
            std::string tail(4 * RATE, '\1');
            file.seekg(size / 4 * 4 - 4 * RATE);
            file.read(&tail[0], (std::streamsize)tail.size());
            return file && tail.find_first_not_of('\0') == std::string::npos;
        });
        send(show, "\4\0", 2, MSG_NOSIGNAL);
        // Close to the end the editor leaves (at the end the show would wait for it, silent).
        for (int waited = 0; waited < 30000 && lastRow() < 1384; waited += 10)
            drain(10);
        close(show);
    });
    RunResult run = runShow({"--noMenu", "--changePosition", "1:20", "--sync", where},
                            {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw}, 120);
    editor.join();
    close(listener);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(raw.c_str());
    const int16_t *heard = reinterpret_cast<const int16_t *>(bytes.data());
    long frames = (long)(bytes.size() / 4);
    // From 80 s, a second or more paused, 6 s from 81 s; a busy machine's device may take less.
    ASSERT_GT(frames, 2L * RATE);

    // The pause: the longest stretch of exact silence once the music has sounded (the device is
    // silent before that, while the show loads: the music waits for the clock's first frame).
    long first = 0;
    while (first < frames && heard[2 * first] == 0 && heard[2 * first + 1] == 0)
        first++;
    long runStart = first, bestStart = first, bestLength = 0;
    for (long i = first; i <= frames; i++) {
        bool silent = i < frames && heard[2 * i] == 0 && heard[2 * i + 1] == 0;
        if (!silent) {
            if (i - runStart > bestLength) {
                bestLength = i - runStart;
                bestStart = runStart;
            }
            runStart = i + 1;
        }
    }
    EXPECT_GE(bestLength, RATE) << "the music stands while the show is paused";

    // After the pause the music goes on from 81 s: where in the music does what follows sit?
    long after = bestStart + bestLength;
    ASSERT_LT(after + RATE, frames);
    const int reach = RATE / 4, window = 2048;
    std::vector<int16_t> music = standin::referenceDecode(MUSIC, 81L * RATE - reach, 2 * reach + RATE);
    int bestLag = 0;
    double best = -2;
    for (int lag = -reach; lag <= reach; lag++) {
        double c = correlation(heard + 2 * after, music.data() + 2 * (reach + lag), window);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    EXPECT_GT(correlation(heard + 2 * after, music.data() + 2 * (reach + bestLag), RATE / 2), 0.999);
    std::printf("after the pause the music goes on %.1f ms from 81 s\n", bestLag * 1000.0 / RATE);
    EXPECT_LE(std::abs(bestLag), FRAME_FRAMES) << "within one frame of the show time";
}
