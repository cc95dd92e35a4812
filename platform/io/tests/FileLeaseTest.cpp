// SPDX-License-Identifier: MIT
//
// The write lease a rewrite holds: refused while the file is open elsewhere,
// broken (and seen so, without a signal) when someone opens it meanwhile.

#include "platform/io/FileLease.h"

#include "platform/io/FileHandle.h"
#include "testsupport/ScratchDir.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using ravlo::io::FileHandle;
using ravlo::io::FileLease;

TEST(FileLease, RefusedWhileOpenElsewhereAndBrokenByAnOpen) {
    ravlo::test::ScratchDir dir;
    const std::string name = dir.write("song.mp3", 1000);
    FileHandle file(::open(name.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(file.valid());
    {
        FileHandle reader(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        FileLease lease(file.get());
        if (lease.state() == FileLease::State::unsupported) {
            GTEST_SKIP() << "no write leases on this file system";
        }
        EXPECT_EQ(lease.state(), FileLease::State::inUse);
    }
    FileLease lease(file.get());
    ASSERT_EQ(lease.state(), FileLease::State::held);
    EXPECT_TRUE(lease.intact());
    // Another process's open starts the break; without waiting for it, the
    // opener is told to come back later, and this process gets no signal.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        ::_exit(fd < 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(lease.intact());
}
