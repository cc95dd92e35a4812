// SPDX-License-Identifier: MIT

#include "SettingsWindow.h"

#include "LibrarySettings.h"
#include "qtplatform/WindowStacking.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user edit the places bar and the remembering of folders. The stored values are read
// once on construction and from then on live in the widgets, with a flag for a requested
// forgetting. Adding, removing and forgetting change just this window; accept() writes everything
// back in one go, so Cancel leaves the settings as they were.
TSettingsWindow::TSettingsWindow(QWidget* parent)
    : QDialog(parent), places_(new QListWidget(this)),
      rememberFolders_(
          new QCheckBox(QStringLiteral("Re&member the last folder of each dialog"), this)) {
    setObjectName(QString::fromLatin1(ObjectName));
    setWindowTitle(QStringLiteral("Quillet Dialogs Settings"));
    places_->setObjectName(QStringLiteral("ListPlaces"));
    rememberFolders_->setObjectName(QStringLiteral("CheckBoxRememberFolders"));

    const TLibrarySettings settings;
    for (const std::string& place : settings.Places()) {
        places_->addItem(QString::fromStdString(place));
    }
    rememberFolders_->setChecked(settings.RememberFolders());

    auto* add = new QPushButton(QStringLiteral("&Add..."), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    auto* forget = new QPushButton(QStringLiteral("&Forget remembered folders"), this);
    forget->setObjectName(QStringLiteral("ButtonForgetFolders"));
    connect(add, &QPushButton::clicked, this, [this] { AddPlace(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemovePlace(); });
    // Nothing is erased yet. The disabled button shows that the request is noted, and Cancel is
    // the way to take it back.
    connect(forget, &QPushButton::clicked, this, [this, forget] {
        forgetFolders_ = true;
        forget->setEnabled(false);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* placeButtons = new QHBoxLayout;
    placeButtons->addWidget(add);
    placeButtons->addWidget(remove);
    placeButtons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // Alt keys for every control, and the list named by its label.
    auto* placesLabel = new QLabel(QStringLiteral("&Places bar:"), this);
    placesLabel->setBuddy(places_);
    places_->setAccessibleName(QStringLiteral("Places bar"));
    layout->addWidget(placesLabel);
    layout->addWidget(places_);
    layout->addLayout(placeButtons);
    layout->addWidget(rememberFolders_);
    layout->addWidget(forget);
    layout->addWidget(buttons);
}

void TSettingsWindow::accept() {
    TLibrarySettings settings;
    // The list is rebuilt from the rows in their shown order and replaces the stored one, which is
    // how removed places disappear.
    std::vector<std::string> places;
    for (int row = 0; row < places_->count(); ++row) {
        places.push_back(places_->item(row)->text().toStdString());
    }
    settings.SetPlaces(places);
    settings.SetRememberFolders(rememberFolders_->isChecked());
    // Switching remembering off also erases the folders. Left in the file, they would come back as
    // soon as it was switched on again.
    if (forgetFolders_ || !rememberFolders_->isChecked()) {
        settings.ForgetFolders();
    }
    // The base call closes the window, so it comes after the settings are written.
    QDialog::accept();
}

void TSettingsWindow::AddPlace() {
    QFileDialog chooser(this, QStringLiteral("Add a place"));
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    // Directory mode makes the selection a folder, and files are not listed at all.
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    KeepAboveStayOnTop(chooser);
    // The selection is tested as well as the answer, since front() on an empty list is undefined.
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
        places_->addItem(chooser.selectedFiles().front());
    }
}

void TSettingsWindow::RemovePlace() {
    // A list item takes itself out of its widget when deleted. With no current row the pointer is
    // null and nothing happens.
    delete places_->currentItem();
}
