// Arbitrary bytes into the vectorizing scheme file reader and into an
// archive holding one of the three vectorizing option classes. Each input
// must end in records read or an archive exception, never in a crash, a
// hang or an unbounded allocation.
//
// The first byte chooses the reader: even the scheme file, odd an archive
// object of the class it names (1 options, 3 process type, 5 process list). With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes
// seeds of both kinds into the folder.
#include "raster/vectorize/VectOptions.h"

#include <mfc/CFile.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteSeed(const std::string& path, std::uint8_t kind, std::vector<BYTE> bytes)
{
    bytes.insert(bytes.begin(), kind);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void WriteSeeds(const std::string& folder)
{
    {
        CVectSchemeReader reader(u"", u"");
        reader.CreateDefaultScheme();
        VectColorItem orphan(VectOptionValues::AddedEntry(), u"Gone");
        reader.AddScheme(u"Roads", {u"", 2, false}, {VectColorItem(VectOptionValues::StartEntry()), orphan});
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        reader.Write(ar);
        ar.Close();
        WriteSeed(folder + "/schemes.bin", 0, file.Detach());
    }
    {
        CVectProcessList list;
        list.m_Types.AddTail(new CVectProcessType);
        list.m_Types.AddTail(new CVectProcessType);
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        ar << &list;
        ar.Close();
        WriteSeed(folder + "/process_list.bin", 5, file.Detach());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    try {
        CArchive ar(&file, CArchive::load);
        if (data[0] % 2 == 0) {
            CVectSchemeReader reader(u"", u"");
            reader.Read(ar);
            // what was read writes back and reads again the same
            CMemFile out;
            CArchive store(&out, CArchive::store);
            reader.Write(store);
            store.Close();
            std::vector<BYTE> bytes = out.Detach();
            CMemFile in(bytes.data(), static_cast<UINT>(bytes.size()));
            CArchive again(&in, CArchive::load);
            CVectSchemeReader back(u"", u"");
            back.Read(again);
            if (back.m_Schemes != reader.m_Schemes || back.m_Colors.size() != reader.m_Colors.size()) std::abort();
        } else {
            const CRuntimeClass* classes[] = {RUNTIME_CLASS(CVectOptions), RUNTIME_CLASS(CVectProcessType),
                                              RUNTIME_CLASS(CVectProcessList)};
            delete ar.ReadObject(classes[(data[0] / 2) % 3]);
        }
    } catch (CException* e) {
        e->Delete();
    }
    return 0;
}
