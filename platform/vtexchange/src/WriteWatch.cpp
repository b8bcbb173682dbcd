// GDAL's own files, watched for the writes that fail: some drivers do not
// look at what a write, a flush or a close of their file answers (the
// shapefile's writer among them), so that a disk that refuses a write would
// give a file that reads back short of its values, and an export that says
// it went well. Every file GDAL opens on the disk goes through a handler
// that passes each call on to GDAL's own and notes the first failure under
// each watched folder.
#include "GdalSupport.h"

#include <cpl_vsi_virtual.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace vtio::detail {

namespace {

// The handler that GDAL uses for plain disk paths is replaced once by a forwarding one, whose Open
// wraps the handle it gets. The wrapper passes calls through, and a write, flush, close or
// truncate that fails goes to Note, which stores the error for the watched folders that the path
// lies in. A WriteWatch enters its folder in that shared map for as long as it lives, and
// FirstError reads the entry back. The mutex guards the map, since files may be written on several
// threads. A handle opened before the first watch exists is not wrapped, so the watch has to come
// before the files.
std::mutex g_mutex;
std::map<std::string, int> g_watched;  // folder (ending in '/') -> first error, 0 while none

// Paths are compared as text, so a file has to be opened under the same spelling of the folder
// that was watched. The closing slash keeps neighbours apart: "/tmp/a/" takes in "/tmp/a/x.shp"
// but not "/tmp/ab/x.shp". With nested folders watched, one failure is noted for both.
void Note(const std::string& path, int error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A folder that already has an error keeps it, so later failures do not hide the first cause.
    // An error of 0 becomes EIO, because 0 in the map means that nothing failed.
    for (auto& [folder, first] : g_watched)
        if (path.compare(0, folder.size(), folder) == 0 && !first) first = error ? error : EIO;
}

// Owns the handle it wraps. Close passes the call on without deleting, and the base goes only with
// the destructor, so the wrapper stays valid between the two.
class WatchedHandle : public VSIVirtualHandle {
public:
    WatchedHandle(VSIVirtualHandle* base, std::string path) : m_base(base), m_path(std::move(path)) {}
    ~WatchedHandle() override { delete m_base; }
    int Seek(vsi_l_offset offset, int whence) override { return m_base->Seek(offset, whence); }
    vsi_l_offset Tell() override { return m_base->Tell(); }
    // Reads are not noted: a short count is also how the end of a file shows itself.
    size_t Read(void* buffer, size_t size, size_t count) override { return m_base->Read(buffer, size, count); }
    int ReadMultiRange(int ranges, void** data, const vsi_l_offset* offsets, const size_t* sizes) override
    {
        return m_base->ReadMultiRange(ranges, data, offsets, sizes);
    }
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        // Cleared first, so that a value left by some earlier call is not taken for the cause of
        // this failure.
        errno = 0;
        const size_t n = m_base->Write(buffer, size, count);
        // Both counts are of items of the given size, not of bytes, so a partly written block
        // counts as a failure too.
        if (n < count) Note(m_path, errno);
        return n;
    }
    int Eof() override { return m_base->Eof(); }
    int Flush() override
    {
        errno = 0;
        const int rc = m_base->Flush();
        if (rc != 0) Note(m_path, errno);
        return rc;
    }
    int Close() override
    {
        // Bytes still held in a buffer may reach the disk only now, so a full disk can show here
        // after all writes went well.
        errno = 0;
        const int rc = m_base->Close();
        if (rc != 0) Note(m_path, errno);
        return rc;
    }
    int Truncate(vsi_l_offset size) override
    {
        errno = 0;
        const int rc = m_base->Truncate(size);
        if (rc != 0) Note(m_path, errno);
        return rc;
    }
    void* GetNativeFileDescriptor() override { return m_base->GetNativeFileDescriptor(); }
    VSIRangeStatus GetRangeStatus(vsi_l_offset offset, vsi_l_offset length) override
    {
        return m_base->GetRangeStatus(offset, length);
    }
    bool HasPRead() const override { return m_base->HasPRead(); }
    size_t PRead(void* buffer, size_t size, vsi_l_offset offset) const override
    {
        return m_base->PRead(buffer, size, offset);
    }

private:
    VSIVirtualHandle* m_base;
    std::string m_path;
};

