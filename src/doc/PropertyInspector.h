// The property pane as the document sees it, and the base of its sections.
// The property inspector installs the pane; the sections of the objects,
// schemes and dialogs derive from CPISection.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <vtpi/OptionTree.h>
#include <winapi/wintypes.h>

#include <vector>

class CDisplayList;
class CPlotixView;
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

    const CString& GetTitle() const { return m_Title; }
    bool HasChanged(UINT controlId) const;
    // Marks an item as changed.
    void SetChanged(UINT controlId);
    bool IsChanged() const { return m_bChanged; }
    // When the section is marked changed: sets flag 8 on the step (when
    // one is given), applies, and forgets the changes.
    void ApplyChanges(CUndo* step);

    // The checks of an entered value. On failure the message is shown
    // (5225 "Value must be >= %.12G and <= %.12G" with both bounds
    // accepted, 5229 "Value must be < %.12G", 5227 "Value must be > %.12G")
    // and false returned: the caller leaves its value alone and shows it
    // on the row again.
    static bool CheckRange(double value, double minimum, double maximum);
    static bool CheckBelow(double value, double limit);
    static bool CheckAbove(double value, double limit);
    // A percentage row: its number, checked within 0 to 100 (100 for a row
    // that is no spinner); false after 5225.
    static bool PIGetPercent(vtpi::COptionTreeItem* row, double& percent);
    // A line-width row: the width in page units, at most half an inch
    // (1.2700025 in centimetres), as millionths of an inch rounded half
    // away from zero; false after 5225.
    static bool GetPageWidth(vtpi::COptionTreeItem* row, LONG& width);
    // A page spinner's number in the page unit it shows.
    static double PageSpinValue(const vtpi::COptionTreeItemSpinner& spin);
    // A page spinner's value for a length in millionths of an inch.
    static double PageSpinUnits(double millionths);
    // A byte of opacity as the percentage the rows show, and back
    // (truncated: 50 % is 127).
    static double OpacityPercent(BYTE alpha);
    static BYTE OpacityByte(double percent);

protected:
    using vtpi::CPISection::Create;

    CString m_Title;
    vtpi::COptionTree* m_pTree = nullptr;
    CDisplayList* m_pObjects = nullptr;
    std::vector<UINT> m_ChangedIds;
    bool m_bChanged = false;
};
