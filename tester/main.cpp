// SPDX-License-Identifier: MIT
//
// QuilletTester: the dialog library's test bench, one window.

#include "FormQDD.h"
#include "qtplatform/TerminationRequest.h"
#include "qtplatform/WindowStacking.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr char Usage[] = "Usage: QuilletTester [--help | --version]\n";

// The tester keeps every option in its window, so the command line only
// answers --help and --version. Anything else is refused before a window
// opens, rather than ignored. An exit code when the program should end here.
std::optional<int> answerCommandLine(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    const char* argument = argv[1];
    if (argc == 2 && std::strcmp(argument, "--help") == 0) {
        std::fputs(Usage, stdout);
        std::fputs("\nOpens the Quillet Dialogs Tester window, which calls the dialog library\n"
                   "through its component, its own entry points and its comdlg32-style entry\n"
                   "points. Every option lives in the window's controls.\n\n"
                   "  --help     show this text and exit\n"
                   "  --version  show the version and exit\n",
                   stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argument, "--version") == 0) {
        std::fputs("QuilletTester " RAVLO_VERSION "\n", stdout);
        return 0;
    }
    if (argc > 2 &&
        (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0)) {
        argument = argv[2];
    }
    std::fprintf(stderr, "QuilletTester: %s '%s'\n",
                 argument[0] == '-' ? "unknown option" : "unexpected argument", argument);
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> exitCode = answerCommandLine(argc, argv)) {
        return *exitCode;
    }
    QApplication app(argc, argv);
    // Where the component's documentation would be opened from; the program
    // has no help viewer of its own.
    app.setProperty("HelpFile", QStringLiteral("https://quilletdialogs.invalid/help/"));
    QApplication::setApplicationName(QStringLiteral("QuilletTester"));
    // Lets a desktop match the window to its menu entry (and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ravlo.QuilletTester"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet Dialogs Tester"));
    TFormQDD form;
    FormQDD = &form;
    FitIntoAvailableScreen(form);
    form.show();
    CloseWindowsOnTermination();
    return QApplication::exec();
}
