// Live sync seen on screen: the template's picture scene in the show's window, drawn through the
// entry's frame (clock, live sync, player). Its brightness follows the template's shipped track in
// play mode, and a fake sync editor's SET_KEY and DELETE_KEY change the picture's pixels on the
// next frame; once the editor deletes the last key the picture has its own brightness again.
#include "support/filterWindow.h"
#include "support/syncWire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "picture.h"
#include "system/io/dataPath.h"
#include "system/engine.h"
#include "system/player/player.h"
#include "system/sync/sync.h"

namespace {

class LiveSyncShow : public FilterWindow {
protected:
    playerScene *scene = nullptr;
    void SetUp() override
    {
        dir = folder.path;
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
        // The template's picture is drawn at build time by its own project; here it is one grey.
        writeGreyPicture(dir + "/data/picture.png");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        dataPathReset();
        FilterWindow::SetUp();
    }
    void TearDown() override
    {
        captureStdout([] {
            playerDeinit();
            syncDeinit();
        });
        FilterWindow::TearDown();
    }
    static void writeFile(const std::string &path, const std::string &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // 64 x 64, opaque, every pixel (GREY, GREY, GREY).
    static void writeGreyPicture(const std::string &path)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 64, 64, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<unsigned char> row(64 * 3, GREY);
        for (int y = 0; y < 64; y++)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    static constexpr int GREY = 200;
    std::string startPicture(void)
    {
        return captureStdout([&] {
            // The template's times: the picture from 2 s to 6 s.
            scene = addPlayerScene("Picture", "0:02", "0:04", pictureInit, pictureRun, pictureDeinit);
            pictureInit(scene);
        });
    }
    // One frame of the entry at the given show second.
    static void drawFrameAt(double seconds)
    {
        fakeTicks = (uint32_t)(seconds * 1000 + 0.5);
        captureStdout([] { engineFrame(); });
    }
    // Finds the picture on a frame where it is fully in: the middle of what is not white.
    void locatePicture(double seconds)
    {
        drawFrameAt(seconds);
        std::vector<unsigned char> f = readPixels(0, 0, W, H);
        int x0 = W, y0 = H, x1 = -1, y1 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (f[((size_t)y * W + x) * 4] != 255) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << "the picture is on screen";
        pictureX = (x0 + x1) / 2;
        pictureY = (y0 + y1) / 2;
    }
    // One frame at the given show second; the red of the picture's middle pixel (the picture is
    // grey: green and blue must agree).
    int frameAt(double seconds)
    {
        drawFrameAt(seconds);
        Rgba p = pixelAt(pictureX, pictureY);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
        return p.r;
    }
    int pictureX = 0, pictureY = 0;
    TempDir folder{"live-sync-show"};
    std::string dir;
};

}  // namespace

TEST_F(LiveSyncShow, PlayModeFollowsTheTemplatesShippedTrack)
{
    std::string track = readFile(VANDREL_SOURCE_DIR "/examples/template/data/sync_Picture-3ABRIGHTNESS.track");
    ASSERT_EQ(track.size(), 22u) << "the template ships one track file of two keys";
    writeFile("data/sync_Picture-3ABRIGHTNESS.track", track);
    std::string log = startPicture();
    EXPECT_EQ(log.find("Track file"), std::string::npos) << "the track file is there: " << log;
    const syncTrack_t *brightness = syncGetTrack("Picture:BRIGHTNESS");
    ASSERT_NE(brightness, nullptr);
    ASSERT_EQ(brightness->count, 2u);

    // Row 32 (2 s) is 0.3, smooth up to 1.0 at row 64 (4 s), which stays. The picture fades in
    // over its first two seconds (to 4 s) over the white background.
    struct Case {
        double seconds;
        float brightness;
        float fade;
    };
    const Case cases[] = {{2.0, 0.3f, 0.0f}, {3.0, 0.65f, 0.5f}, {3.5, 0.3f + 0.7f * 0.84375f, 0.75f},
                          {4.0, 1.0f, 1.0f},  {5.0, 1.0f, 1.0f},  {5.9, 1.0f, 1.0f}};
    locatePicture(5.0);
    for (const Case &c : cases) {
        int red = frameAt(c.seconds);
        EXPECT_NEAR(getVariable(scene, "BRIGHTNESS")->value.decimal, c.brightness, 1e-5) << c.seconds;
        float expected = c.fade * GREY * c.brightness + (1 - c.fade) * 255;
        EXPECT_NEAR(red, expected, 2.0) << "at " << c.seconds << " s";
    }
}

TEST_F(LiveSyncShow, EditorKeysChangeThePictureOnTheNextFrame)
{
    // An editor on 127.0.0.1, in this thread: the socket is polled between frames.
    int port = 0;
    int listener = listenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    std::string where = "127.0.0.1:" + std::to_string(port);

    std::string log = startPicture();
    EXPECT_NE(log.find("Track file \"data/sync_Picture-3ABRIGHTNESS.track\" not found: track "
                       "\"Picture:BRIGHTNESS\" has no keys."),
              std::string::npos)
        << log;
    captureStdout([&] { ASSERT_EQ(syncEditInit(where.c_str()), 0); });
    locatePicture(5.0);
    EXPECT_EQ(frameAt(5.0), GREY) << "no keys: the variable keeps its own 1.0";
    int editor = accept(listener, nullptr, nullptr);
    ASSERT_GE(editor, 0);
    int one = 1;  // each message leaves at once, as an editor's do
    setsockopt(editor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char greeting[19];
    ASSERT_EQ(recv(editor, greeting, sizeof greeting, MSG_WAITALL), 19);
    ASSERT_EQ(send(editor, "hello, demo!", 12, 0), 12);
    // The show takes the greeting on a frame and asks for its one track.
    std::string asked;
    int frames = 0;
    waitUntil([&] {
        frameAt(5.0 + 0.001 * frames++);
        char buffer[64];
        ssize_t got = recv(editor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            asked.append(buffer, (size_t)got);
        return asked.size() >= 23;
    }, WAIT_LIMIT_SECONDS, 2);
    ASSERT_GE(asked.size(), 23u);
    EXPECT_EQ(asked.substr(0, 23), std::string(1, '\2') + be32(18) + "Picture:BRIGHTNESS");

    // Pause, so the rows stay put, then key after key; each is on screen on the next frame.
    std::string pause("\4\1", 2);
    ASSERT_EQ(send(editor, pause.data(), pause.size(), 0), (ssize_t)pause.size());
    struct Step {
        std::string message;
        double brightness;
    };
    const Step steps[] = {
        {setKey(0, 0, 0.5f, 0), 0.5},
        {setKey(0, 0, 0.25f, 1), 0.25},
        // Deleted: the track lost its last key, the variable has its own 1.0 again.
        {std::string(1, '\1') + be32(0) + be32(0), 1.0},
        {setKey(0, 0, 0.8f, 0), 0.8},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(send(editor, step.message.data(), step.message.size(), 0), (ssize_t)step.message.size());
        // Once the show's side has acknowledged the bytes, they wait in its socket.
        EXPECT_TRUE(waitUntil([&] {
            int unacknowledged = -1;
            return ioctl(editor, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
        }, WAIT_LIMIT_SECONDS, 1));
        EXPECT_NEAR(frameAt(5.5), GREY * step.brightness, 1.0) << "brightness " << step.brightness;
    }
    close(editor);
    close(listener);
}
