#include <mfc/CArchive.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

// The thread that reads ahead: it fills the free buffers in turn, each
// after its first `room` bytes (left for the unread bytes of the buffer it
// replaces), and queues them while the archive takes the bytes of its own.
// It stops at the end of the file or at an error, which the archive meets
// after the parts read before it.
struct CArchive::Ahead {
    struct Part {
        std::unique_ptr<BYTE[]> bytes;
        std::size_t got = 0;
    };
    CFile* file = nullptr;
    std::size_t room = 0, part = 0;
    std::vector<std::unique_ptr<BYTE[]>> free;
    std::deque<Part> filled;
    bool stop = false, ended = false;
    std::exception_ptr error;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;

    // The thread ends with its reader, whatever ends the reading.
    ~Ahead() { Stop(); }

    void Run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return stop || (!ended && !free.empty()); });
            if (stop) return;
            Part next{std::move(free.back()), 0};
            free.pop_back();
            hold.unlock();
            bool end = false;
            std::exception_ptr failed;
            try {
                while (next.got < part) {
                    const UINT k = file->Read(next.bytes.get() + room + next.got, static_cast<UINT>(part - next.got));
                    if (k == 0) {
                        end = true;
                        break;
                    }
                    next.got += k;
                }
            } catch (...) {
                failed = std::current_exception();
            }
            hold.lock();
            if (failed) {
                error = failed;
                free.push_back(std::move(next.bytes));
            } else if (next.got > 0) {
                filled.push_back(std::move(next));
            } else {
                free.push_back(std::move(next.bytes));
            }
            ended = end || failed;
            changed.notify_all();
        }
    }
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*)
    : m_pFile(file), m_nMode(mode), m_bufSize(bufferSize < 128 ? 128 : static_cast<std::size_t>(bufferSize))
{
    if (!m_pFile) AfxThrowInvalidArgException();
    m_strFileName = m_pFile->GetFilePath();
    m_buf = std::make_unique_for_overwrite<BYTE[]>(m_bufSize);
    if (IsLoading()) m_loadArray.push_back({LoadEntry::Kind::Null, nullptr, 0});
}

CArchive::~CArchive()
{
    m_ahead.reset();
    if (!m_closed && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            FlushBuffer();
        } catch (CException* e) {
            e->Delete();
        }
    }
}

