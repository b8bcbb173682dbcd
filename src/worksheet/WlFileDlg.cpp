// The worksheet's file dialogs over the program's file dialog.
#include "worksheet/WlFileDlg.h"

#include <commonlib/Logger.h>
#include <mfc/QtText.h>
#include <vtexchange/IoFilter.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVariant>

namespace wkslib2 {

namespace {

constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;

// The extension of a name with its dot; empty when it has none.
CString DottedExtension(const CString& name)
{
    // The suffix is what follows the last dot, so "data.tar.gz" gives ".gz".
    const QString suffix = QFileInfo(mfc::ToQ(name)).suffix();
    return suffix.isEmpty() ? CString() : CString((u"." + suffix.toStdU16String()).c_str());
}

}  // namespace

IMPLEMENT_DYNAMIC(CFileOpenDlg, CFileDialog)
IMPLEMENT_DYNAMIC(CWlFileOpenDlg, CFileOpenDlg)
IMPLEMENT_DYNAMIC(CWlFileSaveDlg, CFileSaveDlg)

CFileOpenDlg::CFileOpenDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter, bool allowMultiSelect)
    : CFileDialog(TRUE, nullptr, fileName, kOpenFlags | (allowMultiSelect ? OFN_ALLOWMULTISELECT : 0), filter, parent),
      m_bMulti(allowMultiSelect)
{
    m_ofn.nFilterIndex = 1;
    if (m_bMulti) m_strTyped.Empty();
}

CWlFileOpenDlg::CWlFileOpenDlg(CWnd* parent, LPCTSTR fileName, const vtio::IoFilterList* filters, LPCTSTR filter,
                               bool allowMultiSelect, bool offerDatabase, LPCTSTR title)
    : CFileOpenDlg(parent, fileName, filter, allowMultiSelect), m_bDatabaseOffered(offerDatabase), m_pFilterList(filters)
{
    m_ofn.lpstrTitle = title;
}

int CWlFileOpenDlg::FormatOfFilter(const vtio::IoFilterList* filters, int filterIndex)
{
    // Filter indexes start at 1, and the first entry has no counterpart in the list. Index 1
    // therefore gives k = -1 and the unknown format, while index 2 gives list entry 0. A null list
    // or an index past its end is unknown too.
    const int k = filterIndex - 2;
    if (!filters || k < 0 || k >= static_cast<int>(filters->size())) return wks2::WKS_FORMAT_UNKNOWN;
    return wks2::FilterIDToWksFormat((*filters)[static_cast<std::size_t>(k)].id);
}

BOOL CWlFileOpenDlg::OnInitDialog()
{
    QFileDialog* dialog = GetDialogWidget();
    // Cleared before each run, since the widgets of an earlier run belonged to that run's dialog.
    // OnFileNameOK relies on a null m_options when no box was made.
    m_database = nullptr;
    m_options = nullptr;
    if (!dialog) return TRUE;
    auto* row = new QHBoxLayout;
    if (m_bDatabaseOffered) {
        m_database = new QPushButton(QObject::tr("&Load Database"), dialog);
        m_database->setProperty("plxCtrlId", QVariant(int(IDC_LOAD_DATABASE)));
        // Push buttons in a Qt dialog are auto-default; without this, Enter could start the
        // database import instead of accepting the file.
        m_database->setAutoDefault(false);
        QObject::connect(m_database, &QPushButton::clicked, dialog, [this] { OnLoadDatabase(); });
        row->addWidget(m_database);
    }
    if (m_bOptionsBoxOffered) {
        m_options = new QCheckBox(QObject::tr("&Show options if they are available"), dialog);
        m_options->setProperty("plxCtrlId", QVariant(int(IDC_SHOW_OPTIONS)));
        m_options->setChecked(m_nShowOptions != 0);
        row->addWidget(m_options);
    }
    row->addStretch();
    // The row goes below the last grid row and, with a column span of -1, reaches to the right
    // edge.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) grid->addLayout(row, grid->rowCount(), 0, 1, -1);
    else if (dialog->layout()) dialog->layout()->addItem(row);
    return TRUE;
}

