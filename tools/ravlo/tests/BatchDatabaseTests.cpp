// SPDX-License-Identifier: MIT
//
// `ravlo render ... --out-dir` with the thumbnail database: workers of one
// folder decode at once and take turns only at the database.

#include "ScratchCli.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"
#include "thumbs/ThumbDatabase.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ravlo::test;
namespace fs = std::filesystem;

class BatchDatabaseCli : public ScratchCli {
protected:
    nlohmann::json listing(const std::string& database) {
        std::string text;
        EXPECT_EQ(
            run(shellQuoted(RavloProgram()) + " db list " + shellQuoted(at(database)) + " --json",
                &text, StandardError::discarded),
            0)
            << text;
        return nlohmann::json::parse(text, nullptr, false);
    }
};

// Names of the files opened, created or moved into one folder, as they come.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            // Closes too, though nothing counts them: the kernel merges an
            // event into the one before it when both are alike and unread,
            // so without them two opens of one file read late count as one.
            ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE | IN_CREATE | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ready() const { return fd_ >= 0; }

    // The next event, or nothing once Deadline passed.
    std::optional<std::pair<std::uint32_t, std::string>>
    next(std::chrono::steady_clock::time_point deadline) {
        while (pending_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + i);
                if (event->len > 0)
                    pending_.emplace_back(event->mask, std::string(event->name));
                i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        auto event = pending_.front();
        pending_.erase(pending_.begin());
        return event;
    }

private:
    int fd_;
    std::vector<std::pair<std::uint32_t, std::string>> pending_;
};

TEST_F(BatchDatabaseCli, FilesOfOneFolderDecodeAtOnceAndTakeTurnsOnlyAtTheDatabase) {
    const std::vector<std::string> files = {"one.wav", "two.wav"};
    for (const auto& name : files)
        MakeSine(at("lib/Album/" + name), AudioFormat::WavPcm16, 1.0, 2, 44100, 0.5);
    const std::string database = at("lib/Album/") + ravlo::kThumbDatabaseFileName;
    FolderWatch watch((dir_.path() / "lib/Album").string());
    ASSERT_TRUE(watch.ready());

    std::map<std::string, int> opens;
    bool savedTooEarly = false;
    std::string out;
    int status = -1;
    std::thread program;
    {
        // While this turn is held no save can finish; every file must still
        // get past being opened for its check and its tag, into decoding.
        const ravlo::ThumbDatabaseUpdateLock turn(database);
        ASSERT_TRUE(turn.held());
        program = std::thread([&] {
            status = ravloIn("render lib/Album --out-dir out --jobs 2 --store-in-db", &out);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto allDecoding = [&] {
            for (const auto& name : files)
                if (opens[name] < 2)
                    return false;
            return true;
        };
        while (!allDecoding()) {
            const auto event = watch.next(deadline);
            if (!event)
                break;
            if (event->second.find(ravlo::kThumbDatabaseFileName) != std::string::npos &&
                (event->first & (IN_CREATE | IN_MOVED_TO)))
                savedTooEarly = true;
            if (event->first & IN_OPEN)
                ++opens[event->second];
        }
        EXPECT_TRUE(allDecoding())
            << "opens: one.wav " << opens["one.wav"] << ", two.wav " << opens["two.wav"];
        EXPECT_FALSE(savedTooEarly) << "the database was saved before every file was decoding";
    }
    program.join();
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(listing("lib/Album/" + std::string(ravlo::kThumbDatabaseFileName))["entry_count"], 2);
}

// A database named with --db serves files of many folders: equal names and
// sizes in two folders are two entries, each file gets its own picture.
TEST_F(BatchDatabaseCli, ANamedDatabaseNeverAnswersForAFileOfAnotherFolder) {
    // Untagged constant-rate MP3s of one length have one size; their
    // loudness differs, so do their pictures.
    MakeSine(at("lib/Artist A/Album/01.mp3"), AudioFormat::Mp3Cbr, 10.0, 2, 44100, 0.2);
    MakeSine(at("lib/Artist B/Album/01.mp3"), AudioFormat::Mp3Cbr, 10.0, 2, 44100, 0.9);
    ASSERT_EQ(fs::file_size(at("lib/Artist A/Album/01.mp3")),
              fs::file_size(at("lib/Artist B/Album/01.mp3")));
    writeFile(at("central.db"), {}); // --db is used when it exists
    const std::string args = " --store-in-db --use-db --db central.db --jobs 1 --width 200";
    std::string out;
    ASSERT_EQ(ravloIn("render lib --out-dir first" + args, &out), 0) << out;
    EXPECT_NE(out.find("rendered 2, from cache 0, failed 0"), std::string::npos) << out;
    const auto a = readFile(at("first/lib/Artist A/Album/01.mp3.png"));
    const auto b = readFile(at("first/lib/Artist B/Album/01.mp3.png"));
    EXPECT_NE(a, b);
    EXPECT_EQ(listing("central.db")["entry_count"], 2);

    // Both are served from the database now, each with its own picture.
    ASSERT_EQ(ravloIn("render lib --out-dir again" + args, &out), 0) << out;
    EXPECT_NE(out.find("rendered 0, from cache 2, failed 0"), std::string::npos) << out;
    EXPECT_EQ(readFile(at("again/lib/Artist A/Album/01.mp3.png")), a);
    EXPECT_EQ(readFile(at("again/lib/Artist B/Album/01.mp3.png")), b);
}

} // namespace
