// SPDX-License-Identifier: MIT
//
// An in-place save that moves the data behind the tag (the file has a second
// hard link, so it is not replaced): a failure at any write, a kill at any
// moment or a full disk leaves the file as it was or with its new tag whole,
// once the next load has put back what an interrupted save left.

#include "TestUtil.h"
#include "platform/io/Files.h"
#include "platform/io/InPlaceJournal.h"
#include "platform/io/testing/MutationFaults.h"
#include "tags/id3v2.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ravlo::test;
namespace testing_io = ravlo::io::testing;

namespace {

// A file with a small tag, and a second name for it.
struct LinkedSong {
    LinkedSong(const std::string& folder, const Bytes& sound)
        : name(folder + "/song.mp3"), link(folder + "/same song.mp3"),
          old(tag(3, 0, frameV3("TIT2", text("old"))) + sound), audio(sound) {
        reset();
    }
    void reset() const {
        std::filesystem::remove(link);
        writeFile(name, old);
        if (::link(name.c_str(), link.c_str()) != 0) {
            throw std::runtime_error("cannot link " + link);
        }
    }
    std::string name;
    std::string link;
    Bytes old;
    Bytes audio;
};

// The title grows, so the audio moves; no padding, so it moves every time.
std::uint16_t retitle(const std::string& name, const Bytes& title,
                      TTagProgressEvent progress = {}) {
    Tid3v2tag tag;
    if (!idSucceeded(tag.LoadFromFile(name, 0))) {
        return 0xFFFF;
    }
    tag.PaddingMode = 0;
    tag.PaddingSize = 0;
    setHeld(tag, 1, title);
    tag.OnProgress = progress;
    return tag.SaveToFile(name, 255, 255, -1);
}

} // namespace

TEST(InterruptedSave, FailureAtEveryWriteLeavesOldOrNewFile) {
    TempDir dir;
    const LinkedSong song(dir.path(""), noise(100000, 61));
    const Bytes title = noise(5000, 62);
    testing_io::FailMutationNumber(0);
    ASSERT_EQ(retitle(song.name, title), 0x0000);
    const std::int64_t mutations = testing_io::MutationCount();
    const Bytes newFile = readFile(song.name);
    ASSERT_GT(mutations, 3);
    for (std::int64_t n = 1; n <= mutations; ++n) {
        song.reset();
        testing_io::FailMutationNumber(n);
        const std::uint16_t result = retitle(song.name, title);
        testing_io::FailMutationNumber(0);
        // The last mutations are the journal's own removal, after the file
        // is complete.
        const Bytes now = readFile(song.name);
        if (now == newFile) {
            continue;
        }
        EXPECT_TRUE(result == idrWriteError || result == idrInOutError || result == idrReadError)
            << "failure at " << n << " gave " << result;
        EXPECT_EQ(now, song.old) << "failure at " << n;
        EXPECT_EQ(entriesIn(dir.path("")), 2u) << "journal left at " << n;
    }
}

