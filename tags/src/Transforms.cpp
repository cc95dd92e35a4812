// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "tags/id3v2.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <zlib.h>

// The four transforms of a frame's held data: zlib compression both ways and
// the unsynchronisation scheme both ways.

namespace {

using ravlo::detail::kMaxInflatedSize;
using ravlo::detail::needsGuard;

// Converts a frame's held data between its plain, compressed and unsynchronised forms. Each
// TFrameIndex method reads DataFlags[2] to learn the present form, refuses one it cannot start
// from, replaces or edits the stream and then updates the flag, so flag and bytes must change
// together. Compression has to come before unsynchronisation, and undoing them runs the other way
// round. The zlib helpers throw, and guardedTransform turns that into a result code for the
// callers.
std::size_t roundDown256(std::size_t n) {
    return n & ~std::size_t(0xFF);
}

int zlibLevel(std::uint8_t level) {
    switch (level) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    default:
        return 9;
    }
}

std::string zlibMessage(int code) {
    return zError(code);
}

// zlib's stream state, ended on every path.
template <bool Deflate> class ZStream {
public:
    // Zeroed allocator fields make zlib use its default allocator, and inflateInit2 also reads the
    // input fields.
    ZStream() { std::memset(&z_, 0, sizeof z_); }
    ~ZStream() {
        if (open_) {
            if constexpr (Deflate) {
                deflateEnd(&z_);
            } else {
                inflateEnd(&z_);
            }
        }
    }
    // zlib's internal state refers back to its z_stream, and a copy would also end the same state
    // twice.
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    z_stream& get() { return z_; }
    void markOpen() { open_ = true; }

private:
    z_stream z_;
    bool open_ = false;
};

// Feeds at most what zlib's 32-bit counters hold; the caller loops.
uInt clampCount(std::size_t n) {
    return static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
}

std::vector<std::uint8_t> deflateBytes(const std::uint8_t* in, std::size_t n, int level) {
    ZStream<true> zs;
    z_stream& z = zs.get();
    int rc = deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) {
        throw EZCompressionError(zlibMessage(rc));
    }
    // Only after a successful init, so that the destructor never ends a state that was not set up.
    zs.markOpen();
    // Room for the input plus a tenth plus 12 bytes, rounded up to 256: 1000 bytes get 1280. Even
    // empty input gets 256, so the first call has somewhere to write.
    std::vector<std::uint8_t> out(roundDown256(n + n / 10 + 12 + 255));
    std::size_t inDone = 0;
    std::size_t outDone = 0;
    for (;;) {
        if (outDone == out.size()) {
            out.resize(out.size() + 256);
        }
        const uInt inChunk = clampCount(n - inDone);
        const uInt outChunk = clampCount(out.size() - outDone);
        z.next_in = const_cast<Bytef*>(in + inDone);
        z.avail_in = inChunk;
        z.next_out = out.data() + outDone;
        z.avail_out = outChunk;
        // Z_FINISH may be given only with the chunk that reaches the end of the input. From then
        // on the test stays true, as zlib requires once finishing has begun.
        const bool lastInput = inDone + inChunk == n;
        rc = deflate(&z, lastInput ? Z_FINISH : Z_NO_FLUSH);
        inDone += inChunk - z.avail_in;
        outDone += outChunk - z.avail_out;
        if (rc == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR is not fatal here: it means no progress was possible, and the next round
        // offers more room.
        if (rc < 0 && rc != Z_BUF_ERROR) {
            throw EZCompressionError(zlibMessage(rc));
        }
    }
    out.resize(outDone);
    return out;
}

