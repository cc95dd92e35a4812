// SPDX-License-Identifier: MIT
//
// Starting the audio library and binding it must not load the decoders:
// FFmpeg's libraries take longer to load than drawing from cached samples
// takes altogether. This binary links no decoder of its own, so whatever
// decoder is mapped was loaded by the library.

#include "audio/bass.h"
#include "renderer/BASSSampler.h"

#include <gtest/gtest.h>
#include <link.h>
#include <string>

namespace {

bool mapped(const std::string& fragment) {
    struct Search {
        const std::string* fragment;
        bool found = false;
    } search{&fragment};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name &&
                std::string(info->dlpi_name).find(*s->fragment) != std::string::npos) {
                s->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

TEST(DecoderLoading, WaitsForTheFirstChannelRequest) {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    BindBassFunctions();
    ASSERT_TRUE(BassLoaded);
    EXPECT_FALSE(mapped("libbass_decoders"));
    EXPECT_FALSE(mapped("libavcodec"));

    // Not audio, but it has to be looked at by a decoder to know that.
    const std::string text = std::string(RAVLO_SOURCE_DIR) + "/README.md";
    EXPECT_EQ(BASS_StreamCreateFile(0, text.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_TRUE(mapped("libbass_decoders"));
    EXPECT_TRUE(mapped("libavcodec"));
    BASS_Free();
}

} // namespace
