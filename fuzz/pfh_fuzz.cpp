// Arbitrary bytes into the layer format file reader (.pfh) under a current
// document, as the Layer Formatter's Open List reads them. Each input must
// end in schemes read, a refused version or an archive exception, with the
// version in effect back at the document's, never in a crash, a hang or an
// unbounded allocation.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes a keyword
// file and a range file into the folder, as a seed corpus.
#include "FuzzSupport.h"

#include "objects/LayerFormatFile.h"

#include <mfc/CArchive.h>
#include <mfc/Exceptions.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

CPlotixDoc& Document() { return fuzzsupport::QuietDocument(); }

void WriteSeed(const std::string& path, CSchemeBase& scheme)
{
    const std::vector<BYTE> bytes = pfh::Store(scheme, CPlotixDoc::kFileVersion);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void WriteSeeds(const char* folder)
{
    CSchemeKeyWord keyword;
    keyword.m_Name = u"Roads";
    for (const char16_t* k : {u"Highway", u"Track", u""}) keyword.m_Items.AddTail(new CSchemeKeyWordItems(k));
    WriteSeed(std::string(folder) + "/keyword.pfh", keyword);
    CSchemeRange range;
    range.m_Name = u"Depth";
    for (int i = 0; i < 3; ++i) range.m_Items.AddTail(new CSchemeRangeItems(i * 10.0, i * 10.0 + 10));
    WriteSeed(std::string(folder) + "/range.pfh", range);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool seeded = [] {
        Document();
        if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
        return true;
    }();
    (void)seeded;
    CPlotixDoc& doc = Document();
    CMemFile file(data, static_cast<UINT>(size));
    CSchemeList schemes;
    try {
        pfh::Load(file, schemes, CPlotixDoc::kFileVersion, [&doc](int v) { doc.m_FileVersion = v; });
    } catch (CException* e) {
        e->Delete();
    } catch (const shr::Exception&) {
    }
    if (doc.m_FileVersion != CPlotixDoc::kFileVersion) std::abort();
    return 0;
}
