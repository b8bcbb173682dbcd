/*
 * Copies keyword and range schemes deeply, reads and writes them through archives, and uses them
 * to set the attributes of objects. The list owns its schemes and the schemes own their items, so
 * removal, assignment and a failed load delete them. While a list is read, a thread-local set of
 * claimed objects is shared with the nested item lists, so that no object gets two owners.
 * Formatting goes from the layer to the field's value and the scheme of the layer's name, then
 * through CSchemeFormatter, which picks one item and passes its four attributes to the object.
 */
#include "Schemes.h"

#include "DrawObject.h"
#include "Services.h"

#include <plotix_err/ErrorReporter.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <utility>

IMPLEMENT_SERIAL(CSchemeItemsBase, CObject, 0)
IMPLEMENT_SERIAL(CSchemeKeyWordItems, CSchemeItemsBase, 0)
IMPLEMENT_SERIAL(CSchemeRangeItems, CSchemeItemsBase, 0)
IMPLEMENT_SERIAL(CSchemeBase, CObject, 0)
IMPLEMENT_SERIAL(CSchemeKeyWord, CSchemeBase, 0)
IMPLEMENT_SERIAL(CSchemeRange, CSchemeBase, 0)
IMPLEMENT_SERIAL(CSchemeList, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

SchemeDefaultsSource& DefaultsSource()
{
    static SchemeDefaultsSource source;
    return source;
}

// The objects that the scheme list being read has handed to an owner: an
// object may be owned once, so a back reference to one of them is refused.
thread_local std::unordered_set<const CObject*>* t_claimed = nullptr;

// A pseudo-random number of 0 to 32767.
int Rand15() { return std::rand() % 32768; }

// Takes each pointer off the list before deleting the object, so the list never holds a deleted
// one.
template <typename T>
void DeleteAll(PlxList<T*>& list)
{
    while (!list.IsEmpty()) delete list.RemoveHead();
}

template <typename T>
void CopyAll(PlxList<T*>& to, const PlxList<T*>& from)
{
    for (POSITION pos = from.GetHeadPosition(); pos;) to.AddTail(new T(*from.GetNext(pos)));
}

// Writes the list as the class library's object list.
template <typename T>
void StoreList(CArchive& ar, const PlxList<T*>& list)
{
    ar.WriteCount(static_cast<ULONGLONG>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) ar.WriteObject(list.GetNext(pos));
}

// Reads an object list of class T into the (empty) list, which then owns
// the objects. A missing entry, an entry of another class or an entry read
// before fails with an archive exception, and nothing read is kept.
template <typename T>
void LoadList(CArchive& ar, PlxList<T*>& list)
{
    // Used when a scheme is read on its own, outside a CSchemeList: repeats are then detected
    // within this one list only.
    std::unordered_set<const CObject*> local;
    std::unordered_set<const CObject*>& claimed = t_claimed ? *t_claimed : local;
    ULONGLONG n = ar.ReadCount();
    // The count comes from the archive, so it is checked against the data before the loop relies
    // on it; an object entry takes at least its two-byte tag.
    ar.EnsureAvailable(n, 2);
    try {
        while (n--) {
            CObject* object = ar.ReadObject(T::GetThisClass());
            if (!object) AfxThrowArchiveException(CArchiveException::badClass);
            // An archive returns the same pointer for a repeated reference. The refused object is
            // not in this list yet, so the clean-up below leaves it to the owner that claimed it.
            if (!claimed.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
            list.AddTail(static_cast<T*>(object));
        }
    } catch (...) {
        while (!list.IsEmpty()) {
            // The claim goes before the object does: a later allocation may reuse the address and
            // would otherwise look like a repeat.
            claimed.erase(list.GetTail());
            delete list.RemoveTail();
        }
        throw;
    }
}

}  // namespace

void SetSchemeDefaultsSource(SchemeDefaultsSource source) { DefaultsSource() = std::move(source); }

COLORREF RandomColor()
{
    // Each channel is cut down to a whole number: a draw of 16384 gives 127, and only 32767 gives
    // 255. The three draws are separate statements so that their order is fixed; another order
    // would give other colours for the same seed.
    const int red = static_cast<int>(Rand15() / 32767.0 * 255);
    const int blue = static_cast<int>(Rand15() / 32767.0 * 255);
    const int green = static_cast<int>(Rand15() / 32767.0 * 255);
    // A COLORREF holds red in the low byte, then green, then blue: red 127, green 0 and blue 255
    // give 0xFF007F.
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

// ---------------------------------------------------------------------------
// Items

void CSchemeItemsBase::Serialize(CArchive&) {}

// Reading an archive also creates items through this constructor, so loading a keyword scheme
// needs a current document too; without one GetDoc raises an error.
CSchemeKeyWordItems::CSchemeKeyWordItems()
{
    GetDoc();  // keyword items are made only while a document is open
    if (DefaultsSource()) DefaultsSource()(m_MarkerAttr, m_FillAttr, m_LineAttr, m_TextAttr);
}

CSchemeKeyWordItems::CSchemeKeyWordItems(const CString& keyword) : CSchemeKeyWordItems() { m_Keyword = keyword; }

// Does not delegate to the default constructor, so copying an item neither needs a document nor
// fetches defaults that would be overwritten at once.
CSchemeKeyWordItems::CSchemeKeyWordItems(const CSchemeKeyWordItems& other)
    : CSchemeItemsBase(),
      m_Keyword(other.m_Keyword),
      m_MarkerAttr(other.m_MarkerAttr),
      m_FillAttr(other.m_FillAttr),
      m_LineAttr(other.m_LineAttr),
      m_TextAttr(other.m_TextAttr)
{
}

CSchemeKeyWordItems& CSchemeKeyWordItems::operator=(const CSchemeKeyWordItems& other)
{
    m_Keyword = other.m_Keyword;
    m_MarkerAttr = other.m_MarkerAttr;
    m_FillAttr = other.m_FillAttr;
    m_LineAttr = other.m_LineAttr;
    m_TextAttr = other.m_TextAttr;
    return *this;
}

// The record has no field tags: the keyword, symbol, fill, line and text must be read in the order
// in which they were written.
void CSchemeKeyWordItems::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_Keyword;
    else
        ar >> m_Keyword;
    m_MarkerAttr.Serialize(ar);
    m_FillAttr.Serialize(ar);
    m_LineAttr.Serialize(ar);
    m_TextAttr.Serialize(ar);
}

CSchemeRangeItems::CSchemeRangeItems() : CSchemeRangeItems(0, 1000) {}

CSchemeRangeItems::CSchemeRangeItems(double minValue, double maxValue) : m_Min(minValue), m_Max(maxValue)
{
    // Gives codes 32 to 41, and 42 only for the single draw 32767; a draw of 16384 gives 32 + 5 =
    // 37.
    m_MarkerAttr.m_code = 32 + static_cast<int>(10.0 * Rand15() / 32767.0);
    m_MarkerAttr.m_fillColor = RandomColor();
    m_FillAttr.m_patternIndex = 1;
    m_FillAttr.m_fgColor = RandomColor();
    // The quiet request lets range items be made without a document; the line attribute then stays
    // as its class constructs it.
    if (IObjectDocument* doc = GetDoc(true)) doc->LoadDefaultLineAttr(m_LineAttr);
    m_TextAttr = plotix::AttrServices().GetDefaultTextAttr();
}

CSchemeRangeItems::CSchemeRangeItems(const CSchemeRangeItems& other)
    : CSchemeItemsBase(),
      m_Min(other.m_Min),
      m_Max(other.m_Max),
      m_MarkerAttr(other.m_MarkerAttr),
      m_FillAttr(other.m_FillAttr),
      m_LineAttr(other.m_LineAttr),
      m_TextAttr(other.m_TextAttr)
{
}

CSchemeRangeItems& CSchemeRangeItems::operator=(const CSchemeRangeItems& other)
{
    m_Min = other.m_Min;
    m_Max = other.m_Max;
    m_MarkerAttr = other.m_MarkerAttr;
    m_FillAttr = other.m_FillAttr;
    m_LineAttr = other.m_LineAttr;
    m_TextAttr = other.m_TextAttr;
    return *this;
}

// After loading, m_TextAttr still holds what the constructor gave it, the default text attribute,
// whatever the item had when it was stored. Adding it here would change the record layout.
void CSchemeRangeItems::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_Min << m_Max;
    else
        ar >> m_Min >> m_Max;
    m_MarkerAttr.Serialize(ar);
    m_FillAttr.Serialize(ar);
    m_LineAttr.Serialize(ar);
}

