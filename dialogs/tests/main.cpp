// SPDX-License-Identifier: MIT
//
// Runs every test class of the dialog component and library in one process
// (one QApplication), the way the programs host them.

#include "TestClasses.h"
#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv) {
    // A dialog that nothing closes fails its test quickly instead of hanging.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    }
    // The library's settings (remembered folders among them) in a folder of
    // this run's own: Qt's test location is one per user, shared with every
    // other test run on the machine at the same time.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);

    // Qt Test's crash handler re-enters itself when several test classes
    // share a process; a plain abort reports a stuck test just as well.
    QStringList arguments = app.arguments();
    arguments.insert(1, QStringLiteral("-nocrashhandler"));

    TModalWatchdog watchdog;
    int status = 0;
    {
        TRecordsTest records;
        status |= QTest::qExec(&records, arguments);
    }
    {
        TLibraryTest library;
        status |= QTest::qExec(&library, arguments);
    }
    {
        TComponentTest component;
        status |= QTest::qExec(&component, arguments);
    }
    return status;
}
