// Tests that play the shipped show hand it to the engine before every case, as the show
// program's main() does. Included by those tests alone, so the others link no show.
#pragma once

#include <gtest/gtest.h>

#include "effects/playlist.h"
#include "system/engine.h"

namespace {
struct ShowProgramEnvironment : ::testing::Environment {
    void SetUp() override { engineSetProgram(&showProgram); }
};
[[maybe_unused]] ::testing::Environment *const showProgramEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShowProgramEnvironment);
} // namespace
