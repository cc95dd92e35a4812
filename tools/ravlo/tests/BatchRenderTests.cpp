// SPDX-License-Identifier: MIT
//
// `ravlo render ... --out-dir`: a library of files rendered by a pool of
// workers, run as a user would run it, on files made by the real encoders.

#include "RavloProgram.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

// Every file under Root, by its name relative to Root.
std::map<std::string, std::vector<std::uint8_t>> filesUnder(const fs::path& root) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = readFile(entry.path().string());
    }
    return files;
}

std::set<std::string> namesUnder(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : filesUnder(root))
        names.insert(name);
    return names;
}

// A small library under <scratch>/lib: good files in nested folders, and
// beside them the files that cannot give a picture, each with the words its
// failure line must carry.
class BatchRenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RavloProgramBuilt()) << RavloProgram() << " is not built";
        MakeSine(lib("one.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
        MakeSine(lib("Album/two.mp3"), AudioFormat::Mp3Cbr, 0.5, 2, 44100, 0.7);
        MakeSine(lib("Album/Disc 2/three.flac"), AudioFormat::Flac, 0.5, 1, 22050, 0.9);
        writeFile(lib("Album/cover.txt"), {'n', 'o', 't', 'e'});
    }

    std::string lib(const std::string& name) const {
        const fs::path path = dir_.path() / "lib" / name;
        fs::create_directories(path.parent_path());
        return path.string();
    }

    // The good files' pictures under the default name pattern.
    static std::set<std::string> goodPictures() {
        return {"lib/one.wav.png", "lib/Album/two.mp3.png", "lib/Album/Disc 2/three.flac.png"};
    }

    struct BadFile {
        std::string name;
        std::string reason;
    };
    // Adds the files that must fail; the unreadable-by-permission one only
    // where permissions hold (root reads it anyway).
    std::vector<BadFile> addBadFiles() {
        std::vector<BadFile> bad;
        // A FLAC cut off inside its header.
        auto flac = readFile(AudioFixture({.format = AudioFormat::Flac, .seconds = 0.5}).string());
        flac.resize(200);
        writeFile(lib("Album/broken.flac"), flac);
        bad.push_back({"lib/Album/broken.flac", "no samples"});
        writeFile(lib("notes.mp3"), std::vector<std::uint8_t>(3000, 'x'));
        bad.push_back({"lib/notes.mp3", "no samples"});
        fs::create_symlink("gone.ogg", lib("dangling.ogg"));
        bad.push_back({"lib/dangling.ogg", "No such file or directory"});
        EXPECT_EQ(::mkfifo(lib("Album/pipe.wav").c_str(), 0644), 0);
        bad.push_back({"lib/Album/pipe.wav", "not a regular file"});
        MakeSine(lib("locked.wav"), AudioFormat::WavPcm16, 0.5, 2, 44100, 0.5);
        fs::permissions(lib("locked.wav"), fs::perms::none);
        if (::access(lib("locked.wav").c_str(), R_OK) == 0) {
            std::cout << "[   NOTE   ] running with permissions bypassed (root): "
                         "the unreadable-by-permission row is not checked\n";
            fs::remove(lib("locked.wav"));
        } else {
            bad.push_back({"lib/locked.wav", "Permission denied"});
        }
        return bad;
    }

    // Runs ravlo inside the scratch folder, so names are relative to it.
    int ravloIn(const std::string& args, std::string* out = nullptr,
                const std::string& input = "") {
        const std::string command = "cd " + shellQuoted(dir_.path().string()) + " && " + input +
                                    shellQuoted(RavloProgram()) + " " + args;
        return run(command, out);
    }

    fs::path at(const std::string& name) const { return dir_.path() / name; }

    ScratchDir dir_;
};

