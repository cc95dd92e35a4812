// SPDX-License-Identifier: MIT

#include "TestClasses.h"
#include "dialogrecords/GuidText.h"
#include "dialogs/QuilletDialogsLibrary.h"
#include "platform/io/ConvertError.h"
#include "qtplatform/FilterText.h"
#include "qtplatform/WindowMessages.h"

#include <QTest>
#include <QWidget>

// Checks the conversions and lookups that sit beneath the dialogs: GUID text, bar-separated
// filters, library paths and window messages. Qt Test runs a method once per row of the table
// filled by its namesake ending in _data, and QFETCH reads the row by column name, so names and
// types must agree on both sides. The tests share no state, but the window message test needs a
// QApplication and its event loop.
void TRecordsTest::guidText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("upper") << "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}"
                           << "{54F52A9C-F2ED-4BF7-B90E-0831BABA3093}";
    // Lower case is accepted, yet the text written back is upper case, so a round trip keeps the
    // value and not the spelling.
    QTest::newRow("lower") << "{3609d8d6-c12b-44b2-b353-c8ec7a26c11d}"
                           << "{3609D8D6-C12B-44B2-B353-C8EC7A26C11D}";
    QTest::newRow("null") << "{00000000-0000-0000-0000-000000000000}"
                          << "{00000000-0000-0000-0000-000000000000}";
}

void TRecordsTest::guidText() {
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    const TGUID guid = StringToGuid(text.toStdString());
    QCOMPARE(QString::fromStdString(GuidToString(guid)), canonical);
    // Only the "upper" row gets here. The round trip above would still pass if reading and writing
    // swapped bytes in the same way; the fields expose that.
    if (text.startsWith(QStringLiteral("{54F5"))) {
        // The structure's fields, in the order the text shows them.
        QCOMPARE(guid.D1, 0x54F52A9Cu);
        QCOMPARE(guid.D2, std::uint16_t{0xF2ED});
        QCOMPARE(guid.D3, std::uint16_t{0x4BF7});
        // D4 holds the last two groups byte by byte in text order: B90E-0831BABA3093 starts with
        // B9 and ends with 93.
        QCOMPARE(guid.D4[0], std::uint8_t{0xB9});
        QCOMPARE(guid.D4[7], std::uint8_t{0x93});
    }
    const TGUID fresh = CreateGuid();
    // An empty optional never equals a value, so a failed parse fails here too.
    QVERIFY(GuidFromString(GuidToString(fresh)) == fresh);
    QVERIFY(!(fresh == TGUID{}));
}

void TRecordsTest::guidRefusesMalformedText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no braces") << "54F52A9C-F2ED-4BF7-B90E-0831BABA3093";
    QTest::newRow("short") << "{54F52A9C-F2ED-4BF7-B90E-0831BABA309}";
    QTest::newRow("long") << "{54F52A9C-F2ED-4BF7-B90E-0831BABA30931}";
    QTest::newRow("not hex") << "{54F52A9C-F2ED-4BF7-B90E-0831BABA309G}";
    // Still 38 characters long, so a length check alone would let it through; the hyphen positions
    // have to be checked.
    QTest::newRow("hyphen moved") << "{54F52A9CF-2ED-4BF7-B90E-0831BABA3093}";
    // Number parsers such as strtoul accept a leading plus, so each digit has to be checked as
    // hex.
    QTest::newRow("sign in digits") << "{+4F52A9C-F2ED-4BF7-B90E-0831BABA3093}";
}

void TRecordsTest::guidRefusesMalformedText() {
    QFETCH(QString, text);
    // The same bad text must give an empty optional here and an exception from StringToGuid below.
    QVERIFY(!GuidFromString(text.toStdString()).has_value());
    try {
        StringToGuid(text.toStdString());
        QFAIL("no conversion error");
    } catch (const EConvertError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), "'" + text + "' is not a valid GUID value");
    }
}

