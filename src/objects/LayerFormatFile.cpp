/*
 * Writes one scheme to a layer format file and reads it back through a class-library archive.
 * Saving builds the whole file in memory and then hands the bytes to the disk in one call. Loading
 * reads the version word first, decides whether and as which version to read, and only then reads
 * the scheme list with that version in effect.
 */
#include "LayerFormatFile.h"

#include <mfc/CArchive.h>
#include <mfc/Exceptions.h>
#include <mfc/Format.h>
#include <winapi/Files.h>

#include <string>

namespace pfh {

namespace {

constexpr int kBufferSize = 4096;

// Sets the version in effect for a scope and puts `current` back at its
// end, also when reading throws.
class VersionInEffect {
public:
    // Only a reference to the function is kept, so it must outlive this object. An empty function
    // is allowed and makes both calls do nothing.
    VersionInEffect(const std::function<void(int)>& set, int version, int current) : m_set(set), m_current(current)
    {
        if (m_set) m_set(version);
    }
    ~VersionInEffect()
    {
        if (m_set) m_set(m_current);
    }
    VersionInEffect(const VersionInEffect&) = delete;
    VersionInEffect& operator=(const VersionInEffect&) = delete;

private:
    const std::function<void(int)>& m_set;
    int m_current;
};

}  // namespace

CString StatusMessage(ReadStatus status)
{
    switch (status) {
    case ReadStatus::Newer: return u"Cannot open a layer format file from a newer version of Plotix.";
    case ReadStatus::NotLayerFormat: return u"This does not appear to be a Plotix layer format file.";
    case ReadStatus::Ok: break;
    }
    return CString();
}

// With a current version of 300, the word 290 reads as 290, 301 is Newer, 281 is NotLayerFormat
// and 0 reads as 276. Zero has to be tested first, or it would fail the oldest-version test. A
// refused version leaves readAs unchanged.
ReadStatus VersionToRead(DWORD version, int current, int& readAs)
{
    const DWORD v = version;
    const DWORD V = static_cast<DWORD>(current);
    if (v == 0) {
        readAs = kZeroVersionReadsAs;
        return ReadStatus::Ok;
    }
    if (v > V) return ReadStatus::Newer;
    if (v < kOldestVersion) return ReadStatus::NotLayerFormat;
    readAs = static_cast<int>(v < V ? v : V);
    return ReadStatus::Ok;
}

std::vector<BYTE> Store(CSchemeBase& scheme, int version)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, kBufferSize);
        ar << static_cast<DWORD>(version);
        // A list of exactly this scheme, which stays the caller's.
        CSchemeList list;
        list.AddScheme(&scheme);
        try {
            list.Serialize(ar);
        } catch (...) {
            // The list is emptied on both ways out, before its destructor runs, so that it lets go
            // of the caller's scheme.
            list.m_Schemes.RemoveAll();
            throw;
        }
        list.m_Schemes.RemoveAll();
        // Closing flushes the archive's buffer into the memory file, which must happen before
        // Detach takes the bytes.
        ar.Close();
    }
    return file.Detach();
}

ReadStatus Load(CFile& file, CSchemeList& out, int current, const std::function<void(int)>& setVersion)
{
    out.RemoveAll();
    CArchive ar(&file, CArchive::load, kBufferSize);
    // The class list has to be in place before Serialize reads the first object.
    ar.SetAllowedClasses({CSchemeKeyWord::GetThisClass(), CSchemeRange::GetThisClass(),
                          CSchemeKeyWordItems::GetThisClass(), CSchemeRangeItems::GetThisClass()});
    DWORD version = 0;
    ar >> version;
    int readAs = current;
    const ReadStatus status = VersionToRead(version, current, readAs);
    if (status != ReadStatus::Ok) return status;
    {
        VersionInEffect scope(setVersion, readAs, current);
        out.Serialize(ar);
    }
    ar.Close();
    return ReadStatus::Ok;
}

bool SaveFile(const CString& path, CSchemeBase& scheme, int version, CString& why)
{
    // The bytes are complete before the disk is touched, so an exception while storing leaves an
    // existing file as it was.
    const std::vector<BYTE> bytes = Store(scheme, version);
    if (winapi::WriteFileReplacing(winapi::ToFsPath(path.GetString()),
                                   std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return true;
    why = mfc::Format(u"Cannot save the layer format file %s.", path.GetString());
    return false;
}

bool OpenFile(CFile& file, const CString& path, CString& why)
{
    if (file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return true;
    why = mfc::Format(u"Cannot open the layer format file %s.", path.GetString());
    return false;
}

}  // namespace pfh
