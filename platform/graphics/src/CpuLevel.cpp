// SPDX-License-Identifier: MIT

#include "platform/graphics/CpuLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace ravlo::detail {
namespace {

CpuLevel detect() {
#if RAVLO_CPU_VARIANTS
    __builtin_cpu_init();
    // The features the compilers' level names stand for that their
    // built-in knows by name; a processor with these has the rest of its
    // level too (F16C, LZCNT, MOVBE came before AVX2).
    const bool level3 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    const bool level4 = level3 && __builtin_cpu_supports("avx512f") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return level4 ? CpuLevel::Level4 : level3 ? CpuLevel::Level3 : CpuLevel::Baseline;
#else
    return CpuLevel::Baseline;
#endif
}

CpuLevel lower(CpuLevel a, CpuLevel b) {
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

CpuLevel fromEnvironment(CpuLevel supported) {
    const char* asked = std::getenv("RAVLO_CPU_LEVEL");
    if (asked == nullptr) {
        return supported;
    }
    if (std::strcmp(asked, "baseline") == 0) {
        return CpuLevel::Baseline;
    }
    if (std::strcmp(asked, "level3") == 0) {
        return lower(supported, CpuLevel::Level3);
    }
    return supported;
}

// Read on every call of a hot loop's dispatch: relaxed, it costs a load.
std::atomic<CpuLevel>& active() {
    static std::atomic<CpuLevel> level{fromEnvironment(SupportedCpuLevel())};
    return level;
}

} // namespace

CpuLevel SupportedCpuLevel() {
    static const CpuLevel supported = detect();
    return supported;
}

CpuLevel ActiveCpuLevel() {
    return active().load(std::memory_order_relaxed);
}

void SetCpuLevel(CpuLevel Level) {
    active().store(lower(Level, SupportedCpuLevel()), std::memory_order_relaxed);
}

} // namespace ravlo::detail
