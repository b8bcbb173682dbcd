// "Enter Object Data": the data values of an object just digitized, one row
// per data field of the document with the digitizing defaults filled in.
#pragma once

#include <mfc/CString.h>
#include <shrgui/DialogEx.h>

#include <vector>

class QTableWidget;

class CEnterDataAttr : public shrgui::CDialogEx {
public:
    explicit CEnterDataAttr(CWnd* parent);

    // After IDOK one value per field of the document, in field order.
    std::vector<CString> m_Values;
    // The grid of names and values (while the dialog is open).
    QTableWidget* GetGrid() const { return m_pGrid; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QTableWidget* m_pGrid = nullptr;
};
