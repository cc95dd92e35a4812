// SPDX-License-Identifier: MIT
//
// The sample caches on files made by the real encoders: the "SESC" frame in
// the audio file's own tag, the folder's thumbnail database, and the order
// in which a render tries them. Decoder opens are counted to prove that a
// cached render does not decode.

#include "RenderThreadSupport.h"
#include "SampleSource.h"
#include "platform/graphics/Bitmap.h"
#include "platform/io/Files.h"
#include "platform/io/Streams.h"
#include "renderer/BASSSampler.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ravlo::test;
using ravlo::SampleOrigin;

// The bytes run 0, 7, 14 and so on and wrap at 256: the byte at i = 37 is 259 % 256 = 3. As 7 and
// 256 share no factor, the pattern repeats after exactly 256 bytes, so the caches used below
// compress well. A smaller cache is the start of a larger one, so two of them differ in length
// alone.
TSampleCache someSamples(std::size_t pairs) {
    TSampleCache cache(pairs * 2);
    for (std::size_t i = 0; i < cache.size(); ++i) {
        cache[i] = static_cast<std::uint8_t>(i * 7 % 256);
    }
    return cache;
}

// Adds a frame and fills it in one go. The index it returns counts from 1, and callers need it to
// set flags on the frame afterwards. The data is written by its length, so zero bytes inside the
// string are kept.
std::uint32_t addFrame(Tid3v2tag& tag, const std::string& id, const std::string& data) {
    const auto index = tag.FrameIndex.AddFrame(id);
    TMemoryStream stream;
    stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    tag.SetFrameData(index, stream, 0, false);
    return index;
}

// --- the frame routines ---

TEST(SampleCacheFrame, WriteThenReadGivesTheSamplesBackFromOneCompressedLastFrame) {
    Tid3v2tag tag;
    addFrame(tag, "TIT2", "title");
    const auto first = someSamples(500);
    ASSERT_TRUE(WriteSampleCache(tag, first, false));
    // This frame lands behind the first SESC frame, giving TIT2, SESC, TPE1. If the second write
    // reused the old place, SESC would stay at index 2. The checks below want it at index 3,
    // behind TPE1.
    addFrame(tag, "TPE1", "artist");
    const auto second = someSamples(300);
    ASSERT_TRUE(WriteSampleCache(tag, second, false)); // replaces the first one

    ASSERT_EQ(tag.FrameIndex.FrameCount, 3u);
    EXPECT_EQ(tag.FrameIndex.GetFrameID(1), "TIT2");
    EXPECT_EQ(tag.FrameIndex.GetFrameID(2), "TPE1");
    EXPECT_EQ(tag.FrameIndex.GetFrameID(3), "SESC");
    EXPECT_TRUE(tag.FrameIndex.GetCompression(3));
    EXPECT_TRUE(tag.FrameIndex.IsCompressed(3));
    // The second cache has 300 pairs, so 600 bytes. Its pattern repeats after 256 bytes, so a
    // compressed frame has to come out smaller than that.
    EXPECT_LT(tag.FrameIndex.GetFrameSize(3), static_cast<std::int64_t>(second.size()));

    // Starts with bytes of its own, so the comparison also proves that reading replaces the
    // contents instead of appending to them.
    TSampleCache read{1, 2, 3};
    ReadSampleCache(tag, read);
    EXPECT_EQ(read, second);
}

TEST(SampleCacheFrame, ATagThatDidNotLoadIsNeitherReadNorWrittenUnlessForced) {
    Tid3v2tag tag;
    ASSERT_TRUE(WriteSampleCache(tag, someSamples(10), false));
    // Clearing the flag by hand leaves the SESC frame in memory. The empty result below is
    // therefore due to the flag and not to a missing frame.
    tag.Loaded = false;
    TSampleCache read{9};
    ReadSampleCache(tag, read);
    EXPECT_TRUE(read.empty());
    // The refused write and the forced one both leave one frame, since a forced write replaces the
    // old SESC. The frame count cannot tell them apart; the return values do.
    EXPECT_FALSE(WriteSampleCache(tag, someSamples(20), false));
    EXPECT_EQ(tag.FrameIndex.FrameCount, 1u);
    EXPECT_TRUE(WriteSampleCache(tag, someSamples(20), true));
    EXPECT_EQ(tag.FrameIndex.FrameCount, 1u);
}

