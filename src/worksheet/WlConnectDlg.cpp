// The recent-connections dialog, the connection dialog and the chooser
// that runs them.
#include "worksheet/WlConnectDlg.h"

#include "worksheet/WlAdo.h"
#include "worksheet/WlReport.h"

#include <commonlib/Logger.h>
#include <mfc/QtText.h>
#include <mfcwnd/CWnd.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wkslib2 {

namespace {

// Lets the user pick, create or edit a database connection string, either for an SQLite file or
// for an ODBC source. Strings are split into parts to fill the edit dialog and rebuilt from its
// fields on OK. The chooser drives it all: with no history it goes straight to a new connection,
// otherwise it shows the recent list and leads on to an edit or a new one. An empty string
// returned from any prompt means that the user cancelled. Confirmed connections go back into the
// recent list through StripPassword and are saved, while the caller gets the full string.
constexpr const char16_t* kConnectDlgSource = u"DBConnectionChooser";

// A value as written, without the braces that protect it.
QString Unbraced(const QString& value)
{
    // Spaces around the braces are ignored, but a value without braces comes back untrimmed,
    // exactly as it stood.
    const QString v = value.trimmed();
    if (!v.startsWith(u'{') || !v.endsWith(u'}') || v.size() < 2) return value;
    QString inner = v.mid(1, v.size() - 2);
    // Inside braces a closing brace is written twice, so {a}}b} yields a}b.
    inner.replace(QStringLiteral("}}"), QStringLiteral("}"));
    return inner;
}

// Counterpart of Unbraced: braces a value only when it holds a semicolon, which would otherwise
// end the item, or starts with an opening brace, which would be read as quoting. For example p;w}d
// becomes {p;w}}d}, while a}b stays as it is.
QString OdbcValue(const QString& value)
{
    if (!value.contains(u';') && !value.startsWith(u'{')) return value;
    QString braced = value;
    braced.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + braced + u'}';
}

}  // namespace

