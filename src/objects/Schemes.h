// Keyword and range schemes: the formatting of one layer's objects by the
// value of one data-attribute field. A keyword scheme maps exact texts to a
// set of drawing attributes, a range scheme maps value ranges to one. The
// document keeps every scheme of the project in one CSchemeList.
#pragma once

#include "FillAttr.h"
#include "Layer.h"
#include "LineAttr.h"
#include "MarkerAttr.h"
#include "TextAttr.h"

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Collections.h>

#include <functional>
#include <unordered_map>

class CDrawObject;
class IUndoStep;

// Scheme type codes (also the item data of the layer format dialog's choice).
constexpr int SCHEME_RANGE = 34000;
constexpr int SCHEME_KEYWORD = 34001;

class CSchemeItemsBase : public CObject {
    DECLARE_SERIAL(CSchemeItemsBase)
public:
    CSchemeItemsBase() = default;
    // Stores nothing.
    void Serialize(CArchive& ar) override;
};

class CSchemeKeyWordItems : public CSchemeItemsBase {
    DECLARE_SERIAL(CSchemeKeyWordItems)
public:
    // The attributes start as copies of the current document's defaults.
    CSchemeKeyWordItems();
    explicit CSchemeKeyWordItems(const CString& keyword);
    CSchemeKeyWordItems(const CSchemeKeyWordItems& other);
    CSchemeKeyWordItems& operator=(const CSchemeKeyWordItems& other);
    void Serialize(CArchive& ar) override;

    CString m_Keyword;
    CMarkerAttr m_MarkerAttr;
    CFillAttr m_FillAttr;
    CLineAttr m_LineAttr;
    CTextAttr m_TextAttr;
};

class CSchemeRangeItems : public CSchemeItemsBase {
    DECLARE_SERIAL(CSchemeRangeItems)
public:
    // 0 to 1000; a random symbol and colours, the stored default line and text.
    CSchemeRangeItems();
    CSchemeRangeItems(double minValue, double maxValue);
    CSchemeRangeItems(const CSchemeRangeItems& other);
    CSchemeRangeItems& operator=(const CSchemeRangeItems& other);
    // The text attribute is not part of the record.
    void Serialize(CArchive& ar) override;

    double m_Min = 0;
    double m_Max = 1000;
    CMarkerAttr m_MarkerAttr;
    CFillAttr m_FillAttr;
    CLineAttr m_LineAttr;
    CTextAttr m_TextAttr;
};

class CSchemeBase : public CObject {
    DECLARE_SERIAL(CSchemeBase)
public:
    CSchemeBase() = default;
    CSchemeBase(const CSchemeBase& other) : CObject(), m_Name(other.m_Name), m_Type(other.m_Type) {}
    CSchemeBase& operator=(const CSchemeBase& other);
    void Serialize(CArchive& ar) override;

    CString m_Name;
    int m_Type = 0;
};

class CSchemeKeyWord : public CSchemeBase {
    DECLARE_SERIAL(CSchemeKeyWord)
public:
    CSchemeKeyWord();
    CSchemeKeyWord(const CSchemeKeyWord& other);
    CSchemeKeyWord& operator=(const CSchemeKeyWord& other);
    ~CSchemeKeyWord() override;
    void Serialize(CArchive& ar) override;

    // The first item whose keyword equals the text exactly, or null.
    CSchemeKeyWordItems* FindItem(const CString& text) const;
    void RemoveAllItems();

    CTypedPtrList<CObList, CSchemeKeyWordItems*> m_Items{10};
};

class CSchemeRange : public CSchemeBase {
    DECLARE_SERIAL(CSchemeRange)
public:
    CSchemeRange();
    CSchemeRange(const CSchemeRange& other);
    CSchemeRange& operator=(const CSchemeRange& other);
    ~CSchemeRange() override;
    void Serialize(CArchive& ar) override;

    // The first item with min <= x < max; failing that the last item when
    // min <= x <= max; else null (also for a NaN).
    CSchemeRangeItems* FindItem(double value) const;
    void RemoveAllItems();

    CTypedPtrList<CObList, CSchemeRangeItems*> m_Items{10};
};

class CSchemeList : public CObject {
    DECLARE_SERIAL(CSchemeList)
public:
    CSchemeList() = default;
    CSchemeList(const CSchemeList&) = delete;
    CSchemeList& operator=(const CSchemeList&) = delete;
    ~CSchemeList() override;
    void Serialize(CArchive& ar) override;

    // Appends; a null scheme is an internal error.
    void AddScheme(CSchemeBase* pScheme);
    void RemoveAll();
    // The last scheme of that name whose type is a keyword or range type.
    CSchemeBase* FindLastScheme(const CString& name) const;

    CTypedPtrList<CObList, CSchemeBase*> m_Schemes{10};
};

// Where keyword items take their default attributes from: the current
// document's default symbol, fill, line and text. The application installs
// it; without one, the defaults of the attribute classes are kept.
using SchemeDefaultsSource = std::function<void(CMarkerAttr&, CFillAttr&, CLineAttr&, CTextAttr&)>;
void SetSchemeDefaultsSource(SchemeDefaultsSource source);

// A colour of three pseudo-random channels, drawn red, blue, green.
COLORREF RandomColor();

// Gives the object the attributes that its layer's scheme chooses for its
// value of the layer's format field: nothing when the layer, the field, a
// scheme of the layer's name or a matching item is missing, or when the
// object is on another layer.
void ApplySchemeToObject(const CSchemeList& schemes, const CLayerList& layers,
                         const std::function<int(const CString&)>& findField, BYTE layerId, CDrawObject& obj);
// Formats objects by one scheme: gives an object the line, fill, symbol
// and text attributes of the scheme's item for a value (a range scheme
// takes numbers only), each setter recording into the step when one is
// given. A keyword scheme's items are indexed once, so formatting a layer
// costs a hash look-up per object; the first item of a keyword wins, as
// CSchemeKeyWord::FindItem has it. The scheme must outlive the formatter
// and keep its items meanwhile.
class CSchemeFormatter {
public:
    explicit CSchemeFormatter(const CSchemeBase& scheme);
    // False when no item fits (the object is left as it is).
    bool Format(const CString& value, CDrawObject& obj, IUndoStep* undo) const;

private:
    const CSchemeBase& m_Scheme;
    const CSchemeRange* m_Range = nullptr;
    std::unordered_map<CString, const CSchemeKeyWordItems*> m_Keywords;
};
