// "Change Color Format": converts the bitmap of an image object to the
// colour format of the chosen radio button, in an "Image modification" step.
#pragma once

#include <shrgui/DialogEx.h>

class CDrawObject;
class CPlotixDoc;

enum : int {
    IDC_COLORFMT_GRAY1 = 1297,
    IDC_COLORFMT_INDEXED8 = 1298,
    IDC_COLORFMT_GRAY8 = 1299,
    IDC_COLORFMT_RGB24 = 1300,
    IDC_COLORFMT_INDEXED4 = 1301,
    IDC_COLORFMT_INDEXED1 = 1303,
};

class CColorFmtDlg : public shrgui::CDialogEx {
public:
    // A null object is an internal error.
    CColorFmtDlg(CDrawObject* obj, CWnd* parent = nullptr);

    CPlotixDoc* m_pDoc = nullptr;  // records the step (may be null)
    int m_ColorFormat = 9;
    // The colour-format code of a radio button; 0 for another id.
    static int FormatOfButton(int id);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    CDrawObject* pObj;
};
