// RavloDemo: the waveform demo program.

#include "DemoFiles.h"
#include "MainForm.h"
#include "qtplatform/MainThreadHooks.h"

#include <QApplication>
#include <QLineEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Names the user's data folder, where the sample copy lives. No display
    // name: Qt would append it to every caption the renders write.
    QCoreApplication::setApplicationName(QStringLiteral("RavloDemo"));
    // Before anything can render: threaded renders hand back through the
    // event loop, non-threaded ones keep it running.
    TQtMainThreadHooks hooks;

    TForm1 form;
    Form1 = &form;
    if (!form.StartupSucceeded())
        return 1; // the wrong audio library was loaded; the user has been told
    form.Edit1->setText(fileNameFromArguments(QCoreApplication::arguments()));
    form.show();
    const int result = QApplication::exec();
    Form1 = nullptr;
    return result;
}
