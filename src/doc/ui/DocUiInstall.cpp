/*
 * Connects the document's commands to their dialogs through function-static objects that implement
 * the command interfaces. The data-field dialog works in two steps: an accepted dialog is kept
 * alive, and its edits reach the document when the apply call follows.
 */
#include "DocUiInstall.h"

#include "DataFieldDlg.h"
#include "ProjectReport.h"

#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"

#include <plvc/ColorPicker.h>

#include <memory>

namespace plotix {
namespace {

class DocOwnDialogs : public IDocOwnDialogs {
public:
    bool RunDataFieldDialog(CPlotixDoc& doc) override
    {
        m_accepted = std::make_unique<CDataFieldDlg>();
        m_accepted->m_pEditList = &doc.m_DataListMgr;
        if (m_accepted->DoModal() == IDOK) return true;
        m_accepted.reset();
        return false;
    }
    void ApplyDataFieldDialog(CPlotixDoc& doc) override
    {
        if (!m_accepted) return;
        m_accepted->ApplyToDocument(doc);
        // Dropping the dialog makes a second apply do nothing until another run is accepted.
        m_accepted.reset();
    }
    void ShowProjectReport(CPlotixDoc& doc) override { CPlotixReport(&doc).Show(); }

private:
    std::unique_ptr<CDataFieldDlg> m_accepted;
};

// "Select Color" at full opacity: the colour of Warp Color.
class SelectColorPicker : public IColorPicker {
public:
    bool PickColor(COLORREF& color) override
    {
        shr::Color4b picked(color, 255);
        plvc::CColorSelectDlg dlg(picked);
        if (dlg.DoModal() != IDOK) return false;
        // The caller's colour is written after OK alone, so a cancelled pick leaves it unchanged.
        color = picked.GetCOLORREF();
        return true;
    }
};

}  // namespace

void InstallDocOwnDialogs()
{
    static DocOwnDialogs dialogs;
    SetDocOwnDialogs(&dialogs);
    static SelectColorPicker picker;
    SetColorPicker(&picker);
}

}  // namespace plotix
