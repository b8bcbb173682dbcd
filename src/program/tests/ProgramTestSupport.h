// Helpers shared by the whole-program tests: a message presenter that
// records instead of showing, and the main window's accelerators.
#pragma once

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <vector>

namespace program_test {

class SilentPresenter : public plotix_err::IMessagePresenter {
public:
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        shown.push_back(text);
        return IDOK;
    }
    void Beep(UINT) override {}
    std::vector<CString> shown;
};

// Presses the main window's accelerator of the key sequence.
inline bool PressAccelerator(const QKeySequence& keys)
{
    QWidget* main = AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr;
    if (!main) return false;
    for (QShortcut* shortcut : main->findChildren<QShortcut*>())
        if (shortcut->key() == keys) {
            emit shortcut->activated();
            return true;
        }
    return false;
}

}  // namespace program_test
