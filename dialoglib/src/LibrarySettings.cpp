// SPDX-License-Identifier: MIT

#include "LibrarySettings.h"

#include "dialogrecords/GuidText.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The generic configuration folder does not depend on the application's name, so the host programs
// of one user share this file.
QString settingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/QuilletDialogs/QuilletDialogs.ini");
}

// Each dialog gets its own group below "Dialogs", which lets ForgetFolders drop them all with one
// removal.
QString folderKey(const TGUID& dialog) {
    return QStringLiteral("Dialogs/") + QString::fromStdString(GuidToString(dialog)) +
           QStringLiteral("/LastFolder");
}

} // namespace

TLibrarySettings::TLibrarySettings()
    : settings_(std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat)) {}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// could not delete it there.
TLibrarySettings::~TLibrarySettings() = default;

std::string TLibrarySettings::LastFolder(const TGUID& dialog) const {
    // With remembering off, a folder still in the file is ignored. A dialog without an entry also
    // yields an empty text.
    if (!RememberFolders()) {
        return {};
    }
    return settings_->value(folderKey(dialog)).toString().toStdString();
}

void TLibrarySettings::SetLastFolder(const TGUID& dialog, const std::string& folder) {
    if (RememberFolders()) {
        settings_->setValue(folderKey(dialog), QString::fromStdString(folder));
    }
}

void TLibrarySettings::ForgetFolders() {
    // Removing a group key removes everything below it; the General settings stay.
    settings_->remove(QStringLiteral("Dialogs"));
}

bool TLibrarySettings::RememberFolders() const {
    // Remembering is on until the user has stored a choice.
    return settings_->value(QStringLiteral("General/RememberFolders"), true).toBool();
}

void TLibrarySettings::SetRememberFolders(bool remember) {
    settings_->setValue(QStringLiteral("General/RememberFolders"), remember);
}

std::vector<std::string> TLibrarySettings::Places() const {
    std::vector<std::string> places;
    for (const QString& place : settings_->value(QStringLiteral("General/Places")).toStringList()) {
        places.push_back(place.toStdString());
    }
    return places;
}

void TLibrarySettings::SetPlaces(const std::vector<std::string>& places) {
    QStringList list;
    for (const std::string& place : places) {
        list << QString::fromStdString(place);
    }
    settings_->setValue(QStringLiteral("General/Places"), list);
}

std::string TLibrarySettings::FilePath() const {
    return settings_->fileName().toStdString();
}
