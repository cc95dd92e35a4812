// SPDX-License-Identifier: MIT
//
// Pictures of long recordings in both caches: the "SESC" frame of an audio
// file's tag (versions 3 and 4) and a thumbnail database entry hold a
// picture well past the 4,194,302 bytes that once were the most a picture
// could be, and give it back byte for byte.

#include "RenderThreadSupport.h"
#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace ravlo::test;

// Eight and a half hours at 44.1 kHz: a pair for each of 2,600,000 blocks,
// past the old largest picture. Levels that wander like a recording's, so
// they compress as a real picture does.
TSampleCache longPicture() {
    TSampleCache cache(2 * 2'600'000);
    std::uint32_t x = 12345;
    int level = 100;
    for (std::size_t i = 0; i < cache.size(); i += 2) {
        x = x * 1664525u + 1013904223u;
        level = std::clamp(level + static_cast<int>(x >> 29) - 3, 0, 255);
        cache[i] = static_cast<std::uint8_t>(level);
        cache[i + 1] = static_cast<std::uint8_t>(255 - level);
    }
    return cache;
}

fs::path someFile(const std::string& name) {
    const fs::path path = TestFolder() / name;
    std::ofstream(path, std::ios::binary) << "not audio, only a place for a tag";
    return path;
}

TEST(LongPictures, ATagOfEitherVersionHoldsThemWhole) {
    const TSampleCache picture = longPicture();
    for (std::uint8_t version : {3, 4}) {
        const fs::path file = someFile("long" + std::to_string(version) + ".mp3");
        {
            Tid3v2tag tag;
            ASSERT_TRUE(WriteSampleCache(tag, picture, true));
            ASSERT_EQ(tag.SaveToFile(file.string(), version, 0, 0), 0) << int{version};
        }
        Tid3v2tag tag;
        ASSERT_EQ(tag.LoadFromFile(file.string(), 0), 0) << int{version};
        TSampleCache read;
        ReadSampleCache(tag, read);
        EXPECT_TRUE(read == picture) << int{version} << ": " << read.size() << " bytes read";
    }
}

TEST(LongPictures, ADatabaseEntryHoldsThemWhole) {
    const TSampleCache picture = longPicture();
    const fs::path file = someFile("long.wav");
    const fs::path database = TestFolder() / "long.db";
    {
        TThumbDatabase db;
        db.LoadFromFile(database.string());
        TMemoryStream stream;
        stream.WriteBuffer(picture.data(), static_cast<std::int64_t>(picture.size()));
        ASSERT_TRUE(db.AddEntry(file.string(), stream, -1, -1, SampleCacheFrameID,
                                TThumbDatabase::tdCompressed, TThumbDatabase::tdWhenSizeChanged));
        ASSERT_TRUE(db.SaveToFile(database.string()));
    }
    TThumbDatabase db;
    ASSERT_TRUE(db.LoadFromFile(database.string()));
    TMemoryStream stream;
    std::int64_t v1 = 0;
    std::int64_t v2 = 0;
    std::string id;
    ASSERT_TRUE(db.ReadEntry(file.string(), stream, v1, v2, id));
    EXPECT_EQ(id, SampleCacheFrameID);
    ASSERT_EQ(stream.GetSize(), static_cast<std::int64_t>(picture.size()));
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), stream.GetMemory()));
}

} // namespace
