// SPDX-License-Identifier: MIT
//
// Every test runs with the library started and the renderer bound, as a
// program using the renderer would be.

#include "audio/bass.h"
#include "renderer/BASSSampler.h"

#include <gtest/gtest.h>

namespace {

class BassEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
        BindBassFunctions();
        ASSERT_TRUE(BassLoaded);
    }
    void TearDown() override {
        BASS_Stop();
        BASS_Free();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new BassEnvironment);

} // namespace