UINT CArchive::GetObjectSchema()
{
    UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

void CArchive::FillBuffer()
{
    m_bufPos = 0;
    m_bufEnd = m_pFile->Read(m_buf.get(), static_cast<UINT>(m_bufSize));
}

namespace {

// The part that the thread reads at a time: large enough that handing it
// over costs little beside reading it, small enough that the buffers, each
// first touched by the thread, add little to the memory an open touches.
// The thread keeps up to kAheadParts of them ready, so that the archive
// seldom waits where taking some bytes is slower than reading them. A file
// of less than kAheadFrom is read as before.
constexpr std::size_t kAheadPart = 1 << 19;
constexpr std::size_t kAheadParts = 3;
constexpr std::size_t kAheadFrom = 2 << 20;

}  // namespace

void CArchive::ReadAhead()
{
    if (!IsLoading() || m_ahead || m_closed) return;
    ULONGLONG length = 0, at = 0;
    try {
        length = m_pFile->GetLength();
        at = m_pFile->GetPosition();
    } catch (CException* e) {
        e->Delete();
        return;
    }
    m_loadLength = length;
    if (length < at || length - at < kAheadFrom) return;
    m_fileAt = at;
    auto ahead = std::make_unique<Ahead>();
    ahead->file = m_pFile;
    ahead->room = m_bufSize;
    ahead->part = kAheadPart;
    // The buffers are not zeroed: the thread's reads touch their pages
    // first, off the archive's own time.
    for (std::size_t i = 0; i < kAheadParts; ++i)
        ahead->free.push_back(std::make_unique_for_overwrite<BYTE[]>(ahead->room + ahead->part));
    // the buffer gets the same room before its bytes
    auto buf = std::make_unique_for_overwrite<BYTE[]>(ahead->room + ahead->part);
    try {
        ahead->thread = std::thread([a = ahead.get()] { a->Run(); });
    } catch (const std::system_error&) {
        return;  // no thread to be had: read as before
    }
    std::memcpy(buf.get() + ahead->room, m_buf.get() + m_bufPos, m_bufEnd - m_bufPos);
    m_bufEnd = ahead->room + (m_bufEnd - m_bufPos);
    m_bufPos = ahead->room;
    m_buf.swap(buf);
    m_ahead = std::move(ahead);
}

void CArchive::TakeAhead()
{
    Ahead& a = *m_ahead;
    Ahead::Part next;
    {
        std::unique_lock<std::mutex> hold(a.lock);
        a.changed.wait(hold, [&] { return !a.filled.empty() || a.ended; });
        if (a.filled.empty()) {
            // the end of the file (the buffer keeps what it held), or the error there
            if (a.error) {
                const std::exception_ptr error = a.error;
                a.error = nullptr;
                std::rethrow_exception(error);
            }
            return;
        }
        next = std::move(a.filled.front());
        a.filled.pop_front();
    }
    // the unread bytes (fewer than a buffer's size, as Buffered asks for no
    // more) go just before the new ones
    const std::size_t held = m_bufEnd - m_bufPos;
    std::memcpy(next.bytes.get() + a.room - held, m_buf.get() + m_bufPos, held);
    m_buf.swap(next.bytes);
    m_bufPos = a.room - held;
    m_bufEnd = a.room + next.got;
    m_fileAt += next.got;
    {
        const std::lock_guard<std::mutex> hold(a.lock);
        a.free.push_back(std::move(next.bytes));
        // A thread that waits for room is woken once two buffers are free,
        // so that it reads two parts a wake; at once only when no part is
        // left ready, so that the archive never waits on a thread asleep.
        if (a.free.size() < 2 && !a.filled.empty()) return;
    }
    a.changed.notify_all();
}

void CArchive::Refill()
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    if (m_ahead) {
        TakeAhead();
        return;
    }
    const std::size_t held = m_bufEnd - m_bufPos;
    std::memmove(m_buf.get(), m_buf.get() + m_bufPos, held);
    m_bufPos = 0;
    m_bufEnd = held;
    while (m_bufEnd < m_bufSize) {
        const UINT n = m_pFile->Read(m_buf.get() + m_bufEnd, static_cast<UINT>(m_bufSize - m_bufEnd));
        if (n == 0) break;
        m_bufEnd += n;
    }
}

void CArchive::FlushBuffer()
{
    if (m_bufPos > 0) {
        m_pFile->Write(m_buf.get(), static_cast<UINT>(m_bufPos));
        m_bufPos = 0;
    }
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_bufPos >= m_bufEnd && m_ahead) {
            TakeAhead();
            if (m_bufPos >= m_bufEnd) break;
        } else if (m_bufPos >= m_bufEnd) {
            // large reads go straight to the file
            if (count - done >= m_bufSize) {
                UINT n = m_pFile->Read(out + done, count - done);
                done += n;
                break;
            }
            FillBuffer();
            if (m_bufEnd == 0) break;
        }
        std::size_t n = std::min<std::size_t>(count - done, m_bufEnd - m_bufPos);
        std::memcpy(out + done, m_buf.get() + m_bufPos, n);
        m_bufPos += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    const BYTE* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        if (m_bufPos == m_bufSize) FlushBuffer();
        if (m_bufPos == 0 && count >= m_bufSize) {
            m_pFile->Write(in, count);
            return;
        }
        std::size_t n = std::min<std::size_t>(count, m_bufSize - m_bufPos);
        std::memcpy(m_buf.get() + m_bufPos, in, n);
        m_bufPos += n;
        in += n;
        count -= static_cast<UINT>(n);
    }
}

void CArchive::Flush()
{
    if (IsStoring()) {
        FlushBuffer();
        m_pFile->Flush();
    } else if (m_ahead) {
        // the thread may have read past the buffer: it ends, and the file
        // goes back to the first byte not yet taken
        m_ahead.reset();
        m_pFile->Seek(static_cast<LONGLONG>(m_fileAt - (m_bufEnd - m_bufPos)), CFile::begin);
        m_bufPos = m_bufEnd = 0;
    } else if (m_bufPos < m_bufEnd) {
        // give the unread bytes back to the file
        m_pFile->Seek(-static_cast<LONGLONG>(m_bufEnd - m_bufPos), CFile::current);
        m_bufPos = m_bufEnd = 0;
    }
}

