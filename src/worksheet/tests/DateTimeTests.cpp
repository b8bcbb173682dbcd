// The worksheet's date/time value: its archive bytes, how a stored status
// loads, the object form found by its class name, and the plain value form.
#include "worksheet/WksDateTime.h"

#include <commonlib/Exception.h>
#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <mfc/Exceptions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using wkslib2::CWksDateTime;
using wkslib2::DateTimeValue;

namespace {

// Writes the value through a store archive and returns the raw bytes. With asObject the archive's
// operator<< puts the class information in front of the record, while a direct Serialize call
// gives the bare record. The const_cast is there because Serialize is not a const method.
std::vector<BYTE> Store(const CObject& value, bool asObject)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        if (asObject) ar << &value;
        else const_cast<CObject&>(value).Serialize(ar);
        // Close flushes the archive's buffer into the file, so it has to come before Detach takes
        // the bytes.
        ar.Close();
    }
    return file.Detach();
}

// Builds the expected record by hand: 8 bytes of date, then 4 bytes of status, with no padding, 12
// in all.
std::vector<BYTE> Record(double date, std::int32_t status)
{
    std::vector<BYTE> bytes(12);
    std::memcpy(bytes.data(), &date, 8);  // little-endian, as the archive is
    std::memcpy(bytes.data() + 8, &status, 4);
    return bytes;
}

// The memory file reads straight from the vector's buffer, so the by-value parameter has to live
// until Serialize is done.
CWksDateTime Load(std::vector<BYTE> bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CWksDateTime value;
    value.Serialize(ar);
    return value;
}

}  // namespace

TEST(WksDateTime, AValidValueIsStoredAsItsDateThenAZeroStatus)
{
    CWksDateTime value(45276.75);  // 15 December 2023, 18:00
    EXPECT_EQ(Store(value, false), Record(45276.75, 0));
}

TEST(WksDateTime, OnlyAValidValueMayBeStored)
{
    CWksDateTime value(1.0);
    value.SetStatus(shr::DateTime::invalid);
    EXPECT_THROW(Store(value, false), shr::InternalErrorException);
}

TEST(WksDateTime, AStoredStatusLoadsAsValidOnlyWhenZero)
{
    struct Case {
        std::int32_t stored;
        shr::DateTime::Status loaded;
    };
    // Any non-zero status, even a negative one, loads as invalid, yet the date is still read.
    for (const Case& c : {Case{0, shr::DateTime::valid}, Case{1, shr::DateTime::invalid},
                          Case{2, shr::DateTime::invalid}, Case{-7, shr::DateTime::invalid}}) {
        CWksDateTime value = Load(Record(36526.5, c.stored));
        EXPECT_EQ(value.GetStatus(), c.loaded) << c.stored;
        EXPECT_EQ(value.GetValue(), 36526.5);
    }
}

TEST(WksDateTime, AShortRecordEndsTheLoadWithAnArchiveError)
{
    std::vector<BYTE> bytes = Record(2.0, 0);
    // Ten bytes hold the whole date but just two of the four status bytes, so the read fails
    // inside the status.
    bytes.resize(10);
    bool threw = false;
    try {
        Load(bytes);
    } catch (CArchiveException* e) {
        threw = true;
        // MFC exceptions are thrown as pointers, and the handler that ends one has to delete it.
        e->Delete();
    }
    EXPECT_TRUE(threw);
}

TEST(WksDateTime, TheObjectFormIsFoundByItsClassName)
{
    CWksDateTime value(40000.25);
    std::vector<BYTE> bytes = Store(value, true);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CObject* read = nullptr;
    ar >> read;
    // Reading an object pointer creates the object on the heap and leaves it to the caller to
    // free.
    std::unique_ptr<CObject> owned(read);
    auto* loaded = DYNAMIC_DOWNCAST(CWksDateTime, read);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(read->GetRuntimeClass()->m_lpszClassName, "CWksDateTime");
    EXPECT_EQ(loaded->GetValue(), 40000.25);
    EXPECT_TRUE(loaded->IsValid());
}

TEST(WksDateTime, ThePlainValueConvertsBothWays)
{
    CWksDateTime value(10.5);
    value.FromValue(DateTimeValue{20.25, false});
    EXPECT_TRUE(value.IsValid());
    EXPECT_EQ(value.GetValue(), 20.25);
    DateTimeValue back = value.ToValue();
    EXPECT_EQ(back.DATE, 20.25);
    EXPECT_FALSE(back.invalid);

    // An invalid value keeps the date it had.
    value.FromValue(DateTimeValue{99.0, true});
    EXPECT_EQ(value.GetStatus(), shr::DateTime::invalid);
    // The date stays 20.25 from the earlier call, and the 99.0 passed with the invalid flag is
    // dropped.
    EXPECT_EQ(value.GetValue(), 20.25);
    EXPECT_TRUE(value.ToValue().invalid);

    // The plain form has one flag, invalid, so a null status cannot be expressed and the
    // conversion throws.
    value.SetStatus(shr::DateTime::null);
    EXPECT_THROW(value.ToValue(), shr::InternalErrorException);
}
