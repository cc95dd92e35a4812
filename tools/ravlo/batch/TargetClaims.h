// SPDX-License-Identifier: MIT

#pragma once

// The outputs a batch has handed out, so that two inputs whose names fill
// the pattern alike ("{stem}.png" for "a/01.mp3" and "b/01.mp3") never
// write one picture in turn: the first keeps it, the second fails naming
// the first. Where the output folder's file system folds case (FAT, exFAT,
// SMB, case-folding folders), "Song.mp3.png" and "song.mp3.png" are one
// file too and collide alike. Each output's name and its input are
// remembered for the run, about a hundred bytes a file. Thread-safe.

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ravlo::cli {

class TargetClaims {
public:
    // Whether an existing folder folds case; the file system's answer
    // unless a test brings its own.
    using FoldsCase = std::function<bool(const std::string& folder)>;
    explicit TargetClaims(FoldsCase foldsCase = {});

    // Empty when Target is Input's now (or was already); else the input
    // that has it, with the name it claimed it by in HeldAs.
    std::string claim(const std::string& target, const std::string& input,
                      std::string* heldAs = nullptr);

private:
    // Target as its file system sees it: letter case folded where the
    // folder folds it. Called under lock_.
    std::string keyOf(const std::string& target);

    struct Owner {
        std::string input;
        std::string target;
    };
    std::mutex lock_;
    FoldsCase foldsCase_;
    std::unordered_map<std::string, bool> folding_; // by output folder
    std::unordered_map<std::string, Owner> owners_; // by keyOf(target)
};

} // namespace ravlo::cli
