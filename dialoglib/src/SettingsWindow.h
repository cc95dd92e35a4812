// SPDX-License-Identifier: MIT

#pragma once

// The library's settings window: the places bar's folders and whether each
// dialog remembers the folder it was last confirmed in. Shown modally; OK
// stores the changes, Cancel drops them.

#include <QDialog>

class QCheckBox;
class QListWidget;

class TSettingsWindow final : public QDialog {
public:
    static constexpr const char* ObjectName = "QuilletDialogsSettings";

    explicit TSettingsWindow(QWidget* parent = nullptr);

    void accept() override;

private:
    void AddPlace();
    void RemovePlace();

    QListWidget* places_;
    QCheckBox* rememberFolders_;
    bool forgetFolders_ = false;
};
