// SPDX-License-Identifier: MIT

#include "Detail.h"
#include "SaveGuard.h"
#include "Saver.h"
#include "platform/io/FileReplacement.h"
#include "platform/io/Files.h"
#include "platform/io/InPlaceJournal.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>

// Moving the data behind the tag, writing the tag, and writing a whole new
// file for the crash-safe replacement.

namespace ravlo::detail {

namespace {

constexpr std::size_t kPiece = StagedWriter::kPiece;
// Bytes per kernel copy call: large enough to be fast, small enough for the
// progress to move.
constexpr std::int64_t kCopyChunk = 8 << 20;

void copyByPieces(THandleStream& from, std::int64_t fromPos, THandleStream& to, std::int64_t toPos,
                  std::int64_t count, SaveProgress& progress) {
    std::vector<std::uint8_t> buffer(kPiece);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, kPiece));
        from.SetPosition(fromPos);
        from.ReadBuffer(buffer.data(), static_cast<std::int64_t>(n));
        to.SetPosition(toPos);
        to.WriteBuffer(buffer.data(), static_cast<std::int64_t>(n));
        fromPos += static_cast<std::int64_t>(n);
        toPos += static_cast<std::int64_t>(n);
        count -= static_cast<std::int64_t>(n);
        progress.done(n);
    }
}

} // namespace

void StagedWriter::write(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        if (used_ == 0 && count >= kPiece) {
            file_.WriteBuffer(bytes, kPiece); // whole pieces pass straight through
            written_ += kPiece;
            bytes += kPiece;
            count -= kPiece;
            continue;
        }
        const std::size_t n = std::min(count, kPiece - used_);
        std::copy(bytes, bytes + n, buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
        used_ += n;
        bytes += n;
        count -= n;
        if (used_ == kPiece) {
            flush();
        }
    }
}

void StagedWriter::flush() {
    if (used_ > 0) {
        file_.WriteBuffer(buffer_.data(), static_cast<std::int64_t>(used_));
        written_ += used_;
        used_ = 0;
    }
}

void SaveProgress::crcFed(std::uint64_t bytes) {
    crcDone_ += bytes;
    if (crcTotal_ > 0) {
        tag_.ReportProgress(
            static_cast<std::uint8_t>(10 + 9 * std::min(crcDone_, crcTotal_) / crcTotal_));
    }
}

void SaveProgress::done(std::uint64_t bytes) {
    done_ += bytes;
    const std::uint64_t base = crcTotal_ > 0 ? 19 : 10;
    if (total_ > 0) {
        tag_.ReportProgress(
            static_cast<std::uint8_t>(base + (99 - base) * std::min(done_, total_) / total_));
    }
}

void copyRange(THandleStream& from, std::int64_t fromPos, THandleStream& to, std::int64_t toPos,
               std::int64_t count, SaveProgress& progress, bool startWriteback) {
    std::int64_t in = fromPos;
    std::int64_t out = toPos;
    while (count > 0) {
        const std::int64_t chunk = std::min(count, kCopyChunk);
        const std::int64_t n =
            ravlo::io::CopyFileRange(from.GetHandle(), in, to.GetHandle(), out, chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                      errno == EBADF)) {
            copyByPieces(from, in, to, out, count, progress);
            return;
        }
        if (n < 0) {
            const int code = errno;
            throw EWriteError("Copy failed", code);
        }
        if (n == 0) {
            throw EReadError("The file ended early");
        }
        count -= n;
        if (startWriteback) {
            // Only a hint: the caller's fsync still decides durability and
            // reports any error, so the result is not checked.
            ::sync_file_range(to.GetHandle(), out - n, n, SYNC_FILE_RANGE_WRITE);
        }
        progress.done(static_cast<std::uint64_t>(n));
    }
}

void Saver::moveInPlace() {
    const std::uint64_t start = offset_ + oldSize_; // first byte behind the old tag
    const std::uint64_t behind = fileSize_ - start;
    if (behind > 0 && newSize_ != oldSize_) {
        tag_.ReportProgress(tag_.Progress.load(), "Re-positioning audio data");
    }
    std::vector<std::uint8_t> transfer(kPiece);
    if (behind > 0 && newSize_ > oldSize_) {
        // Upwards, from the end: a piece only lands on bytes already moved.
        const std::uint64_t grow = newSize_ - oldSize_;
        for (std::uint64_t end = fileSize_; end > start;) {
            const std::uint64_t n = std::min<std::uint64_t>(kPiece, end - start);
            end -= n;
            file_.SetPosition(static_cast<std::int64_t>(end));
            file_.ReadBuffer(transfer.data(), static_cast<std::int64_t>(n));
            file_.SetPosition(static_cast<std::int64_t>(end + grow));
            file_.WriteBuffer(transfer.data(), static_cast<std::int64_t>(n));
            progress_.done(n);
        }
    } else if (behind > 0 && newSize_ < oldSize_) {
        // Downwards, from the front, then cut the freed end off.
        const std::uint64_t shrink = oldSize_ - newSize_;
        for (std::uint64_t pos = start; pos < fileSize_;) {
            const std::uint64_t n = std::min<std::uint64_t>(kPiece, fileSize_ - pos);
            file_.SetPosition(static_cast<std::int64_t>(pos));
            file_.ReadBuffer(transfer.data(), static_cast<std::int64_t>(n));
            file_.SetPosition(static_cast<std::int64_t>(pos - shrink));
            file_.WriteBuffer(transfer.data(), static_cast<std::int64_t>(n));
            pos += n;
            progress_.done(n);
        }
        file_.SetSize(static_cast<std::int64_t>(fileSize_ - shrink));
    } else if (behind == 0 && newSize_ < oldSize_) {
        file_.SetSize(static_cast<std::int64_t>(fileSize_ - (oldSize_ - newSize_)));
    }
}

