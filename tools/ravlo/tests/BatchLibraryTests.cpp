// SPDX-License-Identifier: MIT
//
// `ravlo render ... --out-dir` over a library as its owner runs it: names
// given every way a shell allows, links, odd folders and formats, reruns,
// schedulers and Ctrl-C.

#include "RavloProgram.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

std::set<std::string> namesUnder(const fs::path& root) {
    std::set<std::string> names;
    if (!fs::exists(root))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string textOf(const fs::path& file) {
    const auto bytes = readFile(file.string());
    return {bytes.begin(), bytes.end()};
}

// <scratch>/lib: one.wav, Album/two.mp3, Album/Disc 2/three.flac.
class BatchLibraryCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RavloProgramBuilt()) << RavloProgram() << " is not built";
        MakeSine(lib("one.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
        MakeSine(lib("Album/two.mp3"), AudioFormat::Mp3Cbr, 0.5, 2, 44100, 0.7);
        MakeSine(lib("Album/Disc 2/three.flac"), AudioFormat::Flac, 0.5, 1, 22050, 0.9);
    }

    std::string lib(const std::string& name) const {
        const fs::path path = dir_.path() / "lib" / name;
        fs::create_directories(path.parent_path());
        return path.string();
    }

    fs::path at(const std::string& name) const { return dir_.path() / name; }

    // Runs ravlo in Folder (relative to the scratch folder).
    int ravloAt(const std::string& folder, const std::string& args, std::string* out = nullptr,
                const std::string& input = "") {
        fs::create_directories(at(folder));
        return run("cd " + shellQuoted(at(folder).string()) + " && " + input +
                       shellQuoted(RavloProgram()) + " " + args,
                   out);
    }
    int ravloIn(const std::string& args, std::string* out = nullptr,
                const std::string& input = "") {
        return ravloAt(".", args, out, input);
    }

    ScratchDir dir_;
};

