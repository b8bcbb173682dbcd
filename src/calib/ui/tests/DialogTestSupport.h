// What the coordinate-system dialog tests share: one offscreen Qt
// application, modal runs that act on the dialog once it is open, and the
// boxes the error reporter and the class library would show, recorded.
#pragma once

#include "calib/tests/CalibTestSupport.h"
#include "calib/ui/EnterLLLimits.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/afxwin.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace calibui {

inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "calib_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

inline bool IsOpen(CWnd& dialog) { return dialog.GetWidget() && dialog.GetWidget()->isVisible(); }

inline void Press(CWnd& dialog, int id) { dialog.SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), 0); }

inline void Type(CWnd& dialog, int id, const char16_t* text) { dialog.GetDlgItem(id)->SetWindowText(text); }

// Types the text and leaves the field.
inline void Enter(CWnd& dialog, int id, const char16_t* text)
{
    Type(dialog, id, text);
    dialog.SendMessage(WM_COMMAND, MAKELONG(id, EN_KILLFOCUS), 0);
}

// Types a latitude/longitude box into the open dialog and presses OK.
inline void EnterLatLonBox(CEnterLLLimits& dialog, const char16_t* lonMin, const char16_t* lonMax,
                           const char16_t* latMax, const char16_t* latMin)
{
    Type(dialog, CEnterLLLimits::IDC_LON_MIN, lonMin);
    Type(dialog, CEnterLLLimits::IDC_LON_MAX, lonMax);
    Type(dialog, CEnterLLLimits::IDC_LAT_MAX, latMax);
    Type(dialog, CEnterLLLimits::IDC_LAT_MIN, latMin);
    Press(dialog, IDOK);
}

inline bool Enabled(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled(); }

inline CString Text(CWnd& dialog, int id)
{
    CString text;
    dialog.GetDlgItem(id)->GetWindowText(text);
    return text;
}

inline bool Checked(CWnd& dialog, int id) { return IsDlgButtonChecked(dialog.GetSafeHwnd(), id) == BST_CHECKED; }

inline void SetChecked(CWnd& dialog, int id, bool on)
{
    CheckDlgButton(dialog.GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

inline QComboBox* Combo(CWnd& dialog, int id) { return qobject_cast<QComboBox*>(dialog.GetDlgItem(id)->GetWidget()); }

// The text of the list's selection.
inline CString Selected(CWnd& dialog, int id)
{
    const QString text = Combo(dialog, id)->currentText();
    return CString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

// Selects the list entry of that text as the user would; false without one.
inline bool Choose(CWnd& dialog, int id, const CString& text)
{
    QComboBox* combo = Combo(dialog, id);
    const int at = combo->findText(QString::fromUtf16(text.GetString(), text.GetLength()), Qt::MatchExactly);
    if (at < 0) return false;
    combo->setCurrentIndex(at);
    dialog.SendMessage(WM_COMMAND, MAKELONG(id, CBN_SELCHANGE), 0);
    return true;
}

// Runs the dialog modally; act runs once it is open. A dialog still open
// afterwards is cancelled.
template <class Dialog>
INT_PTR RunModal(Dialog& dialog, const std::function<void()>& act)
{
    QTimer::singleShot(0, [&dialog, act] {
        act();
        if (IsOpen(dialog)) Press(dialog, IDCANCEL);
    });
    return dialog.DoModal();
}

// Acts on the next dialog of the kind that opens (a nested modal run),
// cancelling it when act leaves it open.
template <class Dialog>
void WhenOpen(const std::function<void(Dialog&)>& act)
{
    QTimer::singleShot(10, [act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            auto* dialog = dynamic_cast<Dialog*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(w)));
            if (!dialog) continue;
            act(*dialog);
            if (IsOpen(*dialog)) Press(*dialog, IDCANCEL);
            return;
        }
        WhenOpen<Dialog>(act);
    });
}

// Closes the class library's message boxes as they open and keeps their texts.
class BoxCloser {
public:
    BoxCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text().toStdString());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    std::vector<std::string> texts;

private:
    QTimer m_timer;
};

}  // namespace calibui