TEST_F(BatchRenderCli, MixedFolderGivesEveryGoodFileItsPictureAndEveryBadOneItsReason) {
    const std::vector<BadFile> bad = addBadFiles();
    std::string out;
    ASSERT_EQ(ravloIn("render lib --out-dir out --jobs 2 --width 120 --height 40", &out), 1) << out;
    EXPECT_EQ(namesUnder(at("out")), goodPictures()) << out;
    for (const auto& b : bad) {
        EXPECT_NE(out.find("failed " + b.name + ": "), std::string::npos) << b.name << "\n" << out;
        const auto line = out.substr(out.find("failed " + b.name));
        EXPECT_NE(line.substr(0, line.find('\n')).find(b.reason), std::string::npos)
            << b.name << "\n"
            << out;
    }
    EXPECT_NE(out.find("rendered 3, from cache 0, failed " + std::to_string(bad.size())),
              std::string::npos)
        << out;
    // No temporary picture stays beside a written one.
    for (const auto& name : namesUnder(at("out")))
        EXPECT_FALSE(name.ends_with(".tmp")) << name;

    // The same files named on standard input give the same pictures.
    ASSERT_EQ(ravloIn("render - --out-dir listed --jobs 2 --width 120 --height 40", &out,
                      "find lib ! -type d | "),
              1)
        << out;
    EXPECT_EQ(filesUnder(at("listed")), filesUnder(at("out")));
    for (const auto& b : bad)
        EXPECT_NE(out.find("failed " + b.name + ": "), std::string::npos) << b.name << "\n" << out;
}

