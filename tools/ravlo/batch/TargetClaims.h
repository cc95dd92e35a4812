#pragma once

// The outputs a batch has handed out, so that two inputs whose names fill
// the pattern alike ("{stem}.png" for "a/01.mp3" and "b/01.mp3") never
// write one picture in turn: the first keeps it, the second fails naming
// the first. Each output's name and its input are remembered for the run,
// about a hundred bytes a file. Thread-safe.

#include <mutex>
#include <string>
#include <unordered_map>

namespace ravlo::cli {

class TargetClaims {
public:
    // Empty when Target is Input's now (or was already); else the input
    // that has it.
    std::string claim(const std::string& target, const std::string& input);

private:
    std::mutex lock_;
    std::unordered_map<std::string, std::string> owners_; // target -> input
};

} // namespace ravlo::cli
