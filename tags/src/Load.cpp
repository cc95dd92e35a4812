#include "tags/id3v2.h"

std::uint16_t Tid3v2tag::LoadFromFile(const std::string& /*FileName*/, std::int64_t /*Offset*/) {
    return idrFileNotFound;
}
