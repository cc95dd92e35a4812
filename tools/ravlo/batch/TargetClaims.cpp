/*
 * Decides who owns an output name by one locked map insertion, which never overwrites an earlier
 * owner.
 */
#include "batch/TargetClaims.h"

namespace ravlo::cli {

std::string TargetClaims::claim(const std::string& target, const std::string& input) {
    std::lock_guard guard(lock_);
    const auto [at, added] = owners_.try_emplace(target, input);
    if (added || at->second == input)
        return {};
    return at->second;
}

} // namespace ravlo::cli
