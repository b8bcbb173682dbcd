/*
 * Works on its own copies of a keyword scheme and a range scheme, with m_SchemeType deciding which
 * of the two the item methods act on. The constructor copies the layer's scheme out of the
 * document, and item edits stay in the copies until Apply formats the layer's objects and gives
 * the document a new copy. The selection is held both as an index and as a raw pointer into the
 * active item list, so methods that delete or replace items must end in ListChanged. Apply does
 * nothing unless m_Changed is set, and clears it once it has finished.
 */
#include "LayerFormatter.h"

#include "doc/PlotixDoc.h"
#include "objects/DrawObject.h"
#include "objects/LayerFormatFile.h"

#include <mfc/Exceptions.h>
#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cfloat>

namespace {

// Passes the text to the shared error reporter as a warning. File and line are those of this
// helper, not of the method that called it.
void WarnScheme(const CString& message)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

// Walks the list from its head, since the list is reached by position and not by number. With
// three items, index 2 gives the last one and index 3 gives null.
template <typename Item>
Item* ItemAt(const PlxList<Item*>& items, int index)
{
    int i = 0;
    for (POSITION pos = items.GetHeadPosition(); pos; ++i) {
        Item* item = items.GetNext(pos);
        if (i == index) return item;
    }
    return nullptr;
}

// Unlinks the item before deleting it, so that the list is not left with a pointer to freed
// memory. Deleting null does nothing, which covers a failed cast in the caller.
template <typename Item>
void RemoveItem(PlxList<Item*>& items, Item* item)
{
    if (POSITION pos = items.Find(item)) items.RemoveAt(pos);
    delete item;
}

}  // namespace

CString CLayerFormatter::RangeText(double lower, double upper) { return mfc::Format(u"[%lf - %lf]", lower, upper); }

// Both schemes get the layer's name at once, so a layer without a scheme starts with two usable
// ones. The reference to the document is kept, so the document must outlive this object.
CLayerFormatter::CLayerFormatter(CPlotixDoc& doc) : m_Doc(doc)
{
    const CString layerName = doc.GetCurrentLayer()->GetName();
    m_KeywordScheme.m_Name = layerName;
    m_RangeScheme.m_Name = layerName;
    for (int i = 0; i < doc.GetFieldCount(); ++i) m_FieldNames.push_back(doc.GetFieldName(i));
    // Index -1 marks a document without fields; AutoCreateItems and Apply test for it before they
    // index m_FieldNames.
    m_FieldIndex = m_FieldNames.empty() ? -1 : 0;

    // The layer's scheme, the first of its name (the data field stays at field 0).
    for (POSITION pos = doc.m_SchemeList.m_Schemes.GetHeadPosition(); pos;) {
        CSchemeBase* scheme = doc.m_SchemeList.m_Schemes.GetNext(pos);
        if (scheme->m_Name != layerName) continue;
        if (auto* keyword = dynamic_cast<CSchemeKeyWord*>(scheme)) {
            m_KeywordScheme = *keyword;
            m_SchemeType = SCHEME_KEYWORD;
        } else if (auto* range = dynamic_cast<CSchemeRange*>(scheme)) {
            m_RangeScheme = *range;
            m_SchemeType = SCHEME_RANGE;
        }
        // The search ends at the first scheme with the layer's name, the same one that Apply later
        // replaces.
        break;
    }
    m_ApplyEnabled = m_OkEnabled = false;
}

int CLayerFormatter::ItemCount() const
{
    return static_cast<int>(m_SchemeType == SCHEME_RANGE ? m_RangeScheme.m_Items.GetCount()
                                                         : m_KeywordScheme.m_Items.GetCount());
}

std::vector<CString> CLayerFormatter::GetItemTexts() const
{
    std::vector<CString> texts;
    if (m_SchemeType == SCHEME_RANGE) {
        for (POSITION pos = m_RangeScheme.m_Items.GetHeadPosition(); pos;) {
            const CSchemeRangeItems* item = m_RangeScheme.m_Items.GetNext(pos);
            texts.push_back(RangeText(item->m_Min, item->m_Max));
        }
    } else {
        for (POSITION pos = m_KeywordScheme.m_Items.GetHeadPosition(); pos;)
            texts.push_back(m_KeywordScheme.m_Items.GetNext(pos)->m_Keyword);
    }
    return texts;
}

