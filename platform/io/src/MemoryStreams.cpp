// SPDX-License-Identifier: MIT

#include "platform/io/Streams.h"

#include <algorithm>
#include <cstring>
#include <utility>

// TStream defaults and the two streams that live in memory.

namespace {

// Size of the one buffer that CopyFrom moves data through.
constexpr std::int64_t kCopyChunk = 64 * 1024;

// Refuses a target before 0 instead of moving it up to 0: base 10 with offset -10 gives 0, with
// offset -11 it throws. There is no upper limit, so a position past the end is valid.
std::int64_t clampedPosition(std::int64_t base, std::int64_t offset) {
    if (offset < 0 && base < -offset) {
        throw EStreamError("Seek before the start of the stream");
    }
    return base + offset;
}

std::int64_t seekTarget(std::int64_t position, std::int64_t size, std::int64_t offset,
                        TSeekOrigin origin) {
    switch (origin) {
    case soBeginning:
        return clampedPosition(0, offset);
    case soCurrent:
        return clampedPosition(position, offset);
    case soEnd:
        return clampedPosition(size, offset);
    }
    throw EStreamError("Bad seek origin");
}

} // namespace

// Measures by seeking to the end and back, so the old position has to be read first. The stream
// really moves in between.
std::int64_t TStream::GetSize() {
    const std::int64_t position = Seek(0, soCurrent);
    const std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t /*NewSize*/) {
    throw EStreamError("This stream cannot change its size");
}

// Makes a single Read call and takes a short count as an error; the bytes that did arrive have
// already been consumed. A Count of 0 never reaches Read.
void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
    if (Count != 0 && Read(Buffer, Count) != Count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
    if (Count != 0 && Write(Buffer, Count) != Count) {
        throw EWriteError("Stream write error");
    }
}

// A Count of 0 means the whole source from its start; any other Count begins at the source's
// current position. 150000 bytes go as pieces of 65536, 65536 and 18928. An empty source copies
// nothing and returns 0.
std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, kCopyChunk)));
    std::int64_t done = 0;
    while (done < Count) {
        const std::int64_t piece = std::min(Count - done, kCopyChunk);
        Source.ReadBuffer(buffer.data(), piece);
        WriteBuffer(buffer.data(), piece);
        done += piece;
    }
    return done;
}

// --- The bytes-in-memory streams

namespace ravlo::io::detail {

template <typename Bytes>
std::int64_t ContiguousStream<Bytes>::Read(void* Buffer, std::int64_t Count) {
    const auto size = static_cast<std::int64_t>(data_.size());
    // A seek may have left the position past the end; returning here keeps size - position_ below
    // from going negative.
    if (Count <= 0 || position_ >= size) {
        return 0;
    }
    const std::int64_t n = std::min(Count, size - position_);
    std::memcpy(Buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

template <typename Bytes>
std::int64_t ContiguousStream<Bytes>::Write(const void* Buffer, std::int64_t Count) {
    if (Count <= 0) {
        return 0;
    }
    const std::int64_t end = position_ + Count;
    // Writing past the end also fills the gap with zeros: with 4 bytes held and the position at
    // 10, writing 2 bytes gives size 12, and bytes 4 to 9 are zero.
    if (end > static_cast<std::int64_t>(data_.size())) {
        data_.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(data_.data() + position_, Buffer, static_cast<std::size_t>(Count));
    position_ = end;
    return Count;
}

template <typename Bytes>
std::int64_t ContiguousStream<Bytes>::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    position_ = seekTarget(position_, static_cast<std::int64_t>(data_.size()), Offset, Origin);
    return position_;
}

template <typename Bytes> void ContiguousStream<Bytes>::SetSize(std::int64_t NewSize) {
    if (NewSize < 0) {
        throw EStreamError("Negative stream size");
    }
    data_.resize(static_cast<std::size_t>(NewSize));
    // Shrinking pulls the position back to the new end; growing leaves it where it was.
    position_ = std::min(position_, NewSize);
}

// The member templates are defined in this source file, so other files can link only against the
// two types instantiated here.
template class ContiguousStream<std::vector<std::uint8_t>>;
template class ContiguousStream<std::string>;

} // namespace ravlo::io::detail

// --- TMemoryStream

void TMemoryStream::Clear() {
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(data_);
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
    Source.SetPosition(0);
    const std::int64_t size = Source.GetSize();
    // Makes room before the read, which writes straight into data_. If that read throws, the
    // former contents are already lost.
    SetSize(size);
    Source.ReadBuffer(data_.data(), size);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& Destination) {
    // Writes all the bytes whatever position_ is, and leaves position_ alone.
    Destination.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::Assign(std::vector<std::uint8_t>&& Bytes) {
    data_ = std::move(Bytes);
    position_ = 0;
}

std::vector<std::uint8_t> TMemoryStream::Release() {
    position_ = 0;
    return std::exchange(data_, {});
}
