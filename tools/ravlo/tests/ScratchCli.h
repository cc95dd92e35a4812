// SPDX-License-Identifier: MIT

#pragma once

// A command-line suite's fixture: a scratch folder of its own, the program
// required, and the program or a shell line run inside that folder.

#include "RavloProgram.h"
#include "testsupport/Process.h"
#include "testsupport/ScratchDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace ravlo::test {

class ScratchCli : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(RavloProgramBuilt()) << RavloProgram() << " is not built"; }

    // The path of `name` in the scratch folder, its folders made.
    std::string at(const std::string& name) const {
        const std::filesystem::path path = dir_.path() / name;
        std::filesystem::create_directories(path.parent_path());
        return path.string();
    }

    // Runs ravlo inside the scratch folder, so names are relative to it.
    int ravloIn(const std::string& args, std::string* out = nullptr) {
        return run("cd " + shellQuoted(dir_.path().string()) + " && " +
                       shellQuoted(RavloProgram()) + " " + args,
                   out);
    }

    // Runs a shell line in the scratch folder, "$RAVLO" naming the program.
    int shellIn(const std::string& line, std::string* out) {
        return run("cd " + shellQuoted(dir_.path().string()) +
                       " && RAVLO=" + shellQuoted(RavloProgram()) + " bash -c " + shellQuoted(line),
                   out);
    }

    ScratchDir dir_;
};

} // namespace ravlo::test
