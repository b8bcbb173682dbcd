// Whole ASCII grid files through GDAL's in-memory files, the exchange
// library's grid reader and the lattice layout, in every read mode.
#include "io/GridLattice.h"

#include <vtexchange/IoManager.h>

#include <commonlib/Exception.h>

#include <gdal.h>
#include <cpl_vsi.h>

#include <cstdint>
#include <string>

namespace {

// Hands the lattice objects to the layout; a false answer ends the read.
class LatticeImporter : public vtio::IImport {
public:
    explicit LatticeImporter(plotix::LatticeReceiver& rx) : m_rx(rx) {}
    void ReceiveObject(vtio::TrBase& o) override
    {
        bool more = true;
        // Objects of any other type leave the flag true, so they are passed over and the read goes
        // on.
        if (o.GetTypeId() == vtio::TrUniformLattice::GetClassTypeId())
            more = m_rx.OnHeader(static_cast<const vtio::TrUniformLattice&>(o));
        else if (o.GetTypeId() == vtio::TrLatticeScan::GetClassTypeId())
            more = m_rx.OnRow(static_cast<const vtio::TrLatticeScan&>(o).samples,
                              static_cast<const vtio::TrLatticeScan&>(o).count);
        // ReceiveObject returns nothing, so a refusal can only leave it as an exception.
        if (!more) shr::ThrowAbortException(u"gridfile_fuzz", __LINE__);
    }
    bool WantsLattice() override { return true; }

private:
    plotix::LatticeReceiver& m_rx;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Runs on the first input only; pushing the handler on every call would grow GDAL's handler
    // stack.
    static const bool init = [] {
        GDALAllRegister();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        return true;
    }();
    (void)init;
    const char* name = "/vsimem/fuzz.asc";
    // FALSE leaves the bytes owned by the caller: GDAL reads them in place and does not free them.
    VSILFILE* f = VSIFileFromMemBuffer(name, const_cast<std::uint8_t*>(data), size, FALSE);
    if (!f) return 0;
    // Closing the handle keeps the in-memory file, which each mode below opens again by name.
    VSIFCloseL(f);
    vtio::CFilterInfo filter;
    filter.kind = vtio::FILTER_GRID;
    filter.drivers = u"AAIGrid";
    filter.extensions = {u"asc"};
    for (int mode = 0; mode < 3; ++mode) {
        // A fresh grid and receiver per mode, so nothing left by a broken-off read reaches the
        // next.
        grd::CGrid grid;
        plotix::LatticeReceiver rx(grid, static_cast<plotix::GridReadMode>(mode), nullptr);
        LatticeImporter importer(rx);
        vtio::IoManager io;
        io.ConnectImport(&importer);
        // A LatticeError ends this mode only; the remaining modes and the unlink still run.
        try {
            io.ImportFromFile(filter, shr::GString(name), false);
        } catch (const plotix::LatticeError&) {
        }
    }
    // The name must go before returning, as it refers to bytes valid only during this call.
    VSIUnlink(name);
    return 0;
}
