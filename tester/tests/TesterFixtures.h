// SPDX-License-Identifier: MIT

#pragma once

// What the tester's tests share: a form shown for the test, a folder to choose
// from, a closer for the window procedure's modal boxes, and a scoped
// environment variable.

#include "FormQDD.h"

#include <QByteArray>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

// Files a.txt, b.txt, song.mp3, a non-ASCII name and a sub-folder Music.
struct TChoiceFolder {
    TChoiceFolder();
    QString Path(const QString& name) const { return dir.path() + u'/' + name; }
    QTemporaryDir dir;
};

inline const QString NonAsciiName = QStringLiteral("Übersicht ñ €.txt");

// Closes every message box that becomes the active modal widget, and keeps
// their texts in the order they were shown, and whether each stayed on top.
class TBoxCloser final : public QObject {
public:
    TBoxCloser();
    QStringList Texts;
    QList<bool> StaysOnTop;

private:
    QTimer timer_;
};

// Sets an environment variable for one scope and puts the old value back.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const QByteArray& value);
    ~TScopedEnv();
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// The memo's lines.
QStringList memoLines(const TFormQDD& form);

// The form of the running test, shown; made in init, gone after cleanup.
extern std::unique_ptr<TFormQDD> TestForm;
