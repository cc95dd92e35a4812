// SPDX-License-Identifier: MIT
//
// A save never rewrites a file that is not the one the tag was read from:
// one that changed since (grown, touched, replaced under its name), or one
// that another program still has open for writing. It changes nothing and
// says so.

#include "TestUtil.h"
#include "platform/io/FileReplacement.h"
#include "platform/io/testing/MutationFaults.h"
#include "tags/id3v2.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ravlo::test;

namespace {

void append(const std::string& name, const Bytes& bytes) {
    writeFile(name, readFile(name) + bytes);
}

// The two ways a save writes: a tag that grows past its padding moves the
// data behind it, through a new file (SafeSave) or in place.
struct Way {
    const char* name;
    bool safe;
};
constexpr Way kWays[] = {{"replacement", true}, {"in place", false}};

// Loads the file, grows its title so the audio must move, and returns the
// tag ready to save the way asked.
std::unique_ptr<Tid3v2tag> loadedAndGrown(const std::string& name, bool safe) {
    auto tag = std::make_unique<Tid3v2tag>();
    EXPECT_EQ(tag->LoadFromFile(name, 0), idrOK);
    tag->SafeSave = safe;
    tag->PaddingMode = 0;
    tag->PaddingSize = 0;
    setHeld(*tag, 1, noise(40000, 5));
    return tag;
}

} // namespace

TEST(ChangedFile, SaveRefusesAFileThatChangedSinceItWasLoaded) {
    struct Change {
        const char* name;
        void (*apply)(const std::string& file);
    };
    const Change changes[] = {
        {"grown", [](const std::string& f) { append(f, noise(16384, 9)); }},
        {"touched",
         [](const std::string& f) {
             // Same size and bytes, another modification time.
             struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
         }},
        {"replaced",
         [](const std::string& f) {
             // The same bytes in another file renamed over the name.
             writeFile(f + ".copy", readFile(f));
             ASSERT_EQ(std::rename((f + ".copy").c_str(), f.c_str()), 0);
         }},
    };
    const Bytes original = tag(3, 0, frameV3("TIT2", text("title"))) + noise(60000, 3);
    for (const Way& way : kWays) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(way.name) + ", " + change.name);
            TempDir dir;
            const std::string name = dir.path("song.mp3");
            writeFile(name, original);
            auto tag = loadedAndGrown(name, way.safe);
            change.apply(name);
            const Bytes changed = readFile(name);
            EXPECT_EQ(tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0), idrFileChanged);
            EXPECT_EQ(readFile(name), changed);
            EXPECT_EQ(entriesIn(dir.path("")), 1u);
            // Loaded again, the same change saves.
            tag = loadedAndGrown(name, way.safe);
            EXPECT_EQ(tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0), idrOK);
            // And the saved file counts as loaded: a second save goes through.
            setHeld(*tag, 1, noise(50000, 6));
            EXPECT_EQ(tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0), idrOK);
        }
    }
}

TEST(ChangedFile, FileAppendedWhileTheTagIsSavedKeepsEveryAppendedByte) {
    constexpr std::size_t kPiece = 16384;
    constexpr int kPieces = 40;
    const Bytes original = tag(3, 0, frameV3("TIT2", text("title"))) + noise(200000, 7);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        const std::string name = dir.path("recording.mp3");
        writeFile(name, original);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // A recorder appending through one open descriptor, as it goes.
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (int i = 0; i < kPieces; ++i) {
                const Bytes piece = noise(kPiece, 100 + static_cast<std::uint32_t>(i));
                (void)!::write(fd, piece.data(), piece.size());
                ::usleep(5000);
            }
            ::close(fd);
            ::_exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        auto tag = loadedAndGrown(name, way.safe);
        const std::uint16_t result = tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0);
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_FALSE(idSucceeded(result));
        EXPECT_TRUE(result == idrFileInUse || result == idrFileChanged) << result;
        Bytes expected = original;
        for (int i = 0; i < kPieces; ++i) {
            expected = expected + noise(kPiece, 100 + static_cast<std::uint32_t>(i));
        }
        const Bytes now = readFile(name);
        EXPECT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected) << "the file is not the original with every piece appended";
        EXPECT_EQ(entriesIn(dir.path("")), 1u);
    }
}

TEST(ChangedFile, FileOpenInAnotherProcessIsNotRewritten) {
    const Bytes original = tag(3, 0, frameV3("TIT2", text("title"))) + noise(30000, 8);
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        TempDir dir;
        const std::string name = dir.path("song.mp3");
        writeFile(name, original);
        auto tag = loadedAndGrown(name, way.safe);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            [[maybe_unused]] const int fd = ::open(name.c_str(), O_RDONLY);
            ::pause();
            ::_exit(0);
        }
        // Wait until the other process has the file open.
        const std::string fds = "/proc/" + std::to_string(holder) + "/fd";
        bool open = false;
        for (int i = 0; i < 500 && !open; ++i) {
            for (const auto& e : std::filesystem::directory_iterator(fds)) {
                std::error_code ec;
                open = open || std::filesystem::read_symlink(e.path(), ec).string() == name;
            }
            if (!open) {
                ::usleep(2000);
            }
        }
        ASSERT_TRUE(open);
        const std::uint16_t held = tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0);
        ::kill(holder, SIGKILL);
        int status = 0;
        ::waitpid(holder, &status, 0);
        // Leases need a file system that has them; identity checks alone
        // let this save go through.
        if (held == idrOK) {
            GTEST_SKIP() << "no write leases here";
        }
        EXPECT_EQ(held, idrFileInUse);
        EXPECT_EQ(readFile(name), original);
        EXPECT_EQ(entriesIn(dir.path("")), 1u);
        // The other process gone, the same save goes through.
        EXPECT_EQ(tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0), idrOK);
    }
}

// Another program opens the file while the replacement is committed (its
// flush is slow): it waits on the lease and then writes into the file that
// has the name, so the replacement is abandoned rather than renamed over it.
TEST(ChangedFile, FileOpenedWhileTheReplacementIsCommittedKeepsItsName) {
    const Bytes original = tag(3, 0, frameV3("TIT2", text("x"))) + noise(20000, 71);
    TempDir dir;
    const std::string name = dir.path("song.mp3");
    writeFile(name, original);
    struct stat before {};
    ASSERT_EQ(::stat(name.c_str(), &before), 0);
    auto tag = loadedAndGrown(name, true);
    bool opened = false;
    ravlo::io::testing::SetCommitHook([&] {
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ::_exit(fd < 0 && errno == EWOULDBLOCK ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    const std::uint16_t result = tag->SaveToFile(name, idKeepVersion, idKeepRevision, 0);
    ravlo::io::testing::SetCommitHook({});
    if (!opened) {
        GTEST_SKIP() << "no write leases here";
    }
    EXPECT_EQ(result, idrFileInUse);
    struct stat after {};
    ASSERT_EQ(::stat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(name), original);
    EXPECT_EQ(entriesIn(dir.path("")), 1u);
}