void CWlFileOpenDlg::OnLoadDatabase()
{
    // The dialog ends with IDOK but without a file, so callers must test this flag before they use
    // a path.
    m_bDatabaseChosen = true;
    EndWithoutFile(IDOK);
}

BOOL CWlFileOpenDlg::OnFileNameOK()
{
    // The box is read here, while its widget still exists; the member keeps the choice after the
    // dialog has closed.
    if (m_bOptionsBoxOffered && m_options) m_nShowOptions = m_options->isChecked() ? 1 : 0;
    m_nFormat = FormatOfFilter(m_pFilterList, static_cast<int>(m_ofn.nFilterIndex));
    return CFileOpenDlg::OnFileNameOK();
}

CWlFileSaveDlg::CWlFileSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter) : CFileSaveDlg(parent, fileName, filter)
{
    m_ofn.nFilterIndex = 1;
    if (fileName) {
        const CString ext = DottedExtension(fileName);
        // An extension that no filter knows gives 0, which is raised to 1, the first filter.
        if (!ext.IsEmpty()) m_ofn.nFilterIndex = static_cast<DWORD>(std::max(FilterIndexFromExtension(ext), 1));
    }
}

// Returns the 1-based filter whose patterns contain the extension (with its dot, in any case), or
// 0. m_filters alternates names and patterns, so patterns sit at odd places: a match at i = 5 is
// filter 5 / 2 + 1 = 3. For "*.txt;*.csv" the loop compares ".txt", then ".csv"; a pattern that
// does not begin with an asterisk ends the search of that entry.
int CWlFileSaveDlg::FilterIndexFromExtension(LPCTSTR extension) const
{
    if (!extension || !*extension) return 0;
    const CString ext(extension);
    for (std::size_t i = 1; i < m_filters.size(); i += 2) {
        const CString& patterns = m_filters[i];
        int start = 0;
        while (start < patterns.GetLength() && patterns[start] == u'*') {
            const int semi = patterns.Find(u';', start);
            const CString body = semi < 0 ? patterns.Mid(start + 1) : patterns.Mid(start + 1, semi - start - 1);
            if (body.CompareNoCase(ext) == 0) return static_cast<int>(i / 2 + 1);
            if (semi < 0) break;
            start = semi + 1;
        }
    }
    return 0;
}

INT_PTR CWlFileSaveDlg::DoModal()
{
    shr::ScopedLogMessage scope(u"Wkslib Save dialog");
    const INT_PTR result = CFileSaveDlg::DoModal();
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Wkslib Save dialog (returned %lld)", static_cast<long long>(result));
    return result;
}

void CWlFileSaveDlg::OnTypeChange()
{
    // Read before the base handler runs, so the new name is built from what the user typed. A
    // quoted name is meant literally and is left alone, as is any name when the filter has no
    // definite extension.
    const CString typed = GetFileNameText();
    if (typed.Find(u'"') >= 0) return;
    const CString ext = GetFilterExtension(static_cast<int>(m_ofn.nFilterIndex));
    if (ext.GetLength() < 2 || ext[1] == u'*') return;
    CFileSaveDlg::OnTypeChange();
    if (typed.IsEmpty()) return;
    const QFileInfo info(mfc::ToQ(typed));
    const QString folder = mfc::ToQ(typed).contains(u'/') ? info.path() + u'/' : QString();
    // Only the last suffix is exchanged: "out/report.v2.txt" with the filter extension ".csv"
    // becomes "out/report.v2.csv".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    SetFileNameText(CString((folder + base + mfc::ToQ(ext)).toStdU16String().c_str()));
}

BOOL CWlFileSaveDlg::OnFileNameOK()
{
    const CString name = GetFileNameText();
    const CString ext = DottedExtension(name);
    if (name.Find(u'"') >= 0 || ext.IsEmpty()) return FALSE;
    // An extension typed by hand wins over the selected filter, whose index is moved to match it.
    // If no filter has that extension, the selection stays. FALSE accepts the name in every case.
    if (ext.CompareNoCase(GetFilterExtension(static_cast<int>(m_ofn.nFilterIndex))) != 0) {
        const int index = FilterIndexFromExtension(ext);
        if (index > 0) m_ofn.nFilterIndex = static_cast<DWORD>(index);
    }
    return FALSE;
}

}  // namespace wkslib2
