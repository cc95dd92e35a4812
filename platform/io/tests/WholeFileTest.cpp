// SPDX-License-Identifier: MIT
//
// Writing a file whole or not at all: what a kill, a refusal and an earlier
// killed process leave in the folder.

#include "platform/io/WholeFile.h"

#include "platform/io/FileReplacement.h"
#include "testsupport/ScratchDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using ravlo::io::EWriteRefused;
using ravlo::io::FileReplacement;
using ravlo::io::WholeFileOptions;
using ravlo::io::WriteWholeFile;
using ravlo::test::readFile;
using ravlo::test::ScratchDir;

namespace {

// Tests whole-file writes by what is left on disk afterwards. Each test builds a fresh scratch
// folder, runs WriteWholeFile or RemoveStaleTemporaries in it, and compares the folder's complete
// set of names with the expected one, so a stray temporary fails the test as surely as wrong
// content. Where a write must die midway, or must run in a process other than the one holding a
// lock, the test forks a child and reaps it before looking.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

std::string text(const std::string& name) {
    const auto bytes = readFile(name);
    return {bytes.begin(), bytes.end()};
}

// A process id that no process has: a child's, once it is reaped.
pid_t deadProcessId() {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // stream buffers it copied from the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(WholeFile, WriterKilledMidWriteLeavesNothingBehind) {
    struct Case {
        const char* name;
        bool targetExists;
    };
    for (const Case c : {Case{"new file", false}, Case{"existing file", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string target = dir.file("picture.png");
        if (c.targetExists) {
            std::ofstream(target) << "old";
        }
        {
            // The inner scope destroys the probe before the real write starts. It was never
            // completed, and the listing at the end also shows that it left no file.
            FileReplacement probe(dir.file("probe"));
            if (!probe.unnamed()) {
                GTEST_SKIP() << "the file system makes no unnamed files; stale named ones are "
                                "removed by a later write (see below)";
            }
        }
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteWholeFile(target, [&](const std::string& name) {
                // With 100000 bytes written and flushed before the byte goes down the pipe, the
                // kill finds real data in the temporary, not just a stream buffer in the child.
                std::ofstream out(name, std::ios::binary | std::ios::trunc);
                out << std::string(100000, 'n');
                out.flush();
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                ::pause(); // killed here, in the middle of the write
            });
            ::_exit(0);
        }
        char byte = 0;
        // Blocks until the child reports that its data is out. Killing it without this wait could
        // hit the child before it had opened anything, and the test would pass without testing the
        // kill.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_EQ(namesIn(dir.path()),
                  c.targetExists ? std::set<std::string>{"picture.png"} : std::set<std::string>{});
        if (c.targetExists) {
            EXPECT_EQ(text(target), "old");
        }
    }
}

TEST(WholeFile, StaleTemporariesOfGoneProcessesAreRemovedByALaterWrite) {
    ScratchDir dir;
    const pid_t gone = deadProcessId();
    // With process id 4321 this is ".song.flac.4321-7.tmp": a dot, the target's name, the process
    // id, a number and ".tmp". The write below targets new.png, so the removal must go by folder
    // and not by target name.
    const std::string dead = "." + std::string("song.flac.") + std::to_string(gone) + "-7.tmp";
    const std::string deadPicture = ".a.png." + std::to_string(gone) + "-1.tmp";
    // Kept: a live process's (this one's parent is alive), one still locked
    // by whoever holds it, and names of any other form.
    const std::string live = ".b.png." + std::to_string(::getppid()) + "-1.tmp";
    // Its process is gone just like the two above, so only the lock can save it.
    const std::string locked = ".c.png." + std::to_string(gone) + "-2.tmp";
    // Each breaks the form in one way: no process id, no leading dot, a leading zero in the id
    // (".f.png.04321-1.tmp"), a letter for the id, and a tail without id and number.
    const std::set<std::string> others = {".d.png.tmp", "e.png." + std::to_string(gone) + "-1.tmp",
                                          ".f.png.0" + std::to_string(gone) + "-1.tmp",
                                          ".g.png.x-1.tmp", ".song.flac.ab12cd34.tmp"};
    for (const auto& name : std::set<std::string>{dead, deadPicture, live, locked}) {
        std::ofstream(dir.file(name)) << "left";
    }
    for (const auto& name : others) {
        std::ofstream(dir.file(name)) << "user's";
    }
    // An flock belongs to the open file description, which the child inherits. Closing the child's
    // copy does not release it, because the parent keeps its own descriptor open until the child
    // has ended.
    const int holder = ::open(dir.file(locked).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The lock belongs to another process, as a writer's would.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(holder);
        WriteWholeFile(dir.file("new.png"),
                       [](const std::string& name) { std::ofstream(name) << "new"; });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(holder);
    // A child that failed would make the listing below say nothing about the removal, so this is
    // checked first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> expected = others;
    // Eight names in all: the five of other forms, the live one, the locked one and the new file.
    // Only the two dead ones may be missing.
    expected.insert({live, locked, "new.png"});
    EXPECT_EQ(namesIn(dir.path()), expected);
}

// Names up to the longest a folder takes, in ASCII and in letters of two
// bytes each cut at an odd byte: each has a temporary that fits.
TEST(WholeFile, TheLongestNamesAFolderTakesAreWritten) {
    ScratchDir dir;
    std::string twoByteLetters;
    // Stops at 250 bytes, since another letter would make 252. With ".png" that name has 254
    // bytes, while the other two have 255, the limit of common Linux file systems.
    while (twoByteLetters.size() + 2 <= 251) {
        twoByteLetters += "é";
    }
    for (const std::string& name :
         {std::string(251, 'a') + ".png", std::string(255, 'b'), twoByteLetters + ".png"}) {
        SCOPED_TRACE(name.size());
        const std::string target = dir.file(name);
        WriteWholeFile(target,
                       [](const std::string& temporary) { std::ofstream(temporary) << "picture"; });
        EXPECT_EQ(text(target), "picture");
    }
    // Three targets and nothing else, so no shortened temporary name stayed behind.
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

TEST(WholeFile, ASweepOfAFolderRemovesWhatGoneProcessesLeft) {
    ScratchDir dir;
    const std::string dead = ".song.flac." + std::to_string(deadProcessId()) + "-3.tmp";
    const std::string live = ".song.flac." + std::to_string(::getppid()) + "-3.tmp";
    for (const auto& name : {dead, live}) {
        std::ofstream(dir.file(name)) << "left";
    }
    ravlo::io::RemoveStaleTemporaries(dir.path().string());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{live});
}

TEST(WholeFile, PolicyRefusalLeavesTheFileAndNoTemporary) {
    ScratchDir dir;
    const std::string target = dir.file("song.mp3");
    std::ofstream(target) << "ID3 music";
    WholeFileOptions options;
    // The policy gets the existing file's status and an open descriptor. "ID3 music" is 9 bytes,
    // and the first three read as "ID3", so it returns a reason, which must turn up in the
    // exception's text.
    options.mayReplace = [](const std::string&, const struct stat& st, int fd) {
        char head[3] = {};
        EXPECT_EQ(st.st_size, 9);
        return ::read(fd, head, 3) == 3 && std::string(head, 3) == "ID3" ? "it holds audio" : "";
    };
    bool written = false;
    try {
        WriteWholeFile(
            target, [&](const std::string&) { written = true; }, options);
        ADD_FAILURE() << "not refused";
    } catch (const EWriteRefused& e) {
        EXPECT_NE(std::string(e.what()).find("it holds audio"), std::string::npos) << e.what();
    }
    // The refusal has to come before the writer runs, not after a temporary was filled.
    EXPECT_FALSE(written);
    EXPECT_EQ(text(target), "ID3 music");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"song.mp3"});

