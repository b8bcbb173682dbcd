// Storing into and loading from an in-memory class-library archive.
#pragma once

#include <mfc/afx.h>

#include <functional>
#include <vector>

namespace geomtest {

using Bytes = std::vector<BYTE>;

inline Bytes Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// The cause of the archive exception that `use` raises, or -1 when none.
inline int ArchiveCause(const std::function<void()>& use)
{
    try {
        use();
    } catch (CArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// Little-endian bytes of doubles, for byte-exact checks.
inline Bytes DoubleBytes(std::initializer_list<double> values)
{
    Bytes out;
    for (double v : values) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    return out;
}

}  // namespace geomtest
