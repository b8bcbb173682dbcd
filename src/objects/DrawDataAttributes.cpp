#include "DrawDataAttributes.h"

#include <plotix_err/ErrorReporter.h>


CDrawDataAttributes::CDrawDataAttributes()
{
    int iCount = 5;
    if (IObjectDocument* doc = GetDoc(true)) iCount = doc->GetFieldCount();
    Passert(iCount < 32767);
    m_Strings.SetSize(iCount < 0 ? 0 : iCount);
}

void CDrawDataAttributes::Serialize(CArchive& ar)
{
    m_Strings.Serialize(ar);
    // The values belong to fields of the document, which never number 32767.
    if (ar.IsLoading() && m_Strings.GetSize() >= kMaxDataFields) AfxThrowArchiveException(CArchiveException::badIndex);
}

CString CDrawDataAttributes::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) return CString();
    return m_Strings.GetAt(index);
}

double CDrawDataAttributes::GetAsDouble(int index) const
{
    if (index < 0 || index >= GetCount()) return 0.0;
    return ParseNumber(m_Strings.GetAt(index));
}

void CDrawDataAttributes::SetAt(int index, const CString& value)
{
    if (index < 0 || index >= kMaxDataFields) return;
    m_Strings.SetAtGrow(index, value);
}

void CDrawDataAttributes::SetAtDouble(int index, double value)
{
    CString text;
    text.Format(u"%g", value);
    SetAt(index, text);
}

void CDrawDataAttributes::SetCount(int count, IUndoStep* undo)
{
    if (undo) undo->AddStringArray(m_Strings);
    m_Strings.RemoveAll();
    m_Strings.SetSize(count < 0 ? 0 : count);
}
