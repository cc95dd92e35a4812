// Runs every test class of the dialog component and library in one process
// (one QApplication), the way the programs host them.

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include "TestClasses.h"

int main(int argc, char** argv)
{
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

    int status = 0;
    {
        TRecordsTest records;
        status |= QTest::qExec(&records, argc, argv);
    }
    {
        TLibraryTest library;
        status |= QTest::qExec(&library, argc, argv);
    }
    {
        TComponentTest component;
        status |= QTest::qExec(&component, argc, argv);
    }
    return status;
}
