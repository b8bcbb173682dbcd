// The data-field definitions' project-file record, field access and the
// field merges of imports.
#include "DataListManager.h"

#include "PlotixDoc.h"
#include "doc/undo/UndoDocState.h"

#include "objects/DrawDataAttributes.h"
#include "objects/DrawObject.h"

#include <commonlib/Exception.h>

#include <plotix_err/ErrorReporter.h>

#include <climits>

namespace {

// The guard for GetField and SetField. A negative index throws, while one past the end is left to
// the assertion; the first assertion holds the stored count to the real size, since the last one
// relies on that count.
void CheckIndex(const CDataListManager& m, int iPos)
{
    Passert(m.m_DatFieldCount == static_cast<int>(m.m_FieldArray.size()));
    if (iPos < 0) AfxThrowInvalidArgException();
    Passert(iPos < m.m_DatFieldCount);
}

// Every object of the main list takes `count` empty values (recorded for
// undo when a step is given); with `keep` its old values stay in place.
void ResetObjectValues(CPlotixDoc& doc, int count, bool keep, CUndo* undo)
{
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        // The old values are copied out before SetAttributeCount, which leaves the object with
        // empty ones, and are then put back by position up to the shorter of both lengths: 4 old
        // values and a count of 7 give 4 restored and 3 empty.
        CStringArray old;
        if (keep) obj->GetAttributes(old);
        else obj->GetLabels().RemoveAll();
        obj->SetAttributeCount(count, undo);
        for (INT_PTR i = 0; keep && i < old.GetSize() && i < count; ++i) obj->SetAttribute(static_cast<int>(i), old[i]);
    });
}

// The caller passes its own __LINE__, so the exception points at the check that refused and not at
// this helper.
[[noreturn]] void RefuseFieldCount(long long count, const char16_t* what, int line)
{
    throw shr::Exception(u"Plotix", plotix_err::SourceName(__FILE__), line,
                         CString(what) + TooManyDataFieldsMessage(count));
}

// The shared body of both merges; names(i) and exportType(i) supply the i-th name and type, so the
// sources may be stored differently. The order is the limit, the undo record, the objects, then
// the definitions.
template <typename Names, typename Types>
void Merge(CDataListManager& m, const Names& names, int n, bool replace, CPlotixDoc& doc, CUndo* undo,
           const Types& exportType, bool skipExisting)
{
    // The values each object would hold, weighed before anything changes.
    const long long total = replace ? n : static_cast<long long>(m.GetFieldCount()) + n;
    // The limit itself is refused too. When appending, the total counts names that skipExisting
    // drops later, so it is an upper bound: 4 fields and 3 names weigh as 7 even if one name is
    // already there.
    if (total >= kMaxDataFields) RefuseFieldCount(total, u"The fields of the import were not added: ", __LINE__);
    // Built while m still holds the old definitions, hence before either branch touches them.
    if (undo) undo->AddRecord(new CUndoDataListManager(m));
    if (replace) {
        ResetObjectValues(doc, n, false, undo);
        m.SetFieldCount(n);
        for (int i = 0; i < n; ++i) m.SetField(i, CDataListManager::DATA_ATTR_DEF{names(i), exportType(i)});
        // The old Primary ID name may no longer exist after a replacement, so the role moves to
        // the first new field; an import without names leaves it alone.
        if (n > 0) m.m_PrimaryIdField = names(0);
        return;
    }
    const int base = m.GetFieldCount();
    ResetObjectValues(doc, base + n, true, undo);
    for (int i = 0; i < n; ++i) {
        const CString name = names(i);
        // The search also sees fields added earlier in this loop, so a name that occurs twice in
        // the import is added once.
        if (skipExisting && m.FindField(name) >= 0) continue;
        m.AddField(CDataListManager::DATA_ATTR_DEF{name, exportType(i)});
    }
}

}  // namespace

