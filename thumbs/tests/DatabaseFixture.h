// SPDX-License-Identifier: MIT

#pragma once

// Shared helpers of the database tests: streams from bytes, and a database
// freshly "loaded" from a file that does not exist yet.

#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "testsupport/ScratchDir.h"
#include "thumbs/ThumbDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ravlo::test {

using Bytes = std::vector<std::uint8_t>;

// A stream holding `bytes`, standing at its end as a caller that has just
// filled it hands it over.
inline std::unique_ptr<TMemoryStream> streamOf(const Bytes& bytes) {
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return stream;
}

// Fills `tag` as a database file holds it, written with the tag library
// directly: the catalogue frame holding `catalogue`, then one "SESC" frame
// per entry of `frames`.
inline void fillDatabaseTag(Tid3v2tag& tag, const std::string& catalogue,
                            const std::vector<Bytes>& frames) {
    tag.FrameIndex.AddFrame("CATA");
    auto text = streamOf(Bytes(catalogue.begin(), catalogue.end()));
    tag.SetFrameData(1, *text, 0, false);
    for (const Bytes& data : frames) {
        const std::uint32_t k = tag.FrameIndex.AddFrame("SESC");
        auto stream = streamOf(data);
        tag.SetFrameData(k, *stream, 0, false);
    }
}

inline Bytes bytesOf(TMemoryStream& stream) {
    return Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetSize());
}

// Compressible but not trivial, different for every seed.
inline Bytes patternBytes(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + (i >> 4) * seed) & 0xFF);
    return bytes;
}

struct ReadResult {
    bool found = false;
    Bytes data;
    std::int64_t value1 = 0;
    std::int64_t value2 = 0;
    std::string frameID;
    std::int64_t position = -1;
};

inline ReadResult readEntry(TThumbDatabase& db, const std::string& fileName) {
    ReadResult r;
    auto stream = streamOf({0xEE, 0xEE}); // must come back emptied on failure
    r.found = db.ReadEntry(fileName, *stream, r.value1, r.value2, r.frameID);
    r.data = bytesOf(*stream);
    r.position = stream->GetPosition();
    return r;
}

inline bool addEntry(TThumbDatabase& db, const std::string& fileName, const Bytes& data,
                     bool compress = true, bool force = false, const std::string& frameID = "SESC",
                     std::int64_t value1 = -1, std::int64_t value2 = -1) {
    auto stream = streamOf(data);
    return db.AddEntry(fileName, *stream, value1, value2, frameID, compress, force);
}

} // namespace ravlo::test
