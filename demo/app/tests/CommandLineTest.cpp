// SPDX-License-Identifier: MIT
//
// The command line and what the file box starts with: a file named on the
// command line, else the copy of the bundled sample, else a reason in the
// status line.

#include "CommandLine.h"

#include "DemoFiles.h"
#include "DemoTestSupport.h"
#include "MainForm.h"
#include "testsupport/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <memory>
#include <pwd.h>

using namespace ravlo::demotest;

// Checks the demo's command line at three depths. The parser is fed argument lists in process, and
// its action, file name and problem text are compared with a table. The built program is then run
// as a child process, and its exit code and two output streams are read. Last, windows are given a
// preset name or none, and the file box and status line are compared. The environment is shared by
// these steps, so a test that needs another data folder sets it through a guard object or inside a
// child process.
Q_DECLARE_METATYPE(TDemoCommandLine::Action)

namespace {

// What the data folder is for the duration of a test; restored after.
class DataHome {
public:
    // The old value is read in the initialiser, before the body overwrites the variable; the other
    // way round the guard would save its own folder.
    explicit DataHome(const QString& folder) : saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", saved_); }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    QByteArray saved_;
};

} // namespace

class CommandLineTest : public DemoFixture {
    Q_OBJECT

private slots:
    void parsing_data() {
        using Action = TDemoCommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        // An Action can travel through a data table only as a registered metatype, which the
        // declaration at global scope provides.
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("nothing") << QStringList{} << Action::run << QString();
        QTest::newRow("a file") << QStringList{"song.mp3"} << Action::run << "song.mp3";
        QTest::newRow("a name with blanks")
            << QStringList{"my song.mp3"} << Action::run << "my song.mp3";
        QTest::newRow("help") << QStringList{"--help"} << Action::help << QString();
        QTest::newRow("version") << QStringList{"--version"} << Action::version << QString();
        QTest::newRow("help with a file")
            << QStringList{"song.mp3", "--help"} << Action::help << QString();
        QTest::newRow("a dash name after --")
            << QStringList{"--", "-odd.mp3"} << Action::run << "-odd.mp3";
        QTest::newRow("--help after -- is a name")
            << QStringList{"--", "--help"} << Action::run << "--help";
        QTest::newRow("a dash name with its folder")
            << QStringList{"./-odd.mp3"} << Action::run << "./-odd.mp3";
        QTest::newRow("a name, then --")
            << QStringList{"song.mp3", "--"} << Action::run << "song.mp3";
        QTest::newRow("unknown long option")
            << QStringList{"--bogus"} << Action::usage << QString();
        QTest::newRow("unknown short option") << QStringList{"-x"} << Action::usage << QString();
        QTest::newRow("help with a value") << QStringList{"--help=1"} << Action::usage << QString();
        QTest::newRow("a lone dash") << QStringList{"-"} << Action::usage << QString();
        // Options that Qt itself would understand get no special treatment: -style is refused like
        // an unknown one.
        QTest::newRow("a Qt option")
            << QStringList{"-style", "fusion"} << Action::usage << QString();
        // An unknown option outranks a help request that comes before it.
        QTest::newRow("refused before help")
            << QStringList{"--help", "--bogus"} << Action::usage << QString();
        QTest::newRow("two names") << QStringList{"a.mp3", "b.mp3"} << Action::usage << QString();
        // The double dash does not start a new count: one name before it and one after it make
        // two, which is one too many.
        QTest::newRow("two names around --")
            << QStringList{"a.mp3", "--", "-b.mp3"} << Action::usage << QString();
    }

    void parsing() {
        QFETCH(QStringList, arguments);
        QFETCH(TDemoCommandLine::Action, action);
        QFETCH(QString, fileName);
        // The parser takes a full argument list, program name first; the table rows leave that
        // element out and it is added here.
        arguments.prepend(QStringLiteral("RavloDemo"));
        const TDemoCommandLine line = parseCommandLine(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.FileName, fileName);
        // Holds in both directions: a refusal must carry a problem text, and an accepted line must
        // not.
        QCOMPARE(line.Problem.isEmpty(), action != TDemoCommandLine::Action::usage);
        // The file box shows what the command line named.
        if (action == TDemoCommandLine::Action::run && !fileName.isEmpty())
            QCOMPARE(fileNameFromArguments(arguments), fileName);
    }

