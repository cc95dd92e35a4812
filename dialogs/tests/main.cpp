// Runs every test class of the dialog component and library in one process
// (one QApplication), the way the programs host them.

#include "TestClasses.h"
#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

int main(int argc, char** argv) {
    // A dialog that nothing closes fails its test quickly instead of hanging.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    }
    QApplication app(argc, argv);
    // The library's settings file goes to Qt's test location, emptied first.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/QuilletDialogs"))
        .removeRecursively();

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