TEST_F(BatchLibraryCli, NamesThatClimbOrStartAtTheRootMirrorFromTheirOwnTop) {
    const std::string top = dir_.path().string();
    struct Case {
        std::string folder; // where ravlo runs
        std::string args;
        std::set<std::string> pictures;
    };
    const std::vector<Case> cases = {
        // `..` leading back into the current folder: names from here.
        {"lib/Album", "../Album --name '{name}.png'", {"two.mp3.png", "three.flac.png"}},
        {"lib/Album", "../Album", {"two.mp3.png", "Disc 2/three.flac.png"}},
        {".",
         "lib/Album/../one.wav ./lib/./Album/two.mp3",
         {"lib/one.wav.png", "lib/Album/two.mp3.png"}},
        // Outside the current folder: from the input's own top.
        {"lib/Album", "../one.wav", {"one.wav.png"}},
        {"lib/Album/Disc 2", "../../Album --ext mp3", {"Album/two.mp3.png"}},
        {"elsewhere",
         shellQuoted(top + "/lib/Album"),
         {"Album/two.mp3.png", "Album/Disc 2/three.flac.png"}},
        {"elsewhere",
         shellQuoted(top + "/lib/Album/") + " --ext flac",
         {"Album/Disc 2/three.flac.png"}},
        // An absolute name inside the current folder mirrors from here.
        {".", shellQuoted(top + "/lib/Album/two.mp3"), {"lib/Album/two.mp3.png"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string outDir = top + "/out" + std::to_string(n++);
        std::string out;
        EXPECT_EQ(ravloAt(c.folder,
                          "render " + c.args + " --out-dir " + shellQuoted(outDir) +
                              " --width 64 --height 32",
                          &out),
                  0)
            << c.folder << ": " << c.args << "\n"
            << out;
        EXPECT_EQ(namesUnder(outDir), c.pictures) << c.folder << ": " << c.args << "\n" << out;
    }
}

// The smaller faults of a library run, a row each: what is set up, the
// command, its exit code, what its output must and must not say.
TEST_F(BatchLibraryCli, LibraryOddities) {
    struct Row {
        std::string what;
        std::function<void()> setUp;
        std::string args;
        int exitCode;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
        std::set<std::string> pictures; // under out/, when not empty
    };
    const std::vector<Row> rows = {
        {"linked folders are followed, a link loop is reported once per link",
         [&] {
             fs::create_directory_symlink("Album", lib("Linked"));
             fs::create_directory_symlink("..", lib("Album/Disc 2/up"));
         },
         "render lib --out-dir out --jobs 2",
         0,
         {"skipped lib/Album/Disc 2/up: a link back into lib/Album, not followed",
          "skipped lib/Linked/Disc 2/up: a link back into lib/Linked, not followed",
          ", skipped 2 in"},
         {"failed lib/"},
         {"lib/one.wav.png", "lib/Album/two.mp3.png", "lib/Album/Disc 2/three.flac.png",
          "lib/Linked/two.mp3.png", "lib/Linked/Disc 2/three.flac.png"}},
        {"--ext takes blanks around names",
         [] {},
         "render lib --out-dir out --ext 'flac, MP3 '",
         0,
         {"rendered 2, from cache 0, failed 0"},
         {},
         {"lib/Album/two.mp3.png", "lib/Album/Disc 2/three.flac.png"}},
        {"two inputs for one picture: the second fails naming the first",
         [&] { MakeSine(lib("Album/one.mp3"), AudioFormat::Mp3Cbr, 0.5, 2, 44100, 0.7); },
         "render lib --out-dir out --name '{stem}.png' --jobs 2",
         1,
         {"failed lib/", "/one.png is already lib/", "rendered 3, from cache 0, failed 1"},
         {},
         {"one.png", "two.png", "three.png"}},
        {"an output folder that cannot be written fails once, before decoding",
         [&] { writeFile(at("blocked").string(), {'x'}); },
         "render lib --out-dir blocked/out",
         1,
         {"ravlo render: cannot write into blocked/out: "},
         {"failed", "rendered"},
         {}},
        {"samples asked into tags that take none are counted with the reason",
         [&] {
             MakeSine(lib("Other/a.ogg"), AudioFormat::Vorbis, 0.5, 2, 44100, 0.5);
             MakeSine(lib("Other/b.opus"), AudioFormat::Opus, 0.5, 2, 48000, 0.5);
             MakeSine(lib("Other/c.m4a"), AudioFormat::M4a, 0.5, 2, 44100, 0.5);
             MakeSine(lib("Other/d.mp3"), AudioFormat::Mp3Cbr, 0.5, 2, 44100, 0.5);
             ::chmod(lib("Other/d.mp3").c_str(), 0444);
         },
         "render lib --out-dir out --store-in-tag",
         0,
         {"rendered 7, from cache 0, failed 0, not stored in tag 5 (format without a tag for "
          "them: 4, read-only file: 1) in "},
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(at("out"));
        fs::remove_all(at("lib"));
        SetUp();
        row.setUp();
        std::string out;
        EXPECT_EQ(ravloIn(row.args, &out), row.exitCode) << out;
        for (const auto& text : row.said)
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        for (const auto& text : row.notSaid)
            EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
        if (!row.pictures.empty()) {
            EXPECT_EQ(namesUnder(at("out")), row.pictures) << out;
        }
    }
}

TEST_F(BatchLibraryCli, SamplesToAMinusGoToStandardOutput) {
    for (const std::string format : {"raw", "dat", "json"}) {
        SCOPED_TRACE(format);
        // A name of its own per format: an existing file of another kind is
        // never replaced.
        const std::string file = "file." + format;
        ASSERT_EQ(ravloIn("samples lib/one.wav --format " + format + " -o " + file), 0);
        // Only standard output goes to the file; standard error is caught.
        std::string log;
        ASSERT_EQ(run("cd " + shellQuoted(dir_.path().string()) + " && { " +
                          shellQuoted(RavloProgram()) + " samples lib/one.wav --format " + format +
                          " -o - > piped.out; }",
                      &log),
                  0)
            << log;
        EXPECT_FALSE(fs::exists(at("-")));
        EXPECT_EQ(readFile(at("piped.out").string()), readFile(at(file).string()));
        // The length line went to standard error.
        EXPECT_NE(log.find("Length: "), std::string::npos) << log;
    }
}

TEST_F(BatchLibraryCli, SkipExistingLeavesFilesWithNewerOutputsAlone) {
    std::string out;
    const std::string args =
        "render lib --out-dir out --data-dir data --width 64 --height 32 --skip-existing";
    ASSERT_EQ(ravloIn(args, &out), 0) << out;
    EXPECT_NE(out.find("rendered 3, from cache 0, failed 0 in"), std::string::npos) << out;
    const auto written = fs::last_write_time(at("out/lib/one.wav.png"));

    // Nothing changed: nothing decoded, nothing drawn, nothing written.
    ASSERT_EQ(ravloIn(args, &out), 0) << out;
    EXPECT_NE(out.find("rendered 0, from cache 0, failed 0, up to date 3 in"), std::string::npos)
        << out;
    EXPECT_NE(out.find("up to date lib/one.wav -> "), std::string::npos) << out;
    EXPECT_EQ(fs::last_write_time(at("out/lib/one.wav.png")), written);

    // A changed file, and one whose waveform data went missing, are drawn
    // again.
    MakeSine(lib("one.wav"), AudioFormat::WavPcm16, 0.6, 2, 44100, 0.5);
    fs::remove(at("data/lib/Album/two.mp3.dat"));
    ASSERT_EQ(ravloIn(args, &out), 0) << out;
    EXPECT_NE(out.find("rendered 2, from cache 0, failed 0, up to date 1 in"), std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(at("data/lib/Album/two.mp3.dat")));
}

TEST_F(BatchLibraryCli, NulSeparatedNamesKeepNewlinesInNames) {
    MakeSine(lib("two\nlines.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
    std::string out;
    ASSERT_EQ(ravloIn("render - -0 --out-dir out --width 64 --height 32", &out,
                      "find lib -type f -print0 | "),
              0)
        << out;
    EXPECT_NE(out.find("rendered 4, from cache 0, failed 0"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(at("out/lib/two\nlines.wav.png")));
    // The name is shown escaped, on one line.
    EXPECT_NE(out.find("rendered lib/two\\nlines.wav -> "), std::string::npos) << out;
}

TEST_F(BatchLibraryCli, MaxFailuresStopsTheBatchWithItsOwnExitCode) {
    for (int i = 0; i < 6; ++i)
        writeFile(lib("broken/" + std::to_string(i) + ".mp3"), std::vector<std::uint8_t>(900, 'x'));
    std::string out;
    // Only broken files, one worker: the second failure ends the run.
    EXPECT_EQ(ravloIn("render lib/broken --out-dir out --jobs 1 --max-failures 2", &out), 3) << out;
    EXPECT_EQ(occurrences(out, "failed lib/broken/"), 2u) << out;
    EXPECT_NE(out.find("stopped after 2 failures: rendered 0, from cache 0, failed 2"),
              std::string::npos)
        << out;
    // Below the limit the batch goes through everything and says 1.
    EXPECT_EQ(ravloIn("render lib --out-dir out --jobs 2 --max-failures 7", &out), 1) << out;
    EXPECT_NE(out.find("rendered 3, from cache 0, failed 6"), std::string::npos) << out;
    // It is a batch option.
    EXPECT_EQ(ravloIn("render lib/one.wav -o x.png --max-failures 2", &out), 2) << out;
}

TEST_F(BatchLibraryCli, MaxFailuresReachedOnTheLastFileIsAPlainFailure) {
    writeFile(lib("broken.mp3"), std::vector<std::uint8_t>(900, 'x'));
    struct Case {
        const char* files;
        int exitCode;
        bool stopped; // the summary says the limit stopped the batch
    };
    const Case cases[] = {
        {"lib/one.wav lib/Album lib/broken.mp3", 1, false}, // every file tried
        {"lib/broken.mp3 lib/one.wav", 3, true},            // one.wav never was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        std::string out;
        EXPECT_EQ(ravloIn("render " + std::string(c.files) +
                              " --out-dir out --jobs 1 --max-failures 1 --width 64 --height 32",
                          &out),
                  c.exitCode)
            << out;
        EXPECT_EQ(out.find("stopped after") != std::string::npos, c.stopped) << out;
    }
}

// A recording long enough to be decoded in segments, among short files:
// whether the idle workers join it or not, its waveform data is that of a
// batch with one worker, which decodes every file in one pass.
TEST_F(BatchLibraryCli, ALongFileSharedOutAmongWorkersGivesTheDataOfOneWorker) {
    AudioRecipe recipe;
    recipe.format = AudioFormat::Flac;
    recipe.signal = Signal::Noise;
    recipe.amplitude = 0.3;
    recipe.seconds = 200.0;
    fs::copy_file(AudioFixture(recipe), lib("long/z.flac"));
    std::string out;
    ASSERT_EQ(ravloIn("render lib --out-dir out4 --data-dir data4 --jobs 4", &out), 0) << out;
    ASSERT_EQ(ravloIn("render lib --out-dir out1 --data-dir data1 --jobs 1", &out), 0) << out;
    for (const char* name : {"lib/long/z.flac.dat", "lib/one.wav.dat", "lib/Album/two.mp3.dat"}) {
        SCOPED_TRACE(name);
        const auto one = readFile(at(std::string("data1/") + name).string());
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(readFile(at(std::string("data4/") + name).string()) == one);
    }
}

TEST_F(BatchLibraryCli, CtrlCOnceAllIsQueuedSaysSoAtOnceAndLetsTheFilesInFlightEnd) {
    // The audio library's decode gate holds the first file in the middle of
    // decoding: opening the gate for writing returns once that decode waits
    // there, Ctrl-C comes then, and the gate opens only once the program
    // has said it is stopping. With one worker, the other two are queued.
    MakeSine(lib("long/a.wav"), AudioFormat::WavPcm16, 20.0, 2, 44100, 0.5);
    fs::create_hard_link(lib("long/a.wav"), lib("long/b.wav"));
    fs::create_hard_link(lib("long/a.wav"), lib("long/c.wav"));
    // Job control on: a background job would otherwise ignore SIGINT.
    const std::string script =
        "set -m; cd " + shellQuoted(dir_.path().string()) + " && mkfifo gate && { " +
        "LIBBASS_DECODE_GATE=gate " + shellQuoted(RavloProgram()) +
        " render lib/long --out-dir out --jobs 1 > log 2>&1 & }; pid=$!; exec 3> gate; "
        "kill -INT $pid; until grep -q 'stopping:' log || ! kill -0 $pid 2>/dev/null; do sleep "
        "0.01; done; exec 3>&-; "
        "wait $pid; echo $? > code";
    std::string out;
    run("bash -c " + shellQuoted(script), &out);
    const std::string log = textOf(at("log"));
    EXPECT_EQ(textOf(at("code")), "130\n") << log << out;
    const auto stopping = log.find("ravlo render: stopping: 1 file in flight");
    ASSERT_NE(stopping, std::string::npos) << log;
    // Said before the file in flight ended, not after.
    EXPECT_LT(stopping, log.find("rendered lib/long/")) << log;
    EXPECT_NE(log.find("stopped: rendered 1, from cache 0, failed 0"), std::string::npos) << log;
    EXPECT_EQ(namesUnder(at("out")).size(), 1u) << log;
}

} // namespace