TEST(SampleCacheFrame, DataThatCannotBeMadePlainReadsAsNoSamples) {
    struct Row {
        const char* what;
        std::uint8_t declared; // format flags the frame declares
    };
    const Row rows[] = {{"compression over bytes that are no zlib stream", ffCompression},
                        {"encryption", ffEncryption}};
    for (const auto& row : rows) {
        Tid3v2tag tag;
        const auto index = addFrame(tag, "SESC", "not a zlib stream at all");
        // The bytes went in plain, and only now is the frame marked. It therefore declares a form
        // that its data does not have. Setting the flags on both the frame and its data keeps the
        // two in agreement.
        tag.FrameIndex.SetFrameFlags(index, 2, row.declared);
        tag.FrameIndex.SetDataFlags(index, 2, row.declared);
        // The one byte put in here must be gone afterwards: a read that fails has to empty the
        // cache, or a caller would draw whatever it held before.
        TSampleCache read{1};
        ReadSampleCache(tag, read);
        EXPECT_TRUE(read.empty()) << row.what;
    }
    // SESX differs from SESC in the last letter alone, so a search that compared just part of the
    // id would wrongly find it.
    Tid3v2tag none;
    addFrame(none, "SESX", "close but not it");
    TSampleCache read{1};
    ReadSampleCache(none, read);
    EXPECT_TRUE(read.empty());
}

// --- renders against files ---

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// A non-threaded render onto a fresh opaque target; the picture, or empty
// when nothing was drawn.
std::vector<TColor32> render(const fs::path& file, const TSamplePictureOptions& options) {
    TBitmap32 target(kWidth, kHeight);
    // A known background makes two renders comparable pixel by pixel, including the places the
    // drawing leaves untouched.
    target.Clear(0xFF000000);
    if (!DrawSamplePicture32(file.string(), target, options)) {
        return {};
    }
    return Pixels(target);
}

// Renders through the thread and returns its report instead of the picture. The thread holds a
// pointer to the local bitmap, so it must have finished drawing by the time this function returns.
// A run that fails is recorded as a test failure, but the outcome still goes back to the caller.
ThreadOutcome renderThreaded(const fs::path& file, const TSamplePictureOptions& options) {
    TBitmap32 target(kWidth, kHeight);
    ThreadOutcome outcome;
    EXPECT_TRUE(RunToEnd(new TRavloThread(file.string(), &target, options), outcome));
    return outcome;
}

// Extracts the samples straight from the audio, past the tag and the database, as the reference
// for what a cache should hold. Tests call it before they create an OpenCounter, so that its own
// decoding is not counted against the render.
TSampleCache decode(const fs::path& file) {
    TSampleCache cache;
    ExtractSamples(file.string(), cache);
    return cache;
}

// Looks at the three marker bytes alone, so it also returns true for a tag that the library cannot
// load. A file shorter than that counts as untagged.
bool startsWithTag(const fs::path& file) {
    const auto bytes = FileBytes(file);
    return bytes.size() >= 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3';
}

fs::path databaseIn(const fs::path& folder) {
    return folder / ravlo::kThumbDatabaseFileName;
}

// The database entry's samples for file, empty when there is none.
TSampleCache databaseEntry(const fs::path& database, const fs::path& file) {
    TThumbDatabase db;
    db.LoadFromFile(database.string());
    TMemoryStream stream;
    std::int64_t v1 = 0, v2 = 0;
    std::string id;
    // An entry of another kind counts as none, because its bytes would not be samples. The two
    // values that come with the entry are not looked at here.
    if (!db.ReadEntry(file.string(), stream, v1, v2, id) || id != "SESC") {
        return {};
    }
    // The bytes are copied out because the stream that holds them ends with this function.
    const auto* bytes = stream.GetMemory();
    return TSampleCache(bytes, bytes + stream.GetSize());
}

