// Storing into and loading from an in-memory class-library archive.
#pragma once

#include <mfc/ArchiveBytes.h>
#include <mfc/afx.h>

#include <functional>
#include <vector>

namespace geomtest {

using Bytes = std::vector<BYTE>;

inline Bytes Store(const std::function<void(CArchive&)>& write) { return mfc::StoreToBytes(write); }

inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) { mfc::LoadFromBytes(bytes, read); }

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
