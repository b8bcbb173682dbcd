// The lattice layout: header fields, a sub-grid and rows decoded from the
// input, in every storage order, sample type and read mode.
#include "io/GridLattice.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    template <class T>
    T Get()
    {
        T v{};
        const std::size_t n = left < sizeof(T) ? left : sizeof(T);
        if (n > 0) std::memcpy(&v, p, n);
        p += n, left -= n;
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in{data, size};
    plotix::LatticeHeader h;
    // Counts stay small, so that one input runs quickly; the checks on large
    // counts are those of the header all the same.
    h.nx = in.Get<std::int8_t>();
    h.ny = in.Get<std::int8_t>();
    h.nz = in.Get<std::int8_t>() % 4;
    h.nodeStride = in.Get<std::int8_t>() % 5;
    h.order = in.Get<std::uint8_t>() % 8;
    h.sampleType = in.Get<std::uint8_t>() % 10;
    h.storage = in.Get<std::uint8_t>();
    h.flags = in.Get<std::uint8_t>();
    const std::uint8_t extras = in.Get<std::uint8_t>();
    h.blank = in.Get<double>();
    h.x0 = in.Get<float>(), h.y0 = in.Get<float>();
    h.dx = in.Get<float>(), h.dy = in.Get<float>();
    if (extras & 1) h.zMins = {in.Get<float>()}, h.zMaxs = {in.Get<float>()};
    plotix::SubGrid sg;
    if (extras & 2) {
        sg.rBeg = in.Get<std::int8_t>(), sg.rEnd = in.Get<std::int8_t>(), sg.rFreq = in.Get<std::int8_t>();
        sg.cBeg = in.Get<std::int8_t>(), sg.cEnd = in.Get<std::int8_t>(), sg.cFreq = in.Get<std::int8_t>();
    }
    const auto mode = static_cast<plotix::GridReadMode>((extras >> 2) % 3);
    grd::CGrid grid;
    plotix::LatticeReceiver rx(grid, mode, (extras & 2) ? &sg : nullptr);
    try {
        if (!rx.OnHeader(h)) return 0;
        std::vector<std::uint8_t> row;
        while (in.left > 0 && rx.State() == 1) {
            // A row of the given length in samples, filled from the input.
            const std::size_t samples = in.Get<std::uint8_t>();
            const std::size_t bytes = samples * (h.sampleType < plotix::LS_COUNT ? plotix::LatticeSampleSize(h.sampleType) : 1);
            row.assign(bytes, 0);
            const std::size_t n = bytes < in.left ? bytes : in.left;
            if (n > 0) std::memcpy(row.data(), in.p, n);
            in.p += n, in.left -= n;
            rx.OnRow(row.empty() ? nullptr : row.data(), samples);
        }
    } catch (const plotix::LatticeError&) {
    }
    return 0;
}
