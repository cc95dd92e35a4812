// SPDX-License-Identifier: MIT
//
// `ravlo db`: list, add, read, delete and prune the entries of a thumbnail
// database file.
// Each subcommand prints the Boolean results of the database operations it
// runs, as "Operation: True" lines, and exits 1 when the one that matters
// answered False.

#include "batch/ProgressLine.h"
#include "commands/Commands.h"
#include "commands/DbRemove.h"
#include "commands/InputProblem.h"
#include "platform/io/Streams.h"
#include "tags/id3v2.h"
#include "thumbs/ThumbDatabase.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ravlo::cli {
namespace {

const char* boolText(bool value) {
    return value ? "True" : "False";
}

// The whole line must be one decimal number that fits 64 bits: "-1" is read, while an empty line,
// "+5", "12 " or an overflowing value gives none.
std::optional<std::int64_t> decimalLine(const std::string& line) {
    std::int64_t value = 0;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(line.data(), end, value);
    if (line.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The optional fields keep "absent or unreadable" apart from a real 0 or -1; they are printed as a
// dash in text and as null in JSON.
struct EntryInfo {
    std::string name;
    std::optional<std::int64_t> storedSize;
    std::optional<std::int64_t> value1;
    std::optional<std::int64_t> value2;
    std::optional<std::string> frameID;
    std::optional<std::int64_t> dataSize; // plain size; none when it cannot be made plain
    bool compressed = false;
};

// What the catalogue and the frames say about entry n, read straight from
// the loaded tag (ReadEntry would insist on the file being present). Entry
// n's data is frame n + 1 only behind a catalogue in frame 1; in any other
// layout no frame is shown as an entry's, as ReadEntry reads none.
EntryInfo describeEntry(TThumbDatabase& db, std::int64_t n, bool framesPaired) {
    const auto first = static_cast<std::size_t>(n - 1) * 4;
    EntryInfo info;
    info.name = db.Catalog[first];
    info.storedSize = decimalLine(db.Catalog[first + 1]);
    info.value1 = decimalLine(db.Catalog[first + 2]);
    info.value2 = decimalLine(db.Catalog[first + 3]);
    TFrameIndex& frames = db.DatabaseTag->FrameIndex;
    const auto k = static_cast<std::uint32_t>(n + 1);
    if (!framesPaired || k > frames.FrameCount)
        return info;
    info.frameID = frames.GetFrameID(k);
    info.compressed = frames.GetCompression(k);
    // The object is thrown away afterwards, so the frame may be inflated;
    // its data goes once measured, so the listing holds one frame inflated
    // at a time, however many the database holds.
    if (frames.IsUnsynchronised(k))
        frames.RemoveUnsynchronisation(k);
    if (frames.IsCompressed(k))
        frames.DecompressFrame(k);
    if (!frames.IsUnsynchronised(k) && !frames.IsCompressed(k) && !frames.IsEncrypted(k))
        info.dataSize = frames.GetFrameSize(k);
    frames.Entry(k).Stream->Clear();
    return info;
}

template <typename T> nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

template <typename T> std::string orDash(const std::optional<T>& value) {
    if (!value)
        return "-";
    // Chosen at compile time, because std::to_string has no form for a string and the other branch
    // would not compile.
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else
        return std::to_string(*value);
}

// Names are the caller's bytes: in JSON what is not UTF-8 is replaced
// rather than failing, on a terminal control characters are escaped.
std::string jsonText(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

int listEntries(const std::string& dbFile, bool json) {
    // A name that is no file is a mistake, not an empty database.
    if (const std::string why = InputFileProblem(dbFile); !why.empty() && why != "empty file") {
        std::cerr << "ravlo db: " << PrintableName(dbFile) << ": " << why << "\n";
        return kExitFailure;
    }
    TThumbDatabase db;
    const bool loaded = db.LoadFromFile(dbFile);
    const int catalogFrame = FindFrameByID(*db.DatabaseTag, "CATA");
    if (json) {
        // Written as it goes, an entry at a time, so a large database is
        // never held as one JSON document.
        const nlohmann::json head = {{"load", loaded},
                                     {"entry_count", db.EntryCount},
                                     {"frame_count", db.DatabaseTag->FrameIndex.FrameCount},
                                     {"catalog_frame", catalogFrame}};
        std::string text = jsonText(head, 2);
        text.resize(text.size() - 2); // the closing "\n}"
        std::cout << text << ",\n  \"entries\": [";
    } else {
        std::cout << "LoadFromFile: " << boolText(loaded) << "\n"
                  << "EntryCount: " << db.EntryCount << "\n";
        if (catalogFrame != 1)
            std::cout << "CatalogFrame: " << catalogFrame
                      << " (not 1: no entry's data can be read)\n";
    }
    for (std::int64_t n = 1; n <= db.EntryCount; ++n) {
        const EntryInfo info = describeEntry(db, n, catalogFrame == 1);
        if (json) {
            const nlohmann::json entry = {{"number", n},
                                          {"name", info.name},
                                          {"stored_size", orNull(info.storedSize)},
                                          {"user_value1", orNull(info.value1)},
                                          {"user_value2", orNull(info.value2)},
                                          {"frame_id", orNull(info.frameID)},
                                          {"data_size", orNull(info.dataSize)},
                                          {"compressed", info.compressed}};
            std::cout << (n == 1 ? "\n    " : ",\n    ") << jsonText(entry, -1);
        } else {
            std::cout << n << "\t" << orDash(info.frameID) << "\tdata " << orDash(info.dataSize)
                      << (info.compressed ? " (compressed)" : "") << "\tsize "
                      << orDash(info.storedSize) << "\tvalues " << orDash(info.value1) << " "
                      << orDash(info.value2) << "\t" << PrintableName(info.name) << "\n";
        }
    }
    if (json)
        std::cout << (db.EntryCount > 0 ? "\n  ]\n}\n" : "]\n}\n");
    return loaded ? kExitSuccess : kExitFailure;
}

// Filled by the command line parser; the initial values are the defaults its help shows.
struct AddOptions {
    std::string dbFile;
    std::string file;
    std::string dataFile;
    std::string frameID = "SESC";
    std::int64_t value1 = -1;
    std::int64_t value2 = -1;
    bool noCompress = false;
    bool force = false;
};

// AddEntry answers only True or False; the reasons it has, in its order.
std::string whyNotAdded(TThumbDatabase& db, const AddOptions& o, TMemoryStream& data) {
    if (data.GetSize() == 0)
        return "the data file is empty: an entry needs bytes";
    if (o.file.empty() || o.file.find_first_of("\r\n") != std::string::npos)
        return "the file name is empty or holds a line break, which the catalogue cannot hold";
    const bool idOk =
        o.frameID.size() == 4 && std::all_of(o.frameID.begin(), o.frameID.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
    if (!idOk)
        return "--id " + PrintableName(o.frameID) +
               " is no frame identifier (4 characters A-Z 0-9)";
    const auto entries = static_cast<std::uint32_t>(db.Catalog.size() / 4);
    if (db.Catalog.size() % 4 != 0 || FindFrameByID(*db.DatabaseTag, "CATA") != 1 ||
        db.DatabaseTag->FrameIndex.FrameCount != entries + 1)
        return "the database's catalogue does not pair with its frames (damaged), so no entry "
               "can be added to it";
    if (!o.force)
        return "the entry is there already with the file's present size (--force rewrites it), "
               "or its data could not be compressed";
    return "its data could not be stored or compressed";
}

int addEntry(const AddOptions& o) {
    TMemoryStream data;
    data.LoadFromFile(o.dataFile);
    data.Seek(0, soEnd); // handed over whole, as a caller that just filled it
    // Renders saving into the same database meanwhile wait for this turn.
    const ravlo::ThumbDatabaseUpdateLock turn(o.dbFile);
    TThumbDatabase db;
    const bool loaded = db.LoadFromFile(o.dbFile);
    std::cout << "LoadFromFile: " << boolText(loaded) << "\n";
    const bool added =
        db.AddEntry(o.file, data, o.value1, o.value2, o.frameID, !o.noCompress, o.force);
    std::cout << "AddEntry: " << boolText(added) << "\n";
    if (!added) {
        std::cerr << "ravlo db add: " << PrintableName(o.file)
                  << " not added: " << whyNotAdded(db, o, data) << "\n";
        return kExitFailure;
    }
    const bool saved = db.SaveToFile(o.dbFile);
    std::cout << "SaveToFile: " << boolText(saved) << "\n";
    return saved ? kExitSuccess : kExitFailure;
}

// The exit code follows ReadEntry alone; the load result is only printed. An exception from any
// step ends in run, as a message and exit code 1.
int readEntry(const std::string& dbFile, const std::string& file, const std::string& outFile) {
    TThumbDatabase db;
    const bool loaded = db.LoadFromFile(dbFile);
    std::cout << "LoadFromFile: " << boolText(loaded) << "\n";
    TMemoryStream data;
    std::int64_t value1 = 0;
    std::int64_t value2 = 0;
    std::string frameID;
    const bool found = db.ReadEntry(file, data, value1, value2, frameID);
    std::cout << "ReadEntry: " << boolText(found) << "\n";
    // Leaves before the values are printed, which without an entry would be only their initial
    // ones, and before the output file is touched.
    if (!found)
        return kExitFailure;
    std::cout << "FrameID: " << frameID << "\n"
              << "UserValue1: " << value1 << "\n"
              << "UserValue2: " << value2 << "\n"
              << "Size: " << data.GetSize() << "\n";
    // An empty name means that --out was not given; the data's size is then all that is shown of
    // it.
    if (!outFile.empty())
        data.SaveToFile(outFile);
    return kExitSuccess;
}

// Runs one subcommand, turning an exception into a message and exit code 1.
template <typename F> void run(int& exitCode, F&& body) {
    try {
        exitCode = body();
    } catch (const std::exception& e) {
        // Goes to standard error, apart from the result lines, which may already be partly
        // printed.
        std::cerr << "ravlo db: " << e.what() << "\n";
        exitCode = kExitFailure;
    }
}

} // namespace

void addDbCommands(CLI::App& app, int& exitCode) {
    CLI::App* db = app.add_subcommand(
        "db", "Thumbnail database files: list, add, read, delete and prune entries");
    db->require_subcommand(1);

    {
        CLI::App* list = db->add_subcommand("list", "List the entries of a database file");
        auto dbFile = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        list->add_option("DBFILE", *dbFile, "Database file")->required();
        list->add_flag("--json", *json, "Print one JSON object");
        list->callback([&exitCode, dbFile, json] {
            run(exitCode, [&] { return listEntries(*dbFile, *json); });
        });
    }
    {
        CLI::App* add = db->add_subcommand(
            "add", "Add (or update) the entry of FILE with the bytes of a data file, then save");
        auto o = std::make_shared<AddOptions>();
        add->add_option("DBFILE", o->dbFile, "Database file (created when missing)")->required();
        add->add_option("FILE", o->file, "The file the entry belongs to")->required();
        add->add_option("--data-file", o->dataFile, "File holding the entry's data")
            ->required()
            ->check(CLI::ExistingFile);
        add->add_option("--id", o->frameID, "Frame identifier of the entry")->capture_default_str();
        add->add_option("--value1", o->value1, "UserValue1")->capture_default_str();
        add->add_option("--value2", o->value2, "UserValue2")->capture_default_str();
        add->add_flag("--no-compress", o->noCompress, "Store the data uncompressed");
        add->add_flag("--force", o->force,
                      "Rewrite the entry even when the file's size is unchanged");
        add->callback([&exitCode, o] { run(exitCode, [&] { return addEntry(*o); }); });
    }
    {
        CLI::App* read =
            db->add_subcommand("read", "Read the entry of FILE (exit 1 when there is none)");
        auto dbFile = std::make_shared<std::string>();
        auto file = std::make_shared<std::string>();
        auto out = std::make_shared<std::string>();
        read->add_option("DBFILE", *dbFile, "Database file")->required();
        read->add_option("FILE", *file, "The file whose entry to read")->required();
        read->add_option("--out", *out, "Write the entry's data to this file");
        read->callback([&exitCode, dbFile, file, out] {
            run(exitCode, [&] { return readEntry(*dbFile, *file, *out); });
        });
    }
    {
        CLI::App* remove = db->add_subcommand(
            "delete", "Delete the entry of FILE (by its name, whatever its size), then save");
        auto dbFile = std::make_shared<std::string>();
        auto file = std::make_shared<std::string>();
        remove->add_option("DBFILE", *dbFile, "Database file")->required();
        remove->add_option("FILE", *file, "The file whose entry to delete")->required();
        remove->callback([&exitCode, dbFile, file] {
            run(exitCode, [&] { return deleteDbEntry(*dbFile, *file); });
        });
    }
    {
        CLI::App* prune = db->add_subcommand(
            "prune", "Delete the entries whose files are gone or changed size, then save");
        auto dbFile = std::make_shared<std::string>();
        prune->add_option("DBFILE", *dbFile, "Database file")->required();
        prune->callback(
            [&exitCode, dbFile] { run(exitCode, [&] { return pruneDbEntries(*dbFile); }); });
    }
}

} // namespace ravlo::cli
