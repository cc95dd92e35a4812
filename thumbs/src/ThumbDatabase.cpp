// SPDX-License-Identifier: MIT

#include "thumbs/ThumbDatabase.h"

#include "Catalog.h"
#include "EntryKey.h"
#include "FrameAccess.h"
#include "platform/io/ConvertError.h"
#include "platform/io/Files.h"
#include "tags/id3v2.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace {

using namespace ravlo::detail;

constexpr char kCatalogFrameID[] = "CATA";
constexpr std::size_t kLinesPerEntry = 4;

// Line offsets inside an entry.
constexpr std::size_t kNameLine = 0;
constexpr std::size_t kSizeLine = 1;
constexpr std::size_t kUserValue1Line = 2;
constexpr std::size_t kUserValue2Line = 3;

std::size_t firstLineOf(std::int64_t entry) {
    return static_cast<std::size_t>(entry - 1) * kLinesPerEntry;
}

// Entry n's data lives in frame n + 1, behind the catalogue.
std::uint32_t frameOf(std::int64_t entry) {
    return static_cast<std::uint32_t>(entry + 1);
}

// The catalogue holds one line per field; a name with a line break would
// split into two lines and shift every later entry.
bool usableFileName(const std::string& fileName) {
    return !fileName.empty() && fileName.find_first_of("\r\n") == std::string::npos;
}

// Number of the first complete entry whose name line matches key, or 0.
// Only name lines take part: a file called "1234" must not find the entry
// whose size line reads 1234.
std::int64_t firstNameMatch(const std::vector<std::string>& catalog, const EntryKey& key) {
    const std::size_t entries = catalog.size() / kLinesPerEntry;
    for (std::size_t n = 0; n < entries; ++n) {
        if (key.matches(catalog[n * kLinesPerEntry + kNameLine]))
            return static_cast<std::int64_t>(n + 1);
    }
    return 0;
}

// Puts a frame's held data back as it was when the keeper was made, however
// the scope is left.
class HeldDataKept {
public:
    explicit HeldDataKept(TFrameEntry& entry)
        : entry_(entry), stored_(std::make_unique<TMemoryStream>()), dataFlags_(entry.DataFlags),
          sizeBeforeUnsync_(entry.SizeBeforeUnsync), dataLength_(entry.DataLength) {
        stored_->WriteBuffer(entry.Stream->GetMemory(), entry.Stream->GetSize());
    }
    ~HeldDataKept() {
        entry_.Stream = std::move(stored_);
        entry_.DataFlags = dataFlags_;
        entry_.SizeBeforeUnsync = sizeBeforeUnsync_;
        entry_.DataLength = dataLength_;
    }
    HeldDataKept(const HeldDataKept&) = delete;
    HeldDataKept& operator=(const HeldDataKept&) = delete;

private:
    TFrameEntry& entry_;
    std::unique_ptr<TMemoryStream> stored_;
    TFlagBytes dataFlags_;
    std::uint32_t sizeBeforeUnsync_;
    std::uint32_t dataLength_;
};

std::int64_t userValueAt(const std::vector<std::string>& catalog, std::size_t line) {
    return parseDecimal(catalog.at(line)).value_or(0);
}

} // namespace

int FindFrameByID(const Tid3v2tag& Tag, const std::string& FrameID) {
    for (std::uint32_t i = 1; i <= Tag.FrameIndex.FrameCount; ++i) {
        if (Tag.FrameIndex.GetFrameID(i) == FrameID)
            return static_cast<int>(i);
    }
    return 0;
}

TThumbDatabase::TThumbDatabase() : DatabaseTag(std::make_unique<Tid3v2tag>()) {}

TThumbDatabase::~TThumbDatabase() = default;

