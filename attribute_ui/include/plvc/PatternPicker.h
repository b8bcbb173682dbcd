// The pattern picker: a drop-down button drawing a sample of its pattern,
// whose panel holds a grid of pattern samples with the name and kind of the
// selected one, and a button that loads a picture file as a new pattern.
// Patterns are numbered by their index in the pattern manager.
#pragma once

#include <plvc/Buttons.h>
#include <plvc/DropDownPanel.h>
#include <shrgui/TableCtl.h>

#include <functional>

namespace plvc {

using PatternPickCallback = void (*)(void* context, int pattern);

// The grid's flag that limits it to the stock patterns and the first 16 pictures.
constexpr UINT PATTERN_NO_PICTURES = 0x1000;
// Pictures offered when pictures are limited.
constexpr int kLimitedPictureCount = 16;

class CPatternTableCtl : public shrgui::CTableCtl {
    DECLARE_DYNAMIC(CPatternTableCtl)
public:
    CPatternTableCtl() = default;
    // Rows and columns at least 1 (else an internal error); the parent's
    // statics for the pattern's name and kind (0 for none).
    void Initialize(int rows, int columns, UINT nameId, UINT typeId, UINT thirdId, int selected, UINT flags);
    // Makes the last cell of that pattern name (case-sensitive) current.
    void Initialize(int rows, int columns, UINT nameId, UINT typeId, UINT thirdId, const CString& name, UINT flags);
    // The name of the pattern in the current cell; CInvalidArgException without one.
    CString GetPattern() const;

    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override;
    void OnSelChange(int cell) override;
    void SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool) override;

    // The number of cells for the flags.
    static int CellCount(UINT flags);

private:
    void Setup(int rows, int columns, UINT nameId, UINT typeId, UINT thirdId, UINT flags);

    UINT m_nameId = 0;
    UINT m_typeId = 0;
    UINT m_thirdId = 0;
};

class CPatternButton : public CDropButton {
    DECLARE_DYNAMIC(CPatternButton)
public:
    CPatternButton() = default;

    // Sets both, forgets the callback and tells the parent (code 1).
    void Initialize(int pattern, UINT ownerId);
    // Tells the parent (code 1) even when nothing changed.
    void SetPattern(int pattern, bool redraw);
    int GetPattern() const { return m_pattern; }
    UINT ParentID() const { return m_ownerId; }
    void SetNoPics(bool noPictures) { m_noPictures = noPictures; }
    void SetCallback(void* context, PatternPickCallback callback)
    {
        m_callbackContext = context;
        m_callback = callback;
    }

    bool DoDropDown() override;
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

    // The name a new picture pattern from that file gets: the file's title,
    // numbered " 1", " 2", ... while a pattern of that name exists.
    static CString NewPatternName(const CString& path);

private:
    // Runs the picture import; true when the picture became the pattern.
    bool LoadPicture();

    UINT m_ownerId = 0;
    int m_pattern = 1;
    bool m_noPictures = false;
    void* m_callbackContext = nullptr;
    PatternPickCallback m_callback = nullptr;
};

// The drop-down panel of the pattern button.
class CPatternDlg : public CDropDownPanel {
    DECLARE_DYNAMIC(CPatternDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 2227,
        IDD_LOAD = 17813,
        IDC_NAME = 1033,
        IDC_GRID = 1034,
        IDC_LOAD = 1035,
        IDC_TYPE = 1036,
    };
    explicit CPatternDlg(CWnd* parent = nullptr);

    // The screen width the grid's size is chosen by (tests replace it).
    using ScreenWidthSource = std::function<int()>;
    static ScreenWidthSource SetScreenWidthSource(ScreenWidthSource source);

    CPatternTableCtl m_grid;
    CPatternButton* m_pWndButton = nullptr;
    int m_nSelected = 1;
    bool m_bNoPictures = false;
    bool m_bLoadRequested = false;
    PatternPickCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnLoadPattern();
    void OnTableClick(NMHDR* header, LRESULT* result);
};

}  // namespace plvc
