// The "Property Manager" pane: an option tree with the property sections
// of the current selection, or, while a digitizing command starts, the
// settings that new objects will get. A committed row change goes to the
// section that owns the row (which applies it as one undo step), then the
// views repaint and the data pane follows; the pane itself is not rebuilt
// by its own edits. The width of the label column is kept in the settings
// ("Settings", "PI Col Width").
//
// The sections live in the inspector area above; it installs the maker of
// the sections (SetPropertySectionMaker) at start.
#pragma once

#include "DockPane.h"

#include "doc/PropertyInspector.h"
#include "objects/BitmapBackdrop.h"
#include "objects/Services.h"

#include <vtpi/OptionTree.h>

class CPlotixDoc;

// Makes the sections in the pane's tree (the tree owns them).
class IPropertySectionMaker {
public:
    virtual ~IPropertySectionMaker() = default;
    // A section of the selection bound to the list.
    virtual void AddSection(PropertySection section, vtpi::COptionTree& tree, CDisplayList& list,
                            const char16_t* title) = 0;
    virtual void AddBitmapItemSection(vtpi::COptionTree& tree, CDisplayList& list, const char16_t* title) = 0;
    // The sections of new objects of a digitizing command (9022, 9023,
    // 9024, 33107; none for another id).
    virtual void AddDigitizeDefaults(UINT commandId, vtpi::COptionTree& tree, CPlotixDoc& doc) = 0;
};
void SetPropertySectionMaker(IPropertySectionMaker* maker);

class CPropertyInspectorPane : public CDockPane,
                               public CPropertyInspector,
                               public IPropertyInspector,
                               public IImagePropertyInspector,
                               public IPropertyPane {
    DECLARE_DYNAMIC(CPropertyInspectorPane)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kTreeId = 8345;
    // The column width's settings.
    static constexpr const char16_t* kSettingsSection = u"Settings";
    static constexpr const char16_t* kColumnWidthKey = u"PI Col Width";
    static constexpr const char16_t* kAutoUpdateKey = u"Auto Update";

    CPropertyInspectorPane();
    ~CPropertyInspectorPane() override;

    // CPropertyInspector
    void Clear() override;
    void ShowSelection(CDisplayList& selection, CPlotixView* view) override;
    void ShowDigitizeDefaults(UINT commandId) override;
    bool IsOptionTree(const CObject* hint) const override { return hint == &m_Tree; }
    // IPropertyInspector: the sections the objects ask for.
    void AddSection(PropertySection section, CDisplayList& list, const char16_t* title) override;
    void AddBitmapItemSection(CDisplayList& list, const char16_t* title) override;
    // IPropertyPane: the current document's selection again.
    void ShowSelection() override;

    // Update on every section, then a repaint.
    void UpdateAllSections();
    // The pane's client rectangle with its bottom raised by 2 pixels.
    virtual void GetTreeRect(CRect& rect);

    vtpi::COptionTree& GetTree() { return m_Tree; }
    CPlotixView* GetBoundView() const { return m_pView; }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Writes the column width when the tree holds sections, then destroys them.
    void EmptyTree();
    void SaveColumnWidth();
    void LoadColumnWidth();
    // The sections of the document's selection, when it has objects.
    void AddSelectionSections(CDisplayList& list);
    void SetTreeRedraw(bool on);

    vtpi::COptionTree m_Tree;
    CPlotixView* m_pView = nullptr;
    bool m_TreeCreated = false;
};
