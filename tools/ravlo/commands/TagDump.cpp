// SPDX-License-Identifier: MIT

#include "commands/TagDump.h"

#include "commands/Commands.h"
#include "tags/id3v2.h"

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <optional>

namespace ravlo::cli {
namespace {

// Loads an ID3v2 tag and prints it as text or JSON, header values first and then one entry per
// frame. runTagDump drives it: after the load and the head, describe turns each frame into a
// FrameInfo, which a text or JSON printer writes before the next frame is touched. Hashing the
// plain data means decoding inside the loaded tag and then emptying the frame's stream, so a frame
// can be described only once per load. Apart from this, the end of the code puts failed tag saves
// into words.
std::string sha256(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The digits argument is a minimum width, not a limit: 0x1A with 4 digits gives "0x001A", while a
// larger value is printed in full.
std::string hexByte(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// What is printed of one frame, copied out so that it outlives the frame's stream. plainSha and
// plainSize are set together or both left empty.
struct FrameInfo {
    std::string id;
    std::uint8_t frameFlags[2];
    std::uint8_t dataFlags[2];
    std::uint32_t dataLength;
    std::int64_t size;
    std::string heldSha;
    std::optional<std::string> plainSha; // none: cannot be made plain
    std::optional<std::int64_t> plainSize;
};

// Reads frame i's facts, then brings its data to plain form, hashes it and
// lets it go: the dump holds one frame inflated at a time, however many the
// tag holds (the tag is thrown away afterwards).
FrameInfo describe(Tid3v2tag& tag, std::uint32_t i) {
    TFrameIndex& f = tag.FrameIndex;
    TMemoryStream& held = *f.Entry(i).Stream;
    // Everything here must be read before the decoding below, which works on the same frame. The
    // braces evaluate their entries in order, and the held hash covers the bytes as the load left
    // them.
    FrameInfo info{f.GetFrameID(i),
                   {f.GetFrameFlags(i, 1), f.GetFrameFlags(i, 2)},
                   {f.GetDataFlags(i, 1), f.GetDataFlags(i, 2)},
                   f.GetDataLength(i),
                   f.GetFrameSize(i),
                   sha256(held.GetMemory(), static_cast<std::size_t>(held.GetSize())),
                   std::nullopt,
                   std::nullopt};
    // True once the data is in plain form. Unsynchronisation goes first because ID3v2 applies it
    // after compression when writing, so the decompressor needs it undone.
    const auto plainSha = [&]() -> bool {
        if (f.IsEncrypted(i))
            return false;
        if (f.IsUnsynchronised(i) && f.RemoveUnsynchronisation(i) != tfOK)
            return false;
        if (f.IsCompressed(i)) {
            // A size mismatch still counts as plain: the hash and size then describe what
            // decompression produced, which may differ from the length the frame states.
            const int r = f.DecompressFrame(i);
            if (r != tfOK && r != tfSizeMismatch)
                return false;
        }
        return true;
    }();
    // Looked up again instead of reusing held, so nothing here depends on decoding having kept the
    // same stream object.
    TMemoryStream& plain = *f.Entry(i).Stream;
    if (plainSha) {
        info.plainSha = sha256(plain.GetMemory(), static_cast<std::size_t>(plain.GetSize()));
        info.plainSize = plain.GetSize();
    }
    // Reached on the failure path too, so encrypted and undecodable frames also give up their
    // data.
    plain.Clear();
    return info;
}

void printTextHead(const Tid3v2tag& tag, std::uint16_t result) {
    std::cout << "Result: " << hexByte(result, 4) << " ("
              << TagResultText(result, TTagOperation::Load) << ")\n"
              << "Loaded: " << (tag.Loaded ? "True" : "False") << "\n"
              << "Version: 2." << int(tag.MajorVersion) << "." << int(tag.Revision) << "\n"
              << "Flags: " << hexByte(tag.Flags, 2) << "\n"
              << "TagSize: " << tag.TagSize << "\n"
              << "PaddingSize: " << tag.PaddingSize << "\n"
              << "ExtendedHeaderSize: " << tag.ExtendedHeaderSize << "\n"
              << "ExtendedFlags: " << hexByte(tag.ExtendedFlags, 2) << "\n"
              << "CRC32: " << hexByte(tag.CRC32, 8) << "\n"
              << "Restrictions: " << hexByte(tag.Restrictions, 2) << "\n"
              << "Frames: " << tag.FrameIndex.FrameCount << "\n";
}

// A frame without a plain form shows "-" as its hash and no byte count.
void printTextFrame(std::uint32_t n, const FrameInfo& f) {
    std::cout << "  " << n << " " << f.id << "  FrameFlags " << hexByte(f.frameFlags[0], 2) << " "
              << hexByte(f.frameFlags[1], 2) << "  DataFlags " << hexByte(f.dataFlags[0], 2) << " "
              << hexByte(f.dataFlags[1], 2) << "  DataLength " << f.dataLength << "  size "
              << f.size << "\n"
              << "     held  sha256 " << f.heldSha << "\n"
              << "     plain sha256 " << (f.plainSha ? *f.plainSha : std::string("-"))
              << (f.plainSize ? "  (" + std::to_string(*f.plainSize) + " bytes)" : "") << "\n";
}

// The object without its closing brace: the frames follow as they are read,
// so a tag of many frames is never held as one JSON document.
void printJsonHead(const Tid3v2tag& tag, std::uint16_t result) {
    // Flags and checksums are plain numbers here, not the hex text of the other output: flags of
    // 0x80 appear as 128.
    const nlohmann::json head = {{"result", result},
                                 {"result_text", TagResultText(result, TTagOperation::Load)},
                                 {"loaded", tag.Loaded},
                                 {"version", tag.MajorVersion},
                                 {"revision", tag.Revision},
                                 {"flags", tag.Flags},
                                 {"tag_size", tag.TagSize},
                                 {"padding", tag.PaddingSize},
                                 {"extended_header_size", tag.ExtendedHeaderSize},
                                 {"extended_flags", tag.ExtendedFlags},
                                 {"crc32", tag.CRC32},
                                 {"restrictions", tag.Restrictions}};
    std::string text = head.dump(2);
    // Cutting two characters relies on the indented dump; a compact one would end in part of a
    // value and the brace.
    text.resize(text.size() - 2); // the closing "\n}"
    std::cout << text << ",\n  \"frames\": [";
}

void printJsonFrame(std::uint32_t n, const FrameInfo& f) {
    // Both plain keys are present for every frame, with null where no plain form was reached.
    const nlohmann::json frame = {
        {"id", f.id},
        {"frame_flags", {f.frameFlags[0], f.frameFlags[1]}},
        {"data_flags", {f.dataFlags[0], f.dataFlags[1]}},
        {"data_length", f.dataLength},
        {"size", f.size},
        {"held_sha256", f.heldSha},
        {"plain_sha256", f.plainSha ? nlohmann::json(*f.plainSha) : nlohmann::json()},
        {"plain_size", f.plainSize ? nlohmann::json(*f.plainSize) : nlohmann::json()}};
    // The separator goes before a frame, so no comma trails the last one. This relies on the
    // numbering starting at 1.
    std::cout << (n == 1 ? "\n    " : ",\n    ") << frame.dump();
}

} // namespace

int runTagDump(const std::string& fileName, std::int64_t offset, bool json) {
    Tid3v2tag tag;
    // A failed load does not end the run: the head and whatever frames were counted are still
    // printed, and the result decides the exit code at the end.
    const std::uint16_t result = tag.LoadFromFile(fileName, offset);
    const std::uint32_t count = tag.FrameIndex.FrameCount;
    if (json)
        printJsonHead(tag, result);
    else
        printTextHead(tag, result);
    // Frames are numbered from 1, so the last one is count itself.
    for (std::uint32_t i = 1; i <= count; ++i) {
        const FrameInfo info = describe(tag, i);
        if (json)
            printJsonFrame(i, info);
        else
            printTextFrame(i, info);
    }
    // Closes the array and the object that printJsonHead left open. Without frames the brackets
    // meet on one line as "[]".
    if (json)
        std::cout << (count > 0 ? "\n  ]\n}\n" : "]\n}\n");
    return idSucceeded(result) ? kExitSuccess : kExitFailure;
}

} // namespace ravlo::cli

namespace ravlo::cli {

const char* TagSaveRefusal(std::uint16_t result) {
    // Only the high byte selects the reason; the low byte is ignored, so 0x1203 would be looked up
    // as 0x1200.
    switch (result & 0xFF00) {
    case idrFileChanged:
        return "the file changed since it was read (another program may be writing it)";
    case idrFileInUse:
        return "the file is open in another program, which may be writing it";
    case idrTagTooLarge:
        return "the tag or one of its frames is 256 MiB or more, which ID3v2 cannot describe";
    case idrNoLeadingTag:
        return "its format (MP4, Ogg, WAVE, AIFF, Matroska, ...) takes no ID3v2 tag in front";
    case idrTagFurtherIn:
        return "it has an ID3v2 tag behind other bytes, which a new tag in front would hide";
    case idrNoSafeMove:
        return "its audio would move within the file, and there is no room beside it for the "
               "copy that keeps that safe (full disk, no inode free, or a folder that takes no "
               "new file)";
    case idrSaveInterrupted:
        return "an earlier save of it was interrupted and could not be undone yet; the copy of "
               "its old bytes stays beside it";
    // Callers must test for null before printing.
    default:
        return nullptr;
    }
}

} // namespace ravlo::cli