std::uint16_t Saver::rewriteInPlace(bool dataMoves) {
    const std::uint64_t behind = fileSize_ - offset_ - oldSize_;
    // Moving the data is the one step a kill or a full disk could leave half
    // done: what it overwrites is kept in a journal until it is complete.
    std::optional<ravlo::io::InPlaceJournal> journal;
    if (dataMoves) {
        progress_.setTotal(fileSize_ - offset_ + newSize_ + behind);
        journal.emplace(fileName_, file_.GetHandle(), offset_,
                        static_cast<std::int64_t>(newSize_) - static_cast<std::int64_t>(oldSize_),
                        [&](std::int64_t n) { progress_.done(static_cast<std::uint64_t>(n)); });
        if (!journal->ready()) {
            return idrNoSafeMove;
        }
        // Someone who opened the file while the journal was written may be
        // writing it: the last moment to leave it as it was.
        if (!guard_.leaseIntact()) {
            journal->abandon();
            return idrFileInUse;
        }
    } else {
        progress_.setTotal(newSize_);
    }
    try {
        moveInPlace();
        writeTagBytes(file_, offset_);
        if (journal) {
            journal->complete();
        }
    } catch (const EStreamError&) {
        if (journal && !journal->undo()) {
            return idrSaveInterrupted;
        }
        throw;
    }
    return idrOK;
}

void Saver::writeTagBytes(TStream& target, std::int64_t position) {
    target.SetPosition(position);
    StagedWriter writer(target);
    std::vector<std::uint8_t> head = tagHeader();
    if (tag_.GetExtendedHeader()) {
        const auto ext = extendedHeader();
        head.insert(head.end(), ext.begin(), ext.end());
    }
    writer.write(head.data(), head.size());
    progress_.done(head.size());
    for (auto& frame : tag_.FrameIndex.Frames) {
        tag_.ReportProgress(tag_.Progress.load(), "Writing new tag");
        const auto h = frameHeader(frame);
        writer.write(h.data(), h.size());
        const auto heldSize = static_cast<std::size_t>(frame.Stream->GetSize());
        writer.write(frame.Stream->GetMemory(), heldSize);
        progress_.done(h.size() + heldSize);
    }
    static const std::array<std::uint8_t, kPiece> zeros{};
    for (std::uint64_t left = tag_.PaddingSize; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
        writer.write(zeros.data(), n);
        left -= n;
        progress_.done(n);
    }
    writer.flush();
}

std::uint16_t Saver::replaceSafely(ravlo::io::FileReplacement& replacement) {
    const std::uint64_t behindStart = offset_ + oldSize_;
    const std::uint64_t behind = fileSize_ - behindStart;
    progress_.setTotal(offset_ + behind + newSize_);
    THandleStream out(replacement.handle());
    copyRange(file_, 0, out, 0, offset_, progress_);
    writeTagBytes(out, offset_);
    tag_.ReportProgress(tag_.Progress.load(), "Re-positioning audio data");
    // The new file is fsynced by the commit before it replaces the old one;
    // starting its writeback while the copy runs overlaps the disk with the
    // copy.
    copyRange(file_, static_cast<std::int64_t>(behindStart), out,
              static_cast<std::int64_t>(offset_ + newSize_), static_cast<std::int64_t>(behind),
              progress_, true);
    // What was copied is what the file held when the save began, unless a
    // writer went on meanwhile: then the old file stays.
    if (const std::uint16_t r = guard_.check(); r != idrOK) {
        return r;
    }
    // A writer that opens the file while the commit runs (a slow flush)
    // waits on the lease, then writes into the file that has the name: the
    // old one, so the new one must not take it.
    if (!replacement.commit([&] { return guard_.leaseIntact(); })) {
        return idrFileInUse;
    }
    return idrOK;
}

} // namespace ravlo::detail