// ---------------------------------------------------------------------------
// Schemes

CSchemeBase& CSchemeBase::operator=(const CSchemeBase& other)
{
    m_Name = other.m_Name;
    m_Type = other.m_Type;
    return *this;
}

void CSchemeBase::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_Name << m_Type;
    else
        ar >> m_Name >> m_Type;
}

// The two kinds of scheme differ only in their items.
template <typename Scheme>
void AssignScheme(Scheme& self, const Scheme& other)
{
    // Without this test a self-assignment would delete the items before they could be copied.
    if (&self == &other) return;
    self.RemoveAllItems();
    // The cast selects the base assignment, which copies the name and type only; assigning the
    // whole scheme would call the derived operator, which calls this function again.
    static_cast<CSchemeBase&>(self) = other;
    CopyAll(self.m_Items, other.m_Items);
}

template <typename Scheme>
void SerializeScheme(Scheme& self, CArchive& ar)
{
    // The qualified name switches off virtual dispatch; a plain call would come back here through
    // the derived Serialize without end.
    self.CSchemeBase::Serialize(ar);
    if (ar.IsStoring()) {
        StoreList(ar, self.m_Items);
    } else {
        // LoadList needs an empty list, since on failure it deletes everything the list holds. A
        // failed read therefore leaves the scheme with its new name and type but no items.
        self.RemoveAllItems();
        LoadList(ar, self.m_Items);
    }
}

