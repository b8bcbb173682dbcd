/*
 * Extends the BCG property grid with one number format for double values, a taller drop-down for
 * option lists, and enabling of whole property trees. FormatProperty reads the shared format each
 * time it is called, so a change shows when a value is next formatted; SetDoubleOutputFormat
 * itself redraws nothing.
 */
#include <plotix_ui/PropertyList.h>

namespace plotix_ui {

namespace {

CString& DoubleFormat()
{
    static CString format = u"%lf";
    return format;
}

}  // namespace

IMPLEMENT_DYNAMIC(CProperty, CBCGPProp)
IMPLEMENT_DYNAMIC(CPropertyList, CBCGPPropList)

CProperty::CProperty(const CString& groupName, DWORD_PTR data, bool isValueList)
    : CBCGPProp(groupName, data, isValueList ? TRUE : FALSE)
{
}

CProperty::CProperty(const CString& name, const _variant_t& value, LPCTSTR description, DWORD_PTR data,
                     LPCTSTR editMask, LPCTSTR editTemplate, LPCTSTR validChars)
    : CBCGPProp(name, value, description, data, editMask, editTemplate, validChars)
{
    // A virtual call made during the base constructor cannot reach this class's FormatProperty;
    // from here on it can.
    Redraw();
}

void CProperty::SetDoubleOutputFormat(const char16_t* format)
{
    // Null keeps the current format. The text must suit a single double argument.
    if (format) DoubleFormat() = format;
}

CString CProperty::GetDoubleOutputFormat() { return DoubleFormat(); }

CString CProperty::FormatProperty()
{
    // With the default %lf, 2.5 becomes 2.500000. Value lists and other types keep the base's
    // text.
    if (!m_bIsValueList && m_varValue.vt == VT_R8) {
        CString text;
        text.Format(DoubleFormat(), m_varValue.dblVal);
        return text;
    }
    return CBCGPProp::FormatProperty();
}

CComboBox* CProperty::CreateCombo(CWnd* parent, CRect rect)
{
    // A combo box's height includes its opened list, so this makes room for the options.
    rect.bottom = rect.top + 400;
    DWORD style = WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT;
    if (m_sortOptions) style |= CBS_SORT;
    auto* combo = new CComboBox;
    if (!combo->Create(style, rect, parent, BCGPROPLIST_ID_INPLACE)) {
        delete combo;
        return nullptr;
    }
    return combo;
}

CPropertyList::CPropertyList() = default;

CPropertyList::~CPropertyList() = default;

void CPropertyList::Enable(bool enable)
{
    for (int i = 0; i < GetPropertyCount(); ++i) EnableAll(GetProperty(i), enable);
}

void CPropertyList::EnableAll(CBCGPProp* property, bool enable)
{
    if (!property) return;
    // Sub-items are handled before their parent, to any depth.
    for (int i = 0; i < property->GetSubItemsCount(); ++i) EnableAll(property->GetSubItem(i), enable);
    property->Enable(enable ? TRUE : FALSE);
}

void CPropertyList::RemoveAll() { CBCGPPropList::RemoveAll(); }

}  // namespace plotix_ui
