// The data-attribute values of one drawable object: one text per data field
// of the document.
#pragma once

#include "Services.h"

#include <mfc/Collections.h>

class CDrawDataAttributes : public CObject {
public:
    // One empty value per data field of the current document (5 without one).
    CDrawDataAttributes();

    void Serialize(CArchive& ar) override;

    int GetCount() const { return static_cast<int>(m_Strings.GetSize()); }
    // Empty (0) when the index is outside the values.
    CString GetAt(int index) const;
    double GetAsDouble(int index) const;
    // Grows the values with empty ones when the index is past the end.
    void SetAt(int index, const CString& value);
    void SetAtDouble(int index, double value);
    // Records the values with the step, then leaves `count` empty values.
    void SetCount(int count, IUndoStep* undo);

    CStringArray m_Strings;
};

// Data-field counts at or above this are refused: by the readers of the
// values and of the field list, by their writers, and by every edit that
// adds fields (the field dialog, definitions files, imports).
constexpr int kMaxDataFields = 32767;
// What the user is told of `count` fields, at or above that.
CString TooManyDataFieldsMessage(long long count);
