// SPDX-License-Identifier: MIT
//
// Advisory locks on files and folders: threads of one process and separate
// processes take turns, and a path that cannot be locked says so.

#include "platform/io/FileLock.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ravlo::io::FileLock;

namespace {

class AdvisoryLock : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a mutable string
        // and is copied to dir_ afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ravlo-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/file") << "x";
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(AdvisoryLock, SecondHolderOfOnePathWaitsForTheFirst) {
    for (const std::string& path : {dir_, dir_ + "/file"}) {
        SCOPED_TRACE(path);
        // Held in an optional so that reset() can release the lock at a chosen point, in the
        // middle of the scope.
        std::optional<FileLock> first(std::in_place, path);
        ASSERT_TRUE(first->held()) << first->error();
        {
            // Both holders live in one process and one thread, and still exclude each other.
            // Without waiting, the refusal comes back at once as EWOULDBLOCK.
            const FileLock second(path, FileLock::Wait::no);
            EXPECT_FALSE(second.held());
            EXPECT_EQ(second.error(), EWOULDBLOCK);
        }
        // A waiting holder gets the lock once the first lets go, not before.
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            const FileLock third(path);
            got = third.held();
        });
        // Refused whether or not the waiter has started yet, because the first holder still has
        // the lock.
        const FileLock probe(path, FileLock::Wait::no);
        EXPECT_FALSE(probe.held());
        EXPECT_FALSE(got.load());
        // Has to come before the join: the waiter blocks until this release, so joining first
        // would never return.
        first.reset();
        waiter.join();
        EXPECT_TRUE(got.load());
        EXPECT_TRUE(FileLock(path, FileLock::Wait::no).held());
    }
}

TEST_F(AdvisoryLock, AnotherProcessCannotTakeAHeldLock) {
    const FileLock held(dir_);
    ASSERT_TRUE(held.held());
    const auto childTakes = [&] {
        const pid_t child = ::fork();
        // The child leaves through _exit, so it never runs the fixture's teardown, which would
        // delete the folder under the parent. Exit code 0 means it got the lock.
        if (child == 0) {
            ::_exit(FileLock(dir_, FileLock::Wait::no).held() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childTakes());
}

TEST_F(AdvisoryLock, ALockFileIsMadeWhenMissingAndLockedOpenForWriting) {
    const std::string path = dir_ + "/.db.lock";
    {
        const FileLock first(path, FileLock::Wait::no, FileLock::Open::lockFile);
        ASSERT_TRUE(first.held()) << first.error();
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        // A refused temporary is gone at the end of its statement, so it does not affect the next
        // attempt.
        EXPECT_FALSE(FileLock(path, FileLock::Wait::no, FileLock::Open::lockFile).held());
        // The same file opened for reading meets the same lock.
        EXPECT_FALSE(FileLock(path, FileLock::Wait::no).held());
    }
    EXPECT_TRUE(FileLock(path, FileLock::Wait::no, FileLock::Open::lockFile).held());
}

TEST_F(AdvisoryLock, PathThatCannotBeOpenedGivesNoLock) {
    // The default open mode does not create the file, unlike lockFile above, so the missing path
    // is reported as ENOENT instead of being waited for.
    const FileLock lock(dir_ + "/missing");
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.error(), ENOENT);
}

} // namespace
