// SPDX-License-Identifier: MIT
//
// A frame list set by hand inconsistently (FrameCount against Frames, a
// frame whose Stream is null): every reader of it answers with its error,
// none reads out of range.

#include "TestUtil.h"
#include "tags/id3v2.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ravlo::test;

namespace {

// A tag of two frames, then broken by `damage`.
struct Damage {
    const char* name;
    std::function<void(TFrameIndex&)> damage;
    // Frame indexes count from 1, so this one is an argument for the accessors and not a subscript
    // of `Frames`; frame 2 is `Frames[1]`.
    std::uint32_t badIndex; // an index the damage put out of reach or emptied
};

// Both bounds have to be tested. The tag starts with two frames: index 4 passes a FrameCount of 5
// but not a size of 2, index 1 passes a FrameCount of 2 but not a size of 0, and index 2 passes a
// size of 2 but not a FrameCount of 1.
const Damage kDamages[] = {
    {"FrameCount above Frames.size()", [](TFrameIndex& f) { f.FrameCount = 5; }, 4},
    {"Frames emptied behind FrameCount", [](TFrameIndex& f) { f.Frames.clear(); }, 1},
    {"FrameCount below Frames.size()", [](TFrameIndex& f) { f.FrameCount = 1; }, 2},
    {"a null Stream", [](TFrameIndex& f) { f.Frames[1].Stream.reset(); }, 2},
};

} // namespace

TEST(Misuse, EveryReaderRefusesAnInconsistentFrameList) {
    for (const Damage& d : kDamages) {
        Tid3v2tag tag;
        addFrame(tag, "TIT2", text("title"));
        addFrame(tag, "TALB", text("album"));
        d.damage(tag.FrameIndex);
        const std::uint32_t i = d.badIndex;
        // True only when the index is inside both bounds, which leaves the emptied stream as the
        // damage. Such an index gets a failure result from the calls below, while one outside
        // either bound gets ERangeError, fdBadIndex or false.
        const bool nullStream = i <= tag.FrameIndex.FrameCount && i <= tag.FrameIndex.Frames.size();
        TMemoryStream data;
        data.WriteBuffer("abc", 3);
        if (nullStream) {
            EXPECT_EQ(tag.FrameIndex.GetFrameSize(i), -1) << d.name;
            EXPECT_EQ(tag.GetFrameData(i, data), fdBadFrame) << d.name;
            EXPECT_EQ(tag.SetFrameData(i, data, 0, true), fdBadFrame) << d.name;
            EXPECT_EQ(tag.FrameIndex.CompressFrame(i, 3), tfFailure) << d.name;
            EXPECT_EQ(tag.FrameIndex.ApplyUnsynchronisation(i), tfFailure) << d.name;
            // The held form is marked compressed first, so the failure cannot come from the frame
            // simply not being compressed. The unsynchronisation check below does the same.
            tag.FrameIndex.SetDataFlags(i, 2, ffCompression);
            EXPECT_EQ(tag.FrameIndex.DecompressFrame(i), tfFailure) << d.name;
            tag.FrameIndex.SetDataFlags(i, 2, ffUnsynchronisation);
            EXPECT_EQ(tag.FrameIndex.RemoveUnsynchronisation(i), tfFailure) << d.name;
        } else {
            EXPECT_THROW(tag.FrameIndex.GetFrameSize(i), ERangeError) << d.name;
            EXPECT_THROW(tag.FrameIndex.GetFrameID(i), ERangeError) << d.name;
            EXPECT_THROW(tag.FrameIndex.CompressFrame(i, 3), ERangeError) << d.name;
            EXPECT_EQ(tag.GetFrameData(i, data), fdBadIndex) << d.name;
            EXPECT_EQ(tag.SetFrameData(i, data, 0, true), fdBadIndex) << d.name;
            EXPECT_FALSE(tag.FrameIndex.DeleteFrame(i)) << d.name;
        }
        TempDir dir;
        const std::string name = dir.path("misuse.mp3");
        writeFile(name, repeat(0x55, 40));
        // A save must refuse before it touches the file: the 40 bytes written above have to be
        // there unchanged. This includes the case where FrameCount is 1 and the one counted frame
        // is intact.
        EXPECT_EQ(tag.SaveToFile(name, 3, 0, 0), idrFrameIndexInconsistent) << d.name;
        EXPECT_EQ(readFile(name), repeat(0x55, 40)) << d.name;
    }
}

TEST(Misuse, TheListStaysCountedThroughItsOwnOperations) {
    Tid3v2tag tag;
    for (const char* id : {"TIT2", "TALB", "TPE1"}) {
        tag.FrameIndex.AddFrame(id);
    }
    EXPECT_EQ(tag.FrameIndex.FrameCount, tag.FrameIndex.Frames.size());
    tag.FrameIndex.DeleteFrame(2);
    EXPECT_EQ(tag.FrameIndex.FrameCount, 2u);
    EXPECT_EQ(tag.FrameIndex.Frames.size(), 2u);
    tag.FrameIndex.Clear();
    EXPECT_EQ(tag.FrameIndex.FrameCount, 0u);
    EXPECT_TRUE(tag.FrameIndex.Frames.empty());
}
