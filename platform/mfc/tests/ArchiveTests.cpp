/*
 * Pins the stored byte format of CArchive and the way loading fails on bad input. A typical test
 * writes through a lambda into a byte vector, compares it with bytes spelled out by hand, then
 * loads them through a second lambda. Failure tests feed broken bytes and compare the cause of the
 * exception. Tests that need a file on disk create it in the temp directory and remove it at the
 * end. CPlxSample travels through the archive, and its static count of living instances shows
 * whether a failed load leaks.
 */
#include <mfc/ArchiveBytes.h>
#include <mfc/afx.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A link in a chain: one int and a pointer to the next object, which the destructor leaves alone.
// Loaded chains must be deleted link by link, and stored ones may sit on the stack.
class CPlxSample : public CObject {
    DECLARE_SERIAL(CPlxSample)
public:
    CPlxSample() { ++alive; }
    explicit CPlxSample(int v) : value(v) { ++alive; }
    ~CPlxSample() override { --alive; }
    static inline int alive = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << value << next;
        } else {
            ar >> value;
            // Taken before next is read, because loading next can run this method again for
            // another object.
            schemaSeen = ar.GetObjectSchema();
            ar >> next;
        }
    }
    int value = 0;
    CObject* next = nullptr;
    UINT schemaSeen = 0;
};
// Schema 2 is stored in the class header as 02 00; a header with any other number, such as 5
// below, is expected to give badSchema.
IMPLEMENT_SERIAL(CPlxSample, CObject, 2)

class CPlxOther : public CObject {
    DECLARE_SERIAL(CPlxOther)
};
// Never stored; it is the class asked for when a CPlxSample arrives instead.
IMPLEMENT_SERIAL(CPlxOther, CObject, 1)

Bytes Store(const std::function<void(CArchive&)>& write) { return mfc::StoreToBytes(write); }

void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) { mfc::LoadFromBytes(bytes, read); }

int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read) { return mfc::LoadCause(bytes, read); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Classes and objects share one index count in order of first appearance: CPlxSample gets 1, a
// gets 2, b gets 3. Apart from FF FF for a new class, a tag with the high bit set names a class,
// so 01 80 reads as 0x8001, class 1. Without that bit it names an object, and 0 is null.
TEST(Archive, ObjectProtocolBytes)
{
    // a -> b (same class), then a again: new-class tag, class reference, object reference
    CPlxSample a(7), b(9);
    a.next = &b;
    Bytes bytes = Store([&](CArchive& ar) { ar << static_cast<CObject*>(&a) << static_cast<CObject*>(&a); });
    const Bytes expected = {
        0xFF, 0xFF,                                                 // new class
        0x02, 0x00, 0x0A, 0x00, 'C', 'P', 'l', 'x', 'S', 'a', 'm', 'p', 'l', 'e',  // schema 2, name
        0x07, 0x00, 0x00, 0x00,                                     // a.value
        0x01, 0x80,                                                 // class index 1
        0x09, 0x00, 0x00, 0x00,                                     // b.value
        0x00, 0x00,                                                 // b.next = null
        0x02, 0x00,                                                 // object a again (index 2)
    };
    EXPECT_EQ(bytes, expected);

    Load(bytes, [](CArchive& ar) {
        CObject* first = nullptr;
        CObject* again = nullptr;
        ar >> first >> again;
        auto* pa = DYNAMIC_DOWNCAST(CPlxSample, first);
        ASSERT_NE(pa, nullptr);
        EXPECT_EQ(pa->value, 7);
        EXPECT_EQ(pa->schemaSeen, 2u);
        auto* pb = DYNAMIC_DOWNCAST(CPlxSample, pa->next);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pb->value, 9);
        // The second tag must give the same pointer, not a copy, so a is deleted just once below.
        EXPECT_EQ(again, first);
        delete pb;
        delete pa;
    });
}

