// The symbol picker of the option tree's symbol rows: a drop-down button
// whose panel ("Symbol", template 411) is the grid of a symbol set's
// symbols; a click on a symbol picks it, a click outside the panel picks
// nothing.
#pragma once

#include <plvc/DropDownPanel.h>
#include <plvc/MarkerPicker.h>

class CMarkerSelButton : public plvc::CDropButton {
    DECLARE_DYNAMIC(CMarkerSelButton)
public:
    // The set (-1: the built-in one), the symbol and the set's face.
    void SetSymbol(int setIndex, int code, const CString& face);
    void SetFillColor(COLORREF color) { m_fillColor = color; }
    int GetCode() const { return m_code; }

    // Runs the panel; true, with the picked code, when a symbol was picked.
    bool DoDropDown() override;

private:
    int m_setIndex = -1;
    int m_code = 0;
    COLORREF m_fillColor = 0;
    CString m_face;
};

class CSymbolSelDlg : public plvc::CDropDownPanel {
    DECLARE_DYNAMIC(CSymbolSelDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 411, IDC_GRID = 1057, IDC_NUMBER = 1457 };
    explicit CSymbolSelDlg(CMarkerSelButton* owner);

    plvc::CMarkerTabCtl m_grid;
    int m_setIndex = -1;
    int m_code = 0;
    COLORREF m_color = 0;
    CString m_face;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnGridClick(NMHDR* header, LRESULT* result);
};
