#include "DemoFiles.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Bitmap32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>
#include <string>

#ifndef RAVLO_DEMO_README
#define RAVLO_DEMO_README ""
#endif
#ifndef RAVLO_DEMO_DATA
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

QString presetSampleCopy() {
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dataDir.isEmpty())
        return {};
    const QString copy = QDir(dataDir).filePath(QString::fromLatin1(BundledSampleName));
    if (QFileInfo(copy).isFile())
        return copy;
    const QString shipped = shippedFile(BundledSampleName);
    if (!QFileInfo(shipped).isFile() || !QDir().mkpath(dataDir) || !QFile::copy(shipped, copy))
        return {};
    // An installed sample may be read-only; the copy must take a tag.
    QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner | QFile::ReadOwner);
    return copy;
}

QString fileNameFromArguments(const QStringList& Arguments) {
    if (Arguments.size() > 1)
        return Arguments.at(1);
    return presetSampleCopy();
}

QString helpFile() {
    const QString shipped = shippedFile("README.md");
    if (QFileInfo(shipped).isFile())
        return shipped;
    return QString::fromUtf8(RAVLO_DEMO_README);
}
