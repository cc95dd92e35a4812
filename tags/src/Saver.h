// SPDX-License-Identifier: MIT

#pragma once

// One save's working state, split over Save.cpp (the stages that prepare the
// model), SaveLayout.cpp (header bytes, sizing, CRC, padding) and SaveIO.cpp
// (moving the data behind the tag, writing, the new file of a replacement).

#include "tags/id3v2.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ravlo::io {
class FileReplacement;
}

namespace ravlo::detail {

// Collects writes into 16384-byte pieces, so the file sees full 16 KiB
// writes except the last of each stage. The file must not be repositioned
// while bytes wait: every stage ends with flush().
class StagedWriter {
public:
    static constexpr std::size_t kPiece = 16384;

    explicit StagedWriter(TStream& file) : file_(file) {}
    void write(const std::uint8_t* bytes, std::size_t count);
    void flush();
    // Bytes handed to the file so far.
    std::uint64_t written() const { return written_; }

private:
    TStream& file_;
    std::array<std::uint8_t, kPiece> buffer_{};
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

// Rising percentage from 10 to 100 over the bytes a save moves and writes.
class SaveProgress {
public:
    explicit SaveProgress(Tid3v2tag& tag) : tag_(tag) {}
    void setCrcWork(std::uint64_t bytes) { crcTotal_ = bytes; }
    void crcFed(std::uint64_t bytes);
    void setTotal(std::uint64_t bytes) { total_ = bytes; }
    void done(std::uint64_t bytes);

private:
    Tid3v2tag& tag_;
    std::uint64_t crcTotal_ = 0;
    std::uint64_t crcDone_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
};

class SaveGuard;

// A flag the library declares but never applies (Save.cpp).
struct UnappliedFlag;

class Saver {
public:
    Saver(Tid3v2tag& tag, TFileStream& file, std::string fileName, std::uint32_t offset,
          const SaveGuard& guard)
        : tag_(tag), file_(file), fileName_(std::move(fileName)), offset_(offset), guard_(guard),
          progress_(tag) {}

    // The save proper, with the file open. I/O errors become
    // result codes here, with the warnings gathered so far.
    std::uint16_t run(std::uint8_t version, std::uint8_t revision);

private:
    // Save.cpp
    std::uint16_t writeTag(std::uint8_t version, std::uint8_t revision);
    std::uint16_t prepareFrames();
    // prepareFrames' steps, in order; those that may refuse the save answer
    // its result code, idrOK to go on.
    void spreadUnsynchronisation();
    std::uint16_t tidyFrames();
    std::uint16_t fillDataLengths();
    void applyCompression();
    std::uint16_t checkUnappliedFlag(const UnappliedFlag& rule);
    void applyUnsynchronisation();
    std::uint16_t checkFrameSizes() const;
    void findOldTag();

    // SaveTarget.cpp: idrOK when a new tag may go in front of the bytes at
    // the offset.
    std::uint16_t checkTarget();

    // SaveLayout.cpp
    std::vector<std::uint8_t> frameHeader(const TFrameEntry& frame) const;
    std::vector<std::uint8_t> tagHeader() const;
    std::vector<std::uint8_t> extendedHeader() const;
    // v3 with whole-tag unsynchronisation: the padding-size and CRC fields
    // as they are written.
    std::vector<std::uint8_t> v3ExtendedFields() const;
    void sizeTag();
    void choosePadding();

    // SaveIO.cpp
    // The file rewritten where it is; with dataMoves, under a journal that
    // keeps the old bytes until the rewrite is complete. idrOK, or
    // idrNoSafeMove / idrSaveInterrupted; raises the stream errors.
    std::uint16_t rewriteInPlace(bool dataMoves);
    void moveInPlace();
    void writeTagBytes(TStream& target, std::int64_t position);
    // idrOK, or the guard's result when the file changed before the commit
    // (the replacement is then abandoned).
    std::uint16_t replaceSafely(ravlo::io::FileReplacement& replacement);

    Tid3v2tag& tag_;
    TFileStream& file_;
    std::string fileName_;
    std::uint32_t offset_;
    const SaveGuard& guard_;
    SaveProgress progress_;

    std::uint8_t version_ = 3;
    std::uint16_t warnings_ = 0;
    std::uint64_t fileSize_ = 0; // the file's size before anything moves
    std::uint64_t oldSize_ = 0;  // the tag found in the file, header included
    std::uint64_t newSize_ = 0;  // the tag written, header and padding included
    std::uint32_t crc_ = 0xFFFFFFFF;
    std::uint32_t crcValue_ = 0; // the value written
};

// Copies Count bytes from one file position to another (same or different
// files), in the kernel where it can. Counts as mutations for the
// fault-injection hooks; raises EReadError / EWriteError. With
// StartWriteback, each copied chunk is handed to the disk at once, so that a
// later fsync of the target finds little left to write.
void copyRange(THandleStream& from, std::int64_t fromPos, THandleStream& to, std::int64_t toPos,
               std::int64_t count, SaveProgress& progress, bool startWriteback = false);

} // namespace ravlo::detail
