// SPDX-License-Identifier: MIT
//
// Runs the tester's window tests in one QApplication, as the program runs.

#include "TesterTest.h"
#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv) {
    // A dialog or box that nothing closes fails its test quickly.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    }
    // The library's settings (remembered folders among them) in a folder of
    // this run's own: Qt's test location is one per user, shared with every
    // other test run on the machine at the same time.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet Dialogs Tester"));
    TModalWatchdog watchdog;
    TTesterTest test;
    return QTest::qExec(&test, argc, argv);
}
