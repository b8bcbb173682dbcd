// "Enter Object Data": the data values of an object just digitized, one row
// per data field of the document (its name, then the digitizing default to
// edit).
#pragma once

#include <mfc/CString.h>
#include <shrgui/DialogEx.h>
#include <shrgui/GridCtrl.h>

#include <vector>

class CEnterDataAttr : public shrgui::CDialogEx {
public:
    explicit CEnterDataAttr(CWnd* parent);

    // After IDOK one value per field of the document, in field order.
    std::vector<CString> m_Values;
    shrgui::CGridCtrl m_Grid;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
