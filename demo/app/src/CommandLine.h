// SPDX-License-Identifier: MIT

#pragma once

// RavloDemo's command line: an optional audio file to preset in the file
// box, --help and --version. Anything else that looks like an option is
// refused, so a mistyped option never ends up in the file box as a name.

#include <QString>
#include <QStringList>

struct TDemoCommandLine {
    enum class Action {
        run,     // open the window, FileName (maybe empty) in the file box
        help,    // print HelpText() and exit 0
        version, // print VersionText() and exit 0
        usage,   // print Problem and UsageLine() on standard error, exit 2
    };
    Action action = Action::run;
    QString FileName;
    QString Problem;
};

// Arguments as the program got them, the program's name first. "--" ends
// the options: a name that begins with '-' follows it (or is written
// "./-name"). --help and --version win over everything else but a refused
// option.
TDemoCommandLine parseCommandLine(const QStringList& Arguments);

// Exit status of a refused command line.
inline constexpr int UsageExitCode = 2;

QString UsageLine();
QString HelpText();
QString VersionText();
