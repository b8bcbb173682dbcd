/*
 * Fills a docked tree with property sections for the selected objects or for the defaults of a
 * digitizing command, and carries edits back to the document. A fill empties the tree, then has
 * the display list or the installed section maker add sections. A changed row comes back through
 * OnNotify, which lets the row's section apply it and then refreshes the views and the data view.
 * The label column's width outlives each rebuild because it is written to the document settings
 * before sections go and read back during the next fill.
 */
#include "PropertyInspectorPane.h"

#include "PlotixView.h"
#include "PlxDocDataView.h"
#include "WindowUtils.h"

#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <mfc/Exceptions.h>
#include <mfcwnd/WinDefs.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace {

IPropertySectionMaker* g_maker = nullptr;
constexpr DWORD kTreeOptions = 24;
// The narrowest label column and the room the value column keeps.
constexpr int kMinColumn = 20;
constexpr int kMinValueColumn = 40;

bool DrawingEnabled() { return GetGlobalOptions().IsDrawingEnabled(); }

// Whether the widget lies inside the other one.
bool IsWithin(QWidget* w, QWidget* outer)
{
    // A widget counts as lying within itself, and a null on either side gives false, so callers
    // may pass a missing focus widget.
    for (; w && outer; w = w->parentWidget())
        if (w == outer) return true;
    return false;
}

}  // namespace

// The pointer is kept, not owned. While it is null, AddSection and its siblings add nothing and
// the tree stays without their sections.
void SetPropertySectionMaker(IPropertySectionMaker* maker) { g_maker = maker; }

IMPLEMENT_DYNAMIC(CPropertyInspectorPane, CDockPane)

BEGIN_MESSAGE_MAP(CPropertyInspectorPane, CDockPane)
END_MESSAGE_MAP()

CPropertyInspectorPane::CPropertyInspectorPane() = default;

CPropertyInspectorPane::~CPropertyInspectorPane()
{
    // Each global pointer is cleared only if it still names this pane, so another pane registered
    // in the meantime stays registered.
    if (GetPropertyInspector() == this) SetPropertyInspector(nullptr);
    if (objsvc::GetPropertyPane() == this) objsvc::SetPropertyPane(nullptr);
    if (m_TreeCreated) {
        // The width has to be read while the tree still has its window, hence before the sections
        // and items are deleted.
        SaveColumnWidth();
        GetDocSettings().SetSettingInt(kSettingsSection, kAutoUpdateKey, GetInspectorAutoUpdate() ? 1 : 0);
        m_Tree.DeleteAllSections();
        m_Tree.DeleteAllItems();
    }
}

int CPropertyInspectorPane::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CDockPane::OnCreate(createStruct) == -1) return -1;
    FillWithButtonFace(*this);
    // A failed tree is reported but does not fail the pane: the window stays, empty, and
    // m_TreeCreated remains false, which is what the other methods test before they fill or clear
    // the tree.
    if (!m_Tree.Create(WS_CHILD | WS_TABSTOP, CRect(0, 0, 0, 0), this, kTreeOptions, kTreeId)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PROPERTY_CONTROLS_FAILED),
                                                        nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return 0;
    }
    m_TreeCreated = true;
    m_Tree.SetNotify(TRUE, this);
    m_Tree.ShowWindow(SW_SHOW);
    CRect rect;
    GetTreeRect(rect);
    m_Tree.MoveWindow(rect);
    return 0;
}

void CPropertyInspectorPane::GetTreeRect(CRect& rect)
{
    GetClientRect(&rect);
    // Leaves a strip of two pixels free below the tree.
    rect.bottom -= 2;
}

void CPropertyInspectorPane::OnSize(UINT type, int cx, int cy)
{
    // A size message can arrive before OnCreate has made the tree; then only the base class
    // handles it.
    if (m_TreeCreated) {
        CRect rect;
        GetTreeRect(rect);
        m_Tree.MoveWindow(rect, TRUE);
    }
    CDockPane::OnSize(type, cx, cy);
}

