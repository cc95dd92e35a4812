// SPDX-License-Identifier: MIT

#include "TesterFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

TChoiceFolder::TChoiceFolder() {
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                QStringLiteral("song.mp3"), NonAsciiName}) {
        QFile file(Path(name));
        file.open(QIODevice::WriteOnly);
    }
    QDir(dir.path()).mkdir(QStringLiteral("Music"));
}

TBoxCloser::TBoxCloser() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Texts << box->text();
            StaysOnTop << box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->done(QMessageBox::Ok);
        }
    });
    timer_.start();
}

TScopedEnv::TScopedEnv(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

TScopedEnv::~TScopedEnv() {
    // Unset and empty are different states, so a variable that did not exist before is removed
    // again.
    if (had_) {
        qputenv(name_, old_);
    } else {
        qunsetenv(name_);
    }
}

QStringList memoLines(const TFormQDD& form) {
    return form.Memo1->toPlainText().split(u'\n');
}
