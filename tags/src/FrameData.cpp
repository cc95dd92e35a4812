#include "tags/id3v2.h"

std::uint8_t Tid3v2tag::GetFrameData(std::uint32_t /*Index*/, TStream& /*Stream*/) { return fdBadIndex; }

std::uint8_t Tid3v2tag::SetFrameData(std::uint32_t /*Index*/, TStream& /*Stream*/,
                                     std::uint32_t /*Position*/, bool /*Insert*/) {
    return fdBadIndex;
}
