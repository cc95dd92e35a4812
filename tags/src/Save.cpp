#include "tags/id3v2.h"

std::uint16_t Tid3v2tag::SaveToFile(const std::string& /*FileName*/, std::uint8_t /*Version*/,
                                    std::uint8_t /*Revision*/, std::int64_t /*Offset*/) {
    return idrFileNotFound;
}
