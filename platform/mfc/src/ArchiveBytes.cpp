/*
 * Runs a caller's function on an archive over a memory file, to turn its data into bytes or read
 * them back.
 */
#include <mfc/ArchiveBytes.h>

namespace mfc {

ArchiveBytes StoreToBytes(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Flushes before Detach; unlike the destructor, it lets a write error reach the caller.
        ar.Close();
    }
    return file.Detach();
}

void LoadFromBytes(const ArchiveBytes& bytes, const std::function<void(CArchive&)>& read, ULONGLONG* left)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
    if (left) *left = ar.GetRemaining();
}

int LoadCause(const ArchiveBytes& bytes, const std::function<void(CArchive&)>& read, ULONGLONG* left)
{
    try {
        LoadFromBytes(bytes, read, left);
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    // No archive exception was thrown; other exceptions pass through.
    return -1;
}

}  // namespace mfc
