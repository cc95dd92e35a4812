// SPDX-License-Identifier: MIT

#pragma once

// The stream hierarchy the libraries read and write through: an abstract
// TStream, a growable in-memory TMemoryStream, THandleStream over a POSIX file
// descriptor it does not own, TFileStream that opens (and closes) a file, and
// TStringStream over a std::string. Code that accepts "a file or a memory
// stream" checks the dynamic type, so the last two exist as streams that are
// neither.
//
// Errors are exceptions of the EStreamError family. Read and Write return the
// number of bytes moved (a short count is not an error); ReadBuffer and
// WriteBuffer insist on the full count.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Where Seek's offset counts from.
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// The stream classes' failures: what() says what failed, ErrorCode why.
class EStreamError : public std::runtime_error {
public:
    // `message` for what(); `errorCode` the errno of the failed call.
    explicit EStreamError(const std::string& message, int errorCode = 0)
        : std::runtime_error(message), ErrorCode(errorCode) {}
    int ErrorCode; // errno of the failed call; 0 when the system gave none
};

// A read that failed or returned fewer bytes than demanded.
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A write that failed or wrote fewer bytes than demanded.
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A file that could not be opened or created.
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Any other failure of the operating system: seek, truncate, stat, sync.
class EInOutError : public EStreamError {
public:
    // The message says what failed; errorCode is its errno.
    EInOutError(const std::string& message, int errorCode) : EStreamError(message, errorCode) {}
};

// A stream of bytes with a position. Not thread-safe: one thread uses one
// stream at a time.
class TStream {
public:
    TStream() = default;
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Up to Count bytes into Buffer from the position; the bytes read.
    virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
    // Count bytes from Buffer at the position; the bytes written.
    virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
    // Returns the new position.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    // The size in bytes (the default seeks to the end and back).
    virtual std::int64_t GetSize();
    // Grows (zero-filled) or truncates; the position is kept, clamped for
    // memory streams. The default raises EStreamError: not every stream can.
    virtual void SetSize(std::int64_t NewSize);

    //@{
    // The position, in bytes from the start.
    std::int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t Position) { Seek(Position, soBeginning); }
    //@}

    //@{
    // Raise EReadError / EWriteError unless exactly Count bytes moved.
    void ReadBuffer(void* Buffer, std::int64_t Count);
    void WriteBuffer(const void* Buffer, std::int64_t Count);
    //@}

    // Copies Count bytes from Source's position; Count 0 copies the whole of
    // Source from its start. Returns the bytes copied. Memory use is bounded
    // by one fixed-size buffer.
    std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

namespace ravlo::io::detail {

// Reading, writing and seeking over bytes held in one growable container;
// the memory and string streams differ only in the container they expose.
template <typename Bytes> class ContiguousStream : public TStream {
public:
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t NewSize) override;

protected:
    ContiguousStream() = default;
    explicit ContiguousStream(Bytes data) : data_(std::move(data)) {}

    Bytes data_;
    std::int64_t position_ = 0;
};

extern template class ContiguousStream<std::vector<std::uint8_t>>;
extern template class ContiguousStream<std::string>;

} // namespace ravlo::io::detail

// Bytes in memory, owned by the stream, grown as written.
class TMemoryStream : public ravlo::io::detail::ContiguousStream<std::vector<std::uint8_t>> {
public:
    TMemoryStream() = default;

    // The bytes, GetSize() of them; valid until the next size change.
    //@{
    std::uint8_t* GetMemory() { return data_.data(); }
    const std::uint8_t* GetMemory() const { return data_.data(); }
    //@}

    void Clear();                            // size and position 0, memory released
    void LoadFromStream(TStream& Source);    // replaces the content with all of Source
    void SaveToStream(TStream& Destination); // writes all of it at Destination's position
    // Replaces the content with the file's; raises EFOpenError, EReadError.
    void LoadFromFile(const std::string& FileName);
    // Creates (or truncates) the file and writes the content into it.
    void SaveToFile(const std::string& FileName);

    //@{
    // Takes over (or hands out) a buffer without copying.
    void Assign(std::vector<std::uint8_t>&& Bytes);
    std::vector<std::uint8_t> Release();
    //@}
};

// A stream over an open file descriptor. The descriptor stays the caller's:
// the stream never closes it.
class THandleStream : public TStream {
public:
    explicit THandleStream(int Handle) : handle_(Handle) {} // not owned

    //@{
    // TStream's, on the descriptor; failures of the system raise
    // EReadError, EWriteError or EInOutError.
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t GetSize() override;
    void SetSize(std::int64_t NewSize) override;
    //@}

    int GetHandle() const { return handle_; } // the descriptor
    // Pushes written data to the device (fsync); raises EInOutError.
    void FlushToDisk();

protected:
    int handle_; // the descriptor, not owned
};

// File open modes: one access mode or'ed with one share mode, or fmCreate.
// POSIX has no mandatory sharing, so the share modes are accepted and only
// documented intent.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyRead = 0x0030;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
inline constexpr std::uint16_t fmCreate = 0xFF00; // create or truncate, read and write

// A file opened by name, closed when the stream goes.
class TFileStream : public THandleStream {
public:
    // Throws EFOpenError when the file cannot be opened or created.
    TFileStream(const std::string& FileName, std::uint16_t Mode);
    ~TFileStream() override;

    const std::string& GetFileName() const { return fileName_; } // the name it was opened by

private:
    std::string fileName_;
};

// A stream over text held in memory; neither a file nor a memory stream.
class TStringStream : public ravlo::io::detail::ContiguousStream<std::string> {
public:
    // Starts with DataString, at position 0.
    explicit TStringStream(std::string DataString = {}) : ContiguousStream(std::move(DataString)) {}

    const std::string& GetDataString() const { return data_; } // the text held
};
