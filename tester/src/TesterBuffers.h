// SPDX-License-Identifier: MIT

#pragma once

// The tester's own allocator for the result buffers it hands the dialog
// library. It knows every buffer it made, so a release of one it did not make
// (a buffer the library allocated, say) is refused instead of freed, and the
// counts show whether each buffer ends exactly once.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <cstddef>
#include <vector>

// Each name gets the room the library's Init call gives it: bytes, or
// characters on the wide route.
inline constexpr auto kNameRoom = static_cast<std::size_t>(QuilletDialogsNameSize);

// Zero-filled; nullptr when the memory is not there.
char* allocateBuffer(std::size_t bytes);

// Frees a buffer made by allocateBuffer. nullptr is a no-op; any other
// pointer is refused (false, nothing freed).
bool releaseBuffer(void* buffer);

struct TBufferCounts {
    std::size_t Allocated = 0;      // buffers made
    std::size_t Released = 0;       // buffers freed
    std::size_t Refused = 0;        // releases of pointers not made here
    std::size_t Live = 0;           // made and not yet freed
    std::vector<std::size_t> Sizes; // of every buffer made, in order
};

TBufferCounts bufferCounts();
// Starts the history of sizes afresh; live buffers stay known.
void resetBufferHistory();

// One buffer of the allocator, freed when it goes out of scope unless Detach
// handed it on (to a non-modal dialog that releases it later).
template <typename Char> class TTesterBuffer {
public:
    explicit TTesterBuffer(std::size_t count)
        : data_(reinterpret_cast<Char*>(allocateBuffer(count * sizeof(Char)))),
          count_(data_ ? count : 0) {}
    ~TTesterBuffer() { releaseBuffer(data_); }
    TTesterBuffer(const TTesterBuffer&) = delete;
    TTesterBuffer& operator=(const TTesterBuffer&) = delete;

    Char* Data() const { return data_; }
    std::size_t Count() const { return count_; }
    std::size_t Bytes() const { return count_ * sizeof(Char); }
    Char* Detach() {
        Char* data = data_;
        data_ = nullptr;
        return data;
    }

private:
    Char* data_;
    std::size_t count_;
};
