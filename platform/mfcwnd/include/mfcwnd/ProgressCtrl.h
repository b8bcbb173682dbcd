// The progress bar control ("msctls_progress32"): a dialog-template item of
// that class (DlgItemKind::Custom) shows a bar; a CProgressCtrl that
// subclasses the item moves it.
#pragma once

#include <mfcwnd/CWnd.h>

class CProgressCtrl : public CWnd {
public:
    static constexpr const char16_t* kClassName = u"msctls_progress32";
    // Registers the class (done once when the layer loads; further calls are harmless).
    static bool RegisterWndClass();

    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Moves the bar, held to its range; the previous position.
    int SetPos(int pos);
    int GetPos() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};