// Sorts the items of a connection string into the fields that the dialog edits. For example
// DSN=Lab;UID=ann;APP=x gives data source Lab, user ann and others APP=x. Keys match in any case,
// and when a key is repeated the last value wins.
WlConnectionParts ParseConnectionString(const shr::GString& connection)
{
    WlConnectionParts parts;
    const QString text = mfc::ToQ(connection);
    const QString file = SqliteFile(text);
    // Blank text also takes this exit and keeps the default kind, so a new connection starts out
    // as SQLite with no file.
    if (!file.isEmpty() || text.trimmed().isEmpty()) {
        parts.file = mfc::FromQ(file);
        return parts;
    }
    parts.sqlite = false;
    QStringList others;
    for (const shr::GString& item : SplitConnectionItems(connection)) {
        const QString raw = mfc::ToQ(item);
        // Only the first equals sign separates key and value, so a password may itself contain
        // one.
        const int eq = raw.indexOf(u'=');
        const QString key = (eq < 0 ? raw : raw.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : Unbraced(raw.mid(eq + 1));
        if (eq >= 0 && key.compare(u"DSN", Qt::CaseInsensitive) == 0) parts.dataSource = mfc::FromQ(value);
        else if (eq >= 0 && (key.compare(u"UID", Qt::CaseInsensitive) == 0 || key.compare(u"User ID", Qt::CaseInsensitive) == 0))
            parts.user = mfc::FromQ(value);
        else if (eq >= 0 && (key.compare(u"PWD", Qt::CaseInsensitive) == 0 || key.compare(u"Password", Qt::CaseInsensitive) == 0))
            parts.password = mfc::FromQ(value);
        else if (!raw.trimmed().isEmpty())
            others << raw;
    }
    // Items that the dialog has no field for are kept raw, braces included, so that an edit does
    // not lose them.
    parts.others = mfc::FromQ(others.join(u';'));
    return parts;
}

// Writes User ID and Password back under their short keys UID and PWD, whichever spelling was
// parsed. The other items go in unquoted because they still carry their original braces; quoting
// them again would corrupt them. For SQLite only the file is used.
shr::GString BuildConnectionString(const WlConnectionParts& parts)
{
    if (parts.sqlite) return u"Driver=QSQLITE;Database=" + parts.file;
    QStringList items;
    if (!parts.dataSource.IsEmpty()) items << QStringLiteral("DSN=") + OdbcValue(mfc::ToQ(parts.dataSource));
    if (!parts.others.IsEmpty()) items << mfc::ToQ(parts.others);
    if (!parts.user.IsEmpty()) items << QStringLiteral("UID=") + OdbcValue(mfc::ToQ(parts.user));
    if (!parts.password.IsEmpty()) items << QStringLiteral("PWD=") + OdbcValue(mfc::ToQ(parts.password));
    return mfc::FromQ(items.join(u';'));
}

// Edits the connection in place and returns true on OK; on Cancel the caller's string is left
// untouched.
bool CWlConnectionDlg::DoModal(shr::GString& connection)
{
    const WlConnectionParts start = ParseConnectionString(connection);
    QDialog dialog(m_parent ? m_parent->GetWidget() : nullptr);
    dialog.setWindowTitle(QObject::tr("Database Connection"));
    // The widgets are created without a parent; the layouts hand them to the dialog, which deletes
    // them. Sharing that parent also makes the two radio buttons exclude each other.
    auto* layout = new QVBoxLayout(&dialog);
    m_sqlite = new QRadioButton(QObject::tr("&SQLite database file"));
    m_odbc = new QRadioButton(QObject::tr("&ODBC data source"));
    m_file = new QLineEdit(mfc::ToQ(start.file));
    auto* browse = new QPushButton(QObject::tr("&Browse..."));
    m_dataSource = new QLineEdit(mfc::ToQ(start.dataSource));
    m_user = new QLineEdit(mfc::ToQ(start.user));
    m_password = new QLineEdit(mfc::ToQ(start.password));
    m_password->setEchoMode(QLineEdit::Password);
    const QString others = mfc::ToQ(start.others);

    layout->addWidget(m_sqlite);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    auto* fileForm = new QFormLayout;
    fileForm->addRow(QObject::tr("&File:"), fileRow);
    layout->addLayout(fileForm);
    layout->addWidget(m_odbc);
    auto* odbcForm = new QFormLayout;
    odbcForm->addRow(QObject::tr("&Data source:"), m_dataSource);
    odbcForm->addRow(QObject::tr("&User name:"), m_user);
    odbcForm->addRow(QObject::tr("&Password:"), m_password);
    layout->addLayout(odbcForm);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    (start.sqlite ? m_sqlite : m_odbc)->setChecked(true);

    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Keeps the fields of the unselected kind disabled, and OK disabled until there is enough to
    // build a string that is not empty. An ODBC connection without a data source name is accepted
    // if it brought other items along, such as a driver and server.
    const auto update = [&, others] {
        const bool sqlite = m_sqlite->isChecked();
        m_file->setEnabled(sqlite);
        browse->setEnabled(sqlite);
        for (QLineEdit* e : {m_dataSource, m_user, m_password}) e->setEnabled(!sqlite);
        ok->setEnabled(sqlite ? !m_file->text().trimmed().isEmpty()
                              : !m_dataSource->text().trimmed().isEmpty() || !others.isEmpty());
    };
    for (QLineEdit* e : {m_file, m_dataSource}) QObject::connect(e, &QLineEdit::textChanged, &dialog, update);
    // Watching one radio button is enough, since choosing the other one toggles this one off.
    QObject::connect(m_sqlite, &QRadioButton::toggled, &dialog, update);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getOpenFileName(&dialog, QObject::tr("SQLite Database"), m_file->text(),
                                                            QObject::tr("SQLite databases (*.sqlite *.db *.sqlite3);;All files (*)"),
                                                            nullptr, QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty()) m_file->setText(chosen);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Run once by hand, because the initial texts and selection were set before the signals were
    // connected.
    update();

    m_dialog = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted) {
        WlConnectionParts parts;
        parts.sqlite = m_sqlite->isChecked();
        // The file and data source are trimmed, but user and password are taken as typed, since
        // spaces may belong to them.
        parts.file = mfc::FromQ(m_file->text().trimmed());
        parts.dataSource = mfc::FromQ(m_dataSource->text().trimmed());
        parts.user = mfc::FromQ(m_user->text());
        parts.password = mfc::FromQ(m_password->text());
        parts.others = start.others;
        connection = BuildConnectionString(parts);
    }
    // The widgets die with the local dialog on return, so the members must not keep pointing at
    // them.
    m_dialog = nullptr;
    m_sqlite = m_odbc = nullptr;
    m_file = m_dataSource = m_user = m_password = nullptr;
    return accepted;
}

shr::GString PromptNewDataLink(CWnd* parent)
{
    return PromptEditDataLink(shr::GString(), parent);
}

// OK cannot yield an empty string, so callers can take an empty result as a cancel.
shr::GString PromptEditDataLink(const shr::GString& connection, CWnd* parent)
{
    shr::GString edited = connection;
    CWlConnectionDlg dialog(parent);
    return dialog.DoModal(edited) ? edited : shr::GString();
}

// ---- the recent connections ----

namespace {

const DlgTemplate& RecentTemplate()
{
    // Built once and kept for the whole run, so the returned reference stays valid. LBS_NOTIFY is
    // needed for the list to report the selection changes and double-clicks that OnWndMsg handles.
    static const DlgTemplate t{
        DBConnectionChooserDlg::IDD, u"Recent Database Connections", 280, 150, u"MS Shell Dlg", 8,
        {{-1, DlgItemKind::Text,
          u"To connect to a database using previous connection settings, select the connection settings below and "
          u"click OK.   To connect to a database with new connection settings, click the New button.",
          7, 7, 266, 27},
         {DBConnectionChooserDlg::IDC_LIST, DlgItemKind::ListBox, nullptr, 7, 38, 210, 105, LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 224, 38, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 224, 56, 50, 14},
         {DBConnectionChooserDlg::IDC_NEW, DlgItemKind::PushButton, u"&New", 224, 80, 50, 14}}};
    return t;
}

}  // namespace