// A Unicode string starts with FF FE FF, then the length in the smallest form that holds it: one
// byte up to 254, FF and a word up to 0xFFFD, or FF FF FF and a dword. Length 255 moves up because
// the byte FF is the escape, and 0xFFFE because that word after FF would spell the mark itself.
// 70000 is 0x11170, stored as 70 11 01 00.
TEST(Archive, StringForms)
{
    struct Case {
        int length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {3, {0xFF, 0xFE, 0xFF, 0x03}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        CString text(u'\u00e9', c.length);
        Bytes bytes = Store([&](CArchive& ar) { ar << text; });
        // Each character takes two bytes: length 254 gives 4 + 508 = 512.
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
        if (c.length) {
            EXPECT_EQ(bytes[c.prefix.size()], 0xE9);
        }
        Load(bytes, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_EQ(back, text);
        });
    }
}

// The length marks in memory, in both forms, up to the 64-bit escape: what
// is put is taken back whole, and a mark cut short is not taken.
TEST(Archive, StringMarksInMemory)
{
    // The lengths sit on both sides of each step up in size: 254 and 255 for the byte, 0xFFFD and
    // 0xFFFE for the word, 0xFFFFFFFE and 0xFFFFFFFF for the dword.
    for (const bool unicode : {true, false})
        for (const ULONGLONG length :
             {0ull, 254ull, 255ull, 0xFFFDull, 0xFFFEull, 0xFFFFFFFEull, 0xFFFFFFFFull, 1ull << 40}) {
            BYTE mark[CArchive::kLongestStringMark];
            const std::size_t size = CArchive::PutStringMark(length, unicode, mark);
            ULONGLONG back = 0;
            int charSize = 0;
            EXPECT_EQ(CArchive::TakeStringMark(mark, size, back, charSize), size) << length;
            EXPECT_EQ(back, length);
            EXPECT_EQ(charSize, unicode ? 2 : 1) << length;
            EXPECT_EQ(CArchive::TakeStringMark(mark, size - 1, back, charSize), 0u) << length;
        }
}

// Empty strings, which records hold many of, are read the same wherever
// they fall in the read buffer (across its end too), in either stored
// form, and clear what the string held.
TEST(Archive, EmptyStringsWhereverTheyLie)
{
    // Pads from 4092 to 4096 move the first empty string, FF FE FF 00, step by step over offset
    // 4096. With 4093, three of its bytes lie before that offset and the last one at it.
    for (std::size_t pad : {0, 1, 4092, 4093, 4094, 4095, 4096}) {
        Bytes bytes(pad, 0x5A);
        const Bytes strings = Store([](CArchive& ar) { ar << CString() << CString(u"ab") << CString(); });
        bytes.insert(bytes.end(), strings.begin(), strings.end());
        bytes.push_back(0x00);  // the one-byte form of an empty string
        // Text at the end shows that the one-byte form before it used up exactly one byte.
        bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, 0x01, 'c', 0x00});
        Load(bytes, [&](CArchive& ar) {
            std::vector<BYTE> skipped(pad);
            ASSERT_EQ(ar.Read(skipped.data(), static_cast<UINT>(pad)), pad);
            // a, c and d start with text, so a read that leaves its target untouched is caught.
            CString a(u"held"), b, c(u"held"), d(u"held"), e;
            ar >> a >> b >> c >> d >> e;
            EXPECT_EQ(a, CString()) << pad;
            EXPECT_EQ(b, CString(u"ab")) << pad;
            EXPECT_EQ(c, CString()) << pad;
            EXPECT_EQ(d, CString()) << pad;
            EXPECT_EQ(e, CString(u"c")) << pad;
            EXPECT_EQ(ar.GetRemaining(), 0u) << pad;
        });
    }
}

