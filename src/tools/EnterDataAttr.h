// "Enter Object Data": after an object is digitized, the user types its
// data values; every field of the project is listed with its digitizing
// default filled in. After OK the values hold one text per field, as typed.
#pragma once

#include <mfc/Collections.h>
#include <shrgui/DialogEx.h>
#include <shrgui/GridCtrl.h>

class CPlotixDoc;

class CEnterDataAttr : public shrgui::CDialogEx {
public:
    static constexpr UINT IDC_GRID_PLACE = 1454;
    static constexpr UINT kGridId = 7255;

    // The fields and defaults of the document (the current one when null).
    explicit CEnterDataAttr(CWnd* parent = nullptr, CPlotixDoc* doc = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    shrgui::CGridCtrl& GetGrid() { return m_Grid; }

    CStringArray m_Values;

private:
    CPlotixDoc* m_pDoc;
    shrgui::CGridCtrl m_Grid;
};