// Inflates a whole zlib stream. Output grows in steps of the input size
// (rounded to 256), but never beyond kMaxInflatedSize: a few hostile bytes
// must not claim gigabytes.
std::vector<std::uint8_t> inflateBytes(const std::uint8_t* in, std::size_t n,
                                       std::size_t expected) {
    ZStream<false> zs;
    z_stream& z = zs.get();
    int rc = inflateInit2(&z, 15);
    if (rc != Z_OK) {
        throw EZDecompressionError(zlibMessage(rc));
    }
    zs.markOpen();
    // 1000 input bytes give a step of 1024; the floor of 256 keeps the output growing for tiny or
    // empty input.
    const std::size_t step = std::max<std::size_t>(roundDown256(n + 255), 256);
    std::vector<std::uint8_t> out;
    // Deflate cannot expand more than about 1032:1, so a recorded plain size
    // within that ratio is a safe first guess; anything else grows as it goes.
    const std::size_t plausible = std::min(kMaxInflatedSize, n * 1032 + 1024);
    // This reserves capacity only. The size stays 0, so the loop's first round does the first
    // resize, and a wrong expected length costs no correctness.
    out.reserve(expected > 0 && expected <= plausible ? expected : step);
    std::size_t inDone = 0;
    std::size_t outDone = 0;
    for (;;) {
        if (outDone == out.size()) {
            if (out.size() >= kMaxInflatedSize) {
                throw EZDecompressionError("inflated data too large");
            }
            // Grows by a step or by half, whichever is larger, to limit copying: with a step of
            // 1024 the sizes run 1024, 2048, 3072, 4608. The last growth is cut to the limit.
            out.resize(std::min(out.size() + std::max(step, out.size() / 2), kMaxInflatedSize));
        }
        const uInt inChunk = clampCount(n - inDone);
        const uInt outChunk = clampCount(out.size() - outDone);
        z.next_in = const_cast<Bytef*>(in + inDone);
        z.avail_in = inChunk;
        z.next_out = out.data() + outDone;
        z.avail_out = outChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        inDone += inChunk - z.avail_in;
        outDone += outChunk - z.avail_out;
        if (rc == Z_STREAM_END) {
            break;
        }
        // Z_NEED_DICT is positive, so the test for negative codes would let it through and the
        // loop could never advance.
        if (rc == Z_NEED_DICT) {
            throw EZDecompressionError(zlibMessage(Z_DATA_ERROR));
        }
        if (rc < 0) {
            // Z_BUF_ERROR with output room left: the input ended early.
            throw EZDecompressionError(zlibMessage(rc));
        }
    }
    out.resize(outDone);
    return out;
}

// Answer of a transform that refuses held data in the given form.
int refusal(std::uint8_t dataFlags) {
    // The order matters when several flags are set: unsynchronisation is the outermost layer and
    // is reported first. What remains is data already in the wanted form.
    if (dataFlags & ffUnsynchronisation) {
        return tfUnsynchronised;
    }
    if (dataFlags & ffEncryption) {
        return tfEncrypted;
    }
    return tfNothingToDo;
}

// Runs a transform's body. Transforms answer with codes, never exceptions:
// bad zlib data or exhausted memory become tfFailure.
template <typename Body> int guardedTransform(Body&& body) {
    try {
        return body();
    } catch (const EZLibError&) {
        return tfFailure;
    } catch (const std::bad_alloc&) {
        return tfFailure;
    }
}

} // namespace

int TFrameIndex::CompressFrame(std::uint32_t Index, std::uint8_t Level) {
    TFrameEntry& frame = Entry(Index);
    if (!frame.Stream) {
        return tfFailure;
    }
    const std::uint8_t form = frame.DataFlags[2];
    if (form & (ffCompression | ffEncryption | ffUnsynchronisation)) {
        return refusal(form);
    }
    return guardedTransform([&] {
        TMemoryStream& held = *frame.Stream;
        const auto plainSize = static_cast<std::size_t>(held.GetSize());
        // Packed into a separate buffer first, so a zlib error leaves the frame as it was.
        std::vector<std::uint8_t> packed =
            deflateBytes(held.GetMemory(), plainSize, zlibLevel(Level));
        // DecompressFrame later uses this as its size guess and checks its result against it.
        frame.DataLength = static_cast<std::uint32_t>(plainSize);
        held.Assign(std::move(packed));
        frame.DataFlags[2] = static_cast<std::uint8_t>(form | ffCompression);
        return tfOK;
    });
}

