/*
 * Keeps one text per data field for a drawable object, sized from the document's field count when
 * it is built. Reads outside the values give an empty text or 0, while writes past the end grow
 * them. Storing and loading both refuse kMaxDataFields values or more.
 */
#include "DrawDataAttributes.h"

#include <commonlib/Exception.h>
#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>


CDrawDataAttributes::CDrawDataAttributes()
{
    int iCount = 5;
    if (IObjectDocument* doc = GetDoc(true)) iCount = doc->GetFieldCount();
    Passert(iCount < 32767);
    m_Strings.SetSize(iCount < 0 ? 0 : iCount);
}

CString TooManyDataFieldsMessage(long long count)
{
    return CString(mfc::Format(u"%lld data fields are more than the 32,766 that a project may hold.", count));
}

void CDrawDataAttributes::Serialize(CArchive& ar)
{
    // What the reader would refuse is not written.
    if (ar.IsStoring() && m_Strings.GetSize() >= kMaxDataFields)
        throw shr::Exception(u"Plotix", plotix_err::SourceName(__FILE__), __LINE__,
                             TooManyDataFieldsMessage(m_Strings.GetSize()));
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
    // The bound is the field limit, not the present count: setting index 7 of five values grows
    // them to eight, with 5 and 6 empty.
    if (index < 0 || index >= kMaxDataFields) return;
    m_Strings.SetAtGrow(index, value);
}

void CDrawDataAttributes::SetAtDouble(int index, double value)
{
    CString text;
    // Six significant digits are kept, so 1234567 becomes 1.23457e+06.
    text.Format(u"%g", value);
    SetAt(index, text);
}

void CDrawDataAttributes::SetCount(int count, IUndoStep* undo)
{
    // The step has to take the old values before they are removed.
    if (undo) undo->AddStringArray(m_Strings);
    m_Strings.RemoveAll();
    m_Strings.SetSize(count < 0 ? 0 : count);
}
