// SPDX-License-Identifier: MIT
//
// RavloDemo: the waveform demo program.

#include "CommandLine.h"
#include "MainForm.h"
#include "qtplatform/MainThreadHooks.h"
#include "qtplatform/TerminationRequest.h"
#include "qtplatform/WindowStacking.h"

#include <QApplication>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char** argv) {
    // Read before Qt starts: --help and --version need no display, and Qt
    // would take options of its own (-style, -platform) out of the list,
    // also a file name after "--".
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TDemoCommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
    case TDemoCommandLine::Action::help:
        print(stdout, HelpText().trimmed());
        return 0;
    case TDemoCommandLine::Action::version:
        print(stdout, VersionText());
        return 0;
    case TDemoCommandLine::Action::usage:
        print(stderr, QStringLiteral("RavloDemo: ") + commandLine.Problem);
        print(stderr, UsageLine());
        print(stderr, QStringLiteral("Try 'RavloDemo --help' for more information."));
        return UsageExitCode;
    case TDemoCommandLine::Action::run:
        break;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    // Names the user's data folder, where the sample copy lives. No display
    // name: Qt would append it to every caption the renders write.
    QCoreApplication::setApplicationName(QStringLiteral("RavloDemo"));
    // Lets a desktop match the window to its menu entry (and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ravlo.RavloDemo"));
    // Before anything can render: threaded renders hand back through the
    // event loop, non-threaded ones keep it running.
    TQtMainThreadHooks hooks;

    TForm1 form;
    Form1 = &form;
    if (!form.StartupSucceeded())
        return 1; // the wrong audio library was loaded; the user has been told
    form.PresetFileName(commandLine.FileName);
    FitIntoAvailableScreen(form);
    form.show();
    CloseWindowsOnTermination();
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
