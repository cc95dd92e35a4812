// SPDX-License-Identifier: MIT

#include "DemoFiles.h"

#include "CommandLine.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef RAVLO_DEMO_README
// Locates the files that come with the demo (picture, sample, help) and prepares a writable copy
// of the sample in the user's data folder. Shipped files are looked up relative to the program's
// own folder, while the picture may also come from the current directory. Picture loading reports
// failure by exception; the sample preset reports it as a text in its result.
#define RAVLO_DEMO_README ""
#endif
#ifndef RAVLO_DEMO_DATA
// Relative to the program's folder: a program in /usr/bin looks in /usr/share/ravlo/RavloDemo. An
// absolute path given by the build is used as it is.
#define RAVLO_DEMO_DATA "../share/ravlo/RavloDemo"
#endif

namespace {

// The platform's own message ("cannot open ...") goes to the user with the
// name that was asked for.
template <typename Bitmap> void loadPicture(Bitmap& Target) {
    const QString path = backgroundPicturePath();
    try {
        Target.LoadFromFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot load the picture \"" + path.toStdString() +
                                 "\": " + error.what());
    }
}

} // namespace

QString shippedFile(const char* Name) {
    const QDir data(
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf8(RAVLO_DEMO_DATA)));
    return QDir::cleanPath(data.filePath(QString::fromLatin1(Name)));
}

// A picture in the current directory wins over the shipped one. If neither exists the bare name is
// returned, so that loading fails with a message naming it.
QString backgroundPicturePath() {
    const QString name = QString::fromLatin1(BackgroundPictureName);
    if (QFileInfo(name).isFile())
        return name;
    const QString shipped = shippedFile(BackgroundPictureName);
    if (QFileInfo(shipped).isFile())
        return shipped;
    return name;
}

void loadBackgroundPicture(TBitmap32& Bitmap) {
    loadPicture(Bitmap);
}

void loadBackgroundPicture(TBitmap& Bitmap) {
    loadPicture(Bitmap);
}

// Each return sets either FileName or Problem, not both.
TPresetSample presetSample() {
    TPresetSample preset;
    const QString shipped = shippedFile(BundledSampleName);
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataDir.isEmpty()) {
        preset.Problem = QStringLiteral("No sample preset: there is no data folder to copy the "
                                        "bundled sample into.");
        return preset;
    }
    const QString copy = QDir(dataDir).filePath(QString::fromLatin1(BundledSampleName));
    // An existing copy is kept and not refreshed, because tags may have been written to it. This
    // comes before the check of the bundled sample, so a copy made earlier still works when that
    // one is gone.
    if (QFileInfo(copy).isFile()) {
        preset.FileName = copy;
        return preset;
    }
    if (!QFileInfo(shipped).isFile()) {
        preset.Problem =
            QStringLiteral("No sample preset: the bundled sample %1 is missing.").arg(shipped);
        return preset;
    }
    // The folder's own error says why, e.g. a home folder that does not
    // exist (the account of a system service has none).
    std::error_code error;
    // Makes missing parent folders too; a folder that already exists is no error. Failure arrives
    // in the error code and not as an exception.
    std::filesystem::create_directories(QFile::encodeName(dataDir).toStdString(), error);
    if (error) {
        preset.Problem = QStringLiteral("No sample preset: the data folder %1 cannot be made (%2).")
                             .arg(dataDir, QString::fromStdString(error.message()));
        return preset;
    }
    QFile source(shipped);
    // QFile::copy does not overwrite and carries over the source's permissions, which is why they
    // are widened afterwards.
    if (!source.copy(copy)) {
        preset.Problem = QStringLiteral("No sample preset: the bundled sample cannot be copied "
                                        "to %1 (%2).")
                             .arg(copy, source.errorString());
        return preset;
    }
    // An installed sample may be read-only; the copy must take a tag.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
    preset.FileName = copy;
    return preset;
}

// Drops the problem text: an empty name is the only sign of failure here.
QString presetSampleCopy() {
    return presetSample().FileName;
}

QString fileNameFromArguments(const QStringList& Arguments) {
    const TDemoCommandLine line = parseCommandLine(Arguments);
    // Help, version and refused command lines carry no FileName, so they end up with the sample as
    // well, which may create the copy.
    if (!line.FileName.isEmpty())
        return line.FileName;
    return presetSampleCopy();
}

QString helpFile() {
    const QString shipped = shippedFile("README.md");
    if (QFileInfo(shipped).isFile())
        return shipped;
    // The fallback is returned without checking that the file exists.
    return QString::fromUtf8(RAVLO_DEMO_README);
}