// GDAL's handler of the disk's files, with the handles it opens watched.
class WatchingHandler : public VSIFilesystemHandler {
public:
    explicit WatchingHandler(VSIFilesystemHandler* base) : m_base(base) {}
    VSIVirtualHandle* Open(const char* name, const char* access, bool setError, CSLConstList options) override
    {
        VSIVirtualHandle* handle = m_base->Open(name, access, setError, options);
        // A failed open goes back as null and is not noted; a null name could not be made into the
        // wrapper's string.
        if (!handle || !name) return handle;
        return new WatchedHandle(handle, name);
    }
    // From here on the calls are handed over unchanged. One left out would get the default of
    // VSIFilesystemHandler instead of the disk handler's own answer.
    int Stat(const char* name, VSIStatBufL* st, int flags) override { return m_base->Stat(name, st, flags); }
    int Unlink(const char* name) override { return m_base->Unlink(name); }
    int* UnlinkBatch(CSLConstList files) override { return m_base->UnlinkBatch(files); }
    int Mkdir(const char* name, long mode) override { return m_base->Mkdir(name, mode); }
    int Rmdir(const char* name) override { return m_base->Rmdir(name); }
    int RmdirRecursive(const char* name) override { return m_base->RmdirRecursive(name); }
    char** ReadDir(const char* name) override { return m_base->ReadDir(name); }
    char** ReadDirEx(const char* name, int most) override { return m_base->ReadDirEx(name, most); }
    char** SiblingFiles(const char* name) override { return m_base->SiblingFiles(name); }
    int Rename(const char* from, const char* to) override { return m_base->Rename(from, to); }
    int IsCaseSensitive(const char* name) override { return m_base->IsCaseSensitive(name); }
    GIntBig GetDiskFreeSpace(const char* name) override { return m_base->GetDiskFreeSpace(name); }
    int SupportsSparseFiles(const char* name) override { return m_base->SupportsSparseFiles(name); }
    int HasOptimizedReadMultiRange(const char* name) override { return m_base->HasOptimizedReadMultiRange(name); }
    const char* GetActualURL(const char* name) override { return m_base->GetActualURL(name); }
    const char* GetOptions() override { return m_base->GetOptions(); }
    char* GetSignedURL(const char* name, CSLConstList options) override { return m_base->GetSignedURL(name, options); }
    bool Sync(const char* from, const char* to, const char* const* options, GDALProgressFunc progress, void* data,
              char*** outputs) override
    {
        return m_base->Sync(from, to, options, progress, data, outputs);
    }
    VSIDIR* OpenDir(const char* name, int depth, const char* const* options) override
    {
        return m_base->OpenDir(name, depth, options);
    }
    char** GetFileMetadata(const char* name, const char* domain, CSLConstList options) override
    {
        return m_base->GetFileMetadata(name, domain, options);
    }
    bool SetFileMetadata(const char* name, CSLConstList metadata, const char* domain, CSLConstList options) override
    {
        return m_base->SetFileMetadata(name, metadata, domain, options);
    }
    bool AbortPendingUploads(const char* name) override { return m_base->AbortPendingUploads(name); }
    std::string GetStreamingFilename(const std::string& name) const override
    {
        return m_base->GetStreamingFilename(name);
    }
    bool IsLocal(const char* name) override { return m_base->IsLocal(name); }
    bool SupportsSequentialWrite(const char* name, bool temp) override
    {
        return m_base->SupportsSequentialWrite(name, temp);
    }
    bool SupportsRandomWrite(const char* name, bool temp) override { return m_base->SupportsRandomWrite(name, temp); }
    bool SupportsRead(const char* name) override { return m_base->SupportsRead(name); }

private:
    VSIFilesystemHandler* m_base;  // GDAL's, which stays GDAL's to end
};

}  // namespace

void WatchGdalWrites()
{
    static std::once_flag once;
    // Done once for the process: a second pass would fetch the watching handler itself as the base
    // and wrap each handle twice.
    std::call_once(once, [] {
        // "/" matches no special prefix such as "/vsimem/", so this gives the default handler, and
        // the empty prefix below puts the new one in its place.
        VSIFilesystemHandler* base = VSIFileManager::GetHandler("/");
        if (base) VSIFileManager::InstallHandler("", new WatchingHandler(base));
    });
}

// "out" becomes "out/", while an empty folder stays empty and so matches every path.
WriteWatch::WriteWatch(const std::string& folder)
    : m_folder(folder.empty() || folder.back() == '/' ? folder : folder + "/")
{
    WatchGdalWrites();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_watched[m_folder] = 0;
}

// Handles still open under the folder go on working; their failures no longer find its entry.
WriteWatch::~WriteWatch()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_watched.erase(m_folder);
}

// The errno value of the first failure, or 0. Ask after the files are closed, as a failure may
// come only with the last flush.
int WriteWatch::FirstError() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_watched.find(m_folder);
    return it == g_watched.end() ? 0 : it->second;
}

}  // namespace vtio::detail