void CArchive::Close()
{
    if (m_closed) return;
    m_ahead.reset();
    if (IsStoring()) FlushBuffer();
    m_closed = true;
}

void CArchive::Abort()
{
    m_ahead.reset();
    m_bufPos = m_bufEnd = 0;
    m_closed = true;
}

ULONGLONG CArchive::GetRemaining() const
{
    if (!IsLoading()) return 0;
    if (m_loadLength == ~0ULL) m_loadLength = m_pFile->GetLength();
    const ULONGLONG length = m_loadLength;
    // while the thread reads ahead, the file is not asked
    ULONGLONG position = m_ahead ? m_fileAt : m_pFile->GetPosition();
    ULONGLONG inFile = length > position ? length - position : 0;
    return inFile + (m_bufEnd - m_bufPos);
}

void CArchive::EnsureAvailable(ULONGLONG count, ULONGLONG itemSize) const
{
    // what the buffer holds needs no look at the file
    const ULONGLONG buffered = m_bufEnd - m_bufPos;
    if (IsLoading() && (itemSize == 0 || count <= buffered / itemSize)) return;
    ULONGLONG remaining = GetRemaining();
    if (itemSize != 0 && count > remaining / itemSize)
        AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

CArchive& CArchive::operator<<(bool v) { return WriteValue(static_cast<BYTE>(v ? 1 : 0)); }

CArchive& CArchive::operator>>(bool& v)
{
    BYTE b = 0;
    ReadValue(b);
    v = b != 0;
    return *this;
}

// --- strings

namespace {

// Little-endian values of `bytes` bytes, as the archive stores them.
void PutLittle(BYTE*& out, ULONGLONG v, int bytes)
{
    for (int i = 0; i < bytes; ++i) *out++ = static_cast<BYTE>(v >> 8 * i);
}

ULONGLONG TakeLittle(const BYTE* at, int bytes)
{
    ULONGLONG v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<ULONGLONG>(at[i]) << 8 * i;
    return v;
}

}  // namespace

std::size_t CArchive::PutStringMark(ULONGLONG length, bool unicode, BYTE* out)
{
    BYTE* const start = out;
    if (unicode) {
        PutLittle(out, 0xFF, 1);
        PutLittle(out, 0xFFFE, 2);
    }
    if (length < 0xFF) {
        PutLittle(out, length, 1);
    } else {
        PutLittle(out, 0xFF, 1);
        if (length < 0xFFFE) {
            PutLittle(out, length, 2);
        } else {
            PutLittle(out, 0xFFFF, 2);
            if (length < 0xFFFFFFFFull) {
                PutLittle(out, length, 4);
            } else {
                PutLittle(out, 0xFFFFFFFFu, 4);
                PutLittle(out, length, 8);
            }
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t CArchive::TakeStringMark(const BYTE* at, std::size_t held, ULONGLONG& length, int& charSize)
{
    // Each step: the next value of `bytes` bytes, unless the mark ends
    // before it.
    std::size_t used = 0;
    const auto next = [&](int bytes, ULONGLONG& v) {
        if (held - used < static_cast<std::size_t>(bytes)) return false;
        v = TakeLittle(at + used, bytes);
        used += static_cast<std::size_t>(bytes);
        return true;
    };
    charSize = 1;
    ULONGLONG v = 0;
    if (!next(1, v)) return 0;
    if (v < 0xFF) return length = v, used;
    if (!next(2, v)) return 0;
    if (v == 0xFFFE) {
        charSize = 2;
        if (!next(1, v)) return 0;
        if (v < 0xFF) return length = v, used;
        if (!next(2, v)) return 0;
    }
    if (v < 0xFFFF) return length = v, used;
    if (!next(4, v)) return 0;
    if (v < 0xFFFFFFFFu) return length = v, used;
    if (!next(8, v)) return 0;
    return length = v, used;
}

void CArchive::WriteStringLength(ULONGLONG length, bool unicode)
{
    BYTE mark[kLongestStringMark];
    Write(mark, static_cast<UINT>(PutStringMark(length, unicode, mark)));
}

ULONGLONG CArchive::ReadStringLength(int& charSize)
{
    const auto [at, held] = Buffered(kLongestStringMark);
    ULONGLONG length = 0;
    const std::size_t used = TakeStringMark(at, held, length, charSize);
    if (used == 0) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
    Skip(used);
    return length;
}

CArchive& CArchive::operator<<(const CString& s)
{
    WriteString16(s.str());
    return *this;
}

void CArchive::WriteString16(std::u16string_view text)
{
    WriteStringLength(static_cast<ULONGLONG>(text.size()), true);
    Write(text.data(), static_cast<UINT>(text.size() * sizeof(char16_t)));
}

CArchive& CArchive::operator>>(CString& s)
{
    // An empty string, as records hold many of them, is taken from the
    // buffer as it lies.
    if (IsLoading()) {
        const auto [at, held] = Buffered(kLongestStringMark);
        ULONGLONG length = 0;
        int charSize = 1;
        // The empty text as this system writes it (the tag FF FE FF and a
        // length of 0) is known at a look; any other mark is read in full.
        static constexpr BYTE kEmptyText[] = {0xFF, 0xFE, 0xFF, 0x00};
        const std::size_t used = held >= sizeof kEmptyText && std::memcmp(at, kEmptyText, sizeof kEmptyText) == 0
                                     ? sizeof kEmptyText
                                     : TakeStringMark(at, held, length, charSize);
        if (used != 0 && length == 0) {
            Skip(used);
            s.Empty();
            return *this;
        }
    }
    std::u16string text;
    ReadStringAppend(text);
    s = CString(std::move(text));
    return *this;
}

void CArchive::ReadStringAppend(std::u16string& text)
{
    int charSize = 1;
    ULONGLONG length = ReadStringLength(charSize);
    EnsureAvailable(length, static_cast<ULONGLONG>(charSize));
    if (length > 0x7FFFFFFFull / 2) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
    const std::size_t held = text.size();
    if (charSize == 2) {
        // grown by doubling, so that many strings appended in turn copy little
        const std::size_t needed = held + static_cast<std::size_t>(length);
        if (needed > text.capacity()) text.reserve(std::max(needed, 2 * text.capacity()));
        text.resize(needed);
        UINT bytes = static_cast<UINT>(length * 2);
        if (Read(text.data() + held, bytes) != bytes) {
            text.resize(held);
            AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        }
    } else {
        std::string narrow(static_cast<std::size_t>(length), '\0');
        UINT bytes = static_cast<UINT>(length);
        if (Read(narrow.data(), bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        text += mfc::FromCp1252(narrow);
    }
}

void CArchive::WriteString(const char16_t* text)
{
    if (!text) return;
    std::u16string_view v(text);
    Write(v.data(), static_cast<UINT>(v.size() * sizeof(char16_t)));
}

BOOL CArchive::ReadString(CString& line)
{
    line.Empty();
    std::u16string text;
    char16_t ch;
    bool any = false;
    while (Read(&ch, sizeof ch) == sizeof ch) {
        any = true;
        if (ch == u'\n') break;
        if (ch != u'\r') text.push_back(ch);
    }
    line = CString(std::move(text));
    return any ? TRUE : FALSE;
}

// --- counts

void CArchive::WriteCount(ULONGLONG count)
{
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (count < 0xFFFFFFFFull) {
        *this << static_cast<DWORD>(count);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFFu);
    *this << static_cast<ULONGLONG>(count);
}

ULONGLONG CArchive::ReadCount()
{
    WORD w = 0;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD d = 0;
    *this >> d;
    if (d != 0xFFFFFFFFu) return d;
    ULONGLONG q = 0;
    *this >> q;
    return q;
}

// --- classes and objects

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!cls || !cls->IsSerializable()) AfxThrowNotSupportedException();
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < wBigObjectTag) {
            *this << static_cast<WORD>(wClassTag | index);
        } else {
            *this << wBigObjectTag;
            *this << static_cast<DWORD>(dwBigClassTag | index);
        }
        return;
    }
    *this << wNewClassTag;
    cls->Store(*this);
    if (m_nMapCount >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    m_storeMap[cls] = m_nMapCount++;
}

void CArchive::WriteObject(const CObject* object)
{
    if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
    if (!object) {
        *this << wNullTag;
        return;
    }
    auto it = m_storeMap.find(object);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < wBigObjectTag) {
            *this << static_cast<WORD>(index);
        } else {
            *this << wBigObjectTag;
            *this << static_cast<DWORD>(index);
        }
        return;
    }
    WriteClass(object->GetRuntimeClass());
    if (m_nMapCount >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    m_storeMap[object] = m_nMapCount++;
    const_cast<CObject*>(object)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schemaOut, DWORD* objectTag)
{
    if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
    WORD tag = 0;
    *this >> tag;
    DWORD obTag;
    if (tag == wBigObjectTag) {
        *this >> obTag;
    } else {
        obTag = (static_cast<DWORD>(tag & wClassTag) << 16) | (tag & ~wClassTag);
    }
    if (!(obTag & dwBigClassTag)) {
        // an object reference where a class was expected
        if (!objectTag) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        *objectTag = obTag;
        return nullptr;
    }

    CRuntimeClass* cls = nullptr;
    UINT schema = 0;
    if (tag == wNewClassTag) {
        cls = CRuntimeClass::Load(*this, &schema);
        if (!cls) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        if (!m_allowedClasses.empty() &&
            std::find(m_allowedClasses.begin(), m_allowedClasses.end(), cls) == m_allowedClasses.end())
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        UINT own = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        if (own != schema && !(cls->m_wSchema & VERSIONABLE_SCHEMA))
            AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
        if (m_loadArray.size() >= nMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        m_loadArray.push_back({LoadEntry::Kind::Class, cls, schema});
    } else {
        DWORD index = obTag & ~dwBigClassTag;
        if (index == 0 || index >= m_loadArray.size() || m_loadArray[index].kind != LoadEntry::Kind::Class)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        cls = static_cast<CRuntimeClass*>(m_loadArray[index].ptr);
        schema = m_loadArray[index].schema;
    }
    if (requested && !cls->IsDerivedFrom(requested)) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if (schemaOut)
        *schemaOut = schema;
    else
        m_nObjectSchema = schema;
    return cls;
}

void CArchive::SerializeClass(const CRuntimeClass* cls)
{
    if (IsStoring())
        WriteClass(cls);
    else
        ReadClass(cls);
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested)
{
    UINT schema = 0;
    DWORD obTag = 0;
    CRuntimeClass* cls = ReadClass(requested, &schema, &obTag);
    if (!cls) {
        if (obTag >= m_loadArray.size()) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        const LoadEntry& entry = m_loadArray[obTag];
        if (entry.kind == LoadEntry::Kind::Class) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        // An object whose own record is still being read cannot be handed
        // out again: whoever took it would own it while it is built.
        if (std::find(m_loadingSlots.begin(), m_loadingSlots.end(), static_cast<std::size_t>(obTag)) !=
            m_loadingSlots.end())
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        CObject* object = static_cast<CObject*>(entry.ptr);
        if (object && requested && !object->IsKindOf(requested))
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        return object;
    }
    if (m_depth >= kMaxLoadDepth) AfxThrowArchiveException(CArchiveException::genericException, m_strFileName);
    CObject* object = cls->CreateObject();
    if (!object) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    if (m_loadArray.size() >= nMaxMapCount) {
        delete object;
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    }
    std::size_t slot = m_loadArray.size();
    m_loadArray.push_back({LoadEntry::Kind::Object, object, 0});
    UINT saved = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_depth;
    m_loadingSlots.push_back(slot);
    try {
        object->Serialize(*this);
    } catch (...) {
        m_loadingSlots.pop_back();
        // Nobody owns an object whose load failed: delete it, and let later
        // references to it read as null rather than dangle.
        --m_depth;
        m_nObjectSchema = saved;
        m_loadArray[slot].ptr = nullptr;
        delete object;
        throw;
    }
    m_loadingSlots.pop_back();
    --m_depth;
    m_nObjectSchema = saved;
    return object;
}

void CArchive::MapObject(const CObject* object)
{
    if (IsStoring()) {
        if (object && m_storeMap.find(object) == m_storeMap.end()) m_storeMap[object] = m_nMapCount++;
    } else {
        m_loadArray.push_back({LoadEntry::Kind::Object, const_cast<CObject*>(object), 0});
    }
}
