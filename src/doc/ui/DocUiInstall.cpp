#include "DocUiInstall.h"

#include "DataFieldDlg.h"
#include "ProjectReport.h"

#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"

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
        m_accepted.reset();
    }
    void ShowProjectReport(CPlotixDoc& doc) override { CPlotixReport(&doc).Show(); }

private:
    std::unique_ptr<CDataFieldDlg> m_accepted;
};

}  // namespace

void InstallDocOwnDialogs()
{
    static DocOwnDialogs dialogs;
    SetDocOwnDialogs(&dialogs);
}

}  // namespace plotix