bool TThumbDatabase::LoadFromFile(const std::string& FileName) {
    Catalog.clear();
    EntryCount = 0;
    catalogRefused_ = false;
    // A damaged or foreign file yields whatever frames its load produced; a
    // missing one leaves the frames the tag holds.
    if (ravlo::io::FileExists(FileName))
        DatabaseTag->LoadFromFile(FileName, 0);
    int k = FindFrameByID(*DatabaseTag, kCatalogFrameID);
    if (k == 0)
        k = static_cast<int>(DatabaseTag->FrameIndex.AddFrame(kCatalogFrameID));
    const auto index = static_cast<std::uint32_t>(k);
    // This component never writes the catalogue transformed, but a file
    // rewritten by another tool may hold it so.
    makeHeldDataPlain(*DatabaseTag, index);
    // Read in place: the catalogue of a full folder is large.
    TMemoryStream& text = *DatabaseTag->FrameIndex.Entry(index).Stream;
    const std::string_view lines(reinterpret_cast<const char*>(text.GetMemory()),
                                 static_cast<std::size_t>(text.GetSize()));
    Catalog = splitCatalogLines(lines, MaxCatalogLines);
    // Text always splits into at least one line, unless it has too many.
    catalogRefused_ = !lines.empty() && Catalog.empty();
    EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);
    DatabaseFileName = FileName;
    return true;
}

std::int64_t TThumbDatabase::FindEntry(const std::string& FileName) {
    if (Catalog.empty())
        return 0;
    const EntryKey key(FileName, KeyFolder);
    const std::int64_t presentSize = ravlo::io::FileSizeOf(FileName);
    // Lines of an incomplete last entry are ignored: without its four lines
    // an entry cannot be told from damage.
    const std::size_t entries = Catalog.size() / kLinesPerEntry;
    for (std::size_t n = 0; n < entries; ++n) {
        const std::size_t first = n * kLinesPerEntry;
        if (!key.matches(Catalog[first + kNameLine]))
            continue;
        const std::string& sizeLine = Catalog[first + kSizeLine];
        const std::optional<std::int64_t> storedSize = parseDecimal(sizeLine);
        if (!storedSize)
            throw EConvertError("'" + sizeLine + "' is not a valid integer value");
        if (*storedSize == presentSize)
            return static_cast<std::int64_t>(n + 1);
    }
    return 0;
}

bool TThumbDatabase::ReadEntry(const std::string& FileName, TMemoryStream& Stream,
                               std::int64_t& UserValue1, std::int64_t& UserValue2,
                               std::string& FrameID) {
    try {
        Stream.Clear();
        const std::int64_t n = FindEntry(FileName);
        if (n == 0)
            return false;
        // Entry n is frame n + 1 only behind a catalogue in frame 1; in any
        // other layout the frame would belong to something else.
        if (FindFrameByID(*DatabaseTag, kCatalogFrameID) != 1)
            return false;
        const std::uint32_t k = frameOf(n);
        std::optional<HeldDataKept> kept;
        if (KeepEntriesAsStored)
            kept.emplace(DatabaseTag->FrameIndex.Entry(k));
        // Data that cannot be brought into plain form (a damaged deflate
        // stream, encryption) is no answer: the caller would take it as the
        // entry's data.
        if (!makeHeldDataPlain(*DatabaseTag, k)) {
            Stream.Clear();
            return false;
        }
        if (DatabaseTag->GetFrameData(k, Stream) != fdOK) {
            Stream.Clear();
            return false;
        }
        std::string frameID = DatabaseTag->FrameIndex.GetFrameID(k);
        Stream.SetPosition(0);
        const std::size_t first = firstLineOf(n);
        UserValue1 = userValueAt(Catalog, first + kUserValue1Line);
        UserValue2 = userValueAt(Catalog, first + kUserValue2Line);
        FrameID = std::move(frameID);
        return true;
    } catch (...) {
        Stream.Clear();
        return false;
    }
}

