// Memory kept across live swaps (liveKeep): the same block for the same name, size and layout,
// zeroed the first time; another size or layout under the name gives a fresh block and says so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/support.h"
#include "system/live/live.h"

TEST(LiveKeep, SameNameSizeAndLayoutGiveTheSameBlock)
{
    struct spin {
        float angle;
        int turns;
    };
    spin *first = (spin *)liveKeep("Spin", sizeof(spin), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->angle, 0.0f);
    EXPECT_EQ(first->turns, 0);
    first->angle = 12.5f;
    first->turns = 3;
    spin *again = (spin *)liveKeep("Spin", sizeof(spin), 1);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->angle, 12.5f);
    EXPECT_EQ(again->turns, 3);
    EXPECT_NE(liveKeep("Other", sizeof(spin), 1), (void *)first);
    EXPECT_EQ(liveKeep(nullptr, 4, 0), nullptr);
    EXPECT_EQ(liveKeep("Spin", 0, 1), nullptr);
}

TEST(LiveKeep, AnotherLayoutOrSizeStartsAfreshAndSaysSo)
{
    struct before {
        int turns;
        float angle;
    };
    before *old = (before *)liveKeep("Reordered", sizeof(before), 1);
    old->turns = 7;
    old->angle = 2.0f;
    // The same size, the members reordered: the caller raised the layout.
    void *fresh = nullptr;
    std::string log = captureStdout([&] { fresh = liveKeep("Reordered", sizeof(before), 2); });
    std::vector<std::string> lines = messageLines(log);
    ASSERT_EQ(lines.size(), 1u) << log;
    EXPECT_EQ(lines[0], "Live: kept memory 'Reordered' was 8 bytes of layout 1, now 8 bytes of layout 2: it starts "
                        "afresh.");
    unsigned char zero[sizeof(before)] = {};
    EXPECT_EQ(std::memcmp(fresh, zero, sizeof zero), 0) << "a fresh block, not the old bytes";
    ((int *)fresh)[0] = 5;
    EXPECT_EQ(liveKeep("Reordered", sizeof(before), 2), fresh) << "kept from then on";
    EXPECT_EQ(((int *)liveKeep("Reordered", sizeof(before), 2))[0], 5);
    log = captureStdout([&] { fresh = liveKeep("Reordered", 16, 2); });
    EXPECT_EQ(messageLines(log).size(), 1u) << log;
    unsigned char zero16[16] = {};
    EXPECT_EQ(std::memcmp(fresh, zero16, 16), 0);
}
