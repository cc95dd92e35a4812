// QuilletTester: the dialog library's test bench, one window.

#include "FormQDD.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Where the component's documentation would be opened from; the program
    // has no help viewer of its own.
    app.setProperty("HelpFile", QStringLiteral("https://quilletdialogs.invalid/help/"));
    QApplication::setApplicationName(QStringLiteral("QuilletTester"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillet Dialogs Tester"));
    TFormQDD form;
    FormQDD = &form;
    form.show();
    return QApplication::exec();
}