IMPLEMENT_DYNAMIC(DBConnectionChooserDlg, CDialog)

BEGIN_MESSAGE_MAP(DBConnectionChooserDlg, CDialog)
END_MESSAGE_MAP()

DBConnectionChooserDlg::DBConnectionChooserDlg(std::shared_ptr<LRUCacheRegistry> recent, CWnd* parent)
    : CDialog(RecentTemplate(), parent), m_recent(std::move(recent))
{
}

// Adds entries in cache order to an unsorted list box, so a row number is also the index for
// ItemAt. ShowRecentConnections depends on this; a sorting style would make it fetch the wrong
// entry.
void DBConnectionChooserDlg::FillList()
{
    m_list.ResetContent();
    shr::GString entry;
    for (std::size_t i = 0; m_recent && m_recent->ItemAt(i, entry); ++i) m_list.AddString(entry);
}

BOOL DBConnectionChooserDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Attaches only if the list has no window yet, and must come before FillList, which talks to
    // the control.
    if (!m_list.GetSafeHwnd()) m_list.SubclassDlgItem(IDC_LIST, this);
    FillList();
    // the first entry starts selected, so that OK always has a choice
    m_selected = 0;
    m_list.SetCurSel(0);
    CenterWindow(m_pParentWnd);
    return TRUE;
}

// Handles the dialog's commands directly, which is why the message map is empty. Other messages go
// on to CDialog.
BOOL DBConnectionChooserDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    try {
        if (message == WM_COMMAND) {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == IDC_LIST && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
                const int row = m_list.GetCurSel();
                // Remembers the row in a member because the choice is needed after the dialog has
                // closed. With no current selection the row is negative and the previous choice
                // stands.
                if (row >= 0 && row < m_list.GetCount()) m_selected = row;
                if (code == LBN_DBLCLK) EndDialog(IDOK);
                return TRUE;
            }
            // The button's id becomes the result of DoModal, which is how the chooser tells OK,
            // Cancel and New apart.
            if (id == IDC_NEW || (id >= IDOK && id <= 7)) {
                EndDialog(id);
                return TRUE;
            }
        }
    } catch (...) {
        ReportCurrentException(kConnectDlgSource, __LINE__);
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

DBConnectionChooser::DBConnectionChooser(CWnd* parent) : m_parent(parent), m_recent(MakeRecentConnections()) {}

INT_PTR DBConnectionChooser::ShowRecentConnections(shr::GString& chosen)
{
    shr::ScopedLogMessage scope(u"Wkslib DBConnection Chooser dialog");
    DBConnectionChooserDlg dialog(m_recent, m_parent);
    const INT_PTR result = dialog.DoModal();
    // The cast matches %lld where INT_PTR is only 32 bits wide.
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Wkslib DBConnection Chooser dialog (returned %lld)",
                         static_cast<long long>(result));
    // Emptied first, so that the caller sees no stale text after Cancel or New.
    chosen.Empty();
    if (result == IDOK && dialog.SelectedIndex() >= 0) m_recent->ItemAt(static_cast<std::size_t>(dialog.SelectedIndex()), chosen);
    return result;
}

shr::GString DBConnectionChooser::ChooseConnection()
{
    if (m_recent->Count() == 0) return PromptNewConnection();
    shr::GString chosen;
    const INT_PTR result = ShowRecentConnections(chosen);
    if (result == DBConnectionChooserDlg::IDC_NEW) return PromptNewConnection();
    // A recent entry is not used directly but opened for editing, which gives the user the chance
    // to enter the password again.
    if (result == IDOK) return PromptEditConnection(chosen);
    return {};
}

// Records the connection only once it is confirmed; a cancel leaves the list and its saved copy
// unchanged.
shr::GString DBConnectionChooser::PromptNewConnection()
{
    const shr::GString connection = PromptNewDataLink(m_parent);
    if (connection.IsEmpty()) return connection;
    m_recent->AddFront(StripPassword(connection));
    m_recent->Save();
    return connection;
}

shr::GString DBConnectionChooser::PromptEditConnection(const shr::GString& chosen)
{
    const shr::GString connection = PromptEditDataLink(chosen, m_parent);
    if (connection.IsEmpty()) return connection;
    // What moves to the front is the string as edited, which may differ from the entry that was
    // picked.
    m_recent->MoveToFront(StripPassword(connection));
    m_recent->Save();
    return connection;
}

}  // namespace wkslib2