TEST(Archive, NarrowStringsStillRead)
{
    // The first byte is the length, 4, and the text is Windows-1252: 0x80 becomes the euro sign
    // U+20AC and 0xE9 becomes U+00E9.
    Bytes bytes = {0x04, 'A', 0x80, 0xE9, 'z'};
    Load(bytes, [](CArchive& ar) {
        CString s;
        ar >> s;
        EXPECT_EQ(s, CString(u"A\u20AC\u00E9z"));
    });
    // FF moves the length to the next word: 00 01 is 0x0100, 256 characters of one byte.
    Bytes longNarrow = {0xFF, 0x00, 0x01};
    longNarrow.resize(3 + 256, 'x');
    Load(longNarrow, [](CArchive& ar) {
        CString s;
        ar >> s;
        EXPECT_EQ(s.GetLength(), 256);
    });
}

TEST(Archive, CountsAndValues)
{
    // A count takes a word, and one that does not fit below the all-ones escape moves to the next
    // size. So 5 takes 2 bytes, 0xFFFF an escape and a dword, and 0x100000000 both escapes and
    // eight bytes.
    Bytes bytes = Store([](CArchive& ar) {
        ar.WriteCount(5);
        ar.WriteCount(0xFFFF);
        ar.WriteCount(0x1'0000'0000ull);
        ar << static_cast<BYTE>(1) << static_cast<WORD>(2) << static_cast<LONG>(-3) << 1.5 << 2.5f;
    });
    // Values are stored low byte first: -3 is FD FF FF FF, 1.5 ends in F8 3F and 2.5f in 20 40.
    const Bytes expected = {0x05, 0x00,                                                  //
                            0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,                          //
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0,  //
                            0x01, 0x02, 0x00, 0xFD, 0xFF, 0xFF, 0xFF,                    //
                            0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0, 0, 0x20, 0x40};
    EXPECT_EQ(bytes, expected);
    Load(bytes, [](CArchive& ar) {
        EXPECT_EQ(ar.ReadCount(), 5u);
        EXPECT_EQ(ar.ReadCount(), 0xFFFFu);
        EXPECT_EQ(ar.ReadCount(), 0x1'0000'0000ull);
    });
}

// The cause names the mode of the archive, not the operation tried: reading from a storing archive
// gives writeOnly, writing to a loading one readOnly.
TEST(Archive, DirectionErrors)
{
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    int v = 0;
    try {
        storing >> v;
        FAIL();
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
        // MFC exceptions are thrown as pointers, and the handler that ends one must call Delete.
        e->Delete();
    }
    EXPECT_EQ(LoadCause({}, [](CArchive& ar) { ar << 1; }), CArchiveException::readOnly);
}

TEST(Archive, ContainersRoundTrip)
{
    CStringArray strings;
    strings.Add(u"one");
    strings.Add(u"zwei");
    CDWordArray words;
    words.Add(1);
    words.Add(0xDEADBEEF);
    CObList list;
    CPlxSample s1(1), s2(2);
    list.AddTail(&s1);
    list.AddTail(&s2);
    // s1 goes in twice, so the stream holds two objects and a reference, and the loaded list has
    // three entries for two instances.
    list.AddTail(&s1);
    Bytes bytes = Store([&](CArchive& ar) {
        strings.Serialize(ar);
        words.Serialize(ar);
        list.Serialize(ar);
    });
    Load(bytes, [](CArchive& ar) {
        CStringArray s;
        CDWordArray w;
        CObList l;
        s.Serialize(ar);
        w.Serialize(ar);
        l.Serialize(ar);
        ASSERT_EQ(s.GetSize(), 2);
        EXPECT_EQ(s[1], CString(u"zwei"));
        ASSERT_EQ(w.GetSize(), 2);
        EXPECT_EQ(w[1], 0xDEADBEEFu);
        ASSERT_EQ(l.GetCount(), 3);
        EXPECT_EQ(l.GetHead(), l.GetTail());
        POSITION pos = l.GetHeadPosition();
        // Only the first two entries are deleted: the third is the same object as the first and
        // would be freed twice.
        delete l.GetNext(pos);
        delete l.GetNext(pos);
    });
}

