// SPDX-License-Identifier: MIT

#include "qtplatform/FileDialogSetup.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <QUrl>

namespace {

// Configures a Qt file dialog from a TFileDialogSetup and reads the user's choice back from it.
// ApplyFileDialogSetup forces Qt's own widget dialog, which is what lets applyPlaces,
// SelectedFilterIndex and ChosenFiles find child widgets by object name. Each of those lookups
// allows for a missing widget. SelectedFilterIndex and ChosenFiles only read the dialog, and
// ChosenFiles relies on the file mode that applyKind set.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString defaultTitle(TFileDialogKind kind) {
    switch (kind) {
    case fdkSave:
        return QStringLiteral("Save As");
    case fdkFolder:
        return QStringLiteral("Select Folder");
    case fdkOpen:
        break;
    }
    return QStringLiteral("Open");
}

void applyKind(QFileDialog& dialog, const TFileDialogSetup& setup) {
    switch (setup.Kind) {
    case fdkOpen:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // MultiSelect wins over FileMustExist: ExistingFiles accepts only existing files, whatever
        // the other flag says.
        dialog.setFileMode(setup.MultiSelect     ? QFileDialog::ExistingFiles
                           : setup.FileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
        break;
    case fdkSave:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request, hence the inversion.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !setup.OverwritePrompt);
        break;
    case fdkFolder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
}

void applyFilters(QFileDialog& dialog, const TFileDialogSetup& setup) {
    if (setup.Kind == fdkFolder || setup.Filters.empty()) {
        return;
    }
    QStringList filters;
    for (const TFilterItem& item : setup.Filters) {
        filters << fromUtf8(QtNameFilterOf(item));
    }
    dialog.setNameFilters(filters);
    // The early return above guarantees at least one filter, so index 0 is valid. With three
    // filters, both -1 and 3 select the first.
    const bool inRange = setup.FilterIndex >= 0 && setup.FilterIndex < filters.size();
    dialog.selectNameFilter(filters.at(inRange ? setup.FilterIndex : 0));
}

void applyPlaces(QFileDialog& dialog, const TFileDialogSetup& setup) {
    if (!setup.Places.empty()) {
        QList<QUrl> urls;
        for (const std::string& place : setup.Places) {
            urls << QUrl::fromLocalFile(fromUtf8(place));
        }
        dialog.setSidebarUrls(urls);
    }
    // Qt's own dialog names its places bar "sidebar".
    if (QWidget* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"))) {
        sidebar->setVisible(!setup.NoPlacesBar);
    }
}

} // namespace

void ApplyFileDialogSetup(QFileDialog& dialog, const TFileDialogSetup& setup) {
    // Set before the other properties, as Qt requires for this option to take reliable effect.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Descriptions often name their patterns already; showing ours too would
    // print them twice.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    applyKind(dialog, setup);
    dialog.setWindowTitle(setup.Title.empty() ? defaultTitle(setup.Kind) : fromUtf8(setup.Title));
    if (!setup.DefaultExt.empty()) {
        QString suffix = fromUtf8(setup.DefaultExt);
        // Both ".txt" and "..txt" end up as "txt".
        while (suffix.startsWith(u'.')) {
            suffix.remove(0, 1);
        }
        dialog.setDefaultSuffix(suffix);
    }
    if (setup.ForceShowHidden) {
        // Adds to the existing flags; setting Hidden alone would drop the ones that list files and
        // folders.
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    }
    applyFilters(dialog, setup);
    if (!setup.InitialDir.empty()) {
        dialog.setDirectory(fromUtf8(setup.InitialDir));
    }
    // Comes after the folder is set, so that a relative name is looked up in it.
    if (!setup.FileName.empty()) {
        dialog.selectFile(fromUtf8(setup.FileName));
    }
    applyPlaces(dialog, setup);
}

int SelectedFilterIndex(const QFileDialog& dialog) {
    if (dialog.nameFilters().isEmpty()) {
        return -1;
    }
    // With the details hidden, the selected filter reads back shortened; the
    // type box's position is the index itself. The box is "fileTypeCombo" in
    // Qt's own dialog.
    if (const auto* types = dialog.findChild<const QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // The position also tells apart two filters with identical text, where a search by text
        // would find the first.
        return types->currentIndex();
    }
    return static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
}

QStringList TypedNames(const QString& text) {
    // Without quotes the text is one name, inner spaces included: my file.txt is a single entry.
    if (!text.contains(u'"')) {
        const QString name = text.trimmed();
        return name.isEmpty() ? QStringList{} : QStringList{name};
    }
    QStringList names;
    // For "a.txt" "b.txt" the quotes stand at 0, 6, 8 and 14, so the loop takes five characters
    // from 1 and five from 9.
    qsizetype open = text.indexOf(u'"');
    while (open >= 0) {
        const qsizetype close = text.indexOf(u'"', open + 1);
        if (close < 0) {
            break; // an unclosed quote names nothing
        }
        // An empty pair of quotes has close == open + 1 and adds no name.
        if (close > open + 1) {
            names << text.mid(open + 1, close - open - 1);
        }
        open = text.indexOf(u'"', close + 1);
    }
    return names;
}

QStringList ChosenFiles(const QFileDialog& dialog) {
    const QStringList selected = dialog.selectedFiles();
    if (dialog.fileMode() != QFileDialog::ExistingFiles) {
        return selected;
    }
    const auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        return selected;
    }
    const QStringList typed = TypedNames(nameBox->text());
    // With no name or just one typed, Qt's own list is returned unchanged.
    if (typed.size() <= 1) {
        return selected;
    }
    const QDir folder = dialog.directory();
    QStringList names;
    for (const QString& name : typed) {
        // Relative names are resolved against the dialog's folder, absolute ones stay as they are,
        // and cleanPath removes "." and ".." steps.
        const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
        // The dialog checked only the names it kept; a typed name that
        // names no file is not returned as one.
        if (QFileInfo(path).isFile()) {
            names << path;
        }
    }
    // If none of the typed names is a file, Qt's list is the fallback.
    return names.isEmpty() ? selected : names;
}