// mutagen's view of the file's tag: "<version> <known frames> <unknown ids>".
std::string mutagenView(const fs::path& file) {
    const fs::path out = file.string() + ".mutagen";
    // mutagen reports the version as a tuple such as (2, 3, 0), so element 1 is the 3 of ID3v2.3.
    // Frames it does not know are kept as raw bytes that begin with the four-letter id. A tag with
    // nothing but SESC thus prints "3 0 SESC".
    const std::string script = "import sys, mutagen.id3 as m\n"
                               "t = m.ID3(sys.argv[1])\n"
                               "ids = ','.join(f[:4].decode() for f in t.unknown_frames)\n"
                               "print(t.version[1], len(t.keys()), ids)\n";
    // A failed run returns text that can match no expected view, so the comparison in the test
    // fails and shows the reason.
    if (!RunProgram({"/usr/bin/python3", "-c", script, file.string()}, out)) {
        return "mutagen failed";
    }
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(SampleCache, FirstRenderOfAnUntaggedMp3PutsOnlySescAtTheStartAndKeepsTheAudio) {
    const auto file = CopyFixture(ShortMp3(5.0), "song.mp3");
    // The fixture must start without a tag; otherwise a tag found after the render would prove
    // nothing.
    ASSERT_FALSE(startsWithTag(file));
    const auto pcmBefore = FfmpegPcm(file);
    const auto samplesBefore = decode(file);
    ASSERT_FALSE(pcmBefore.empty());
    // Rules out that the comparisons below pass because both sides are empty or nearly so.
    ASSERT_GT(samplesBefore.size(), 500u);

    auto options = BasicOptions();
    options.StoreInTag = true;
    const auto first = render(file, options);
    ASSERT_FALSE(first.empty());

    ASSERT_TRUE(startsWithTag(file));
    Tid3v2tag tag;
    // A result below 0x100 is taken as a tag that loaded. The test with unloadable tags further
    // down expects 0x100 or more for its files.
    ASSERT_LT(tag.LoadFromFile(file.string(), 0), 0x100);
    EXPECT_EQ(tag.TagOffset, 0u);
    ASSERT_EQ(tag.FrameIndex.FrameCount, 1u);
    EXPECT_EQ(tag.FrameIndex.GetFrameID(1), "SESC");
    EXPECT_TRUE(tag.FrameIndex.GetCompression(1));
    TSampleCache stored;
    // Reading back through the frame routine undoes the compression, so the result can be compared
    // directly with the samples extracted before the render.
    ReadSampleCache(tag, stored);
    EXPECT_EQ(stored, samplesBefore);
    EXPECT_EQ(mutagenView(file), "3 0 SESC"); // a valid 2.3 tag, one private frame

    // The audio behind the tag is untouched.
    EXPECT_EQ(FfmpegPcm(file), pcmBefore);
    EXPECT_EQ(decode(file), samplesBefore);

    // The second render draws the same picture from the tag, decoding nothing.
    OpenCounter counter;
    // Taken after the first render, so it already includes the new tag. StoreInTag stays on for
    // the renders that follow, and the comparison at the end shows that samples found in the tag
    // are not stored a second time.
    const auto bytesBefore = FileBytes(file);
    EXPECT_EQ(render(file, options), first);
    EXPECT_EQ(counter.Opens(), 0);
    std::vector<TSampleRenderStage> stages;
    // Set only now, so the stages come from the threaded render alone. The callback fills a local
    // vector by reference and the count is taken once the run has ended, so nothing is still
    // adding to it.
    options.OnProgress = [&](const std::string&, double, bool&, TSampleRenderStage stage,
                             std::uint32_t) {
        stages.push_back(stage);
        return true;
    };
    EXPECT_EQ(renderThreaded(file, options).report.origin, SampleOrigin::tag);
    EXPECT_EQ(counter.Opens(), 0);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), rsSampling), 0); // no decoding reports
    EXPECT_EQ(FileBytes(file), bytesBefore);                            // nothing written again
}

// One audio type and whether a render with StoreInTag is expected to put a tag into such a file.
struct TypeCase {
    const char* name;
    AudioFormat format;
    const char* fileName;
    bool tagged;
};

class SampleCacheTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(SampleCacheTypes, OnlyTheTaggedTypesTakeTheSamplesAndStillDecodeTheSame) {
    const auto& row = GetParam();
    // The WAV recipe supplies the length and content; exchanging the format gives the same
    // recording in each type.
    AudioRecipe recipe = ShortWav(2.0);
    recipe.format = row.format;
    const auto file = CopyFixture(recipe, row.fileName);
    const auto bytesBefore = FileBytes(file);
    const auto pcmBefore = FfmpegPcm(file);
    const auto samplesBefore = decode(file);
    ASSERT_FALSE(samplesBefore.empty());

    auto options = BasicOptions();
    options.StoreInTag = true;
    ASSERT_FALSE(render(file, options).empty());

    // No database store was asked for, so for these types there is no cache to test afterwards.
    // Unchanged bytes are the whole expectation.
    if (!row.tagged) {
        EXPECT_EQ(FileBytes(file), bytesBefore);
        return;
    }
    EXPECT_TRUE(startsWithTag(file));
    EXPECT_EQ(FfmpegPcm(file), pcmBefore);
    EXPECT_EQ(decode(file), samplesBefore);
    // Created after the reference decode, so it sees the next render alone. No opens means that
    // the samples came from the tag.
    OpenCounter counter;
    ASSERT_FALSE(render(file, options).empty());
    EXPECT_EQ(counter.Opens(), 0);
}

