// Runs the tester's window tests in one QApplication, as the program runs.

#include "TesterTest.h"
#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

int main(int argc, char** argv) {
    // A dialog or box that nothing closes fails its test quickly.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
        qputenv("QTEST_FUNCTION_TIMEOUT", "30000");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet Dialogs Tester"));
    // The library's remembered folders go to Qt's test location, emptied first.
    QStandardPaths::setTestModeEnabled(true);
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/QuilletDialogs"))
        .removeRecursively();
    TModalWatchdog watchdog;
    TTesterTest test;
    return QTest::qExec(&test, argc, argv);
}
