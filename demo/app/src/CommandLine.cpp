// SPDX-License-Identifier: MIT

#include "CommandLine.h"

#ifndef RAVLO_VERSION
#error "RAVLO_VERSION comes from the ravlo_version target"
#endif

namespace {

// Turns the argument list into an action with either a file name or a problem text, and supplies
// the usage, help and version texts. Nothing is printed here; the caller acts on the result. An
// unknown option is refused as soon as the scan meets it, while help, version and the number of
// names are judged only after the scan.
TDemoCommandLine refused(const QString& problem) {
    TDemoCommandLine line;
    line.action = TDemoCommandLine::Action::usage;
    line.Problem = problem;
    return line;
}

} // namespace

TDemoCommandLine parseCommandLine(const QStringList& Arguments) {
    TDemoCommandLine line;
    QStringList names;
    bool help = false, version = false, optionsEnded = false;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& argument = Arguments[i];
        // Testing optionsEnded first makes everything after "--" a name, even "--help" or a second
        // "--".
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))) {
            names << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help")) {
            // Only noted, not returned, so that "--help --bogus" is still refused.
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else {
            // A lone "-" too: the program reads no standard input.
            return refused(QStringLiteral("unknown option '%1'").arg(argument));
        }
    }
    // Comes before the count of names: "--help a b" prints the help and does not complain about
    // two files.
    if (help) {
        line.action = TDemoCommandLine::Action::help;
        return line;
    }
    if (version) {
        line.action = TDemoCommandLine::Action::version;
        return line;
    }
    // The window has one file box; silently dropping the other names would
    // hide that they were not taken.
    if (names.size() > 1)
        return refused(QStringLiteral("one audio file at most, %1 given").arg(names.size()));
    if (!names.isEmpty())
        line.FileName = names.front();
    // The action is still the default, run; FileName stays empty if no name was given.
    return line;
}

QString UsageLine() {
    return QStringLiteral("Usage: RavloDemo [--help | --version] [[--] FILE]");
}

QString HelpText() {
    // The raw string opens with a line break, which ends the usage line.
    return UsageLine() + QStringLiteral(R"(
Draws waveform pictures of an audio file, four ways side by side: into a
32-bit bitmap or a device bitmap, each on a worker thread or on the window's
own thread. The samples are decoded once and kept in the file's ID3 tag.

  FILE        the audio file to put into the file box; a name that begins
              with '-' goes after "--" (or is written as ./-name)
  --help      print this help and exit
  --version   print the version and exit

Without FILE the file box names a copy of the bundled sample, made in the
user's data folder on first start. A file dropped onto the window takes the
file box too.
)");
}

QString VersionText() {
    // Joined by the compiler, so RAVLO_VERSION has to be a string literal.
    return QStringLiteral("RavloDemo " RAVLO_VERSION);
}
