// What the tests of the object dialogs share: the widget application and
// a message presenter that keeps the texts of the boxes it is asked to show
// and answers OK.
#pragma once

#include <plotix_err/Presenter.h>

#include <QApplication>

#include <vector>

namespace uitest {

// The widget application of the test program, made once.
inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "objects_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct Boxes : plotix_err::IMessagePresenter {
    std::vector<CString> texts;
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        texts.push_back(text);
        return IDOK;
    }
    void Beep(UINT) override {}
};

}  // namespace uitest
