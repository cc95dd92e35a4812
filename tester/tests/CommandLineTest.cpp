// SPDX-License-Identifier: MIT
//
// The program's command line: --help and --version answer and end, anything
// else is refused before a window opens.

#include "TesterTest.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Each row pairs a command line with the exit code and what goes to each stream. Answers exit with
// 0 and leave the error stream empty; refusals exit with 2, print nothing on standard output and
// put a reason line followed by the usage line on the error stream.
void TTesterTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the start of what it prints
    QTest::addColumn<QString>("err");
    const QString usage = QStringLiteral("Usage: QuilletTester [--help | --version]\n");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QString{};
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("QuilletTester " RAVLO_VERSION "\n") << QString{};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << 2 << QString{}
        << QStringLiteral("QuilletTester: unknown option '--bogus'\n") + usage;
    QTest::newRow("short option") << QStringList{QStringLiteral("-h")} << 2 << QString{}
                                  << QStringLiteral("QuilletTester: unknown option '-h'\n") + usage;
    QTest::newRow("a file name") << QStringList{QStringLiteral("C:\\File.txt")} << 2 << QString{}
                                 << QStringLiteral(
                                        "QuilletTester: unexpected argument 'C:\\File.txt'\n") +
                                        usage;
    // A leading --help does not win: the run is refused, and the message names the second
    // argument.
    QTest::newRow("--help with more")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--version")} << 2 << QString{}
        << QStringLiteral("QuilletTester: unknown option '--version'\n") + usage;
}

void TTesterTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess program;
    // Headless in case it wrongly opened its window; then it would not end
    // and the wait below fails.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLET_TESTER_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(15000);
    // A failing QVERIFY leaves the function at once, so a program that hangs is killed and waited
    // for before the check.
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY(ended);
    // An exit code means something only after a normal exit, so this comes first.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    // Only the start is compared, so more text may follow. Every text starts with an empty one,
    // which is why the next line also demands that both are empty or neither is.
    QVERIFY2(printed.startsWith(out), qPrintable(printed));
    QVERIFY(out.isEmpty() == printed.isEmpty());
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
}