TEST(Archive, BadInputRaisesTheRightCause)
{
    auto readObject = [](CArchive& ar) {
        CObject* o = nullptr;
        ar >> o;
        delete o;
    };
    // Asks for CPlxOther, so even a complete CPlxSample must be refused.
    auto readTyped = [](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(CPlxOther)); };
    auto readString = [](CArchive& ar) {
        CString s;
        ar >> s;
    };
    auto readStrings = [](CArchive& ar) {
        CStringArray a;
        a.Serialize(ar);
    };
    auto readList = [](CArchive& ar) {
        CObList l;
        l.Serialize(ar);
    };
    // A valid start for an object: new-class tag, schema 2, name length 10 and the name. The class
    // then holds index 1 and the object index 2, which the reference cases rely on.
    const Bytes sampleClass = {0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00, 'C', 'P', 'l', 'x', 'S', 'a', 'm', 'p', 'l', 'e'};
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(CArchive&)> read;
        int cause;
    };
    // Tag 0x8005 names class 5, which the data never introduced. In place of next, 0x0001 names
    // index 1, a class rather than an object, and 0x8002 names index 2, an object rather than a
    // class. Tag 0x7FFF announces a dword index, here 0x10000. A class name cut short gives
    // badClass, while the other data cut short gives endOfFile. The list count 0x10 asks for 16
    // objects with two bytes left.
    const Case cases[] = {
        {"empty", {}, readObject, CArchiveException::endOfFile},
        {"one byte tag", {0xFF}, readObject, CArchiveException::endOfFile},
        {"unknown class", {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'X', 'Y'}, readObject, CArchiveException::badClass},
        {"class name too long", {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0x7F, 'C'}, readObject, CArchiveException::badClass},
        {"truncated class name", {0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00, 'C', 'P'}, readObject, CArchiveException::badClass},
        {"wrong schema", {0xFF, 0xFF, 0x05, 0x00, 0x0A, 0x00, 'C', 'P', 'l', 'x', 'S', 'a', 'm', 'p', 'l', 'e'}, readObject,
         CArchiveException::badSchema},
        {"truncated object", sampleClass + Bytes{0x07, 0x00}, readObject, CArchiveException::endOfFile},
        {"unexpected class", sampleClass + Bytes{1, 0, 0, 0, 0, 0}, readTyped, CArchiveException::badClass},
        {"class reference out of range", {0x05, 0x80}, readObject, CArchiveException::badIndex},
        {"class reference zero", {0x00, 0x80}, readObject, CArchiveException::badIndex},
        {"object reference out of range", {0x03, 0x00}, readObject, CArchiveException::badIndex},
        {"big object tag out of range", {0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, readObject, CArchiveException::badIndex},
        {"object reference to a class", sampleClass + Bytes{1, 0, 0, 0, 0x01, 0x00}, readObject, CArchiveException::badIndex},
        {"class reference to an object", sampleClass + Bytes{1, 0, 0, 0, 0x02, 0x80}, readObject, CArchiveException::badIndex},
        {"string longer than the data", {0xFF, 0xFE, 0xFF, 0x10, 'a', 0}, readString, CArchiveException::endOfFile},
        {"huge 64-bit string length",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, readString,
         CArchiveException::endOfFile},
        {"truncated length escape", {0xFF, 0xFE}, readString, CArchiveException::endOfFile},
        {"count larger than the data", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, readStrings, CArchiveException::endOfFile},
        {"object count larger than the data", {0x10, 0x00, 0x00, 0x00}, readList, CArchiveException::endOfFile},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadCause(c.bytes, c.read), c.cause) << c.what;
}

