// "Import Data File": previews the first rows of a data file loaded into an
// invisible worksheet, and lets the operator choose the X and Y columns,
// whether the first row names the columns, how the columns feed the
// document's data fields, and whether all points become one post map. Its
// Import button runs the data-table import of the command's own CImport
// while the dialog is still open.
//
// The preview grid and the option tree are small views of this dialog
// over Qt's table and tree widgets; they offer what the dialog reads of
// them (cells, header row and column widths; labelled combo and check
// items with ids, item data, read-only state and change notification).
#pragma once

#include "Import.h"
#include "WksDoc.h"

#include "objects/MarkerAttr.h"

#include <mfcwnd/Dialog.h>

#include <vector>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class QCheckBox;

class CImportDatDlg : public CDialogEx {
    DECLARE_DYNAMIC(CImportDatDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum : int {
        IDD = 231,
        IDC_IMPORT = 1189,
        IDC_CANCEL_IMPORT = 1190,
        IDC_GRID_FRAME = 1181,
        IDC_TREE_FRAME = 1329,
        IDC_PREVIEW_GRID = 5255,
        IDC_OPTION_TREE = 23552,
    };
    // Item ids of the option tree.
    enum : int {
        ITEM_METHOD = 250,
        ITEM_POST_MAP = 251,
        ITEM_X = 252,
        ITEM_Y = 253,
        ITEM_HEADER = 254,
        ITEM_FIRST_FIELD = 1700,
    };
    // Data attribute import methods.
    enum : int { METHOD_MATCH = 0, METHOD_APPEND = 1, METHOD_REPLACE = 2 };
    // The preview grid: a header row and at most 49 data rows.
    static constexpr int kPreviewRows = 50;

    // The worksheet is the caller's. The import is the command's own (its
    // step records what the dialog imports); without one the dialog makes
    // its own on Import.
    CImportDatDlg(const CString& path, wkslib2::IDataWorksheet* wks, CImport* import = nullptr, CWnd* parent = nullptr);
    ~CImportDatDlg() override;

    BOOL OnInitDialog() override;
    // Adds the symbols or the post map of every row to the list; whether
    // anything was added.
    bool ImportData(CDisplayList* list);
    void SetColumnNames(int count);
    void FillPreview();
    // An option item's value changed.
    void OnOptionTreeNotify(int itemId);
    void UpdateControlStates();
    void OnImport();

    // ---- what tests and the import read of the controls
    CString GetPreviewText(int row, int column) const;
    int GetPreviewColumnWidth(int column) const;
    int GetPreviewRowCount() const;
    bool IsImportEnabled() const;
    // Sets an option item as the operator would (combo by index, check box
    // by state) and sends its change notification.
    void SetOptionValue(int itemId, int value);
    bool IsOptionReadOnly(int itemId) const;

    CPlotixDoc* m_pDoc;
    wkslib2::IDataWorksheet* m_pWksDoc;
    CImport* m_pImport;
    CString m_strFileName;
    int m_RowMax = 0;
    int m_ColMax = 0;
    int m_FieldCount = 0;
    std::vector<CString> m_FieldNames;
    std::vector<CDataAttImportMatch> m_PageFieldMatchArray;
    int m_ImportMethod = METHOD_MATCH;
    bool m_bFieldNamesFromFirstRow = false;
    bool m_bCreatePostMap = false;
    // Set when the operator cancelled the last ImportData.
    bool m_bCancelled = false;
    CString m_strXField;
    CString m_strYField;
    int m_MatchComboCount = 0;
    CMarkerAttr m_MarkerAttr;

private:
    static const DlgTemplate& Template();
    void FillOptionTree();
    QComboBox* ComboOf(int itemId) const;
    QCheckBox* CheckOf(int itemId) const;
    void FillColumnCombo(QComboBox* combo) const;
    bool AddMarker(CDisplayList* list, const DPoint2& point, const std::vector<CString>& values);
    bool AddPostMap(CDisplayList* list, const std::vector<DPoint2>& points, const std::vector<CString>& values);

    QTableWidget* m_pGrid = nullptr;
    QTreeWidget* m_pTree = nullptr;
    std::vector<std::pair<int, QTreeWidgetItem*>> m_Items;
};

// Reads one cell: type 1 puts the number into `number`, type 2 the text into
// `text`; other types set neither.
int ReadWorksheetCell(const wkslib2::IDataWorksheet& wks, int row, int column, CString& text, double& number);
// The text of a number cell ("%.14lG").
CString FormatCellNumber(double value);
