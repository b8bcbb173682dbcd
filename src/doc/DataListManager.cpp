/*
 * Keeps the list of field definitions and finds fields by position or name. The roles are stored
 * as field names, not indexes, and are looked up through FindField at each query, so they survive
 * a reordering but miss once no field bears the name. m_DatFieldCount repeats the size of
 * m_FieldArray and has to change with it.
 */
#include "DataListManager.h"

CDataListManager& CDataListManager::operator=(const CDataListManager& other)
{
    if (this == &other) return *this;
    m_DatFieldCount = other.m_DatFieldCount;
    m_FieldArray = other.m_FieldArray;
    m_ZLevelField = other.m_ZLevelField;
    m_PrimaryIdField = other.m_PrimaryIdField;
    m_PolygonLeftField = other.m_PolygonLeftField;
    m_PolygonRightField = other.m_PolygonRightField;
    m_RequireNumeric = other.m_RequireNumeric;
    return *this;
}

void CDataListManager::ResetToDefaults()
{
    m_FieldArray.clear();
    for (const char16_t* name : {u"Primary", u"Secondary", u"Tertiary", u"Quaternary"})
        m_FieldArray.push_back(DATA_ATTR_DEF{CString(name), 0});
    m_DatFieldCount = static_cast<int>(m_FieldArray.size());
    m_ZLevelField = u"Primary";
    m_PrimaryIdField = u"Primary";
    m_PolygonLeftField = u"Tertiary";
    m_PolygonRightField = u"Quaternary";
    m_RequireNumeric = false;
}

CString CDataListManager::GetFieldName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_FieldArray.size())) return CString();
    return m_FieldArray[static_cast<std::size_t>(index)].name;
}

int CDataListManager::FindField(const CString& name) const
{
    // With duplicate names the lowest index wins, so a later field of the same name cannot be
    // reached by name.
    for (std::size_t i = 0; i < m_FieldArray.size(); ++i)
        if (m_FieldArray[i].name == name) return static_cast<int>(i);
    return -1;
}

int CDataListManager::GetPrimaryIdField() const
{
    // Without fields there is no Primary ID field to fall back on.
    if (m_FieldArray.empty()) return -1;
    const int i = FindField(m_PrimaryIdField);
    return i < 0 ? 0 : i;
}

int CDataListManager::GetZLevelField() const { return FindField(m_ZLevelField); }

int FindRoleEntry(const std::vector<CString>& names, const CString& role)
{
    // An empty role would otherwise match an entry with an empty name.
    if (role.IsEmpty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].CompareNoCase(role.GetString()) == 0) return static_cast<int>(i);
    return -1;
}