bool TThumbDatabase::AddEntry(const std::string& FileName, TMemoryStream& Stream,
                              std::int64_t UserValue1, std::int64_t UserValue2,
                              const std::string& FrameID, bool Compress, bool Force) {
    try {
        // The saver drops empty frames, which would hand every later entry
        // the data of its successor.
        if (Stream.GetSize() == 0 || !usableFileName(FileName))
            return false;
        const EntryKey key(FileName, KeyFolder);
        if (firstNameMatch(Catalog, key) != 0)
            return UpdateEntry(FileName, Stream, UserValue1, UserValue2, Force);

        // A new entry must land in frame EntryCount + 2; in a catalogue that
        // no longer pairs with the frames (damage, a foreign file) it would
        // not, and every later lookup would read the wrong data.
        TFrameIndex& frames = DatabaseTag->FrameIndex;
        const std::size_t entries = Catalog.size() / kLinesPerEntry;
        // Saved, a catalogue past the limit would load as no entry at all.
        if (catalogRefused_ || Catalog.size() + kLinesPerEntry > MaxCatalogLines)
            return false;
        if (Catalog.size() % kLinesPerEntry != 0 ||
            FindFrameByID(*DatabaseTag, kCatalogFrameID) != 1 || frames.FrameCount != entries + 1)
            return false;

        std::vector<std::string> lines = {key.line(),
                                          std::to_string(ravlo::io::FileSizeOf(FileName)),
                                          std::to_string(UserValue1), std::to_string(UserValue2)};
        // Room for the new lines before anything changes; grown geometrically,
        // as reserving just four more would copy the catalogue on every add.
        if (Catalog.capacity() < Catalog.size() + kLinesPerEntry)
            Catalog.reserve(std::max(2 * Catalog.capacity(), Catalog.size() + kLinesPerEntry));

        const std::uint32_t k = frames.AddFrame(FrameID);
        if (k == 0)
            return false;
        try {
            if (DatabaseTag->SetFrameData(k, Stream, 0, false) != fdOK) {
                frames.DeleteFrame(k);
                return false;
            }
        } catch (...) {
            frames.DeleteFrame(k);
            throw;
        }
        // Capacity is reserved: these moves cannot fail half-way.
        for (auto& line : lines)
            Catalog.push_back(std::move(line));
        EntryCount = static_cast<std::int64_t>(Catalog.size() / kLinesPerEntry);

        if (!Compress)
            return true;
        // The entry stays, uncompressed, when compression fails; the caller
        // learns of it through the result.
        const int m = frames.CompressFrame(k, 3);
        if (m == tfOK)
            frames.SetFrameFlags(
                k, 2, static_cast<std::uint8_t>(frames.GetFrameFlags(k, 2) | ffCompression));
        return m == tfOK;
    } catch (...) {
        return false;
    }
}

bool TThumbDatabase::UpdateEntry(const std::string& FileName, TMemoryStream& Stream,
                                 std::int64_t UserValue1, std::int64_t UserValue2, bool Force) {
    try {
        if (Stream.GetSize() == 0 || !usableFileName(FileName))
            return false;
        const EntryKey key(FileName, KeyFolder);
        const std::int64_t n = firstNameMatch(Catalog, key);
        if (n == 0)
            return false;
        const std::size_t first = firstLineOf(n);
        const std::int64_t storedSize = parseDecimal(Catalog[first + kSizeLine]).value_or(0);
        const std::int64_t presentSize = ravlo::io::FileSizeOf(FileName);
        if (storedSize == presentSize && !Force)
            return false;

        const std::uint32_t k = frameOf(n);
        DatabaseTag->FrameIndex.Entry(k); // a missing frame raises before anything changes
        std::vector<std::string> lines = {key.line(), std::to_string(presentSize),
                                          std::to_string(UserValue1), std::to_string(UserValue2)};
        replaceHeldData(*DatabaseTag, k, handedOverBytes(Stream));
        for (std::size_t i = 0; i < kLinesPerEntry; ++i)
            Catalog[first + i] = std::move(lines[i]);
        return true;
    } catch (...) {
        return false;
    }
}
