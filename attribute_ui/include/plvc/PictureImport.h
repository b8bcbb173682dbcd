// Loading a picture file for a picture fill pattern: the file dialog, the
// format choice ("Select Format") when the exchange library cannot tell the
// format, and the import with the progress dialog. The program's own import
// has a manager of the same name, so these live in a namespace of their own.
#pragma once

#include <plvc/Progress.h>

#include <commonlib/Dib.h>
#include <commonlib/IError.h>
#include <commonlib/IHelp.h>
#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>
#include <vtexchange/IoManager.h>

#include <vector>

namespace PlvComLib4 {

// An exchange-library manager that reports progress, errors and help
// requests through this library.
class CIoManager : public vtio::IoManager, public plvc::CIProgress, public shr::IError, public shr::IHelp {
public:
    CIoManager();

    int Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module,
                 const shr::GString& file, int line) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message) override;
    void ShowHelp(const shr::GString& topic, const shr::GString& helpFile) override;
};

// "Select Format": the filters that may read a file, or all of them.
class CMatchFilterDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 21045, IDC_MESSAGE = 1496, IDC_LIST = 1743, IDC_SHOW_ALL = 1734 };

    CMatchFilterDlg(const CString& fileName, const vtio::IoFilterList& all, const vtio::IoFilterList& matches,
                    CWnd* parent = nullptr);

    // The chosen filter's index in the full list (-1 before OK).
    int GetChosenFilter() const { return m_nFilter; }
    bool GetShowAll() const { return m_bShowAll; }
    CListBox& List() { return m_List; }

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnShowAll();
    void OnListDoubleClick();

private:
    void FillList();

    CListBox m_List;
    bool m_bShowAll = false;
    int m_nFilter = -1;
    CString m_strFileName;
    const vtio::IoFilterList& m_All;
    const vtio::IoFilterList& m_Matches;
};

class CImport : public CIoManager, private vtio::IImport {
public:
    CImport();

    // Asks for a file and imports it with the filters of the class (2:
    // pictures); false when nothing was imported. A cancel in the progress
    // dialog raises shr::AbortException to the caller.
    bool Import(CWnd* parent, unsigned filterClass);
    // The same, for a path already chosen.
    bool ImportPath(CWnd* parent, unsigned filterClass, const CString& path);

    std::vector<CString> m_Paths;
    shr::CDib m_Dib;  // the last image the import delivered

private:
    // Loads the class's filters; false, after a message, without "vtio.ini".
    bool LoadFilters(unsigned filterClass, vtio::IoFilterList& filters);
    bool ImportChosen(const vtio::IoFilterList& filters);
    void ReceiveObject(vtio::TrBase& object) override;
};

}  // namespace PlvComLib4
