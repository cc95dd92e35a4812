// SPDX-License-Identifier: MIT

#include "SegmentedExtraction.h"
#include "renderer/Ravlo.h"

#include <atomic>
#include <sched.h>
#include <thread>

namespace {

std::atomic<unsigned> processThreads{0};
thread_local unsigned threadThreads = 0;
thread_local bool threadMayBorrow = false;
// Offered and not borrowed.
std::atomic<int> offered{0};

// As a batch counts its jobs: the CPUs this process may run on, which under
// taskset or a container's limit are fewer than the machine has.
unsigned allowedCpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

} // namespace

void ravlo::SetExtractionThreads(unsigned Count) {
    processThreads.store(Count);
}

void ravlo::SetThreadExtractionThreads(unsigned Count, bool MayBorrow) {
    threadThreads = Count;
    threadMayBorrow = Count > 0 && MayBorrow;
}

void ravlo::OfferExtractionThreads(int Count) {
    offered += Count;
}

bool ravlo::detail::ExtractionMayBorrow() {
    return threadMayBorrow;
}

bool ravlo::detail::BorrowExtractionThread() {
    int now = offered.load();
    while (now > 0) {
        if (offered.compare_exchange_weak(now, now - 1)) {
            return true;
        }
    }
    return false;
}

void ravlo::detail::ReturnExtractionThreads(unsigned count) {
    offered += static_cast<int>(count);
}

unsigned ravlo::ExtractionThreads() {
    if (threadThreads > 0) {
        return threadThreads;
    }
    const unsigned set = processThreads.load();
    return set > 0 ? set : allowedCpus();
}