// Holds back painting while the tree is rebuilt. Callers do their early returns before switching
// it off, so that each off is followed by an on; a return added in between would leave the tree
// frozen.
void CPropertyInspectorPane::SetTreeRedraw(bool on)
{
    if (QTreeWidget* list = m_Tree.GetTreeList()->GetTreeWidget()) list->setUpdatesEnabled(on);
}

void CPropertyInspectorPane::SaveColumnWidth()
{
    // a tree whose window is gone has no width to keep
    if (m_TreeCreated && m_Tree.GetSafeHwnd() && m_Tree.GetColumn() > 0)
        GetDocSettings().SetSettingInt(kSettingsSection, kColumnWidthKey, m_Tree.GetColumn());
}

void CPropertyInspectorPane::LoadColumnWidth()
{
    if (!m_TreeCreated) return;
    // the stored width may hold anything: it is kept within the pane
    const int stored = GetDocSettings().GetSettingInt(kSettingsSection, kColumnWidthKey, m_Tree.GetColumn());
    CRect client;
    GetTreeRect(client);
    // The max keeps the upper bound from falling below the lower one, which std::clamp requires.
    // In a pane 200 wide, widest is 160, so a stored 500 becomes 160 and a stored 5 becomes 20; in
    // a pane 50 wide, widest is 20 instead of 10.
    const int widest = std::max(kMinColumn, client.Width() - kMinValueColumn);
    m_Tree.SetColumn(std::clamp(stored, kMinColumn, widest));
}

void CPropertyInspectorPane::EmptyTree()
{
    if (!m_TreeCreated) return;
    // With no sections there is no width in use worth keeping, so the stored one is left alone.
    if (m_Tree.GetSectionCount() > 0) SaveColumnWidth();
    m_Tree.DeleteAllSections();
    m_Tree.DeleteAllItems();
}

void CPropertyInspectorPane::AddSelectionSections(CDisplayList& list)
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // The current document's list takes precedence over the one passed in, which serves only when
    // there is no current document.
    CDisplayList& docList = doc ? doc->m_DispList : list;
    if (!docList.IsEmpty()) docList.BuildSelectionSections(*this);
}

void CPropertyInspectorPane::ShowSelection(CDisplayList& selection, CPlotixView* view)
{
    if (!view || !DrawingEnabled()) return;
    SetTreeRedraw(false);
    EmptyTree();
    // OnNotify uses this view to find the document that an edit belongs to.
    m_pView = view;
    if (selection.GetFirstSelected()) {
        LoadColumnWidth();
        AddSelectionSections(selection);
        m_Tree.Invalidate(TRUE);
        m_Tree.UpdateWindow();
    }
    SetTreeRedraw(true);
}

void CPropertyInspectorPane::ShowSelection()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) return;
    Clear();
    CPlotixView* view = m_pView;
    if (!view)
        if (IDocViewHooks* hooks = GetDocViewHooks()) view = hooks->GetCurrentView();
    if (view) ShowSelection(doc->m_DispList, view);
}

void CPropertyInspectorPane::Clear()
{
    if (!DrawingEnabled()) return;
    SetTreeRedraw(false);
    if (m_TreeCreated) {
        SaveColumnWidth();
        // An open in-place editor closes (and commits) as the tree takes the
        // focus. Focus elsewhere stays where it is: the view keeps the keys
        // that its tool waits for (Esc after an object is finished).
        if (IsWithin(QApplication::focusWidget(), m_Tree.GetWidget())) m_Tree.SetFocus();
        m_Tree.DeleteAllSections();
        m_Tree.DeleteAllItems();
        m_Tree.Invalidate(TRUE);
    }
    SetTreeRedraw(true);
    // Dropped last, so that a commit reaching OnNotify during the focus change above still finds
    // its view.
    m_pView = nullptr;
}