CSchemeKeyWord::CSchemeKeyWord() { m_Type = SCHEME_KEYWORD; }
CSchemeKeyWord::CSchemeKeyWord(const CSchemeKeyWord& other) : CSchemeBase(other) { CopyAll(m_Items, other.m_Items); }
CSchemeKeyWord& CSchemeKeyWord::operator=(const CSchemeKeyWord& other)
{
    AssignScheme(*this, other);
    return *this;
}
CSchemeKeyWord::~CSchemeKeyWord() { RemoveAllItems(); }
void CSchemeKeyWord::RemoveAllItems() { DeleteAll(m_Items); }
void CSchemeKeyWord::Serialize(CArchive& ar) { SerializeScheme(*this, ar); }

CSchemeKeyWordItems* CSchemeKeyWord::FindItem(const CString& text) const
{
    for (POSITION pos = m_Items.GetHeadPosition(); pos;) {
        CSchemeKeyWordItems* item = m_Items.GetNext(pos);
        if (item->m_Keyword == text) return item;
    }
    return nullptr;
}

CSchemeRange::CSchemeRange() { m_Type = SCHEME_RANGE; }
CSchemeRange::CSchemeRange(const CSchemeRange& other) : CSchemeBase(other) { CopyAll(m_Items, other.m_Items); }
CSchemeRange& CSchemeRange::operator=(const CSchemeRange& other)
{
    AssignScheme(*this, other);
    return *this;
}
CSchemeRange::~CSchemeRange() { RemoveAllItems(); }
void CSchemeRange::RemoveAllItems() { DeleteAll(m_Items); }
void CSchemeRange::Serialize(CArchive& ar) { SerializeScheme(*this, ar); }

// With items 0 to 10 and 10 to 20, the value 10 takes the second item, 20 also takes it through
// the closing test, and 25 takes none. Only the last item in list order has a closed upper end,
// whether or not its maximum is the highest.
CSchemeRangeItems* CSchemeRange::FindItem(double value) const
{
    for (POSITION pos = m_Items.GetHeadPosition(); pos;) {
        CSchemeRangeItems* item = m_Items.GetNext(pos);
        if (item->m_Min <= value && value < item->m_Max) return item;
    }
    if (m_Items.IsEmpty()) return nullptr;
    CSchemeRangeItems* last = m_Items.GetTail();
    return last->m_Min <= value && value <= last->m_Max ? last : nullptr;
}

// ---------------------------------------------------------------------------
// The list

CSchemeList::~CSchemeList() { RemoveAll(); }

void CSchemeList::RemoveAll() { DeleteAll(m_Schemes); }

// The list takes ownership: RemoveAll and the destructor delete the scheme.
void CSchemeList::AddScheme(CSchemeBase* pScheme)
{
    Passert(pScheme);
    m_Schemes.AddTail(pScheme);
}

