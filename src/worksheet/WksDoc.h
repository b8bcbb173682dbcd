// A worksheet document: one worksheet of the engine in a hidden engine
// window, loaded from data files and read cell by cell. The program uses it
// as an invisible reader of data files.
#pragma once

#include "worksheet/PageSetup.h"
#include "worksheet/WksLib.h"

#include <mfcwnd/Document.h>

class CWnd;
class CDocTemplate;

namespace wkslib2 {

class CWksView;

class CWksDoc : public CDocument {
    DECLARE_DYNCREATE(CWksDoc)
public:
    CWksDoc();
    ~CWksDoc() override;
    CWksDoc(const CWksDoc&) = delete;
    CWksDoc& operator=(const CWksDoc&) = delete;

    HWKS GetWorksheetWindow() const { return m_hWorksheet; }
    PageSetup& GetPageSetup() { return m_PageSetup; }
    bool SetPageSetup(const PageSetup& source);
    const shr::GString& GetOpenOptions() const { return m_strOpenOptions; }
    void SetOpenOptions(const shr::GString& options) { m_strOpenOptions = options; }
    unsigned GetOpenFlags() const { return m_nOpenFlags; }
    void SetOpenFlags(unsigned flags) { m_nOpenFlags = flags; }

    // The engine on the worksheet window.
    unsigned GetDataId() const;
    shr::GString GetFileName() const;
    void SetFileName(const shr::GString& name);
    int GetFileFormat() const;
    void SetFileFormat(int format);
    bool GetSheetName(shr::GString& name) const;
    bool Undo();
    bool Redo();
    bool GetUndoName(shr::GString& name) const;
    bool GetRedoName(shr::GString& name) const;
    void DeleteContents() override;

    // Reading cells.
    int GetCellType(int row, int column) const;
    int GetCellText(int row, int column, shr::GString& text) const;
    bool GetCellValue(int row, int column, double& value) const;
    bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const;
    // The next cell holding a value at or after (row, column), row by row.
    bool GetNextCell(int& row, int& column) const;
    shr::GString GetFormattedCellText(int row, int column) const;

    // Loading. Flags: bit 0 link to a worksheet that holds the file, bit 1 recent-file list, bit 2 may ask.
    virtual bool OpenDataFile(const shr::GString& path, const shr::GString& options, unsigned flags, shr::GString* sheetName);
    virtual CWksDoc* OpenDataFileShared(const shr::GString& path, const shr::GString& options, unsigned flags,
                                        shr::GString* sheetName);
    virtual bool OpenWithDialog(CWnd* parent, unsigned flags, const shr::GString& initialName = {},
                                shr::GString* sheetName = nullptr);
    virtual int OnWksNotify(int code, void* data);
    // Database imports: a query, a table of a connection, or a connection
    // chosen by the user at the active cell of the view's window.
    virtual bool LoadDatabaseQuery(int row, int column, bool showProgress, const shr::GString& connection,
                                   const shr::GString& query);
    virtual bool LoadDatabase(int row, int column, const shr::GString& connection, shr::GString* title, shr::GString* query);
    virtual bool LoadDatabaseAtActiveCell(HWKS viewWindow, shr::GString* title, shr::GString* connection,
                                          shr::GString* query);

    // Find and replace over the used limits; true when a cell matched.
    bool FindReplace(CWksView* view, const shr::GString& findText, const shr::GString& replacement, unsigned short options,
                     int scope, bool replace, bool byRow, const WlRange& limits, int startRow, int startColumn,
                     bool startGiven);

    void SetModifiedFlag(BOOL modified = TRUE) override;
    BOOL OnOpenDocument(const char16_t* path) override;
    BOOL OnSaveDocument(const char16_t* path) override;
    BOOL DoSave(const char16_t* path, BOOL replace = TRUE) override;
    void OnCloseDocument() override;

    // Attaches the document to a template when it has none and shows it in a new frame.
    bool ShowInNewFrame(CDocTemplate* docTemplate);

protected:
    // The title "file!sheet" for a sheet of a workbook with several sheets.
    void UpdateTitle();
    void RelinkViews();
    // After a load into this document: relink, path and title.
    void AfterLoad(unsigned oldDataId, const shr::GString& path, bool addToRecent);

private:
    HWKS m_hWorksheet = nullptr;
    PageSetup m_PageSetup;
    int m_nFileFormat = wks2::WKS_FORMAT_UNKNOWN;
    shr::GString m_strSaveOptions;
    shr::GString m_strOpenOptions;
    unsigned m_nOpenFlags = 3;
};

}  // namespace wkslib2
