// SPDX-License-Identifier: MIT
//
// The batch's progress line and start-up choices, as units: what a
// terminal is shown of odd names, the time left, and the default number of
// workers.

#include "batch/ProgressLine.h"

#include "batch/BatchSetup.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using ravlo::cli::FormatProgressLine;
using ravlo::cli::PrintableName;
using ravlo::cli::ProgressState;

// True when Text is whole UTF-8 (no cut character).
bool wholeUtf8(const std::string& text) {
    std::size_t pending = 0;
    for (const unsigned char c : text) {
        if (pending > 0) {
            if ((c & 0xC0) != 0x80)
                return false;
            --pending;
        } else if (c >= 0xF0) {
            pending = 3;
        } else if (c >= 0xE0) {
            pending = 2;
        } else if (c >= 0xC0) {
            pending = 1;
        } else if (c >= 0x80) {
            return false;
        }
    }
    return pending == 0;
}

std::size_t columnsOf(const std::string& text) {
    std::size_t n = 0;
    for (const unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

TEST(ProgressLine, NamesReachTheTerminalAsTextNeverAsControls) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Artist/Album/01.flac", "Artist/Album/01.flac"},
        {"two\nlines.mp3", "two\\nlines.mp3"},
        {"tab\there\r.mp3", "tab\\there\\r.mp3"},
        {"\x1b[2Jclear.mp3", "\\x1b[2Jclear.mp3"},
        {"del\x7f.mp3", "del\\x7f.mp3"},
        {"Sigur R\xc3\xb3s/\xe2\x99\xaa.ogg", "Sigur R\xc3\xb3s/\xe2\x99\xaa.ogg"},
        // A C1 control (CSI, U+009B) and a byte that is no UTF-8.
        {"c1\xc2\x9b.mp3", "c1\\xc2\\x9b.mp3"},
        {"latin1-\xe9t\xe9.mp3", "latin1-\\xe9t\\xe9.mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
        ProgressState state;
        state.done = 1;
        state.total = 4;
        state.seconds = 1.0;
        state.current = c.name;
        const std::string line = FormatProgressLine(state, 200);
        EXPECT_NE(line.find(c.shown), std::string::npos) << line;
        for (const unsigned char ch : line)
            EXPECT_FALSE(ch < 0x20 || ch == 0x7F) << c.shown;
    }
}

TEST(ProgressLine, ANameShortenedFromTheLeftKeepsWholeCharactersAndTheWidth) {
    // Two-, three- and four-byte characters at every cut position.
    const std::string name = "\xc3\xa9\xe2\x99\xaa\xf0\x9f\x8e\xb5/Orqu\xc3\xa9stra "
                             "T\xc3\xadpica/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.flac";
    for (std::size_t columns = 30; columns <= 80; ++columns) {
        ProgressState state;
        state.done = 3;
        state.total = 10;
        state.seconds = 2.0;
        state.current = name;
        const std::string line = FormatProgressLine(state, columns);
        EXPECT_TRUE(wholeUtf8(line)) << columns << ": " << line;
        EXPECT_LE(columnsOf(line), columns) << line;
    }
}

TEST(ProgressLine, TimeLeftGoesByTheAudioNotByTheFiles) {
    struct Case {
        std::size_t done, total;
        std::uintmax_t bytesDone, bytesTotal;
        double seconds;
        std::string left;
    };
    const std::vector<Case> cases = {
        // Three short files done in 10 s; the one left is 60 times their audio.
        {3, 4, 3'000'000, 183'000'000, 10.0, "10:00 left"},
        // One long file done; the three short ones left go quickly.
        {1, 4, 180'000'000, 183'000'000, 60.0, "0:01 left"},
        // Sizes unknown (all 0): by the files, as before.
        {1, 4, 0, 0, 10.0, "0:30 left"},
    };
    for (const auto& c : cases) {
        ProgressState state;
        state.done = c.done;
        state.total = c.total;
        state.bytesDone = c.bytesDone;
        state.bytesTotal = c.bytesTotal;
        state.seconds = c.seconds;
        const std::string line = FormatProgressLine(state, 120);
        EXPECT_NE(line.find(c.left), std::string::npos) << c.left << " in: " << line;
    }
}

TEST(BatchSetup, DefaultJobsAreTheCpusThisProcessMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
        if (CPU_ISSET(cpu, &before))
            first = cpu;
    ASSERT_GE(first, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int jobs = ravlo::cli::DefaultJobCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(ravlo::cli::DefaultJobCount(), CPU_COUNT(&before));
}

} // namespace
