/*
 * Runs a Qt file dialog, for opening or saving, behind the CFileDialog interface. The constructor
 * stores the name, flags and filter pairs; DoModal turns them into a QFileDialog, runs it and
 * turns the answer back into paths and a filter index. During that run m_pDialog and
 * m_pTemplateWnd refer to the live dialog and to the window of an optional template inside it. The
 * accessors work on these while they exist and otherwise answer with the stored name, null or
 * FALSE.
 */
#include <mfcwnd/FileDialog.h>

#include <mfcwnd/DialogProc.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QStringList>

#include <utility>

IMPLEMENT_DYNAMIC(CFileDialog, CWnd)

namespace {
QString Q(const CString& s) { return QString::fromUtf16(s.GetString()); }
CString C(const QString& s) { return CString(reinterpret_cast<const char16_t*>(s.utf16())); }
}  // namespace

// Splits "Text|*.txt|All|*.*||" into name and pattern pairs: names get even indexes, patterns odd
// ones. An empty pattern is kept, while an empty name ends the list.
std::vector<CString> CFileDialog::SplitFilter(LPCTSTR filter)
{
    std::vector<CString> parts;
    if (!filter) return parts;
    CString current;
    for (const char16_t* p = filter; *p; ++p) {
        if (*p == u'|') {
            if (current.IsEmpty() && (parts.size() % 2) == 0) break;  // "||" ends the list
            parts.push_back(current);
            current.Empty();
        } else {
            current += *p;
        }
    }
    if (!current.IsEmpty()) parts.push_back(current);
    // A last name without a pattern is dropped, so the size stays even for the pairwise reading in
    // DoModal and CompletePath.
    if (parts.size() % 2) parts.pop_back();
    return parts;
}

CFileDialog::CFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd*, DWORD,
                         BOOL vista)
    : m_bOpen(open), m_bVista(vista)
{
    m_ofn.Flags = flags;
    if (defExt) m_strDefExt = defExt;
    // This points into m_strDefExt, so that string must stay unchanged for as long as the pointer
    // is used.
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
    if (fileName) m_strTyped = fileName;
    if (filter) m_strFilter = filter;
    m_filters = SplitFilter(filter);
}

// The window of the dialog's template: its data exchange is the file
// dialog's.
class CFileDialog::TemplateWnd : public CDialog {
public:
    TemplateWnd(const DlgTemplate& dialogTemplate, CFileDialog& owner) : CDialog(dialogTemplate), m_owner(owner) {}
    ~TemplateWnd() override
    {
        if (GetSafeHwnd()) DestroyWindow();
    }
    BOOL CreateIn(QWidget* parent) { return CreateAsChild(mfcwnd::HandleOf(parent)); }

protected:
    void DoDataExchange(CDataExchange* dx) override { m_owner.DoDataExchange(dx); }
    // Enter and Esc on its controls are the file dialog's.
    void OnOK() override
    {
        // QFileDialog's own accept() is protected, so the call goes through QDialog; being
        // virtual, it still runs QFileDialog's version.
        if (QDialog* dialog = m_owner.GetDialogWidget()) dialog->accept();
    }
    void OnCancel() override
    {
        if (QFileDialog* dialog = m_owner.GetDialogWidget()) dialog->reject();
    }

private:
    CFileDialog& m_owner;
};

// Defined here because the unique_ptr member needs the complete TemplateWnd to delete it.
CFileDialog::~CFileDialog() = default;

void CFileDialog::CreateTemplateWnd(QFileDialog& dialog)
{
    if (!(m_ofn.Flags & OFN_ENABLETEMPLATE)) return;
    const DlgTemplate* found = AfxFindDialogTemplate(m_ofn.lpTemplateName);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!found || !grid) return;
    auto wnd = std::make_unique<TemplateWnd>(*found, *this);
    // its creation loads the controls from the values (WM_INITDIALOG)
    if (!wnd->CreateIn(&dialog)) return;
    // rowCount() is the index of the next free row, so the template lands below the dialog's own
    // controls and spans their columns.
    grid->addWidget(wnd->GetWidget(), grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
    // Stored after creation, so GetDlgItem returns null and UpdateData FALSE while WM_INITDIALOG
    // is being handled.
    m_pTemplateWnd = std::move(wnd);
}

CWnd* CFileDialog::GetDlgItem(int id) const
{
    return m_pTemplateWnd && m_pTemplateWnd->GetSafeHwnd() ? m_pTemplateWnd->GetDlgItem(id) : nullptr;
}

BOOL CFileDialog::UpdateData(BOOL saveAndValidate)
{
    if (!m_pTemplateWnd || !m_pTemplateWnd->GetSafeHwnd()) return FALSE;
    return m_pTemplateWnd->UpdateData(saveAndValidate);
}

CString CFileDialog::GetFileName() const { return C(QFileInfo(Q(m_strPath)).fileName()); }
CString CFileDialog::GetFileExt() const { return C(QFileInfo(Q(m_strPath)).suffix()); }

// The name box of the non-native dialog.
static QLineEdit* NameBox(QFileDialog* dialog)
{
    return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
}

CString CFileDialog::GetFileNameText() const
{
    if (QLineEdit* box = NameBox(m_pDialog)) return C(box->text());
    return m_strTyped;
}