// B.MP3 is there to show that a file with an upper case extension gets its tag too. The names
// become part of the test names, which googletest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, SampleCacheTypes,
                         ::testing::Values(TypeCase{"Mp3", AudioFormat::Mp3Cbr, "a.mp3", true},
                                           TypeCase{"Mp3UpperCase", AudioFormat::Mp3Vbr, "B.MP3",
                                                    true},
                                           TypeCase{"Mp2", AudioFormat::Mp2, "c.mp2", true},
                                           TypeCase{"Mp1", AudioFormat::Mp1, "d.mp1", true},
                                           TypeCase{"Flac", AudioFormat::Flac, "e.flac", true},
                                           TypeCase{"Aac", AudioFormat::AacAdts, "f.aac", true},
                                           TypeCase{"Wav", AudioFormat::WavPcm16, "g.wav", false},
                                           TypeCase{"Ogg", AudioFormat::Vorbis, "h.ogg", false},
                                           TypeCase{"M4a", AudioFormat::M4a, "i.m4a", false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SampleCache, AFlacFileKeepsItsLeadingTagAndTheReferenceDecoderStillReadsIt) {
    AudioRecipe recipe = ShortWav(2.0);
    recipe.format = AudioFormat::Flac;
    const auto file = CopyFixture(recipe, "song.flac");
    const fs::path before = file.string() + ".before.wav";
    const fs::path after = file.string() + ".after.wav";
    // Decoded before the render, as the reference for the tagged file. The flags make flac quiet
    // and let it overwrite an older output file.
    ASSERT_TRUE(RunProgram({"flac", "-d", "-s", "-f", "-o", before.string(), file.string()}));

    auto options = BasicOptions();
    options.StoreInTag = true;
    ASSERT_FALSE(render(file, options).empty());
    ASSERT_TRUE(startsWithTag(file));
    // libFLAC skips an ID3v2 tag in front of the stream.
    ASSERT_TRUE(RunProgram({"flac", "-d", "-s", "-f", "-o", after.string(), file.string()}));
    // Both decoded WAV files are compared in full, so a change in the format or the length would
    // show as well as a change in the audio.
    EXPECT_EQ(FileBytes(after), FileBytes(before));
    // A later render keeps the one tag at the start and reads from it.
    OpenCounter counter;
    ASSERT_FALSE(render(file, options).empty());
    EXPECT_EQ(counter.Opens(), 0);
    Tid3v2tag tag;
    ASSERT_LT(tag.LoadFromFile(file.string(), 0), 0x100);
    // Had the second render added its samples again instead of using the stored ones, there could
    // be two SESC frames here.
    EXPECT_EQ(tag.FrameIndex.FrameCount, 1u);
}

TEST(SampleCache, AWavFileIsNeverWrittenItsSamplesGoToTheFolderDatabaseAndBack) {
    const auto file = CopyFixture(ShortWav(), "take.wav");
    const auto bytesBefore = FileBytes(file);
    const auto samples = decode(file);
    auto options = BasicOptions();
    options.StoreInTag = true;
    options.StoreInThumbDatabase = true;
    const auto first = render(file, options);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FileBytes(file), bytesBefore);
    const auto database = databaseIn(file.parent_path());
    ASSERT_TRUE(fs::exists(database));
    EXPECT_NE(ravlo::io::FileGetAttr(database.string()) & faHidden, 0);
    EXPECT_EQ(databaseEntry(database, file), samples);

    // One counter runs through the rest of the test and its number adds up: still 0 after the two
    // renders served by the database, then 1 after the render that may not use it.
    OpenCounter counter;
    // With storing switched off, the following renders can read the entry but do not rewrite it.
    options.StoreInThumbDatabase = false;
    options.UseThumbDatabase = true;
    EXPECT_EQ(render(file, options), first);
    EXPECT_EQ(renderThreaded(file, options).report.origin, SampleOrigin::thumbDatabase);
    EXPECT_EQ(counter.Opens(), 0);
    // Without UseThumbDatabase the entry is not looked at.
    options.UseThumbDatabase = false;
    EXPECT_EQ(render(file, options), first);
    // StoreInTag is still on, but a WAV file takes no tag. With the database left out there is no
    // other cache, so the audio has to be decoded again.
    EXPECT_EQ(counter.Opens(), 1);
}

// The reporting routines tell what the render threads tell: the first
// render decodes and stores, the next one reads the store, through the
// 32-bit and the device-bitmap routine alike.
TEST(SampleCache, TheReportingRoutinesTellWhereTheSamplesCameFrom) {
    const auto file = CopyFixture(ShortWav(), "report.wav");
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    TBitmap32 picture;
    picture.SetSize(64, 32);
    ravlo::RenderReport report;
    ASSERT_TRUE(DrawSamplePicture32(file.string(), picture, options, report));
    EXPECT_EQ(report.origin, SampleOrigin::extraction);
    EXPECT_TRUE(report.databaseWritten);
    EXPECT_FALSE(report.tagWritten);
    EXPECT_GT(report.ms.extraction, 0.0);

    options.StoreInThumbDatabase = false;
    options.UseThumbDatabase = true;
    TBitmap device;
    device.SetPixelFormat(pf24bit);
    device.SetSize(64, 32);
    // Clears the first call's values, so that the extraction time of 0 and the unset
    // databaseWritten cannot be mistaken for leftovers.
    report = {};
    ASSERT_TRUE(DrawSamplePicture(file.string(), device, options, report));
    EXPECT_EQ(report.origin, SampleOrigin::thumbDatabase);
    EXPECT_FALSE(report.databaseWritten);
    EXPECT_EQ(report.ms.extraction, 0.0);

    // A file without samples reports none and draws nothing.
    const auto empty = CopyFixture(ShortWav(), "empty.wav");
    // Emptied after copying, so the name still promises audio while there is nothing to decode.
    // The report is not cleared before the call: its origin is still thumbDatabase and the routine
    // itself must set it to none.
    fs::resize_file(empty, 0);
    EXPECT_FALSE(DrawSamplePicture32(empty.string(), picture, BasicOptions(), report));
    EXPECT_EQ(report.origin, SampleOrigin::none);
}

