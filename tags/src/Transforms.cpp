#include "tags/id3v2.h"

int TFrameIndex::CompressFrame(std::uint32_t Index, std::uint8_t /*Level*/) { Entry(Index); return tfFailure; }
int TFrameIndex::DecompressFrame(std::uint32_t Index) { Entry(Index); return tfFailure; }
int TFrameIndex::ApplyUnsynchronisation(std::uint32_t Index) { Entry(Index); return tfFailure; }
int TFrameIndex::RemoveUnsynchronisation(std::uint32_t Index) { Entry(Index); return tfFailure; }