    // A file the policy accepts is replaced; missing folders are made.
    options.makeFolders = true;
    // Neither out nor out/sub exists yet, so this write depends on makeFolders.
    const std::string picture = dir.file("out/sub/p.png");
    WriteWholeFile(
        picture, [](const std::string& name) { std::ofstream(name) << "png"; }, options);
    EXPECT_EQ(text(picture), "png");
}

TEST(WholeFile, UnnamedTemporaryShowsNoNameWhileWritten) {
    ScratchDir dir;
    const std::string target = dir.file("data.dat");
    std::set<std::string> seen;
    bool unnamed = false;
    {
        // Asks the same folder which kind of temporary it gets. The probe is gone before the
        // write, so it cannot add to the names seen there.
        FileReplacement probe(target);
        unnamed = probe.unnamed();
    }
    WriteWholeFile(target, [&](const std::string& name) {
        std::ofstream(name, std::ios::binary) << "content";
        // The stream above is a temporary object, closed by the end of its statement. The listing
        // therefore falls between the finished content and the moment the target gets its name.
        seen = namesIn(dir.path());
    });
    EXPECT_EQ(text(target), "content");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"data.dat"});
    if (unnamed) {
        // The message is evaluated only when the check fails, and then the set has a first element
        // to show.
        EXPECT_TRUE(seen.empty()) << *seen.begin();
    } else {
        EXPECT_EQ(seen.size(), 1u);
    }
}