void CPropertyInspectorPane::ShowDigitizeDefaults(UINT commandId)
{
    if (!DrawingEnabled()) return;
    SetTreeRedraw(false);
    EmptyTree();
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // The defaults go in first, so sections for objects already selected follow below them.
    if (g_maker && doc && m_TreeCreated) g_maker->AddDigitizeDefaults(commandId, m_Tree, *doc);
    LoadColumnWidth();
    if (doc && doc->m_DispList.GetFirstSelected()) AddSelectionSections(doc->m_DispList);
    m_Tree.Invalidate(TRUE);
    SetTreeRedraw(true);
    m_Tree.UpdateWindow();
}

void CPropertyInspectorPane::AddSection(PropertySection section, CDisplayList& list, const char16_t* title)
{
    if (g_maker && m_TreeCreated) g_maker->AddSection(section, m_Tree, list, title);
}

void CPropertyInspectorPane::AddBitmapItemSection(CDisplayList& list, const char16_t* title)
{
    if (g_maker && m_TreeCreated) g_maker->AddBitmapItemSection(m_Tree, list, title);
}

void CPropertyInspectorPane::UpdateAllSections()
{
    for (INT_PTR i = 0; i < m_Tree.GetSectionCount(); ++i) m_Tree.GetSection(i)->Update();
    m_Tree.Invalidate(FALSE);
}

BOOL CPropertyInspectorPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->code != vtpi::OT_NOTIFY_ITEMCHANGED || header->idFrom != kTreeId)
        return CDockPane::OnNotify(wParam, lParam, result);
    if (result) *result = 0;
    vtpi::COptionTreeItem* row = reinterpret_cast<vtpi::NMOPTIONTREE*>(lParam)->otiItem;
    // A row without a parent has no section to tell, yet the refresh below still runs for it.
    vtpi::CPISection* section = row && row->GetParent() ? row->GetOwner() : nullptr;
    if (section) {
        try {
            section->OnItemChanged(row);
        } catch (CUserException* e) {
            // the section refused the value and said why: nothing changed
            e->Delete();
            return TRUE;
        }
    }
    // Without a view, as after Clear, a changed row reaches its section but no document is updated
    // or marked modified.
    if (m_pView) {
        if (CPlotixDoc* doc = m_pView->GetDocument()) {
            // Bounds are recalculated first because the edit may have moved or resized objects,
            // and the extents handed to the views depend on them. The hint points to a local
            // variable, so a view must not keep it beyond the call.
            doc->m_DispList.RecalcSelectedBounds();
            CRect extents;
            doc->m_DispList.GetSelectedExtents(extents);
            // the tree as the hint object: the pane is not rebuilt
            doc->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(&extents), &m_Tree);
            doc->SetModifiedFlag(TRUE);
        }
        if (CPlxDocDataView* data = CPlxDocDataView::GetInstance()) data->Refresh(false);
    }
    return TRUE;
}

BOOL CPropertyInspectorPane::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && m_TreeCreated) {
        QWidget* focus = mfcwnd::WidgetOf(msg->hwnd);
        QWidget* tree = m_Tree.GetWidget();
        const bool inTree = IsWithin(focus, tree);
        const bool onEdit = inTree && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus));
        // Tab is swallowed while the tree itself has the focus, but an edit field still receives
        // it.
        if (msg->wParam == VK_TAB && inTree && !onEdit) return TRUE;
        // Enter in an edit whose "userData" property is 1 moves the focus to the tree, which
        // closes the editor and commits its text. In other edits the key goes on to the base
        // class. The test of onEdit also guards against a null focus widget.
        if (msg->wParam == VK_RETURN && onEdit && focus->property("userData").toInt() == 1) {
            m_Tree.SetFocus();
            return TRUE;
        }
        if (msg->wParam == VK_DELETE && onEdit) {
            // the edit deletes text, not the selected objects
            ::TranslateMessage(msg);
            ::DispatchMessage(msg);
            return TRUE;
        }
    }
    return CDockPane::PreTranslateMessage(msg);
}
