// The worksheet's file dialogs: the plain open dialog (one file or
// several), the Open and Import Data dialog with its "&Load Database"
// button and "&Show options if they are available" box, which also tells
// the worksheet format that the chosen file type stands for, and the Save
// dialog that keeps the file type and the typed name's extension in step.
//
// Filter strings are the class library's ("desc|patterns|...|"), numbered
// from 1. The open dialog's string has one leading filter (all data files)
// before the filter list's own.
#pragma once

#include "worksheet/WksLib.h"
#include "view/FileDialogs.h"

#include <mfcwnd/FileDialog.h>

namespace vtio {
class IoFilterList;
}

class QCheckBox;
class QPushButton;

namespace wkslib2 {

class CFileOpenDlg : public CFileDialog {
    DECLARE_DYNAMIC(CFileOpenDlg)
public:
    // The most characters the names of several chosen files take together.
    static constexpr int kMultiSelectChars = 32767;
    // With several files allowed the dialog starts with an empty name.
    CFileOpenDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter, bool allowMultiSelect);
    bool AllowsMultiSelect() const { return m_bMulti; }

private:
    bool m_bMulti;
};

class CWlFileOpenDlg : public CFileOpenDlg {
    DECLARE_DYNAMIC(CWlFileOpenDlg)
public:
    enum : int { IDC_LOAD_DATABASE = 100, IDC_SHOW_OPTIONS = 101 };
    CWlFileOpenDlg(CWnd* parent, LPCTSTR fileName, const vtio::IoFilterList* filters, LPCTSTR filter,
                   bool allowMultiSelect, bool offerDatabase, LPCTSTR title);

    // After IDOK: test this first; when set, no file was chosen.
    bool DatabaseChosen() const { return m_bDatabaseChosen; }
    bool ShowOptions() const { return m_nShowOptions != 0; }
    // The worksheet format of the chosen file type, -3 when it is to be
    // found from the file.
    int GetFormat() const { return m_nFormat; }
    // The number of chosen names.
    int GetSelectedFileCount() const { return static_cast<int>(m_paths.size()); }
    // The chosen filter's index less one (the leading filter gives 0).
    int GetFilterIndex() const { return static_cast<int>(m_ofn.nFilterIndex) - 1; }
    void SetDatabaseChosen(bool chosen) { m_bDatabaseChosen = chosen; }
    void SetDatabaseOffered(bool offered) { m_bDatabaseOffered = offered; }
    void SetOptionsBoxOffered(bool offered) { m_bOptionsBoxOffered = offered; }

    // The format of 1-based filter index over the filter list: entry
    // index - 2, or -3 for the leading filter and any after the list.
    static int FormatOfFilter(const vtio::IoFilterList* filters, int filterIndex);

    // The running dialog's two controls (null outside DoModal).
    QPushButton* DatabaseButton() const { return m_database; }
    QCheckBox* OptionsBox() const { return m_options; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;

private:
    void OnLoadDatabase();

    bool m_bOptionsBoxOffered = true;
    int m_nShowOptions = 1;
    bool m_bDatabaseOffered;
    bool m_bDatabaseChosen = false;
    const vtio::IoFilterList* m_pFilterList;
    int m_nFormat = wks2::WKS_FORMAT_UNKNOWN;
    QPushButton* m_database = nullptr;
    QCheckBox* m_options = nullptr;
};

// The program's save dialog, with the worksheet's rule for matching an
// extension: a pattern matches when its text after "*" equals the
// extension, in any case.
class CWlFileSaveDlg : public CFileSaveDlg {
    DECLARE_DYNAMIC(CWlFileSaveDlg)
public:
    CWlFileSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter);

    INT_PTR DoModal() override;
    // The 1-based filter whose patterns name the extension (with its dot,
    // ".xls"), else 0.
    int FilterIndexFromExtension(LPCTSTR extension) const;
    // The first pattern of filter index without its "*": ".xls"; "*.*" gives ".*".
    CString GetFilterExtension(int index) const { return GetFilterExt(index); }

    // A new file type: its extension becomes the default and replaces the
    // typed name's.
    void OnTypeChange() override;
    // A typed extension of another filter's switches to that filter; the
    // name is always accepted.
    BOOL OnFileNameOK() override;
};

}  // namespace wkslib2
