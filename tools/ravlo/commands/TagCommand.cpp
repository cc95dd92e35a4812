// SPDX-License-Identifier: MIT
//
// `ravlo tag`: dump, set, delete and save the ID3v2 tag of a file through
// the id3v2 unit. Every command that saves prints the save's result code
// with its meaning and exits 1 when it is 256 or more.

#include "commands/Commands.h"
#include "commands/TagDump.h"
#include "platform/io/Streams.h"
#include "tags/id3v2.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

namespace ravlo::cli {
namespace {

// The code as the library returned it, then its meaning.
std::string code(std::uint16_t value, TTagOperation operation) {
    // Room for "0x", four digits and the terminating zero, 7 characters in all; 16 bits never need
    // more than four hex digits. 256 prints as 0x0100.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return std::string(text) + " (" + TagResultText(value, operation) + ")";
}

// Spaces and colons are dropped wherever they stand, so "48:65 6c" becomes the bytes 48 65 6C.
// Either letter case works, a "0x" prefix is refused at the x, and an empty text gives no bytes.
std::vector<std::uint8_t> parseHex(const std::string& hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ' && c != ':') {
            digits += c;
        }
    }
    // Checked before decoding, because the inner loop below reads digits in pairs and would run
    // past the end on an odd count.
    if (digits.size() % 2 != 0) {
        throw CLI::ValidationError("--data-hex", "needs an even number of hex digits");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = digits[k];
            const int d = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
            if (d < 0) {
                throw CLI::ValidationError("--data-hex", "not a hex digit: " + std::string(1, c));
            }
            // The first digit of a pair is the high one: "4f" gives 4, then 4 * 16 + 15 = 79.
            value = value * 16 + static_cast<unsigned>(d);
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// Loads the file's tag for a change. A file without a tag gets a new one;
// any other load failure is reported and ends the command.
std::optional<int> loadForChange(Tid3v2tag& tag, const std::string& file) {
    // An empty optional tells the caller to go on with the tag; a value is the exit code to return
    // at once.
    const std::uint16_t result = tag.LoadFromFile(file, 0);
    if (idSucceeded(result) || result == idrNoTag) {
        if (result == idrNoTag) {
            tag.LoadResult = 0; // a file without a tag can receive one
        }
        return std::nullopt;
    }
    std::cout << "LoadFromFile: " << code(result, TTagOperation::Load) << "\n";
    return kExitFailure;
}

// Shared last step of set, delete and save, and the only place where they write the file. The
// result code goes to standard output on success as well as failure; the reason for a refusal, if
// there is one, goes to standard error.
int saveBack(Tid3v2tag& tag, const std::string& file, std::uint8_t version) {
    const std::uint16_t result = tag.SaveToFile(file, version, 255, 0);
    std::cout << "SaveToFile: " << code(result, TTagOperation::Save) << "\n";
    if (const char* why = TagSaveRefusal(result))
        std::cerr << "ravlo tag: " << file << ": nothing saved: " << why << "\n";
    return idSucceeded(result) ? kExitSuccess : kExitFailure;
}

// Frames are numbered from 1, which leaves 0 free to mean "not found". When several frames share
// an identifier the first one wins, so set and delete act on that one and leave the others.
std::uint32_t findFrame(const Tid3v2tag& tag, const std::string& id) {
    for (std::uint32_t i = 1; i <= tag.FrameIndex.FrameCount; ++i) {
        if (tag.FrameIndex.GetFrameID(i) == id) {
            return i;
        }
    }
    return 0;
}

// A frame identifier as the library stores it, or a usage error.
std::string frameId(const std::string& id) {
    // A throwaway index does the checking: AddFrame returns 0 for an identifier it does not
    // accept. Reading the identifier back as frame 1 gives the stored form, which is what
    // findFrame compares with.
    TFrameIndex probe;
    if (probe.AddFrame(id) == 0) {
        throw CLI::ValidationError("ID", "a frame identifier is 4 characters A-Z, 0-9");
    }
    return probe.GetFrameID(1);
}

struct SetOptions {
    std::string file, id, dataFile, dataHex;
    bool compress = false, unsync = false;
};

// Checks the arguments and reads the new data before loading the tag, then changes the tag in
// memory only. Each early return therefore leaves the file as it was; just the final saveBack
// writes it.
int runSet(const SetOptions& o, CLI::App& cmd) {
    const std::string id = frameId(o.id);
    // The excludes link in addTagCommands already refuses both options together; this also catches
    // the case where neither is given.
    if (cmd.count("--data-file") + cmd.count("--data-hex") != 1) {
        throw CLI::ValidationError("data", "give exactly one of --data-file and --data-hex");
    }
    TMemoryStream data;
    if (!o.dataFile.empty()) {
        try {
            data.LoadFromFile(o.dataFile);
        } catch (const EStreamError& e) {
            std::cout << "Cannot read " << o.dataFile << ": " << e.what() << "\n";
            return kExitFailure;
        }
    } else {
        auto bytes = parseHex(o.dataHex);
        data.Assign(std::move(bytes));
    }
    data.Seek(0, soEnd);
    Tid3v2tag tag;
    if (auto failed = loadForChange(tag, o.file)) {
        return *failed;
    }
    // An existing frame is reused, so it keeps its place in the tag; otherwise a new one is added
    // and its number used from here on.
    std::uint32_t index = findFrame(tag, id);
    if (index == 0) {
        index = tag.FrameIndex.AddFrame(id);
    }
    // New data replaces the frame's data whole, in plain form.
    TFrameEntry& frame = tag.FrameIndex.Entry(index);
    // The second flag set holds the compression and unsynchronisation bits. Left over from the old
    // data, they would describe the new plain bytes wrongly. The other flags of an existing frame
    // are not touched.
    frame.FrameFlags[2] = frame.DataFlags[2] = 0;
    frame.DataLength = 0;
    frame.Stream->Clear();
    const std::uint8_t copied = tag.SetFrameData(index, data, 0, false);
    if (copied != fdOK) {
        std::cout << "SetFrameData: " << int(copied) << "\n";
        return kExitFailure;
    }
    // The flag follows only when CompressFrame reports tfOK, so the frame is not marked as
    // compressed when compression failed. The new bit is OR-ed in to keep the flags already set.
    if (o.compress && tag.FrameIndex.CompressFrame(index, 3) == tfOK) {
        tag.FrameIndex.SetFrameFlags(index, 2,
                                     tag.FrameIndex.GetFrameFlags(index, 2) | ffCompression);
    }
    // Comes after compression and also ORs its bit in, so a frame given both options carries both
    // flags.
    if (o.unsync) {
        tag.FrameIndex.SetFrameFlags(index, 2,
                                     tag.FrameIndex.GetFrameFlags(index, 2) | ffUnsynchronisation);
    }
    return saveBack(tag, o.file, 255);
}

// Deletes one frame per call; with duplicates, the next run removes the next one. An identifier
// that is not in the tag counts as a failure, and the file is not rewritten.
int runDelete(const std::string& file, const std::string& rawId) {
    const std::string id = frameId(rawId);
    Tid3v2tag tag;
    if (auto failed = loadForChange(tag, file)) {
        return *failed;
    }
    const std::uint32_t index = findFrame(tag, id);
    if (index == 0) {
        std::cout << "No frame " << id << "\n";
        return kExitFailure;
    }
    tag.FrameIndex.DeleteFrame(index);
    return saveBack(tag, file, 255);
}

// Version 0 stands for "not given", since the option accepts only 3 and 4. The padding mode needs
// an optional instead, because 0 is itself a valid mode.
struct SaveOptions {
    std::string file;
    int version = 0;
    bool tagUnsync = false, crc = false, noSafeSave = false;
    std::optional<int> paddingMode;
};

// Options are applied to the loaded tag just before saving. The unsynchronisation and CRC switches
// can only turn a setting on; without them nothing is called, and what the tag holds after loading
// stays. The padding mode likewise changes only when given.
int runSave(const SaveOptions& o) {
    Tid3v2tag tag;
    if (auto failed = loadForChange(tag, o.file)) {
        return *failed;
    }
    if (o.tagUnsync) {
        tag.SetUnsynchronisation(true);
    }
    if (o.crc) {
        tag.SetCRCPresent(true);
    }
    if (o.paddingMode) {
        // The range check on the option limits the value to 0 to 2, so the narrowing loses
        // nothing.
        tag.PaddingMode = static_cast<std::uint8_t>(*o.paddingMode);
    }
    // Unlike the settings above, this one is assigned on every run, whether or not the switch was
    // given.
    tag.SafeSave = !o.noSafeSave;
    // Without --version this passes 255, the same value that set and delete use.
    return saveBack(tag, o.file, o.version == 0 ? 255 : static_cast<std::uint8_t>(o.version));
}

} // namespace

// The callbacks run while the command line is parsed, after this function has returned. The option
// variables are therefore static, and exitCode, captured by reference, must outlive the parsing.
void addTagCommands(CLI::App& app, int& exitCode) {
    CLI::App* tag = app.add_subcommand("tag", "Read and change the ID3v2 tag of a file");
    // Exactly one subcommand is required, so a bare "ravlo tag" is a usage error.
    tag->require_subcommand(1);

    CLI::App* dump = tag->add_subcommand("dump", "Print the tag's header values and frames");
    static std::string dumpFile;
    static std::int64_t dumpOffset = 0;
    static bool dumpJson = false;
    dump->add_option("FILE", dumpFile, "File holding the tag")->required();
    dump->add_option("--offset", dumpOffset, "File offset of the tag header")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // The validator sees the raw text before it is converted to a number, so "-1",
                // "+5", "0x10" and an empty value are all refused with the message below. An empty
                // return string means the value is accepted.
                const bool digits =
                    !text.empty() && std::all_of(text.begin(), text.end(),
                                                 [](char c) { return c >= '0' && c <= '9'; });
                return digits
                           ? std::string()
                           : "--offset is a byte count in the file, 0 or more, not '" + text + "'";
            },
            "BYTES"));
    dump->add_flag("--json", dumpJson, "Print one JSON object");
    dump->callback([&exitCode] { exitCode = runTagDump(dumpFile, dumpOffset, dumpJson); });

    CLI::App* set = tag->add_subcommand(
        "set", "Replace the first frame with an identifier, or append one, and save");
    static SetOptions setOptions;
    set->add_option("FILE", setOptions.file, "File to change")->required();
    set->add_option("ID", setOptions.id, "Frame identifier, 4 characters A-Z 0-9")->required();
    auto* dataFile = set->add_option("--data-file", setOptions.dataFile, "Frame data from a file");
    auto* dataHex = set->add_option("--data-hex", setOptions.dataHex, "Frame data as hex digits");
    dataFile->excludes(dataHex);
    set->add_flag("--compress", setOptions.compress, "Store the frame zlib-compressed");
    set->add_flag("--unsync", setOptions.unsync, "Store the frame unsynchronised");
    // Passes the subcommand itself along, because runSet asks it which data options were given.
    // Errors that runSet throws as CLI::ValidationError leave through the parser like its own.
    set->callback([&exitCode, set] { exitCode = runSet(setOptions, *set); });

    CLI::App* del = tag->add_subcommand("delete", "Delete the first frame with an identifier");
    static std::string deleteFile, deleteId;
    del->add_option("FILE", deleteFile, "File to change")->required();
    del->add_option("ID", deleteId, "Frame identifier")->required();
    del->callback([&exitCode] { exitCode = runDelete(deleteFile, deleteId); });

    CLI::App* save = tag->add_subcommand("save", "Load the tag and save it back with options");
    static SaveOptions saveOptions;
    save->add_option("FILE", saveOptions.file, "File to rewrite")->required();
    save->add_option("--version", saveOptions.version, "Major version to write")
        ->check(CLI::IsMember({3, 4}));
    save->add_flag("--tag-unsync", saveOptions.tagUnsync, "Unsynchronise the whole tag");
    save->add_flag("--crc", saveOptions.crc, "Write an extended header with a CRC-32");
    save->add_option("--padding-mode", saveOptions.paddingMode,
                     "0 keep, 1 re-pad when growing, 2 always re-pad")
        ->check(CLI::Range(0, 2));
    save->add_flag("--no-safe-save", saveOptions.noSafeSave,
                   "Move the data behind the tag in place instead of replacing the file");
    save->callback([&exitCode] { exitCode = runSave(saveOptions); });
}

} // namespace ravlo::cli