void CDataListManager::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // What the reader would refuse is not written.
        if (m_FieldArray.size() >= static_cast<std::size_t>(kMaxDataFields))
            RefuseFieldCount(static_cast<long long>(m_FieldArray.size()), u"", __LINE__);
        ar << m_DatFieldCount << m_ZLevelField << m_PrimaryIdField << m_PolygonLeftField << m_PolygonRightField
           << static_cast<BYTE>(m_RequireNumeric ? 1 : 0);
        if (m_FieldArray.size() > static_cast<std::size_t>(INT_MAX))
            plotix_err::CErrorReporter::Instance().ThrowWarn(u"Internal sequence too large to export!", nullptr,
                                                             plotix_err::SourceName(__FILE__), __LINE__);
        ar << static_cast<DWORD>(m_FieldArray.size());
        for (const DATA_ATTR_DEF& def : m_FieldArray) ar << def.name << def.exportType;
        return;
    }
    int count = 0;
    BYTE flag = 0;
    DWORD n = 0;
    ar >> count >> m_ZLevelField >> m_PrimaryIdField >> m_PolygonLeftField >> m_PolygonRightField >> flag >> n;
    m_RequireNumeric = flag != 0;
    // Each definition takes at least a one-byte string and a 32-bit type.
    ar.EnsureAvailable(n, 5);
    // The sign is tested before the cast, since -1 as a DWORD would equal a stored 4294967295.
    if (count < 0 || static_cast<DWORD>(count) != n)
        throw shr::Exception(u"Plotix", plotix_err::SourceName(__FILE__), __LINE__,
                             u"The data field record of the project is damaged: its field count differs from its "
                             u"list of fields.");
    if (count >= kMaxDataFields)
        RefuseFieldCount(count, u"The data field record of the project is damaged: ", __LINE__);
    // Gathered apart and moved in at the end, so a read that throws midway leaves the old
    // definitions and their count in step.
    std::vector<DATA_ATTR_DEF> fields;
    fields.reserve(n);
    for (DWORD i = 0; i < n; ++i) {
        DATA_ATTR_DEF def;
        ar >> def.name >> def.exportType;
        fields.push_back(std::move(def));
    }
    m_FieldArray = std::move(fields);
    m_DatFieldCount = count;
}

void CDataListManager::SetFieldCount(int n)
{
    m_FieldArray.assign(static_cast<std::size_t>(n < 0 ? 0 : n), DATA_ATTR_DEF{});
    m_DatFieldCount = static_cast<int>(m_FieldArray.size());
}

void CDataListManager::AddField(const DATA_ATTR_DEF& def)
{
    m_FieldArray.push_back(def);
    ++m_DatFieldCount;
    Passert(m_DatFieldCount == static_cast<int>(m_FieldArray.size()));
}

int CDataListManager::RemoveField(int index)
{
    if (index < 0 || index >= static_cast<int>(m_FieldArray.size())) AfxThrowInvalidArgException();
    // Later fields move down by one, so indexes held from before no longer fit; the role names are
    // not touched.
    m_FieldArray.erase(m_FieldArray.begin() + index);
    return --m_DatFieldCount;
}

CDataListManager::DATA_ATTR_DEF CDataListManager::GetField(int index) const
{
    CheckIndex(*this, index);
    return m_FieldArray[static_cast<std::size_t>(index)];
}

void CDataListManager::SetField(int index, const DATA_ATTR_DEF& def)
{
    CheckIndex(*this, index);
    m_FieldArray[static_cast<std::size_t>(index)] = def;
}

void CDataListManager::MergeImportFields(const CStringList& names, bool replace, CPlotixDoc& doc, CUndo* undo,
                                         const std::vector<int>& types)
{
    std::vector<CString> v;
    for (POSITION pos = names.GetHeadPosition(); pos;) v.push_back(names.GetNext(pos));
    const auto type = [&types](int i) {
        const auto at = static_cast<std::size_t>(i);
        return at < types.size() ? types[at] : static_cast<int>(FIELD_EXPORT_STRING);
    };
    Merge(*this, [&v](int i) { return v[static_cast<std::size_t>(i)]; }, static_cast<int>(v.size()), replace, doc,
          undo, type, true);
}

void CDataListManager::MergeDataFileFields(const CStringArray& names, bool replace, CPlotixDoc& doc, CUndo* undo)
{
    // Passing false for skipExisting keeps duplicates, so n names give n new fields even when some
    // are already present.
    Merge(*this, [&names](int i) { return names[i]; }, static_cast<int>(names.GetSize()), replace, doc, undo,
          [](int) { return static_cast<int>(FIELD_EXPORT_BY_VALUES); }, false);
}
