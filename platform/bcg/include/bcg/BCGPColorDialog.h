// The toolkit's full colour editor over Qt's colour dialog: it opens at an
// initial colour, runs modally and gives the chosen colour. Derived classes
// see OnInitDialog, OnOK and OnCancel as with other dialogs.
#pragma once

#include <mfcwnd/afxwin.h>

class CBCGPColorDialog : public CDialog {
    DECLARE_DYNAMIC(CBCGPColorDialog)
public:
    // The flags and the palette are the toolkit's; this editor takes neither.
    explicit CBCGPColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr, HPALETTE palette = nullptr);

    // The colour shown in the editor (after OK: the one chosen).
    COLORREF GetColor() const;
    void SetCurrentColor(COLORREF color);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    BOOL OnInitDialog() override;
    // Keeps the chosen colour for after the editor has gone.
    void OnOK() override;

private:
    COLORREF m_initial;
};