int TFrameIndex::DecompressFrame(std::uint32_t Index) {
    TFrameEntry& frame = Entry(Index);
    if (!frame.Stream) {
        return tfFailure;
    }
    const std::uint8_t form = frame.DataFlags[2];
    if (!(form & ffCompression) || (form & (ffEncryption | ffUnsynchronisation))) {
        return refusal(form);
    }
    return guardedTransform([&] {
        TMemoryStream& held = *frame.Stream;
        std::vector<std::uint8_t> plain = inflateBytes(
            held.GetMemory(), static_cast<std::size_t>(held.GetSize()), frame.DataLength);
        // Taken before DataLength is cleared and the buffer moved away. A mismatch is only
        // reported: the inflated data is still installed and the flag cleared, so tfSizeMismatch
        // does not mean an unchanged frame.
        const int result = plain.size() == frame.DataLength ? tfOK : tfSizeMismatch;
        frame.DataLength = 0;
        held.Assign(std::move(plain));
        frame.DataFlags[2] = static_cast<std::uint8_t>(form & ~ffCompression);
        return result;
    });
}

int TFrameIndex::ApplyUnsynchronisation(std::uint32_t Index) {
    TFrameEntry& frame = Entry(Index);
    if (!frame.Stream) {
        return tfFailure;
    }
    const std::uint8_t form = frame.DataFlags[2];
    if (form & ffUnsynchronisation) {
        return tfNothingToDo;
    }
    return guardedTransform([&] {
        TMemoryStream& held = *frame.Stream;
        const auto size = static_cast<std::size_t>(held.GetSize());
        // For compressed or encrypted data DataLength is left alone, since the held size is not
        // the plain size there.
        if (!(form & (ffCompression | ffEncryption))) {
            frame.DataLength = static_cast<std::uint32_t>(size);
        }
        frame.SizeBeforeUnsync = static_cast<std::uint32_t>(size);
        std::size_t guards = 0;
        const std::uint8_t* bytes = held.GetMemory();
        // Counts first, so that the stream grows just once. FF E0 12 FF 00 needs 2 guards and
        // becomes FF 00 E0 12 FF 00 00. A final 0xFF gets none, as no byte follows it.
        for (std::size_t i = 0; i + 1 < size; ++i) {
            if (bytes[i] == 0xFF && needsGuard(bytes[i + 1])) {
                ++guards;
            }
        }
        if (guards > 0) {
            held.SetSize(static_cast<std::int64_t>(size + guards));
            std::uint8_t* data = held.GetMemory();
            // Back to front, so every byte moves only once and in place.
            std::size_t write = size + guards;
            for (std::size_t read = size; read-- > 0;) {
                // The write position never falls below the bytes still to be read, so data[read +
                // 1] still holds its original value when it is tested.
                if (read + 1 < size && data[read] == 0xFF && needsGuard(data[read + 1])) {
                    data[--write] = 0x00;
                }
                data[--write] = data[read];
            }
        }
        frame.DataFlags[2] = static_cast<std::uint8_t>(form | ffUnsynchronisation);
        return tfOK;
    });
}

int TFrameIndex::RemoveUnsynchronisation(std::uint32_t Index) {
    TFrameEntry& frame = Entry(Index);
    if (!frame.Stream) {
        return tfFailure;
    }
    const std::uint8_t form = frame.DataFlags[2];
    if (!(form & ffUnsynchronisation)) {
        return tfNothingToDo;
    }
    // Needs no guardedTransform: the data only shrinks, and write never passes read, so it is
    // edited in place without a second buffer.
    TMemoryStream& held = *frame.Stream;
    const auto size = static_cast<std::size_t>(held.GetSize());
    std::uint8_t* data = held.GetMemory();
    std::size_t write = 0;
    std::uint8_t previous = 0;
    for (std::size_t read = 0; read < size; ++read) {
        const std::uint8_t b = data[read];
        // A zero after 0xFF is dropped only if the next byte needed a guard or the data ends
        // there; in FF 00 12 it is real data and stays.
        const bool guard = read > 0 && b == 0x00 && previous == 0xFF &&
                           (read + 1 == size || needsGuard(data[read + 1]));
        // Remembers the byte as read, even a dropped guard. In FF 00 00 41 the second zero
        // therefore follows a zero and is kept, giving FF 00 41.
        previous = b;
        if (!guard) {
            data[write++] = b;
        }
    }
    held.SetSize(static_cast<std::int64_t>(write));
    frame.DataFlags[2] = static_cast<std::uint8_t>(form & ~ffUnsynchronisation);
    return tfOK;
}