TEST(Archive, DeepNestingIsRefused)
{
    // each object's "next" is a fresh object: nesting without end
    Bytes bytes = {0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00, 'C', 'P', 'l', 'x', 'S', 'a', 'm', 'p', 'l', 'e', 0, 0, 0, 0};
    // Each round adds a reference to class 1 and a zero value but no null tag, so 5001 objects
    // nest. The data does end after them, yet the expected cause is not endOfFile: the depth limit
    // must stop the load first.
    for (int i = 0; i < 5000; ++i) bytes = bytes + Bytes{0x01, 0x80, 0, 0, 0, 0};
    // The count is shared by the tests in this process, so it is compared with its earlier value,
    // not with zero.
    int before = CPlxSample::alive;
    EXPECT_EQ(LoadCause(bytes, [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException::genericException);
    // every object whose load failed was deleted on the way out
    EXPECT_EQ(CPlxSample::alive, before);
}

TEST(Archive, FileRoundTrip)
{
    CString path = CString::FromUtf8(::testing::TempDir()) + u"archive_roundtrip.bin";
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        for (int i = 0; i < 10000; ++i) ar << i;
        ar << CString(u"end");
        // Closing the archive writes out what its buffer still holds, so the file must still be
        // open here.
        ar.Close();
        file.Close();
    }
    CFile file(path, CFile::modeRead);
    // 10000 ints of four bytes, a 4-byte string mark and three 2-byte characters.
    EXPECT_EQ(file.GetLength(), 40000u + 4 + 6);
    CArchive ar(&file, CArchive::load);
    int v = 0;
    for (int i = 0; i < 10000; ++i) {
        ar >> v;
        ASSERT_EQ(v, i);
    }
    CString s;
    ar >> s;
    EXPECT_EQ(s, CString(u"end"));
    EXPECT_EQ(ar.GetRemaining(), 0u);
    CFile::Remove(path);
}

// A file of the disk whose reading fails from a given place on, as a disk
// that reports an error does.
class CFailingFile : public CFile {
public:
    CFailingFile(const CString& path, ULONGLONG failAt) : CFile(path, CFile::modeRead), m_failAt(failAt) {}
    UINT Read(void* buffer, UINT count) override
    {
        // The end of the request counts, not its start: one that would cross m_failAt fails whole
        // and delivers nothing, while one ending exactly there goes through.
        if (GetPosition() + count > m_failAt) AfxThrowFileException(CFileException::hardIO, EIO, m_strFileName);
        return CFile::Read(buffer, count);
    }

private:
    ULONGLONG m_failAt;
};

// Read ahead on a thread, a file of several megabytes gives the values that
// were stored, tells what remains, gives its unread bytes back on a flush
// (reading goes on from there), and a copy cut short ends in endOfFile.
TEST(Archive, ReadAheadGivesTheStoredValues)
{
    const CString path = CString::FromUtf8(::testing::TempDir()) + u"archive_ahead.bin";
    constexpr int kValues = 400000;
    // Stored only for multiples of 100, so the lengths cycle through 0, 100 and 200 characters.
    const auto text = [](int i) { return std::u16string(static_cast<std::size_t>(i % 300), u'a' + i % 26); };
    // the bytes of value i: an int, a double, and every 100th a string (one of 3 MB)
    const auto size = [&](int i) {
        // Must agree with the writing loop below, since the position checks add these sizes up.
        // Value 100 takes 4 + 8 bytes, a 4-byte mark and 200 bytes of text, 216 in all.
        ULONGLONG n = 12;
        if (i % 100 == 0) {
            const std::size_t chars = i == kValues / 2 ? 1500000 : text(i).size();
            BYTE mark[CArchive::kLongestStringMark];
            n += CArchive::PutStringMark(chars, true, mark) + 2 * chars;
        }
        return n;
    };
    const auto textAt = [&](int i) { return i == kValues / 2 ? std::u16string(1500000, u'z') : text(i); };
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        for (int i = 0; i < kValues; ++i) {
            ar << i << i * 0.5;
            if (i % 100 == 0) ar << CString(textAt(i));
        }
        ar.Close();
    }
    // flushAt names the value after which to flush, and -1 matches none. A failed ASSERT leaves by
    // a plain return, so the lambda must return void, and the failure ends the lambda but not the
    // test.
    const auto readAll = [&](const CString& from, int flushAt) {
        CFile file(from, CFile::modeRead);
        const ULONGLONG length = file.GetLength();
        CArchive ar(&file, CArchive::load, 4096);
        ar.ReadAhead();
        ULONGLONG at = 0;
        for (int i = 0; i < kValues; ++i) {
            int v = 0;
            double d = 0;
            ar >> v >> d;
            ASSERT_EQ(v, i);
            ASSERT_EQ(d, i * 0.5);
            if (i % 100 == 0) {
                CString s;
                ar >> s;
                ASSERT_EQ(s.str(), textAt(i)) << i;
            }
            at += size(i);
            if (i % 50000 == 0) {
                // Bytes the thread has fetched but the reader has not taken still count as
                // remaining.
                ASSERT_EQ(ar.GetRemaining(), length - at) << i;
            }
            if (i == flushAt) {
                ar.Flush();
                // The thread may have moved the file well beyond this point, so Flush has to set
                // it back to the byte after value i.
                ASSERT_EQ(file.GetPosition(), at);
            }
        }
        EXPECT_EQ(ar.GetRemaining(), 0u);
    };
    readAll(path, -1);
    readAll(path, 123456);

    // cut inside the long string, and in the last value
    CFile whole(path, CFile::modeRead);
    std::vector<BYTE> bytes(static_cast<std::size_t>(whole.GetLength()));
    ASSERT_EQ(whole.Read(bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
    whole.Close();
    ULONGLONG longAt = 0;
    for (int i = 0; i < kValues / 2; ++i) longAt += size(i);
    const CString cutPath = CString::FromUtf8(::testing::TempDir()) + u"archive_ahead_cut.bin";
    // The first cut leaves about a third of the 3,000,000 text bytes. The second hits value
    // 399999, which has no string: 9 of its 12 bytes remain, so the int is whole and the double is
    // not.
    for (const ULONGLONG cut : {longAt + 1000000, static_cast<ULONGLONG>(bytes.size()) - 3}) {
        SCOPED_TRACE(cut);
        {
            CFile out(cutPath, CFile::modeCreate | CFile::modeWrite);
            out.Write(bytes.data(), static_cast<UINT>(cut));
        }
        try {
            readAll(cutPath, -1);
            // Unlike FAIL this does not return, so the other cut and the removal of the files
            // still run.
            ADD_FAILURE() << "read past the end";
        } catch (CArchiveException* e) {
            EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
            e->Delete();
        }
    }
    CFile::Remove(cutPath);

    // the error of a read on the thread reaches the reader
    {
        CFailingFile file(path, 3u << 20);
        CArchive ar(&file, CArchive::load, 4096);
        ar.ReadAhead();
        std::vector<BYTE> part(4096);
        ULONGLONG got = 0;
        try {
            while (ar.Read(part.data(), static_cast<UINT>(part.size())) == part.size()) got += part.size();
            ADD_FAILURE() << "read past the error";
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::hardIO);
            e->Delete();
        }
        // The failing request delivers nothing, not even its bytes below the limit, so the total
        // may stop short of 3 MiB; up to 1 MiB less is accepted.
        EXPECT_GE(got, 2u << 20);
        EXPECT_LE(got, 3u << 20);
    }
    CFile::Remove(path);
}

// The directory is missing as well as the file, and the cause is still expected to be
// fileNotFound.
TEST(File, MissingFileThrows)
{
    try {
        CFile file(u"/nonexistent-dir/none.bin", CFile::modeRead);
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
}

}  // namespace