    // The real program, with no display to open a window on: these answers
    // must come before any window would.
    void programAnswersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: RavloDemo" << QString();
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("RavloDemo " RAVLO_VERSION "\n") << QString();
        // A refusal ends with exit code 2 and writes to the error stream only; the two answers
        // above end with 0 and write to standard output only.
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2 << QString() << "RavloDemo: unknown option '--bogus'";
        QTest::newRow("two names")
            << QStringList{"a.mp3", "b.mp3"} << 2 << QString() << "Usage: RavloDemo";
    }

    void programAnswersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set by name because the inherited environment may select a platform that needs no
        // display, under which a window could open and hide a late answer.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(RAVLO_BINARY_DIR "/bin/RavloDemo"), arguments);
        // Also false when the program cannot be started, so a missing binary fails here and not at
        // the comparisons below.
        QVERIFY(program.waitForFinished(30000));
        const QString printed = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(program.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        if (exitCode == 0) {
            QVERIFY2(printed.startsWith(out), qPrintable(printed));
            QVERIFY2(complained.isEmpty(), qPrintable(complained));
        } else {
            QVERIFY2(printed.isEmpty(), qPrintable(printed));
            QVERIFY2(complained.contains(err), qPrintable(complained));
            QVERIFY2(complained.contains(UsageLine()), qPrintable(complained));
        }
        if (arguments == QStringList{QStringLiteral("--help")})
            for (const char* option : {"--help", "--version", "FILE"})
                QVERIFY2(printed.contains(QLatin1String(option)), option);
    }

    // Without a data folder to copy the bundled sample into, the file box
    // stays empty and the status line says why, until a name goes in.
    void emptyFileBoxSaysWhy() {
        // A plain file stands where a parent folder is needed, so creating the share folder
        // beneath it fails for every user, root included.
        QFile blocker(QDir(scratch_.path()).filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dataHome = blocker.fileName() + QStringLiteral("/share");
        // Stays in force to the end of the function, so the second window below also runs without
        // a usable data folder.
        DataHome home(dataHome);
        {
            auto form = shownForm(QString());
            form->PresetFileName(QString());
            QCOMPARE(form->Edit1->text(), QString());
            const QString reason = form->StatusLine->text();
            QVERIFY2(reason.contains(dataHome), qPrintable(reason));
            QCOMPARE(form->StatusLine->toolTip(), reason);
            form->Edit1->setText(QStringLiteral("typed.mp3"));
            QCOMPARE(form->StatusLine->text(), QString());
        }
        // A name from the command line needs no sample and no reason.
        auto form = shownForm(QString());
        form->PresetFileName(QStringLiteral("/music/a.mp3"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("/music/a.mp3"));
        QCOMPARE(form->StatusLine->text(), QString());
    }

    // The account of a system service: "nobody", whose home folder does
    // not exist. The preset finds no place for the copy and tells why.
    void nobodyWithoutAHomeFolderIsToldWhy() {
        const std::string skip = ravlo::test::unprivilegedSkipReason();
        if (!skip.empty())
            QSKIP(skip.c_str());
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody != nullptr);
        const QString home = QFile::decodeName(nobody->pw_dir);
        if (QFileInfo::exists(home))
            QSKIP("this system gives 'nobody' a home folder");
        // What the child should report depends on this: if "nobody" cannot reach the sample's
        // folder, the problem is expected to be about something other than the home folder.
        const bool reachesSample = ravlo::test::nobodyCanReach(
            QFile::encodeName(QFileInfo(shippedFile(BundledSampleName)).absolutePath())
                .toStdString());
        // Only a number comes back from the child, so each result of the preset gets its own;
        // copied and silent never match the expected value and so fail the test.
        enum Outcome { copied = 0, namesDataFolder, namesOther, silent };
        const int outcome = ravlo::test::runAsNobody([&] {
            qputenv("HOME", QFile::encodeName(home));
            // With this unset, the data folder falls back to one under HOME, and that is the path
            // the problem text is searched for.
            qunsetenv("XDG_DATA_HOME");
            const TPresetSample preset = presetSample();
            if (!preset.FileName.isEmpty())
                return int{copied};
            if (preset.Problem.isEmpty())
                return int{silent};
            return int{preset.Problem.contains(home) ? namesDataFolder : namesOther};
        });
        QVERIFY2(outcome >= 0, "the child could not become 'nobody'");
        QCOMPARE(outcome, reachesSample ? int{namesDataFolder} : int{namesOther});
    }
};

std::unique_ptr<QObject> makeCommandLineTest() {
    return std::make_unique<CommandLineTest>();
}

#include "CommandLineTest.moc"