// A child saves; every progress step waits at a gate the test holds, so the
// test picks the moment: it kills the child while it waits, or opens the
// gate and kills at once, somewhere in the next step.
TEST(InterruptedSave, KillAtRandomMomentsLeavesOldFileOrNewTagWhole) {
    TempDir dir;
    const LinkedSong song(dir.path(""), noise(1 << 20, 63));
    const Bytes title = noise(30000, 64);
    ASSERT_EQ(retitle(song.name, title), 0x0000);
    const Bytes newFile = readFile(song.name);
    std::mt19937 random(20270104);
    int restored = 0;
    int completed = 0;
    constexpr int kKills = 40;
    for (int kill = 0; kill < kKills; ++kill) {
        song.reset();
        const int stopAt = std::uniform_int_distribution<int>(1, 100)(random);
        const bool whileWaiting = kill % 2 == 0;
        int toTest[2];
        int toChild[2];
        ASSERT_EQ(::pipe(toTest), 0);
        ASSERT_EQ(::pipe(toChild), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(toTest[0]);
            ::close(toChild[1]);
            static int ends[2];
            ends[0] = toTest[1];
            ends[1] = toChild[0];
            TTagProgressEvent gate;
            gate.Context = ends;
            gate.Proc = [](void* context, std::uint8_t percent, const char*) {
                const int* fd = static_cast<const int*>(context);
                char go = 0;
                if (::write(fd[0], &percent, 1) != 1 || ::read(fd[1], &go, 1) != 1) {
                    ::_exit(3);
                }
            };
            ::_exit(retitle(song.name, title, gate) == 0 ? 0 : 1);
        }
        ::close(toTest[1]);
        ::close(toChild[0]);
        std::uint8_t percent = 0;
        bool stopped = false;
        while (!stopped && ::read(toTest[0], &percent, 1) == 1) {
            stopped = percent >= stopAt;
            if (!stopped || !whileWaiting) {
                const char go = 1;
                ASSERT_EQ(::write(toChild[1], &go, 1), 1);
            }
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(toTest[0]);
        ::close(toChild[1]);
        const Bytes left = readFile(song.name);
        const bool halfDone = left != song.old && left != newFile;
        Tid3v2tag reader; // the next load puts back an interrupted save
        const std::uint16_t loaded = reader.LoadFromFile(song.link, 0);
        const Bytes now = readFile(song.name);
        const std::string moment = "kill " + std::to_string(kill) + " at " +
                                   std::to_string(percent) + "%" +
                                   (whileWaiting ? " (waiting)" : " (running)");
        EXPECT_EQ(loaded, 0x0000) << moment;
        EXPECT_TRUE(now == song.old || now == newFile) << moment;
        EXPECT_EQ(readFile(song.link), now) << moment;
        EXPECT_EQ(entriesIn(dir.path("")), 2u) << moment << ": journal left after the load";
        restored += halfDone ? 1 : 0;
        completed += now == newFile ? 1 : 0;
    }
    // Kills while the child waits in the middle of the move are certain to
    // find the audio half moved: the journal must have been needed.
    EXPECT_GT(restored, 0);
    std::cout << kKills << " kills: " << restored << " left the file half written (restored), "
              << completed << " found it complete\n";
}

// A file system of a few megabytes that the test fills: the save either
// finds the room for its journal and the file's growth, or refuses before it
// writes anything.
TEST(InterruptedSave, FullFileSystemRefusesTheMoveOrCompletesIt) {
    TempDir dir;
    const std::string mount = dir.path("small");
    std::filesystem::create_directory(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=8m,nr_inodes=64") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the full-disk cases need root";
    }
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    const LinkedSong song(mount, noise(2 << 20, 65));
    const Bytes title = noise(100000, 66);
    const auto freeBytes = [&] {
        struct statvfs fs {};
        ::statvfs(mount.c_str(), &fs);
        return static_cast<std::int64_t>(fs.f_bavail) * std::int64_t(fs.f_frsize);
    };
    const std::int64_t needed = std::int64_t(song.old.size()) + std::int64_t(title.size());
    const struct {
        const char* name;
        std::int64_t leftFree; // bytes left free by the filler
        bool fillInodes;
        std::uint16_t result;
    } cases[] = {
        {"no byte free", 0, false, idrNoSafeMove},
        {"room for the growth only", std::int64_t(title.size()) + 8192, false, idrNoSafeMove},
        {"room for the journal only", std::int64_t(song.old.size()) + 8192, false, idrNoSafeMove},
        {"no inode free", needed + (2 << 20), true, idrNoSafeMove},
        {"room for both", needed + (2 << 20), false, 0x0000},
    };
    for (const auto& c : cases) {
        song.reset();
        const std::string filler = mount + "/filler";
        const std::int64_t fill = freeBytes() - c.leftFree;
        if (fill > 0) {
            writeFile(filler, Bytes(static_cast<std::size_t>(fill), 0x5A));
        }
        std::vector<std::string> extra;
        for (int i = 0; c.fillInodes; ++i) {
            extra.push_back(mount + "/inode" + std::to_string(i));
            const int fd = ::open(extra.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) {
                extra.pop_back();
                break;
            }
            ::close(fd);
        }
        EXPECT_EQ(retitle(song.name, title), c.result) << c.name;
        const Bytes now = readFile(song.name);
        if (c.result == 0x0000) {
            EXPECT_EQ(slice(now, now.size() - song.audio.size(), song.audio.size()), song.audio)
                << c.name;
            EXPECT_NE(now, song.old) << c.name;
        } else {
            EXPECT_EQ(now, song.old) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(ravlo::io::JournalNameFor(song.name))) << c.name;
        std::filesystem::remove(filler);
        for (const auto& e : extra) {
            std::filesystem::remove(e);
        }
    }
}