// The first two flags choose the set-up, the last two say which stores must hold the samples
// afterwards.
struct WriteCase {
    const char* name;
    bool readOnly;
    bool threaded;
    bool tagWritten;
    bool databaseWritten;
};

class SampleCacheWrites : public ::testing::TestWithParam<WriteCase> {};

// The thread takes a tag that was written as enough; the routine always
// writes the database entry too. A read-only file keeps every byte.
TEST_P(SampleCacheWrites, TagOrDatabaseByPathAndPermission) {
    const auto& row = GetParam();
    const auto file = CopyFixture(ShortMp3(), "song.mp3");
    if (row.readOnly) {
        fs::permissions(file,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const auto bytesBefore = FileBytes(file);
    const auto samples = decode(file);
    auto options = BasicOptions();
    options.StoreInTag = true;
    options.StoreInThumbDatabase = true;
    if (row.threaded) {
        const auto outcome = renderThreaded(file, options);
        EXPECT_EQ(outcome.report.origin, SampleOrigin::extraction);
        EXPECT_EQ(outcome.report.tagWritten, row.tagWritten);
        EXPECT_EQ(outcome.report.databaseWritten, row.databaseWritten);
        // A store that was tried and failed says why; one left out for the
        // tag's sake is no failure.
        EXPECT_EQ(outcome.report.errors.tagWrite.empty(), row.tagWritten)
            << outcome.report.errors.tagWrite;
        EXPECT_EQ(outcome.report.errors.databaseWrite, "");
    } else {
        // This routine hands back no report, so for it the files on disk are the only evidence.
        ASSERT_FALSE(render(file, options).empty());
    }
    EXPECT_EQ(startsWithTag(file), row.tagWritten);
    if (row.readOnly) {
        EXPECT_EQ(FileBytes(file), bytesBefore);
        // Checked as well as the bytes, because a store that lifted the write protection for its
        // own use and left it off would otherwise go unnoticed.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const auto database = databaseIn(file.parent_path());
    // Tested in both directions: in the WritableThread case the database file must not even be
    // created.
    EXPECT_EQ(fs::exists(database), row.databaseWritten);
    if (row.databaseWritten) {
        EXPECT_EQ(databaseEntry(database, file), samples);
    }
}

// The flags read readOnly, threaded, tagWritten, databaseWritten. WritableThread, for example, is
// false, true, true, false: a writable file rendered by the thread gets a tag and no database
// entry.
INSTANTIATE_TEST_SUITE_P(Paths, SampleCacheWrites,
                         ::testing::Values(WriteCase{"ReadOnlyThread", true, true, false, true},
                                           WriteCase{"ReadOnlyRoutine", true, false, false, true},
                                           WriteCase{"WritableThread", false, true, true, false},
                                           WriteCase{"WritableRoutine", false, false, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SampleCache, AStaleDatabaseEntryForcesANewDecode) {
    const auto file = CopyFixture(ShortWav(2.0), "take.wav");
    auto options = BasicOptions();
    // With reading and storing both on, a single render has to look the entry up, reject it,
    // decode the audio and put the new samples in its place.
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    ASSERT_FALSE(render(file, options).empty());
    // The same name, now a longer recording: the entry's size no longer fits.
    CopyFixture(ShortWav(4.0), "take.wav");
    const auto newSamples = decode(file);
    OpenCounter counter;
    ASSERT_FALSE(render(file, options).empty());
    // The counter adds up over both renders: the first one decodes once, and the second must leave
    // the number at 1.
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_EQ(databaseEntry(databaseIn(file.parent_path()), file), newSamples);
    ASSERT_FALSE(render(file, options).empty()); // the updated entry serves
    EXPECT_EQ(counter.Opens(), 1);
}

TEST(SampleCache, ANamedDatabaseFileIsUsedOnlyWhenItExists) {
    const auto file = CopyFixture(ShortWav(), "take.wav");
    const auto folder = file.parent_path();
    const fs::path named = folder / "elsewhere.db";
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    options.ThumbDatabaseFile = named.string();

    // Missing: the folder's own database takes the entry.
    ASSERT_FALSE(render(file, options).empty());
    EXPECT_FALSE(fs::exists(named));
    ASSERT_TRUE(fs::exists(databaseIn(folder)));
    // Removed so that a folder database found after the next render could only have been made by
    // that render.
    fs::remove(databaseIn(folder));

    // Present (even empty): it is the one read and written.
    std::ofstream(named).close();
    // A file of zero bytes is accepted as a database without entries. This differs from a file
    // with foreign text in it, which the last test expects to be refused.
    ASSERT_FALSE(render(file, options).empty());
    EXPECT_FALSE(fs::exists(databaseIn(folder)));
    EXPECT_FALSE(databaseEntry(named, file).empty());
    OpenCounter counter;
    options.StoreInThumbDatabase = false;
    options.UseThumbDatabase = true;
    ASSERT_FALSE(render(file, options).empty());
    EXPECT_EQ(counter.Opens(), 0);
}

TEST(SampleCache, AFileThatYieldsNoSamplesIsNotWritten) {
    const auto folder = TestFolder();
    const fs::path file = folder / "notes.mp3";
    std::ofstream(file) << "these are no MPEG frames, just a text file with the wrong name\n";
    const auto bytesBefore = FileBytes(file);
    auto options = BasicOptions();
    options.StoreInTag = true;
    options.StoreInThumbDatabase = true;
    // The name says MP3, so both stores are open to this file. It is the lack of samples that must
    // keep them from being written.
    EXPECT_TRUE(render(file, options).empty());
    EXPECT_EQ(FileBytes(file), bytesBefore);
    EXPECT_FALSE(fs::exists(databaseIn(folder)));
}

TEST(SampleCache, WithoutTheAudioLibraryOnlyCachedSamplesAreDrawn) {
    const auto file = CopyFixture(ShortMp3(), "song.mp3");
    const auto other = CopyFixture(ShortMp3(), "other.mp3");
    auto options = BasicOptions();
    options.StoreInTag = true;
    ASSERT_FALSE(render(file, options).empty());
    // The flag is global. Both results are kept in plain variables until it is set back, because a
    // failing ASSERT in between would leave the test at once and keep the library switched off for
    // the tests after it.
    BassLoaded = false;
    const bool cachedDrawn = !render(file, options).empty();
    const bool uncachedDrawn = !render(other, options).empty();
    BassLoaded = true;
    EXPECT_TRUE(cachedDrawn);
    EXPECT_FALSE(uncachedDrawn);
}

// --- failures and damaged files ---

using ravlo::detail::SampleStep;

// One set of steps made to throw, and the result expected in spite of it. The entry may be
// rewritten even when it was the source: the first case reads from the database and still expects
// databaseWritten.
struct StepFailureCase {
    const char* name;
    std::vector<SampleStep> failing;
    bool databaseHoldsEntry; // the folder's database has the file's samples beforehand
    SampleOrigin origin;
    bool tagWritten;
    bool databaseWritten;
};

class SampleCacheStepFailures : public ::testing::TestWithParam<StepFailureCase> {};

// A failing read goes on to the next source, a failing store to the next
// store; the samples reach the drawing whatever failed around them.
TEST_P(SampleCacheStepFailures, EachStepFailsAlone) {
    const auto& row = GetParam();
    const auto file = CopyFixture(ShortMp3(), "song.mp3");
    const auto samples = decode(file);
    ASSERT_FALSE(samples.empty());
    auto options = BasicOptions();
    // Fills the database through an ordinary render. StoreInTag is not switched on yet, so that
    // render is not asked to tag the file.
    if (row.databaseHoldsEntry) {
        options.StoreInThumbDatabase = true;
        ASSERT_FALSE(render(file, options).empty());
    }
    options.StoreInTag = true;
    options.UseThumbDatabase = true;
    options.StoreInThumbDatabase = true;
    ravlo::detail::SampleRequest request;
    // The hook runs as a step starts and throws in its place. Nothing in this test catches the
    // exception, so ObtainSamples has to contain it and carry on with the next step.
    request.stepStarting = [&](SampleStep step) {
        if (std::find(row.failing.begin(), row.failing.end(), step) != row.failing.end()) {
            throw std::runtime_error("step fails");
        }
    };
    TSampleCache cache;
    const auto report = ravlo::detail::ObtainSamples(file.string(), options, cache, request);
    EXPECT_EQ(report.origin, row.origin);
    // The same samples are expected from the database and from a fresh extraction, so a fallback
    // must not change what is drawn.
    EXPECT_EQ(cache, samples);
    EXPECT_EQ(report.tagWritten, row.tagWritten);
    EXPECT_EQ(startsWithTag(file), row.tagWritten);
    EXPECT_EQ(report.databaseWritten, row.databaseWritten);
    // Each failing step keeps its exception's words, and only it.
    const std::pair<SampleStep, const std::string*> reasons[] = {
        {SampleStep::tagRead, &report.errors.tagRead},
        {SampleStep::databaseRead, &report.errors.databaseRead},
        {SampleStep::extraction, &report.errors.extraction},
        {SampleStep::tagWrite, &report.errors.tagWrite},
        {SampleStep::databaseWrite, &report.errors.databaseWrite},
    };
    // Going through the steps one by one also catches a reason that was recorded under the wrong
    // step.
    for (const auto& [step, why] : reasons) {
        const bool failed =
            std::find(row.failing.begin(), row.failing.end(), step) != row.failing.end();
        if (failed) {
            EXPECT_EQ(*why, "step fails") << static_cast<int>(step);
        } else if (step != SampleStep::tagWrite) { // a tag whose reading failed is not written
            EXPECT_EQ(*why, "") << static_cast<int>(step);
        }
    }
}

// Where databaseHoldsEntry is false, the database read finds nothing without being a failure, and
// extraction follows. In BothReadsGoOnToExtraction an entry does exist, so extraction there shows
// that the failed read was really passed over.
INSTANTIATE_TEST_SUITE_P(
    Steps, SampleCacheStepFailures,
    ::testing::Values(StepFailureCase{"TagReadGoesOnToTheDatabase",
                                      {SampleStep::tagRead},
                                      true,
                                      SampleOrigin::thumbDatabase,
                                      false,
                                      true},
                      // A tag whose reading failed is not written back: what it holds is unknown.
                      StepFailureCase{"BothReadsGoOnToExtraction",
                                      {SampleStep::tagRead, SampleStep::databaseRead},
                                      true,
                                      SampleOrigin::extraction,
                                      false,
                                      true},
                      StepFailureCase{"TagWriteGoesOnToTheDatabase",
                                      {SampleStep::tagWrite},
                                      false,
                                      SampleOrigin::extraction,
                                      false,
                                      true},
                      StepFailureCase{"DatabaseWriteGoesOnToDrawing",
                                      {SampleStep::databaseWrite},
                                      false,
                                      SampleOrigin::extraction,
                                      true,
                                      false}),
    [](const auto& row) { return std::string(row.param.name); });

// Tags the library does not load in front of MPEG audio: a version 2.2 tag
// (one TT2 frame), and a version 3 header whose size is not syncsafe.
std::vector<std::uint8_t> unloadableTag(bool version22) {
    // The zero byte in front is the text encoding of the frame, and it needs its own string
    // because a literal would end there. With the 9 characters of the title that makes 10 bytes.
    const std::string title = std::string(1, '\0') + "Old title";
    const auto titleSize = static_cast<std::uint8_t>(title.size());
    std::vector<std::uint8_t> frame = {'T', 'T', '2', 0, 0, titleSize};
    frame.insert(frame.end(), title.begin(), title.end());
    const std::uint8_t version = version22 ? 2 : 3;
    // A syncsafe size uses seven bits of each byte, so a byte of 0x80 is not allowed in it.
    const std::uint8_t highSizeByte = version22 ? 0 : 0x80; // not syncsafe
    // The last byte is the size of the frame: 6 bytes of header and 10 of data give 16. One byte
    // is enough as long as the frame stays below 128 bytes; a longer title would need the size
    // split into groups of seven bits.
    std::vector<std::uint8_t> tag = {
        'I', 'D', '3', version, 0, 0, 0, 0, highSizeByte, static_cast<std::uint8_t>(frame.size())};
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

TEST(SampleCache, ATagTheLibraryCannotLoadGetsNoSecondTagInFrontTheDatabaseTakesTheSamples) {
    for (const bool version22 : {true, false}) {
        SCOPED_TRACE(version22 ? "version 2.2" : "size not syncsafe");
        const auto file = CopyFixture(ShortMp3(), version22 ? "old.mp3" : "odd.mp3");
        auto bytes = unloadableTag(version22);
        const auto audio = FileBytes(file);
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before it is probed and decoded.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        Tid3v2tag probe;
        // Makes sure that the library does refuse this tag; otherwise the rest would test an
        // ordinary tagged file.
        ASSERT_GE(probe.LoadFromFile(file.string(), 0), 0x100);
        const auto samples = decode(file);
        ASSERT_FALSE(samples.empty());

        auto options = BasicOptions();
        options.StoreInTag = true;
        options.StoreInThumbDatabase = true;
        // The thread leaves the database out once a tag has been written, so a database entry here
        // also confirms that no tag store succeeded.
        const auto outcome = renderThreaded(file, options);
        EXPECT_EQ(outcome.report.origin, SampleOrigin::extraction);
        EXPECT_FALSE(outcome.report.tagWritten);
        EXPECT_TRUE(outcome.report.databaseWritten);
        EXPECT_EQ(FileBytes(file), bytes);
        EXPECT_EQ(databaseEntry(databaseIn(file.parent_path()), file), samples);
    }
}

// A tag file of the given frames, as another tool (or damage) may leave a
// database behind.
void writeTagFile(const fs::path& path,
                  const std::vector<std::pair<std::string, std::string>>& frames) {
    // Creates the file, or empties an old one, so that the tag is saved into a file without
    // earlier contents.
    std::ofstream(path, std::ios::trunc).close();
    Tid3v2tag tag;
    for (const auto& [id, data] : frames) {
        addFrame(tag, id, data);
    }
    // A failing ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    ASSERT_EQ(tag.SaveToFile(path.string(), 3, 0, 0), 0);
}

// Builds a catalogue of four lines per entry, each ended by CR LF: the path, the size and twice
// -1. A file /a/k.wav of 50 bytes gives "/a/k.wav", "50", "-1", "-1".
std::string catalogueOf(const std::vector<std::pair<fs::path, std::int64_t>>& entries) {
    std::string text;
    for (const auto& [file, size] : entries) {
        text += file.string() + "\r\n" + std::to_string(size) + "\r\n-1\r\n-1\r\n";
    }
    return text;
}

TEST(SampleCache, ADamagedDatabaseIsRebuiltWithTheEntriesThatCanStillBeRead) {
    const auto file = CopyFixture(ShortWav(2.0), "take.wav");
    const auto keep = CopyFixture(ShortWav(1.0), "keep.wav");
    const auto lost = CopyFixture(ShortWav(3.0), "lost.wav");
    const auto folder = file.parent_path();
    const auto database = databaseIn(folder);
    // Deliberately not real samples: the rebuild has to carry an entry's data over byte for byte
    // without understanding it.
    const std::string keptData = "the samples kept for keep.wav";
    const auto sizeOf = [](const fs::path& f) {
        return static_cast<std::int64_t>(fs::file_size(f));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> frames;
        bool keepCarried;
    };
    // In the first case keep.wav is the first entry and goes with the one data frame, while
    // lost.wav has no frame left and is dropped. In the second case the catalogue is frame 2, so
    // the data cannot be matched to a file and keep.wav is lost too.
    const Case cases[] = {
        {"two entries, one data frame",
         {{"CATA", catalogueOf({{keep, sizeOf(keep)}, {lost, sizeOf(lost)}})}, {"SESC", keptData}},
         true},
        {"the catalogue is not frame 1",
         {{"SESC", keptData}, {"CATA", catalogueOf({{keep, sizeOf(keep)}})}},
         false},
    };
    const auto samples = decode(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own damaged file, not from the database rebuilt in the case
        // before.
        fs::remove(database);
        writeTagFile(database, c.frames);
        auto options = BasicOptions();
        options.StoreInThumbDatabase = true;
        ASSERT_FALSE(render(file, options).empty());

        TThumbDatabase db;
        db.LoadFromFile(database.string());
        EXPECT_TRUE(db.CatalogPairsWithFrames());
        EXPECT_EQ(databaseEntry(database, file), samples);
        const auto kept = databaseEntry(database, keep);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), c.keepCarried ? keptData : "");
        EXPECT_TRUE(databaseEntry(database, lost).empty());
        // The rendered file is one entry and a carried keep.wav the second; lost.wav must not be
        // counted in either case.
        EXPECT_EQ(db.EntryCount, c.keepCarried ? 2 : 1);

        // The next render finds the samples there.
        OpenCounter counter;
        options.StoreInThumbDatabase = false;
        options.UseThumbDatabase = true;
        ASSERT_FALSE(render(file, options).empty());
        EXPECT_EQ(counter.Opens(), 0);
    }
}

TEST(SampleCache, AFileOfTheDatabaseNameThatIsNoTagIsLeftAlone) {
    const auto file = CopyFixture(ShortWav(), "take.wav");
    const auto database = databaseIn(file.parent_path());
    std::ofstream(database) << "another program's notes, not a tag\n";
    const auto before = FileBytes(database);
    auto options = BasicOptions();
    options.StoreInThumbDatabase = true;
    // Rendered by the thread because its report holds the text of the failed store, which the
    // plain render helper does not return.
    const auto outcome = renderThreaded(file, options);
    EXPECT_EQ(outcome.report.origin, SampleOrigin::extraction);
    EXPECT_FALSE(outcome.report.databaseWritten);
    EXPECT_NE(outcome.report.errors.databaseWrite.find("is not a thumbnail database"),
              std::string::npos)
        << outcome.report.errors.databaseWrite;
    EXPECT_EQ(FileBytes(database), before);
    EXPECT_FALSE(render(file, options).empty()); // drawn all the same
    // Compared again because the plain routine has its own run at storing the samples, and it must
    // leave the foreign file alone as well.
    EXPECT_EQ(FileBytes(database), before);
}

} // namespace
