// The property pane as the document sees it, and the base of its sections.
// The property inspector installs the pane; the sections of the objects,
// schemes and dialogs derive from CPISection.
#pragma once

#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <vtpi/OptionTree.h>
#include <winapi/wintypes.h>

#include <vector>

class CDisplayList;
class CPlotixView;
class COptionTreeItemVTColor;
class COptionTreeItemVTLine;
class COptionTreeItemVTFill;
class COptionTreeItemVTSymbol;
class COptionTreeItemFuncBtn;
class CUndo;

// The pane.
class CPropertyInspector {
public:
    virtual ~CPropertyInspector() = default;
    // Stores the column width, deletes every section and item and unbinds
    // the view (unless pane refresh is switched off).
    virtual void Clear() = 0;
    // Rebuilds the pane with the sections of the selected objects.
    virtual void ShowSelection(CDisplayList& selection, CPlotixView* view) = 0;
    // The defaults of new objects of a digitizing command (9022, 9023,
    // 9024 or 33107).
    virtual void ShowDigitizeDefaults(UINT commandId) = 0;
    // Whether the hint object is the pane's own option tree.
    virtual bool IsOptionTree(const CObject* hint) const = 0;
};

// The installed pane, or null.
void SetPropertyInspector(CPropertyInspector* inspector);
CPropertyInspector* GetPropertyInspector();

// The "Auto Update" switch of the pane: on at every start.
bool GetInspectorAutoUpdate();
void SetInspectorAutoUpdate(bool on);

// One titled group of items in the pane's option tree: the library's
// section row with the program's bookkeeping of the objects it edits, the
// ids of its changed items and a changed flag.
class CPISection : public vtpi::CPISection {
public:
    explicit CPISection(const CString& title) : vtpi::CPISection(title), m_Title(title) {}
    ~CPISection() override = default;
    CPISection(const CPISection&) = delete;
    CPISection& operator=(const CPISection&) = delete;

    // Creates the section in the tree and remembers the tree and the
    // objects; every section's own Create calls this first.
    virtual void Create(vtpi::COptionTree* tree, CDisplayList* objects)
    {
        m_pTree = tree;
        m_pObjects = objects;
        if (tree) vtpi::CPISection::Create(tree);
    }
    // Writes the changed values back, recording undo into the step when
    // one is given.
    virtual void Apply(CUndo* step) { (void)step; }
    // Whether Apply changes the selected objects in one ForEachSelected
    // walk, each object by itself, and nothing else. A Properties step of
    // such a section takes the objects' states, and the views their repaint
    // extents, in that walk.
    virtual bool ChangesObjectsAlone() const { return false; }

    const CString& GetTitle() const { return m_Title; }
    bool HasChanged(UINT controlId) const;
    // Marks the section as holding values not yet applied.
    void SetDirty() { m_bChanged = true; }
    bool IsChanged() const { return m_bChanged; }
    // When the section is marked changed: sets flag 8 on the step (when
    // one is given), applies, and forgets the changes.
    void ApplyChanges(CUndo* step);

    // Records a changed row (the list keeps every change until the next
    // apply).
    void SetChanged(UINT controlId);
    // Applies the changes as the pane's edits do: while "Auto Update" is on,
    // one undo step of the code over the bound list (none when undo is
    // off), ApplyChanges, and the views repainted over the list's extents
    // with the option tree as the hint, so that the pane is not rebuilt.
    void ApplyWithUndo(int undoCode);

    // The checks of an entered value on the row being edited. A refused
    // value is shown in a message (MSG_VALUE_RANGE "Value must be >= %.12G and <=
    // %.12G", MSG_VALUE_BELOW "Value must be < %.12G", MSG_VALUE_ABOVE "Value must be > %.12G",
    // MSG_VALUE_MAX "Value must be <= %.12G", MSG_VALUE_MIN "Value must be >= %.12G", MSG_INVALID_NUMBER
    // "Invalid numeric value", MSG_VALUES_EQUAL "The value cannot be equal."), the row
    // gets its old value back and the edit is abandoned with the class
    // library's user exception. An accepted value becomes the row's old
    // value when `store` is set.
    void CheckRange(vtpi::COptionTreeItem* row, double value, double minimum, double maximum, bool store = true);
    void CheckBelow(vtpi::COptionTreeItem* row, double value, double limit, bool store = true);
    void CheckAbove(vtpi::COptionTreeItem* row, double value, double limit, bool store = true);
    void CheckAtMost(vtpi::COptionTreeItem* row, double value, double limit, bool store = true);
    void CheckAtLeast(vtpi::COptionTreeItem* row, double value, double limit, bool store = true);
    // The text must begin with a number (blanks before it and characters
    // after it are allowed); the number read.
    double CheckNumber(vtpi::COptionTreeItem* row, const CString& text, bool store = true);
    // Two equal values are refused (a NaN is unequal to everything).
    void CheckNotEqual(vtpi::COptionTreeItem* row, double value, double other, bool store = true);