// Switches the three buttons that depend on the scheme's content. "Remove Selected Item" is left
// out because it follows the selection, in SelectItem and ListChanged.
void CLayerFormatter::EnableEdits(bool on)
{
    m_ApplyEnabled = m_OkEnabled = m_SaveEnabled = on;
}

// Drops the selection after the item list has changed. The pointer must go together with the
// index, because the item it names may just have been deleted.
void CLayerFormatter::ListChanged()
{
    m_Selected = -1;
    m_pSchemeKeyItem = nullptr;
    m_RemoveEnabled = false;
}

void CLayerFormatter::ClearItems()
{
    m_Changed = true;
    if (m_SchemeType == SCHEME_RANGE)
        m_RangeScheme.RemoveAllItems();
    else
        m_KeywordScheme.RemoveAllItems();
    ListChanged();
    EnableEdits(false);
}

// An index of 1 selects the range scheme and any other value the keyword scheme. The type has to
// be switched before ClearItems, which empties the list that m_SchemeType names; in the other
// order the old list would be emptied and the new one shown with its earlier items.
void CLayerFormatter::SetFormatType(int index)
{
    m_Changed = true;
    m_SchemeType = index == 1 ? SCHEME_RANGE : SCHEME_KEYWORD;
    ClearItems();
}

void CLayerFormatter::AutoCreateItems()
{
    m_Changed = true;
    ClearItems();
    // Has to follow ClearItems, which switches the same buttons off.
    EnableEdits(true);
    if (m_FieldIndex < 0) return;
    const CString field = m_FieldNames[static_cast<std::size_t>(m_FieldIndex)];
    const BYTE layer = static_cast<BYTE>(m_Doc.GetCurrentLayerId());
    if (m_SchemeType == SCHEME_RANGE) {
        // The limits start reversed, so values still at DBL_MAX or -DBL_MAX after the call show
        // that no range was found. The test !(lo < hi) also turns away a field with a single
        // distinct value, which cannot be divided, and NaN.
        double lo = DBL_MAX, hi = -DBL_MAX;
        m_Doc.m_DispList.GetFieldValueRange(lo, hi, field, layer);
        if (lo == DBL_MAX || hi == -DBL_MAX || !(lo < hi)) {
            WarnScheme(plotix_err::FmtMsg(plotix_err::MSG_NO_UNIQUE_ITEMS));
            return;
        }
        // Ten items of equal width, each starting where the one before ends. For values from 0 to
        // 50 the step is 5, giving [0 - 5], [5 - 10] and so on up to [45 - 50].
        const double step = (hi - lo) / 10;
        double from = lo;
        for (int i = 0; i < 10; ++i) {
            // The last item ends at the largest value itself, so that the
            // object holding it finds its item.
            const double to = i == 9 ? hi : from + step;
            m_RangeScheme.m_Items.AddTail(new CSchemeRangeItems(from, to));
            from = to;
        }
    } else if (m_SchemeType == SCHEME_KEYWORD) {
        CStringArray values;
        m_Doc.m_DispList.CollectFieldValues(values, field, layer);
        if (values.GetSize() == 0) {
            WarnScheme(plotix_err::FmtMsg(plotix_err::MSG_NO_UNIQUE_ITEMS));
            return;
        }
        // One item for each collected value, in the order of the array. The list takes over the
        // new items, and RemoveItem later deletes them.
        for (INT_PTR i = 0; i < values.GetSize(); ++i) m_KeywordScheme.m_Items.AddTail(new CSchemeKeyWordItems(values[i]));
    } else {
        Passert(!"Unknown scheme!");
    }
}

void CLayerFormatter::InsertNewItem()
{
    m_Changed = true;
    if (m_SchemeType == SCHEME_RANGE)
        m_RangeScheme.m_Items.AddTail(new CSchemeRangeItems(0, 10));
    else
        m_KeywordScheme.m_Items.AddTail(new CSchemeKeyWordItems(u"New Item"));
    EnableEdits(true);
}

