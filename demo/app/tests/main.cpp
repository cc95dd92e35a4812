// SPDX-License-Identifier: MIT
//
// RavloDemo's window tests: one executable, headless, in a real event loop.
// Test function names given on the command line go to the class that has
// them.

#include "qtplatform/MainThreadHooks.h"
#include "renderer/Ravlo.h"
#include "testsupport/ModalWatchdog.h"

#include <QApplication>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

std::unique_ptr<QObject> makeWindowTest();
std::unique_ptr<QObject> makeRenderPagesTest();
std::unique_ptr<QObject> makeClosingTest();
std::unique_ptr<QObject> makeCommandLineTest();
std::unique_ptr<QObject> makeDropTest();

namespace {

bool hasTestFunction(const QObject& test, QByteArray name) {
    if (const qsizetype colon = name.indexOf(':'); colon >= 0)
        name.truncate(colon); // "function:data row"
    const QMetaObject* meta = test.metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).name() == name)
            return true;
    return false;
}

// Runs test with the options and those of the named functions it has; not
// at all when functions were named and it has none of them.
int run(QObject& test, const QStringList& arguments) {
    QStringList own{arguments.front()};
    bool named = false, hasNamed = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(QLatin1Char('-'))) {
            own << argument;
            continue;
        }
        named = true;
        if (hasTestFunction(test, argument.toUtf8())) {
            own << argument;
            hasNamed = true;
        }
    }
    if (named && !hasNamed)
        return 0;
    // Qt Test's crash handler re-enters itself when several test classes
    // share a process (a timeout in the second one printed its signal in a
    // loop); a plain abort ends the binary at once and says just as much.
    own.insert(1, QStringLiteral("-nocrashhandler"));
    return QTest::qExec(&test, own);
}

} // namespace

int main(int argc, char** argv) {
    // The preset sample copy goes into a data folder of the tests' own.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    // And the dialog library's settings, which the file box's dialog writes,
    // into one of their own: not the user's, nor shared with another run.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("RavloDemo"));
    // As the program does it, before anything renders.
    TQtMainThreadHooks hooks;
    // The decode gate holds a decode of one pass, the way the program
    // decoded every recording before it could decode one in segments.
    ravlo::SetExtractionThreads(1);
    TModalWatchdog watchdog;
    const QStringList arguments = QCoreApplication::arguments();
    int failed = 0;
    for (const auto& test : {makeWindowTest(), makeRenderPagesTest(), makeClosingTest(),
                             makeCommandLineTest(), makeDropTest()})
        failed += run(*test, arguments);
    return failed;
}