    // A percentage row: its number, checked within 0 to 100 (100 for a row
    // that is no spinner).
    double PIGetPercent(vtpi::COptionTreeItem* row);
    // A line-width row: the width in page units, at most half an inch
    // (1.2700025 in centimetres), as millionths of an inch rounded half
    // away from zero.
    LONG GetPageWidth(vtpi::COptionTreeItem* row);
    // A symbol-size row: at most four inches (4 x 2.540005 cm), in
    // millionths of an inch (truncated).
    LONG GetPageSize(vtpi::COptionTreeItem* row);
    // A page spinner's number in the page unit it shows.
    static double PageSpinValue(const vtpi::COptionTreeItemSpinner& spin);
    // A page spinner's value for a length in millionths of an inch.
    static double PageSpinUnits(double millionths);
    // A byte of opacity as the percentage the rows show, and back
    // (truncated: 50 % is 127).
    static double OpacityPercent(BYTE alpha);
    static BYTE OpacityByte(double percent);

    // The program's row kinds (the tree's own 1, 2, 4, 6 and 24; 3 colour,
    // 1000 text, 1003 line, 1006 function button, 1008 edit with button,
    // 1009 line and fill, 1010 fill, 1018 line style, 1019 fill pattern,
    // 1020 symbol, 10101 combo box with button). Position 0 appends under
    // the parent (the section when null), 1 puts the row before and 2
    // after the parent row. An unknown kind is an internal error; the
    // value variant gives null for it. Defined in the inspector area
    // (src/inspector/PIRowFactory.cpp), which every section links.
    vtpi::COptionTreeItem* AddCustomItem(int kind, UINT id, const CString& label, const CString& info,
                                         const CString& value, vtpi::COptionTreeItem* parent = nullptr,
                                         int position = 0);
    vtpi::COptionTreeItem* AddCustomValueItem(int kind, UINT id, const CString& label, const CString& info,
                                              int* value, vtpi::COptionTreeItem* parent = nullptr,
                                              int position = 0);
    // Typed adders of the program's rows (the same factory).
    COptionTreeItemVTColor* AddColorItem(UINT id, const CString& label, const CString& info, int* color,
                                         vtpi::COptionTreeItem* parent = nullptr, int position = 0);
    COptionTreeItemVTLine* AddLineItem(UINT id, const CString& label, const CString& info,
                                       vtpi::COptionTreeItem* parent = nullptr, int position = 0);
    COptionTreeItemVTFill* AddFillItem(UINT id, const CString& label, const CString& info,
                                       vtpi::COptionTreeItem* parent = nullptr, int position = 0);
    COptionTreeItemVTSymbol* AddSymbolItem(UINT id, const CString& label, const CString& info,
                                           vtpi::COptionTreeItem* parent = nullptr, int position = 0);
    // A function-button row: a click calls the function with the three
    // arguments; true reports the row as changed.
    COptionTreeItemFuncBtn* AddFuncButtonItem(UINT id, const CString& label, const CString& info,
                                              const CString& text, bool (*function)(void*, void*, void*), void* a1,
                                              void* a2, void* a3);
    // The row of the id as its class; "Passert failed: item != nullptr"
    // when it is missing or of another class.
    template <class Row>
    Row* GetPropItemAs(UINT id) const
    {
        Row* item = dynamic_cast<Row*>(GetPropItem(id));
        CheckRowFound(item != nullptr);
        return item;
    }

    vtpi::COptionTree* GetTree() const { return m_pTree; }
    CDisplayList* GetObjects() const { return m_pObjects; }

    // Every selected object of the bound list, head to tail, in one pass.
    template <class Fn>
    void ForEachSelected(Fn fn) const
    {
        if (!m_pObjects || (m_pWalk && WalkSelection(fn))) return;
        for (POSITION pos = m_pObjects->GetHeadPosition(); pos;)
            if (CDrawObject* obj = m_pObjects->GetNext(pos); obj->IsSelected()) fn(*obj);
    }

protected:
    // Shows the refusal, restores the row and throws the user exception.
    [[noreturn]] void RefuseRow(vtpi::COptionTreeItem* row, const CString& message);
    static void AcceptRow(vtpi::COptionTreeItem* row, bool store);
    static void CheckRowFound(bool found);

private:
    // The walk of ApplyWithUndo over the selection of a section that changes
    // each object alone: its step (null without one), how many walks Apply
    // asked for, and the extents of the first.
    struct SelectionWalk {
        CUndo* step = nullptr;
        int runs = 0;
        CRect extents;
    };
    // The first walk of the selection while ApplyWithUndo runs; false for
    // any later one, which the caller makes as usual.
    bool WalkSelection(const std::function<void(CDrawObject&)>& fn) const;
    SelectionWalk* m_pWalk = nullptr;

protected:
    using vtpi::CPISection::Create;

    CString m_Title;
    vtpi::COptionTree* m_pTree = nullptr;
    CDisplayList* m_pObjects = nullptr;
    std::vector<UINT> m_ChangedIds;
    bool m_bChanged = false;
};