void CSchemeList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        StoreList(ar, m_Schemes);
        return;
    }
    RemoveAll();
    std::unordered_set<const CObject*> claimed;
    // The set lives on this stack frame, so the previous pointer has to be put back on both ways
    // out; otherwise t_claimed would point to a dead set. Saving it also allows one list to be
    // read inside another.
    auto* const outer = t_claimed;
    t_claimed = &claimed;
    try {
        LoadList(ar, m_Schemes);
    } catch (...) {
        t_claimed = outer;
        throw;
    }
    t_claimed = outer;
}

// Scans to the end instead of stopping at the first match, so a scheme added later overrides an
// earlier one of the same name.
CSchemeBase* CSchemeList::FindLastScheme(const CString& name) const
{
    CSchemeBase* found = nullptr;
    for (POSITION pos = m_Schemes.GetHeadPosition(); pos;) {
        CSchemeBase* scheme = m_Schemes.GetNext(pos);
        if (scheme->m_Name == name && (scheme->m_Type == SCHEME_KEYWORD || scheme->m_Type == SCHEME_RANGE))
            found = scheme;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Applying a layer's scheme

void ApplySchemeToObject(const CSchemeList& schemes, const CLayerList& layers,
                         const std::function<int(const CString&)>& findField, BYTE layerId, CDrawObject& obj)
{
    std::shared_ptr<CLayer> layer;
    for (const auto& candidate : layers)
        if (candidate && candidate->GetID() == layerId) {
            layer = candidate;
            break;
        }
    if (!layer) return;
    const int field = findField(layer->GetFormatField());
    if (field < 0) return;
    if (schemes.m_Schemes.IsEmpty()) return;
    CSchemeBase* scheme = schemes.FindLastScheme(layer->GetName());
    if (!scheme) return;
    if (obj.GetLayer() != layerId) return;

    // An object with too few attributes counts as having an empty value, which a range scheme
    // refuses because it is not a number.
    const CString value = field < obj.GetAttribCount() ? obj.GetAttribute(field) : CString();
    CSchemeFormatter(*scheme).Format(value, obj, nullptr);
}

CSchemeFormatter::CSchemeFormatter(const CSchemeBase& scheme) : m_Scheme(scheme)
{
    // The type code decides the kind; a scheme whose class does not match
    // its code formats nothing.
    if (scheme.m_Type == SCHEME_RANGE) {
        m_Range = dynamic_cast<const CSchemeRange*>(&scheme);
    } else if (auto* keyword = dynamic_cast<const CSchemeKeyWord*>(&scheme)) {
        m_Keywords.reserve(static_cast<std::size_t>(keyword->m_Items.GetCount()));
        for (POSITION pos = keyword->m_Items.GetHeadPosition(); pos;) {
            const CSchemeKeyWordItems* item = keyword->m_Items.GetNext(pos);
            // emplace leaves an existing key alone, which is what makes the first item of a
            // repeated keyword win.
            m_Keywords.emplace(item->m_Keyword, item);
        }
    }
}

// The item is chosen before any setter runs, so a false result means that the object was not
// touched and nothing was recorded. A scheme whose class does not match its code ends here too,
// with a null m_Range or an empty index.
bool CSchemeFormatter::Format(const CString& value, CDrawObject& obj, IUndoStep* undo) const
{
    const CMarkerAttr* marker = nullptr;
    const CFillAttr* fill = nullptr;
    const CLineAttr* line = nullptr;
    const CTextAttr* text = nullptr;
    if (m_Scheme.m_Type == SCHEME_RANGE) {
        if (!m_Range || !IsNumericString(value)) return false;
        // ParseNumber does no checking of its own and would turn plain text into 0, hence the
        // numeric test before it.
        const CSchemeRangeItems* item = m_Range->FindItem(ParseNumber(value));
        if (!item) return false;
        marker = &item->m_MarkerAttr, fill = &item->m_FillAttr, line = &item->m_LineAttr, text = &item->m_TextAttr;
    } else {
        auto it = m_Keywords.find(value);
        if (it == m_Keywords.end()) return false;
        const CSchemeKeyWordItems* item = it->second;
        marker = &item->m_MarkerAttr, fill = &item->m_FillAttr, line = &item->m_LineAttr, text = &item->m_TextAttr;
    }
    obj.SetLineAttr(*line, undo);
    obj.SetFillAttr(*fill, undo);
    obj.SetMarkerAttr(*marker, undo);
    obj.SetTextAttr(*text, undo);
    return true;
}
