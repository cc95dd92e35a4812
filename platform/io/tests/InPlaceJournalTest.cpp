// SPDX-License-Identifier: MIT
//
// The journal of an in-place rewrite: what the next load finds and restores,
// and what it must leave alone (a rewrite still running, a file someone
// changed or replaced since).

#include "platform/io/InPlaceJournal.h"

#include "platform/io/FileHandle.h"
#include "testsupport/ScratchDir.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using ravlo::io::FileHandle;
using ravlo::io::InPlaceJournal;
using ravlo::io::Recovery;
using ravlo::test::readFile;
using ravlo::test::ScratchDir;
using ravlo::test::writeFile;
using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

} // namespace

TEST(InPlaceJournal, TheNextRecoveryRestoresOnlyWhatTheRewriteLeft) {
    const Bytes old = pattern(50000, 1);
    constexpr std::int64_t kFrom = 100;
    constexpr std::int64_t kGrowth = 3000;
    const struct {
        const char* name;
        // What happened to the file after the rewrite stopped.
        std::function<void(const std::string&)> after;
        Recovery recovery;
        bool restored; // else the file stays as `after` left it
    } cases[] = {
        {"killed half way",
         [&](const std::string& f) {
             Bytes half = old;
             std::fill(half.begin() + kFrom, half.end(), 0xEE);
             half.resize(old.size() + kGrowth / 2, 0xEE);
             writeFile(f, half);
         },
         Recovery::restored, true},
        {"killed before the first write", [](const std::string&) {}, Recovery::restored, true},
        {"grown past the sizes of the rewrite",
         [&](const std::string& f) {
             Bytes more = old;
             more.resize(old.size() + kGrowth + 1, 0x11);
             writeFile(f, more);
         },
         Recovery::failed, false},
        {"another file under the name",
         [&](const std::string& f) {
             const std::string other = f + ".new";
             writeFile(other, old);
             std::filesystem::rename(other, f);
         },
         Recovery::none, false},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string name = dir.file("song.mp3");
        writeFile(name, old);
        {
            FileHandle file(::open(name.c_str(), O_RDWR | O_CLOEXEC));
            InPlaceJournal journal(name, file.get(), kFrom, kGrowth);
            ASSERT_TRUE(journal.ready()) << c.name << ": " << journal.reason();
            EXPECT_EQ(journal.copied(), std::int64_t(old.size()) - kFrom);
            // Still running: no one else restores it.
            EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name), Recovery::busy) << c.name;
        } // gone without completing: as a kill leaves it
        c.after(name);
        const Bytes before = readFile(name);
        std::string reason;
        EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name, &reason), c.recovery) << c.name;
        EXPECT_EQ(readFile(name), c.restored ? old : before) << c.name;
        const bool journalLeft = std::filesystem::exists(ravlo::io::JournalNameFor(name));
        EXPECT_EQ(journalLeft, !c.restored) << c.name;
        EXPECT_EQ(reason.empty(), c.recovery != Recovery::failed) << c.name;
        EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name),
                  c.restored ? Recovery::none : c.recovery)
            << c.name << ": a second recovery";
    }
}

TEST(InPlaceJournal, AJournalNeverFinishedIsDroppedAndACompletedOneGoes) {
    ScratchDir dir;
    const std::string name = dir.file("song.mp3");
    const Bytes old = pattern(20000, 2);
    writeFile(name, old);
    // Killed while the journal itself was written: its marker is missing,
    // so the file was never touched.
    writeFile(ravlo::io::JournalNameFor(name), Bytes(4096, 0));
    EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name), Recovery::none);
    EXPECT_FALSE(std::filesystem::exists(ravlo::io::JournalNameFor(name)));
    EXPECT_EQ(readFile(name), old);
    {
        FileHandle file(::open(name.c_str(), O_RDWR | O_CLOEXEC));
        InPlaceJournal journal(name, file.get(), 0, -100);
        ASSERT_TRUE(journal.ready()) << journal.reason();
        ASSERT_EQ(::ftruncate(file.get(), 19900), 0);
        journal.complete();
    }
    EXPECT_FALSE(std::filesystem::exists(ravlo::io::JournalNameFor(name)));
    EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name), Recovery::none);
    EXPECT_EQ(readFile(name).size(), 19900u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(InPlaceJournal, ALongNameGetsAShortJournalName) {
    const std::string folder = "/music/";
    const std::string longName = folder + std::string(250, 'a') + ".mp3";
    const std::string journal = ravlo::io::JournalNameFor(longName);
    EXPECT_EQ(journal.rfind(folder, 0), 0u);
    EXPECT_LE(journal.size() - folder.size(), 255u);
    EXPECT_NE(journal, ravlo::io::JournalNameFor(folder + std::string(250, 'b') + ".mp3"));
    EXPECT_EQ(ravlo::io::JournalNameFor(folder + "x.mp3"), folder + ".x.mp3.ravlo-journal");
}

// Whoever may write a file may set the attribute that names its journal: a
// name that is not a journal's is never read or removed.
TEST(InPlaceJournal, AnAttributeNamingAnotherFileIsIgnored) {
    ScratchDir dir;
    const std::string name = dir.file("song.mp3");
    const std::string victim = dir.file("notes.txt");
    writeFile(name, pattern(1000, 3));
    writeFile(victim, pattern(100, 4));
    if (::setxattr(name.c_str(), "user.ravlo.journal", victim.data(), victim.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here";
    }
    EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name), Recovery::none);
    EXPECT_EQ(readFile(victim), pattern(100, 4));
    EXPECT_EQ(readFile(name), pattern(1000, 3));
}

// Someone who may add files to the folder but not write the file must not
// get bytes of their choosing into it through a journal of their own.
TEST(InPlaceJournal, AJournalOfAnotherOwnerIsNotApplied) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a file of another owner needs root";
    }
    ScratchDir dir;
    const std::string name = dir.file("song.mp3");
    const Bytes old = pattern(5000, 5);
    writeFile(name, old);
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    {
        FileHandle file(::open(name.c_str(), O_RDWR | O_CLOEXEC));
        InPlaceJournal journal(name, file.get(), 0, 10);
        ASSERT_TRUE(journal.ready()) << journal.reason();
    }
    const std::string journal = ravlo::io::JournalNameFor(name);
    ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
    const Bytes changed = pattern(5000, 6);
    writeFile(name, changed);
    EXPECT_EQ(ravlo::io::RecoverInterruptedRewrite(name), Recovery::none);
    EXPECT_EQ(readFile(name), changed);
}