// The text is stored as well as shown: set before DoModal, it becomes the preselected file.
void CFileDialog::SetFileNameText(const CString& text)
{
    m_strTyped = text;
    if (QLineEdit* box = NameBox(m_pDialog)) box->setText(Q(text));
}

// Ends the running exec() as a rejection; DoModal then returns this result instead of IDCANCEL. A
// result of 0 counts as a plain cancel.
void CFileDialog::EndWithoutFile(INT_PTR result)
{
    if (!m_pDialog) return;
    m_endResult = result;
    m_pDialog->reject();
}

void CFileDialog::OnTypeChange() {}
// An override that returns TRUE refuses the file, and DoModal shows the dialog again.
BOOL CFileDialog::OnFileNameOK() { return FALSE; }

CString CFileDialog::CompletePath(const CString& typed) const
{
    if (typed.IsEmpty()) return typed;
    QString path = Q(typed);
    if (!QFileInfo(path).suffix().isEmpty()) return C(path);
    // a name without extension takes that of the chosen file type when it
    // names one ("*.txt"), else the default extension
    QString ext = m_ofn.lpstrDefExt ? QString::fromUtf16(m_ofn.lpstrDefExt) : QString();
    // The filter index counts from 1: index 2 gives 3, the second pair's pattern. Index 0 wraps to
    // a huge value, which the next test keeps from being used.
    const std::size_t pattern = 2 * static_cast<std::size_t>(m_ofn.nFilterIndex) - 1;
    if (m_ofn.nFilterIndex >= 1 && pattern < m_filters.size()) {
        const QString p = Q(m_filters[pattern]);
        // Just a single plain pattern gives an extension: "*.txt" turns "report" into
        // "report.txt", while "*.*" and "*.txt;*.csv" leave the default one.
        if (p.startsWith(QStringLiteral("*.")) && p.indexOf(QLatin1Char(';')) < 0 && p.indexOf(QLatin1Char('*'), 1) < 0 &&
            p.indexOf(QLatin1Char('?')) < 0)
            ext = p.mid(2);
    }
    if (!ext.isEmpty()) path += QStringLiteral(".") + ext;
    return C(path);
}

INT_PTR CFileDialog::DoModal()
{
    QFileDialog dialog;
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    if (m_bOpen && (m_ofn.Flags & OFN_ALLOWMULTISELECT)) mode = QFileDialog::ExistingFiles;
    else if (m_bOpen && (m_ofn.Flags & OFN_FILEMUSTEXIST)) mode = QFileDialog::ExistingFile;
    dialog.setFileMode(mode);
    // NameBox and CreateTemplateWnd rely on Qt's own widgets and grid layout, which a native
    // dialog would not offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (m_ofn.lpstrTitle) dialog.setWindowTitle(QString::fromUtf16(m_ofn.lpstrTitle));
    QStringList names;
    for (std::size_t i = 0; i + 1 < m_filters.size(); i += 2) {
        const QString listed = Q(m_filters[i + 1]);
        QString patterns = listed;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // a name that shows its patterns already ("Text (*.txt)") gets them
        // once, in the spaced form the dialog reads
        QString name = Q(m_filters[i]).trimmed();
        // For "Text (*.a;*.b)" with "*.a;*.b" the ending is cut off and the entry becomes "Text
        // (*.a *.b)".
        const QString shown = QStringLiteral("(") + listed.trimmed() + QStringLiteral(")");
        if (name.endsWith(shown)) name = name.left(name.size() - shown.size()).trimmed();
        names << name + QStringLiteral(" (") + patterns.trimmed() + QStringLiteral(")");
    }
    if (!names.isEmpty()) {
        dialog.setNameFilters(names);
        const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
        if (index >= 0 && index < names.size()) dialog.selectNameFilter(names[index]);
    }
    if (!m_strTyped.IsEmpty()) dialog.selectFile(Q(m_strTyped));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this, names](const QString& name) {
        m_ofn.nFilterIndex = static_cast<DWORD>(names.indexOf(name) + 1);
        OnTypeChange();
    });
    m_pDialog = &dialog;
    m_endResult = 0;
    m_paths.clear();
    // the template's window goes before the dialog that holds it
    struct Running {
        QFileDialog*& dialog;
        std::unique_ptr<TemplateWnd>& templateWnd;
        // Runs on every way out of DoModal; being declared after the dialog, this object is
        // destroyed before it.
        ~Running()
        {
            templateWnd.reset();
            dialog = nullptr;
        }
    } running{m_pDialog, m_pTemplateWnd};
    CreateTemplateWnd(dialog);
    // Comes after the template's creation, so GetDlgItem already reaches its controls here.
    OnInitDialog();
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList files = dialog.selectedFiles();
        m_strTyped = files.isEmpty() ? CString() : C(files.front());
        // Both lists hold the same strings, so the position plus one is the filter index; a filter
        // that is not found gives 0.
        m_ofn.nFilterIndex = static_cast<DWORD>(names.indexOf(dialog.selectedNameFilter()) + 1);
        if (OnFileNameOK()) continue;
        m_strPath = CompletePath(m_strTyped);
        m_paths.clear();
        // Multiple selections are stored as the dialog gave them; a single one is stored in
        // completed form.
        if (mode == QFileDialog::ExistingFiles)
            for (const QString& file : files) m_paths.push_back(C(file));
        else
            m_paths.push_back(m_strPath);
        return IDOK;
    }
    if (m_endResult) return std::exchange(m_endResult, 0);
    return IDCANCEL;
}
