// SPDX-License-Identifier: MIT

#pragma once

// The dialog library's own settings: the folder each dialog (named by its
// DialogGUID) was last confirmed in, whether to remember it, and the folders
// of the places bar. Kept in QuilletDialogs/QuilletDialogs.ini under the
// user's configuration folder; the host programs store nothing themselves.

#include "dialogrecords/QuilletDialogsTypes.h"

#include <memory>
#include <string>
#include <vector>

class QSettings;

class TLibrarySettings {
public:
    TLibrarySettings();
    ~TLibrarySettings();

    std::string LastFolder(const TGUID& dialog) const;
    void SetLastFolder(const TGUID& dialog, const std::string& folder);
    void ForgetFolders();

    bool RememberFolders() const;
    void SetRememberFolders(bool remember);

    std::vector<std::string> Places() const;
    void SetPlaces(const std::vector<std::string>& places);

    std::string FilePath() const;

private:
    std::unique_ptr<QSettings> settings_;
};
