// SPDX-License-Identifier: MIT
//
// Every test runs with the library started, as a program using it would.

#include "audio/bass.h"

#include <gtest/gtest.h>

namespace {

class BassEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)); }
    void TearDown() override {
        BASS_Stop();
        BASS_Free();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new BassEnvironment);

} // namespace
