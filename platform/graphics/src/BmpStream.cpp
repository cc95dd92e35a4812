// SPDX-License-Identifier: MIT

#include "BmpStream.h"

#include "platform/io/ByteOrder.h"
#include "platform/io/Streams.h"

#include <stdexcept>
#include <vector>

namespace ravlo::detail {

void WriteBmp(TStream& stream, int width, int height, const std::uint32_t* pixels,
              int bitsPerPixel) {
    const std::vector<std::uint8_t> bytes = EncodeBmp(width, height, pixels, bitsPerPixel);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

BmpImage ReadBmp(TStream& stream, std::int64_t maxPixels) {
    const std::int64_t start = stream.GetPosition();
    const std::int64_t available = stream.GetSize() - start;
    // The largest file a picture within the limit can need, plus room for
    // headers, masks and a palette some writers add even to 24-bit files.
    const std::int64_t limit = maxPixels * 4 + (std::int64_t{1} << 16);
    std::uint8_t head[14];
    if (available < static_cast<std::int64_t>(sizeof head)) {
        throw std::runtime_error("BMP: file too short");
    }
    stream.ReadBuffer(head, sizeof head);
    const std::int64_t declared = ravlo::io::ReadLE32(head + 2);
    // Some writers leave the declared size 0 or wrong: then take the rest.
    std::int64_t size = (declared >= 54 && declared <= available) ? declared : available;
    if (size > limit) {
        size = limit;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::copy(head, head + sizeof head, bytes.begin());
    stream.ReadBuffer(bytes.data() + sizeof head, size - static_cast<std::int64_t>(sizeof head));
    try {
        return DecodeBmp(bytes, maxPixels);
    } catch (...) {
        stream.SetPosition(start);
        throw;
    }
}

} // namespace ravlo::detail