void TRecordsTest::barFilter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("qtFilters");
    // The patterns are appended to a description even if it already shows them, semicolons become
    // spaces, and *.* becomes *.
    QTest::newRow("tester's filter")
        << "Text files (*.txt)|*.txt|Picture files (*.jpg,*.bmp,*.png)|*.jpg;*.bmp;*.png|Audio "
           "files "
           "(*.mp3,*.flac)|*.mp3;*.flac|All files|*.*"
        << QStringList{"Text files (*.txt) (*.txt)",
                       "Picture files (*.jpg,*.bmp,*.png) (*.jpg *.bmp *.png)",
                       "Audio files (*.mp3,*.flac) (*.mp3 *.flac)", "All files (*)"};
    QTest::newRow("empty") << "" << QStringList{};
    // Three parts make one pair and a leftover, which yields no filter.
    QTest::newRow("description without patterns dropped")
        << "Text|*.txt|Lonely" << QStringList{"Text (*.txt)"};
    QTest::newRow("blank patterns mean all") << "Any| ; " << QStringList{"Any (*)"};
}

void TRecordsTest::barFilter() {
    QFETCH(QString, text);
    QFETCH(QStringList, qtFilters);
    QStringList actual;
    for (const TFilterItem& item : ParseBarFilter(text.toStdString())) {
        actual << QString::fromStdString(QtNameFilterOf(item));
    }
    QCOMPARE(actual, qtFilters);
}

void TRecordsTest::librarySearchOrder() {
    const std::filesystem::path bin = "/opt/ravlo/bin";
    // The program's own folder comes first, then its sibling lib, then the bare name, which is
    // left to the system loader's search.
    QCOMPARE(
        TQuilletDialogsLibrary::Candidates(bin, nullptr),
        (std::vector<std::string>{"/opt/ravlo/bin/libQuilletDialogs.so",
                                  "/opt/ravlo/lib/libQuilletDialogs.so", "libQuilletDialogs.so"}));
    // An empty override counts as none.
    QCOMPARE(TQuilletDialogsLibrary::Candidates(bin, ""),
             TQuilletDialogsLibrary::Candidates(bin, nullptr));
    // The override replaces the search: a folder holding the library, or the file.
    const std::string dir = std::filesystem::temp_directory_path().string();
    QCOMPARE(
        TQuilletDialogsLibrary::Candidates(bin, dir.c_str()),
        (std::vector<std::string>{(std::filesystem::path(dir) / "libQuilletDialogs.so").string()}));
    // This is not an existing folder, so the text is taken as the library file itself and nothing
    // is appended.
    QCOMPARE(TQuilletDialogsLibrary::Candidates(bin, "/nowhere/libX.so"),
             (std::vector<std::string>{"/nowhere/libX.so"}));
    // No candidate is ever a relative path that would resolve against the
    // current directory.
    for (const std::string& candidate : TQuilletDialogsLibrary::Candidates(bin, nullptr)) {
        QVERIFY(candidate.front() == '/' || candidate.find('/') == std::string::npos);
    }
}

void TRecordsTest::windowMessagesReachTheNamedWidget() {
    QWidget form;
    QWidget* panel = new QWidget(&form);
    std::vector<TWindowMessage> seen;
    new TWindowProcFilter(panel, [&seen](const TWindowMessage& message) {
        seen.push_back(message);
        return true;
    });
    const HWND handle = WindowHandleOf(panel);
    QVERIFY(handle != 0);
    QCOMPARE(FindWindowWidget(handle), panel);

    // The negative last argument shows that the sign survives the trip.
    QVERIFY(PostWindowMessage(handle, 0x805, 7, -3));
    QVERIFY(seen.empty()); // posted: delivered by the event loop, not at once
    // Runs the event loop until the message arrives or the wait times out.
    QTRY_COMPARE(seen.size(), std::size_t{1});
    QCOMPARE(seen[0].Msg, 0x805u);
    QCOMPARE(seen[0].WParam, WPARAM{7});
    QCOMPARE(seen[0].LParam, LPARAM{-3});

    // Sending calls the handler before it returns, so the count is checked without running the
    // event loop.
    QVERIFY(SendWindowMessage(handle, 0x806, 1, 2));
    QCOMPARE(seen.size(), std::size_t{2});

    // Zero names no window: posting is refused and the lookup gives null.
    QVERIFY(!PostWindowMessage(0, 0x805, 0, 0));
    QCOMPARE(FindWindowWidget(0), nullptr);
}