TEST_F(BatchRenderCli, OutputFolderMirrorsTheInputsAndExtFilters) {
    struct Case {
        std::string args;
        std::set<std::string> pictures;
    };
    const std::vector<Case> cases = {
        {"lib", goodPictures()},
        {"lib --ext mp3,FLAC", {"lib/Album/two.mp3.png", "lib/Album/Disc 2/three.flac.png"}},
        {"lib --ext .wav", {"lib/one.wav.png"}},
        {"lib/Album --name '{dir}{stem}-{ext}.png'",
         {"lib/Album/two-mp3.png", "lib/Album/Disc 2/three-flac.png"}},
        // A file named on the command line is taken whatever --ext says.
        {"./lib/one.wav lib/Album --ext flac",
         {"lib/one.wav.png", "lib/Album/Disc 2/three.flac.png"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string outDir = "out" + std::to_string(n++);
        std::string out;
        EXPECT_EQ(
            ravloIn("render " + c.args + " --out-dir " + outDir + " --width 64 --height 32", &out),
            0)
            << c.args << "\n"
            << out;
        EXPECT_EQ(namesUnder(at(outDir)), c.pictures) << c.args << "\n" << out;
    }
}

TEST_F(BatchRenderCli, DatabaseOfOneFolderKeepsEveryFileWhenWorkersShareIt) {
    // Several files in one folder, saved into its database by two workers.
    for (int i = 0; i < 6; ++i)
        fs::copy_file(lib("one.wav"), lib("Album/copy" + std::to_string(i) + ".wav"));
    std::string out;
    ASSERT_EQ(ravloIn("render lib/Album --out-dir out --jobs 2 --store-in-db", &out), 0) << out;
    EXPECT_NE(out.find("rendered 8, from cache 0, failed 0"), std::string::npos) << out;
    std::string listing;
    ASSERT_EQ(run(shellQuoted(RavloProgram()) + " db list " +
                      shellQuoted(lib("Album/Thumbs Quillet Dialogs.db")) + " --json",
                  &listing, StandardError::discarded),
              0)
        << listing;
    // two.mp3 and the six copies; the file in the inner folder has its own.
    EXPECT_EQ(nlohmann::json::parse(listing)["entry_count"], 7) << listing;

    // The next run finds every file in the databases.
    ASSERT_EQ(ravloIn("render lib/Album --out-dir again --jobs 2 --use-db", &out), 0) << out;
    EXPECT_NE(out.find("rendered 0, from cache 8, failed 0"), std::string::npos) << out;
    EXPECT_EQ(filesUnder(at("again")), filesUnder(at("out")));
}

TEST_F(BatchRenderCli, DataDirHoldsWhatRavloSamplesWritesForEachFile) {
    // The data's names follow the pictures' pattern, .png made .dat.
    std::string out;
    ASSERT_EQ(ravloIn("render lib --out-dir out --data-dir data --name '{dir}{stem}.png' --jobs 2 "
                      "--store-in-db --width 64 --height 32",
                      &out),
              0)
        << out;
    const std::map<std::string, std::string> sources = {
        {"lib/one.dat", "lib/one.wav"},
        {"lib/Album/two.dat", "lib/Album/two.mp3"},
        {"lib/Album/Disc 2/three.dat", "lib/Album/Disc 2/three.flac"},
    };
    const auto data = filesUnder(at("data"));
    ASSERT_EQ(data.size(), sources.size()) << out;
    for (const auto& [name, source] : sources) {
        ASSERT_TRUE(data.contains(name)) << name << "\n" << out;
        std::string log;
        ASSERT_EQ(
            ravloIn("samples " + shellQuoted(source) + " --format dat -o reference.dat", &log), 0)
            << log;
        EXPECT_EQ(data.at(name), readFile(at("reference.dat").string())) << name;
    }

    // Samples from the databases give the same data, with no decoding.
    ASSERT_EQ(ravloIn("render lib --out-dir again --data-dir cached --name '{dir}{stem}.png' "
                      "--jobs 2 --use-db --width 64 --height 32",
                      &out),
              0)
        << out;
    EXPECT_NE(out.find("rendered 0, from cache 3, failed 0"), std::string::npos) << out;
    EXPECT_EQ(filesUnder(at("cached")), data);
}

TEST_F(BatchRenderCli, CtrlCWhileWaitingForNamesStopsCleanly) {
    // The list stays open, so the run waits for more names until Ctrl-C.
    // Job control on: a background job would otherwise ignore SIGINT.
    const std::string script =
        "set -m; cd " + shellQuoted(dir_.path().string()) + " && mkfifo names && { " +
        shellQuoted(RavloProgram()) +
        " render - --out-dir out --jobs 2 < names > log 2>&1 & }; "
        "pid=$!; exec 3> names; echo lib/one.wav >&3; "
        "until [ -f out/lib/one.wav.png ] || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done; "
        "kill -INT $pid; wait $pid; echo $? > code";
    std::string out;
    run("bash -c " + shellQuoted(script), &out);
    const auto text = [&](const std::string& name) {
        const auto bytes = readFile(at(name).string());
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text("code"), "130\n") << text("log") << out;
    EXPECT_NE(text("log").find("stopped: rendered 1, from cache 0, failed 0"), std::string::npos)
        << text("log");
    // The picture is whole, and nothing half-written stays beside it.
    EXPECT_EQ(namesUnder(at("out")), std::set<std::string>{"lib/one.wav.png"});
}

TEST_F(BatchRenderCli, RefusesWhatCannotWork) {
    const std::vector<std::string> refused = {
        "render lib/one.wav lib/Album/two.mp3 -o x.png", // -o is for one file
        "render lib",                                    // neither -o nor --out-dir
        "render lib -o x.png --out-dir out",
        "render lib --out-dir out --threaded",
        "render lib --out-dir out --name '{title}.png'",
        "render lib --out-dir out --jobs 0",
        "render lib --out-dir out --width 1 --aa 1",
        "render lib/one.wav -o x.png --data-dir data", // --data-dir is for a batch
    };
    for (const auto& args : refused) {
        std::string out;
        EXPECT_EQ(ravloIn(args, &out), 2) << args << "\n" << out;
    }
    EXPECT_FALSE(fs::exists(at("out")));
    EXPECT_FALSE(fs::exists(at("x.png")));
}

TEST_F(BatchRenderCli, OutputsNeverReplaceAnInputOrAFileOfAnotherKind) {
    fs::create_symlink("one.wav", lib("alias.png"));
    fs::create_hard_link(lib("Album/two.mp3"), lib("two again.png"));
    const auto before = filesUnder(at("lib"));
    struct Case {
        std::string prefix; // run first, in the scratch folder
        std::string args;
        int exit;
        std::string words; // in the output
    };
    const std::vector<Case> cases = {
        // Every picture would be named as its input.
        {"cd lib && ", "render . --out-dir . --name '{path}'", 1, "is an input of this run"},
        // Every picture would land on the notes beside the music.
        {"", "render lib --out-dir lib --name 'Album/cover.txt'", 1, "not a PNG picture"},
        // Seen from the arguments alone: the input itself, through a
        // symbolic link, through a second hard link.
        {"", "render lib/one.wav -o lib/one.wav", 2, "is the input"},
        {"", "render lib/one.wav -o lib/alias.png", 2, "is the input"},
        {"", "render lib/Album/two.mp3 -o 'lib/two again.png'", 2, "is the input"},
        {"", "render lib/one.wav --out-dir lib --name '{name}'", 2, "is the input"},
        {"", "samples lib/one.wav -o lib/one.wav --format dat", 2, "is the input"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ravloIn(c.args, &out, c.prefix), c.exit) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << c.args << "\n" << out;
        EXPECT_EQ(out.find("rendered lib"), std::string::npos) << c.args << "\n" << out;
        EXPECT_TRUE(filesUnder(at("lib")) == before) << c.args << " changed the library";
    }
}

TEST_F(BatchRenderCli, StoreInTagLeavesAFileOpenInAnotherProgramAndSaysSo) {
    const std::string song = lib("Album/two.mp3");
    const auto before = readFile(song);
    std::string out;
    {
        // A recorder still has the file open.
        const int fd = ::open(song.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ravloIn("render lib/Album --out-dir out --store-in-tag --jobs 1", &out), 0)
            << out;
        ::close(fd);
    }
    if (out.find("not stored in its tag") == std::string::npos && readFile(song) != before) {
        GTEST_SKIP() << "no write leases on this file system";
    }
    EXPECT_NE(out.find("lib/Album/two.mp3: samples not stored in its tag: the file is open in "
                       "another program"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile(song), before);
    EXPECT_TRUE(fs::exists(at("out/lib/Album/two.mp3.png"))) << out;
    // Closed, the next run stores them.
    EXPECT_EQ(ravloIn("render lib/Album --out-dir out --store-in-tag --jobs 1", &out), 0) << out;
    EXPECT_NE(readFile(song), before) << out;
}

// A song with a second name cannot be replaced; on a full disk the journal
// that would keep its in-place move safe finds no room: the run leaves the
// song as it was and says why, and once there is room it stores.
TEST_F(BatchRenderCli, StoreInTagOnAFullDiskLeavesAHardLinkedSongAndSaysWhy) {
    const std::string small = lib("small");
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full-disk case needs root";
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};
    const std::string song = small + "/two.mp3";
    fs::copy_file(lib("Album/two.mp3"), song);
    ASSERT_EQ(::link(song.c_str(), (small + "/two again.mp3").c_str()), 0);
    const auto before = readFile(song);
    const std::string filler = small + "/filler";
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(small.c_str(), &fs), 0);
    writeFile(filler, std::vector<std::uint8_t>(fs.f_bavail * fs.f_frsize, 0x5A));
    std::string out;
    EXPECT_EQ(ravloIn("render lib/small/two.mp3 --out-dir out --store-in-tag", &out), 0) << out;
    EXPECT_NE(out.find("samples not stored in its tag: its audio would move within the file, and "
                       "there is no room beside it"),
              std::string::npos)
        << out;
    EXPECT_EQ(readFile(song), before);
    EXPECT_TRUE(fs::exists(at("out/lib/small/two.mp3.png"))) << out;
    fs::remove(filler);
    EXPECT_EQ(ravloIn("render lib/small/two.mp3 --out-dir out --store-in-tag", &out), 0) << out;
    EXPECT_NE(readFile(song), before) << out;
    EXPECT_EQ(readFile(small + "/two again.mp3"), readFile(song));
    EXPECT_EQ(namesUnder(small), (std::set<std::string>{"two.mp3", "two again.mp3"}));
}

} // namespace