// The cast follows m_SchemeType, so the selected item must belong to the active scheme.
// ListChanged comes last because m_pSchemeKeyItem points to freed memory once RemoveItem has run.
void CLayerFormatter::RemoveSelectedItem()
{
    if (m_Selected < 0 || !m_pSchemeKeyItem) return;
    if (m_SchemeType == SCHEME_RANGE) {
        auto* item = dynamic_cast<CSchemeRangeItems*>(m_pSchemeKeyItem);
        Passert(dynamic_cast<CSchemeRangeItems*>(m_pSchemeKeyItem) != nullptr);
        RemoveItem(m_RangeScheme.m_Items, item);
    } else {
        auto* item = dynamic_cast<CSchemeKeyWordItems*>(m_pSchemeKeyItem);
        Passert(dynamic_cast<CSchemeKeyWordItems*>(m_pSchemeKeyItem) != nullptr);
        RemoveItem(m_KeywordScheme.m_Items, item);
    }
    // Removing alone does not make the scheme worth applying.
    if (ItemCount() == 0) EnableEdits(false);
    ListChanged();
}

void CLayerFormatter::SelectItem(int index)
{
    // An index outside the list counts as no selection, so -1 and a stale row number both clear
    // it.
    if (index < 0 || index >= ItemCount()) {
        ListChanged();
        return;
    }
    m_Selected = index;
    m_pSchemeKeyItem = m_SchemeType == SCHEME_RANGE
                           ? static_cast<CSchemeItemsBase*>(ItemAt(m_RangeScheme.m_Items, index))
                           : static_cast<CSchemeItemsBase*>(ItemAt(m_KeywordScheme.m_Items, index));
    m_RemoveEnabled = true;
}

void CLayerFormatter::KeywordEdited(const CString& keyword)
{
    // The cast gives null when nothing is selected or the item is of the other kind; then no text
    // is stored, but the scheme is still marked as changed.
    if (auto* item = dynamic_cast<CSchemeKeyWordItems*>(m_pSchemeKeyItem); item && m_SchemeType == SCHEME_KEYWORD)
        item->m_Keyword = keyword;
    AttributeEdited();
}

void CLayerFormatter::RangeEdited(double lower, double upper)
{
    if (auto* item = dynamic_cast<CSchemeRangeItems*>(m_pSchemeKeyItem); item && m_SchemeType == SCHEME_RANGE) {
        item->m_Min = lower;
        item->m_Max = upper;
    }
    AttributeEdited();
}

void CLayerFormatter::AttributeEdited()
{
    EnableEdits(true);
    m_Changed = true;
}

