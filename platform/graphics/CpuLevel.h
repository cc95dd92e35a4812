// SPDX-License-Identifier: MIT

#pragma once

// The wider instruction sets the drawing's and the resampler's hot loops are
// also built for, chosen once per process from what the processor offers.
// Every level computes the same bytes: the build turns floating-point
// contraction off, so no level fuses a multiply-add another level rounds in
// two steps, and a picture or a cache does not depend on the machine that
// made it. The choice changes speed only.
//
// RAVLO_CPU_LEVEL=baseline in the environment holds a process to the plain
// x86-64 build (as a processor without AVX2 runs it); "level3" caps it at
// x86-64-v3. Anything else there is ignored.

namespace ravlo::detail {

enum class CpuLevel {
    Baseline, // x86-64 as the compiler targets by default
    Level3,   // x86-64-v3: AVX2, FMA, BMI2
    Level4,   // x86-64-v4: AVX-512 F, BW, CD, DQ, VL
};

// The most this processor (and build) offers.
CpuLevel SupportedCpuLevel();

// The level the hot loops run at: the supported one, or less as the
// environment or SetCpuLevel asks.
CpuLevel ActiveCpuLevel();

// Caps the active level at Level (never above the supported one); for
// tests that compare the levels in one process. Not for use while another
// thread draws.
void SetCpuLevel(CpuLevel Level);

// The variant of a hot loop for the active level: a function (or member
// function) pointer, the first one whose level the processor may run.
template <class F> F ForCpuLevel(F Level4, F Level3, F Baseline) {
    switch (ActiveCpuLevel()) {
    case CpuLevel::Level4:
        return Level4;
    case CpuLevel::Level3:
        return Level3;
    case CpuLevel::Baseline:
        break;
    }
    return Baseline;
}

} // namespace ravlo::detail

// Function attributes for the variants of a hot loop. A variant's body is
// an always-inlined function, so each variant is the same code built for
// its level; a plain function picks one with ForCpuLevel. On another
// processor every variant is the plain build.
#if defined(__x86_64__) && defined(__GNUC__)
#define RAVLO_CPU_VARIANTS 1 // the variants below are built
#define RAVLO_TARGET_LEVEL3 __attribute__((target("arch=x86-64-v3"))) // AVX2 and FMA3
#define RAVLO_TARGET_LEVEL4 __attribute__((target("arch=x86-64-v4"))) // AVX-512
#else
#define RAVLO_CPU_VARIANTS 0 // every variant is the plain build
#define RAVLO_TARGET_LEVEL3  // the plain build
#define RAVLO_TARGET_LEVEL4  // the plain build
#endif
