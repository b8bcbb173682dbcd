// Choosing a database connection for the worksheet's database import: the
// "Recent Database Connections" dialog over the recent-connections list
// (worksheet/WlConnections.h), and the connection dialog that builds or
// edits a connection string: an SQLite file ("Driver=QSQLITE;Database=
// <file>") or an ODBC data source with user name and password.
//
// A used connection goes to the top of the recent list without its
// password; the string with the password goes only to the caller.
#pragma once

#include "worksheet/WlConnections.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>

#include <memory>

class CWnd;
class QDialog;
class QLineEdit;
class QRadioButton;

namespace wkslib2 {

// The parts of a connection string that the connection dialog edits.
struct WlConnectionParts {
    bool sqlite = true;
    shr::GString file;      // SQLite
    shr::GString dataSource, user, password;  // ODBC: DSN, UID, PWD
    shr::GString others;    // further ODBC items, kept as they were
};
// Reads a string: an SQLite string, else ODBC items (keys in any case;
// "User ID" and "Password" read as UID and PWD; braced values unwrapped).
WlConnectionParts ParseConnectionString(const shr::GString& connection);
// Writes the parts back; a value with ";" or a leading "{" goes in braces.
shr::GString BuildConnectionString(const WlConnectionParts& parts);

// The connection dialog ("Database Connection"): true on OK with the
// string built, which is also what it starts from.
class CWlConnectionDlg {
public:
    explicit CWlConnectionDlg(CWnd* parent = nullptr) : m_parent(parent) {}
    bool DoModal(shr::GString& connection);

    // Set while the dialog runs (tests fill it in).
    QDialog* m_dialog = nullptr;
    QRadioButton *m_sqlite = nullptr, *m_odbc = nullptr;
    // the SQLite file; the ODBC data source, user name and password
    QLineEdit *m_file = nullptr, *m_dataSource = nullptr, *m_user = nullptr, *m_password = nullptr;

private:
    CWnd* m_parent;
};

// The connection dialog on a new connection, or on the given one; the
// string, empty when cancelled.
shr::GString PromptNewDataLink(CWnd* parent);
shr::GString PromptEditDataLink(const shr::GString& connection, CWnd* parent);

// "Recent Database Connections": the list, OK, Cancel and "&New" (101).
// It opens with the first entry selected.
class DBConnectionChooserDlg : public CDialog {
    DECLARE_DYNAMIC(DBConnectionChooserDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT { IDD = 19176 };
    enum : int { IDC_LIST = 100, IDC_NEW = 101 };
    DBConnectionChooserDlg(std::shared_ptr<LRUCacheRegistry> recent, CWnd* parent);
    int SelectedIndex() const { return m_selected; }

    BOOL OnInitDialog() override;
    void FillList();

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    std::shared_ptr<LRUCacheRegistry> m_recent;
    CListBox m_list;
    int m_selected = 0;
};

class DBConnectionChooser {
public:
    explicit DBConnectionChooser(CWnd* parent);
    // The connection string, empty when the user cancelled.
    shr::GString ChooseConnection();
    // The recent dialog: IDOK with the chosen entry, 101 for a new one, else IDCANCEL.
    INT_PTR ShowRecentConnections(shr::GString& chosen);
    shr::GString PromptNewConnection();
    shr::GString PromptEditConnection(const shr::GString& chosen);

private:
    CWnd* m_parent;
    std::shared_ptr<LRUCacheRegistry> m_recent;
};

}  // namespace wkslib2