// Replaces the layer's scheme in the document and formats the layer's objects. The early returns
// leave m_Changed set, so a later call can still do the work.
void CLayerFormatter::Apply()
{
    if (!m_Changed) return;
    if (m_FieldIndex < 0) return;
    const CString field = m_FieldNames[static_cast<std::size_t>(m_FieldIndex)];
    // The names were gathered at opening, so the field's present index is looked up by name in the
    // document.
    const int fieldIndex = m_Doc.FindField(field);
    if (fieldIndex < 0) return;

    std::shared_ptr<CLayer> layer = m_Doc.GetCurrentLayer();
    layer->SetFormatField(field);
    const BYTE layerId = layer->GetID();
    const CString layerName = layer->GetName();
    for (POSITION pos = m_Doc.m_SchemeList.m_Schemes.GetHeadPosition(); pos;) {
        // GetNext moves pos on to the following entry, so the position of this one is kept for
        // RemoveAt.
        const POSITION at = pos;
        CSchemeBase* scheme = m_Doc.m_SchemeList.m_Schemes.GetNext(pos);
        if (scheme->m_Name == layerName) {
            m_Doc.m_SchemeList.m_Schemes.RemoveAt(at);
            delete scheme;
            break;
        }
    }

    IDocViewHooks* hooks = GetDocViewHooks();
    // One undo step is created before the loop and handed to each Format call, which keeps the
    // whole layer in a single undo.
    CUndo* step = m_Doc.AddUndo(UNDO_PROPERTIES, nullptr, hooks ? hooks->GetCurrentView() : nullptr, nullptr);
    const CSchemeFormatter formatter(m_SchemeType == SCHEME_RANGE ? static_cast<const CSchemeBase&>(m_RangeScheme)
                                                                  : static_cast<const CSchemeBase&>(m_KeywordScheme));
    for (POSITION pos = m_Doc.m_DispList.GetHeadPosition(); pos;) {
        CDrawObject* obj = m_Doc.m_DispList.GetNext(pos);
        if (obj->GetLayer() != layerId) continue;
        // An object with fewer attributes than the field's index is formatted with an empty value
        // instead of being read past its end. With field index 3 and two attributes, the value is
        // empty.
        const CString value = fieldIndex < obj->GetAttribCount() ? obj->GetAttribute(fieldIndex) : CString();
        formatter.Format(value, *obj, step);
    }

    if (m_SchemeType == SCHEME_RANGE) {
        m_RangeScheme.m_Name = layerName;
        // The document gets its own heap copy, so further editing here does not reach it before
        // the next Apply.
        m_Doc.m_SchemeList.AddScheme(new CSchemeRange(m_RangeScheme));
    } else {
        m_KeywordScheme.m_Name = layerName;
        m_Doc.m_SchemeList.AddScheme(new CSchemeKeyWord(m_KeywordScheme));
    }
    m_Changed = false;
}

bool CLayerFormatter::SaveList(const CString& path)
{
    CSchemeBase* shown = nullptr;
    if (m_SchemeType == SCHEME_KEYWORD)
        shown = &m_KeywordScheme;
    else if (m_SchemeType == SCHEME_RANGE)
        shown = &m_RangeScheme;
    else
        Passert(!"Unknown scheme type!");
    CString why;
    if (pfh::SaveFile(path, *shown, m_Doc.GetFileVersion(), why)) return true;
    WarnScheme(why);
    return false;
}

// Reads into a temporary list first, so the schemes being edited are replaced only after the
// status is Ok.
bool CLayerFormatter::OpenList(const CString& path)
{
    CFile file;
    CString why;
    if (!pfh::OpenFile(file, path, why)) {
        WarnScheme(why);
        return false;
    }
    CSchemeList read;
    const int current = m_Doc.GetFileVersion();
    // A damaged file raises the archive exception with the schemes unchanged.
    const pfh::ReadStatus status = pfh::Load(file, read, current, [this](int v) { m_Doc.m_FileVersion = v; });
    file.Close();
    if (status != pfh::ReadStatus::Ok) {
        WarnScheme(pfh::StatusMessage(status));
        return false;
    }
    const CString layerName = m_Doc.GetCurrentLayer()->GetName();
    // Later schemes overwrite earlier ones of the same kind, and the last one decides the type
    // shown. A file with a keyword scheme followed by a range scheme fills both and shows the
    // range. The names are replaced because Apply and the constructor find a scheme by the layer's
    // name.
    for (POSITION pos = read.m_Schemes.GetHeadPosition(); pos;) {
        CSchemeBase* scheme = read.m_Schemes.GetNext(pos);
        if (auto* keyword = dynamic_cast<CSchemeKeyWord*>(scheme)) {
            m_KeywordScheme = *keyword;
            m_KeywordScheme.m_Name = layerName;
            m_KeywordScheme.m_Type = SCHEME_KEYWORD;
            m_SchemeType = SCHEME_KEYWORD;
        } else if (auto* range = dynamic_cast<CSchemeRange*>(scheme)) {
            m_RangeScheme = *range;
            m_RangeScheme.m_Name = layerName;
            m_RangeScheme.m_Type = SCHEME_RANGE;
            m_SchemeType = SCHEME_RANGE;
        } else {
            Passert(!"Unknown scheme type!");
        }
    }
    ListChanged();
    m_Changed = true;
    m_ApplyEnabled = m_OkEnabled = true;
    return true;
}
