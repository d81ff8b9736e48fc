// Fuzz target: the time strings and the places that read them. The input is split at its first
// two newlines into a start, a duration and an interval text; they go through
// convertTimeToSeconds, make a scene, window and trigger syncs and a one-off window test, and
// every time the engine writes back as text must fit its 16-character buffer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "system/player/player.h"

// Writes through a heap buffer of exactly 16 characters, so that AddressSanitizer sees any
// write past it.
static void checkWriter(void (*write)(float, char *), float seconds)
{
    std::unique_ptr<char[]> text(new char[16]);
    write(seconds, text.get());
    if (std::memchr(text.get(), '\0', 16) == nullptr)
        std::abort();
    convertTimeToSeconds(text.get());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string parts[3];
    size_t from = 0;
    for (int i = 0; i < 3; i++) {
        size_t at = i < 2 ? input.find('\n', from) : std::string::npos;
        parts[i] = input.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos)
            break;
        from = at + 1;
    }

    float start = convertTimeToSeconds(parts[0].c_str());
    float duration = convertTimeToSeconds(parts[1].c_str());
    checkWriter(convertSecondsToTime, start);
    checkWriter(convertSecondsToAbsoluteTime, start);
    checkWriter(convertSecondsToTime, duration);
    checkWriter(convertSecondsToAbsoluteTime, duration);
    // Raw bits as seconds: infinities, NaN and values far beyond any show.
    if (size >= sizeof(float)) {
        float raw;
        std::memcpy(&raw, data, sizeof raw);
        checkWriter(convertSecondsToTime, raw);
        checkWriter(convertSecondsToAbsoluteTime, raw);
    }

    playerScene *scene = addPlayerScene("fuzz", parts[0].c_str(), parts[1].c_str(), nullptr, nullptr, nullptr);
    if (scene) {
        populateSceneTime(scene);
        sceneSync_t *window = addSync(scene, parts[1].c_str(), parts[2].c_str());
        sceneSync_t *after = addSyncAfterLast(scene, parts[0].c_str(), parts[2].c_str());
        if (after)
            setTriggerSync(after, parts[2].c_str());
        updateSceneVariables(scene);
        if (window)
            isSync(window);
        if (after)
            isSync(after);
        sceneSync_t scratch{};
        scratch.type = SYNC_TYPE_WINDOW;
        checkSync(scene, &scratch, parts[0].c_str(), parts[2].c_str());
    }
    cleanPlayerScene();
    return 0;
}
