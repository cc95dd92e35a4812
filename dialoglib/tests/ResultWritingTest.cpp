// SPDX-License-Identifier: MIT
//
// Writing a dialog's outcome into the caller's buffers: never past a stated
// size, whatever the names.

#include "ResultWriting.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Nonzero, so a stray terminating zero in the guard bytes shows up as damage, and not a character
// of the test names.
constexpr char Canary = '\x5A';

// A buffer with guard bytes after its stated size, to catch any overrun.
struct TGuardedBuffer {
    // The stated part is filled with the canary too, so a zero found there was put there by the
    // code under test. With a stated size of 0, data() still points at the 16 guard bytes.
    explicit TGuardedBuffer(std::size_t stated) : bytes(stated + 16, Canary), size(stated) {}
    char* data() { return bytes.data(); }
    bool GuardIntact() const {
        for (std::size_t i = size; i < bytes.size(); ++i) {
            if (bytes[i] != Canary) {
                return false;
            }
        }
        return true;
    }
    std::vector<char> bytes;
    std::size_t size;
};

// Splits a list of zero-terminated names that ends with an empty name. It has no size limit, so
// the buffer must already hold that final empty name.
QStringList namesIn(const char* buffer) {
    QStringList names;
    while (*buffer != '\0') {
        names << QString::fromUtf8(buffer);
        buffer += std::strlen(buffer) + 1;
    }
    return names;
}

} // namespace

class TResultWritingTest : public QObject {
    Q_OBJECT
private slots:
    void outcomeStaysInsideBuffers_data();
    void outcomeStaysInsideBuffers();
    void comdlgNamesStayInsideBuffer_data();
    void comdlgNamesStayInsideBuffer();
};

void TResultWritingTest::outcomeStaysInsideBuffers_data() {
    QTest::addColumn<int>("nameSize");
    QTest::addColumn<int>("listSize");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("files");
    const QStringList two{"/m/a.txt", "/m/b.txt"}; // 9 bytes each with their zero
    QTest::newRow("roomy") << 64 << 64 << "/m/a.txt" << two;
    // The list needs 9 + 9 bytes for the names and 1 for the closing empty name, 19 in all.
    QTest::newRow("exact fit") << 9 << 19 << "/m/a.txt" << two;
    // With 18 bytes the second name is left out whole, not cut short.
    QTest::newRow("second name one byte short") << 9 << 18 << "/m/a.txt" << QStringList{"/m/a.txt"};
    // Eight bytes hold the characters but not the zero, so the name comes back empty. The list's
    // 10 bytes are 9 for the first name and 1 for the end.
    QTest::newRow("name one byte short") << 8 << 10 << "" << QStringList{"/m/a.txt"};
    QTest::newRow("nothing fits") << 1 << 1 << "" << QStringList{};
    QTest::newRow("zero sizes") << 0 << 0 << "" << QStringList{};
    QTest::newRow("negative sizes") << -5 << -5 << "" << QStringList{};
}

void TResultWritingTest::outcomeStaysInsideBuffers() {
    QFETCH(int, nameSize);
    QFETCH(int, listSize);
    QFETCH(QString, fileName);
    QFETCH(QStringList, files);
    // Clamped before the cast, since -5 as std::size_t would ask for a huge buffer. The record
    // below still gets the negative size.
    TGuardedBuffer name(static_cast<std::size_t>(std::max(nameSize, 0)));
    TGuardedBuffer list(static_cast<std::size_t>(std::max(listSize, 0)));
    TOpenDialogResults results{};
    results.FileName = name.data();
    results.FileNameSize = nameSize;
    results.Files = list.data();
    results.FilesSize = listSize;

    writeOutcome(results, TDialogOutcome{{"/m/a.txt", "/m/b.txt"}, 3});

    QVERIFY(name.GuardIntact());
    QVERIFY(list.GuardIntact());
    QCOMPARE(results.Success, 1);
    QCOMPARE(results.FilterIndex, 3);
    // The count is of names that fitted, not names chosen: 1 in the 18-byte row.
    QCOMPARE(results.FileCount, files.size());
    // A buffer of size 0 has no room even for a terminator, so reading it as text would run into
    // the guard bytes.
    if (nameSize > 0) {
        QCOMPARE(QString::fromUtf8(name.data()), fileName);
    }
    if (listSize > 0) {
        QCOMPARE(namesIn(list.data()), files);
    }
}

void TResultWritingTest::comdlgNamesStayInsideBuffer_data() {
    QTest::addColumn<int>("capacity");
    QTest::addColumn<bool>("written");
    // "/m/a.txt" and "/m/bb.mp3": 9 + 10 characters with zeros, then the empty name.
    QTest::newRow("exact") << 20 << true;
    // Unlike the list above, this is all or nothing: 19 holds both names but not the closing empty
    // name, so neither is kept.
    QTest::newRow("one short") << 19 << false;
    QTest::newRow("one character") << 1 << false;
}

void TResultWritingTest::comdlgNamesStayInsideBuffer() {
    QFETCH(int, capacity);
    QFETCH(bool, written);
    const std::vector<std::string> names{"/m/a.txt", "/m/bb.mp3"};
    const auto size = static_cast<std::size_t>(capacity);

    TGuardedBuffer narrow(size);
    const TComdlgWrite a = writeNamesA(narrow.data(), static_cast<std::uint32_t>(capacity), names);
    QCOMPARE(a.Written, written);
    QVERIFY(narrow.GuardIntact());

    // Capacity counts char16_t units here, not bytes, and eight guard units follow.
    std::vector<char16_t> wide(size + 8, u'\x5A5A');
    const TComdlgWrite w = writeNamesW(wide.data(), static_cast<std::uint32_t>(capacity), names);
    QCOMPARE(w.Written, written);
    for (std::size_t i = size; i < wide.size(); ++i) {
        QCOMPARE(wide[i], u'\x5A5A');
    }
    if (written) {
        QCOMPARE(namesIn(narrow.data()), (QStringList{"/m/a.txt", "/m/bb.mp3"}));
        QCOMPARE(QString::fromUtf16(wide.data()), QStringLiteral("/m/a.txt"));
        QCOMPARE(QString::fromUtf16(wide.data() + 9), QStringLiteral("/m/bb.mp3"));
        // Offsets count from the start of the first name: in "/m/a.txt" the file part begins at 3
        // and the extension, past its dot, at 5.
        QCOMPARE(a.FileOffset, std::uint16_t{3});
        QCOMPARE(a.FileExtension, std::uint16_t{5});
        QCOMPARE(w.FileOffset, a.FileOffset);
    } else {
        // A refused write must still leave an empty text, which needs a capacity of at least 1.
        QCOMPARE(narrow.data()[0], '\0');
    }
}

QTEST_APPLESS_MAIN(TResultWritingTest)
#include "ResultWritingTest.moc"
