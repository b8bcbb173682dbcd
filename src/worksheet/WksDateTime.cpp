/*
 * Moves the worksheet layer's date value to and from an archive and the plain exchange form, with
 * the status deciding in both what may pass.
 */
#include "worksheet/WksDateTime.h"

#include "worksheet/WlReport.h"

#include <mfc/CArchive.h>

#include <cstdint>

namespace wkslib2 {

IMPLEMENT_SERIAL(CWksDateTime, CObject, 0)

namespace {
const char16_t* const kDateTimeSource = u"WksDateTime";
}

void CWksDateTime::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The check comes before the first write, so a refused value adds nothing to the archive.
        if (m_status != valid) ThrowInternal(kDateTimeSource, __LINE__);
        ar << m_date << static_cast<std::int32_t>(m_status);
    } else {
        double date = 0.0;
        std::int32_t status = 0;
        ar >> date >> status;
        m_date = date;
        m_status = status == 0 ? valid : invalid;
    }
}

void CWksDateTime::FromValue(const DateTimeValue& value)
{
    m_status = value.invalid ? invalid : valid;
    // An invalid input leaves the earlier date number in place, and ToValue then returns that
    // number with the flag set.
    if (!value.invalid) m_date = value.DATE;
}

DateTimeValue CWksDateTime::ToValue() const
{
    if (m_status != valid && m_status != invalid) ThrowInternal(kDateTimeSource, __LINE__);
    return DateTimeValue{m_date, m_status == invalid};
}

}  // namespace wkslib2
