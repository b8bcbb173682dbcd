/*
 * Imports grid files through the exchange library's filters and answers questions about them
 * without a full read. IoGridP picks a filter, connects itself to the IoManager as the receiver,
 * and sorts the objects the filter sends: header and rows go to the lattice receiver m_rx, fault
 * lines and the coordinate system to m_grid. That private grid is moved to the caller's grid when
 * the lattice is complete, so a failed import leaves the target alone. The free functions at the
 * end each build a short-lived IoGridP for one import, check or description.
 */
#include "GridImport.h"

#include "ImportPrompts.h"
#include "PostMap.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace plotix {

double CGrid::GetNode(int column, int row) const
{
    // Indexes outside the grid, and a grid of which only the header was read, give the blank value
    // instead of touching node storage.
    if (column < 0 || row < 0 || column >= m_Grid.Cols() || row >= m_Grid.Rows() || !m_Grid.HasNodes())
        return m_Grid.Blank();
    return m_Grid.Node(column, row);
}

// NaN and infinities count as blank whatever blank value the grid declares.
bool CGrid::IsBlank(double value) const { return !std::isfinite(value) || m_Grid.IsBlank(value); }

CDrawObject* CGrid::CreatePostObject(const CMarkerAttr& attr, BYTE layer) const
{
    std::vector<DPoint2> points;
    std::vector<CString> values;
    const int cols = GetColumns(), rows = GetRows();
    const double dx = GetXSpacing(), dy = GetYSpacing();
    points.reserve(static_cast<std::size_t>(cols) * rows);
    values.reserve(points.capacity());
    // Points and labels are filled in step, so index r * cols + c means the same node in both. A
    // blank node keeps its point and gets an empty label. With xMin = 100 and dx = 10, column 2
    // lies at x = 120.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            points.emplace_back(GetXMin() + c * dx, GetYMin() + r * dy);
            const double v = GetNode(c, r);
            values.push_back(IsBlank(v) ? CString() : CString(mfc::Format(u"%f", v)));
        }
    return CreatePostMapObject(points, attr, layer, values, PostMapFrequency(points.size()));
}

// The result matters beyond this class: HandleObject passes it on, and a false there makes
// ReceiveObject throw the abort exception. The grid's system stays unchanged in that case.
bool CGrid::SetCRS(const vtio::TrCRS& crs)
{
    const gcs::CSDef* def = crs.GetCSDef();
    if (!def) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"TrCRS member m_pCS == nullptr.");
        return false;
    }
    if (def->Type() != gcs::CS_TYPE_GCS) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"TrCRS type is not a GCS (type:%d).", def->Type());
        return false;
    }
    const auto* gcsDef = dynamic_cast<const gcs::GCSDef*>(def);
    if (!gcsDef) return false;
    m_System.SetGCSDef(*gcsDef);
    return true;
}

}  // namespace plotix

namespace {

// Format ids by GridFormat value.
constexpr const char* kFormatIds[GF_COUNT] = {
    "",    "rgrd6b", "rgrd6a", "xyz",     "dem", "gtopo30", "rgrd7b", "sdts",    "dted", "gxf",
    "etopo5", "raw", "bnd_bsq", "geo",    "adf", "ers",     "flt",    "analyze", "avs",  "vtk",
    "am",  "lat",    "hdf",    "zmap",    "cps", "asc",     "bnd_bil", "bnd_bip",
};

// The kinds of the grid filter list: grids and images.
constexpr int kGridFilterKinds = vtio::FILTER_GRID | vtio::FILTER_RASTER;

// The error sink of the information text: the library's warnings are
// swallowed, its errors still reported.
class ErrorNoWarn : public plotix_err::PlotixError {
public:
    int Warning(WarnStyle, const shr::GString&, const shr::GString&) override { return 1; }
};

// The grid filter that reads the file: its index in the grid filters, or
// below 0 with the candidates that may. The filters that name the file's
// extension are tried first, so that the others (some of which read much of
// a file before they refuse it) are only asked when none or several of
// those read it; the answer is the one of matching against all.
int MatchGridFilter(vtio::IoManager& io, const CString& path, vtio::IoFilterList& candidates)
{
    const vtio::IoFilterList& filters = GetGridImportFilters();
    // The extension is reduced to lower case without its dot, so "A.GRD" is looked up as "grd".
    CString ext = CString::FromUtf8(std::filesystem::path(path.ToUtf8()).extension().string());
    ext.TrimLeft(u'.');
    ext.MakeLower();
    vtio::IoFilterList named;
    for (const vtio::CFilterInfo& f : filters)
        if (!ext.IsEmpty() && f.HasExtension(ext)) named.push_back(f);
    if (!named.empty()) {
        const int index = io.MatchFilter(path, named, candidates, true);
        if (index >= 0) {
            // The match is an index into the short list, but callers index the full list. The
            // filter is therefore found again by id, and its distance from the start of the full
            // list is returned.
            const vtio::CFilterInfo* found = filters.Find(named[static_cast<std::size_t>(index)].id);
            return found ? static_cast<int>(found - filters.data()) : -1;
        }
    }
    // Candidates are passed again here, so a failed first pass ends with the outcome of matching
    // against the full list.
    return io.MatchFilter(path, filters, candidates, true);
}

}  // namespace

const char* GridFormatId(int format)
{
    Passert(format >= 0 && format < GF_COUNT);
    // Three format numbers share one filter, so their own table entries are not handed out here.
    if (format == 1 || format == 2 || format == 6) return "rgrd";
    return kFormatIds[format];
}

int GridFormatFromId(const char* id)
{
    Passert(id);
    // The shared id cannot tell formats 1, 2 and 6 apart and maps to 6; GetFileFormat refines this
    // from the filter's option after a read. An id missing from the table gives 0.
    if (std::string(id) == "rgrd") return 6;
    for (int f = 0; f < GF_COUNT; ++f)
        if (std::string(id) == kFormatIds[f]) return f;
    return 0;
}

const vtio::IoFilterList& GetGridImportFilters()
{
    static vtio::IoFilterList filters;
    // Loaded on first use and kept for the program's run. An empty list is tried again at the next
    // call, and each failure is logged.
    if (filters.empty() && !filters.LoadImportFilters(kGridFilterKinds))
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Grid filters: %s", filters.GetLastError());
    return filters;
}

IoGridP::IoGridP(std::unique_ptr<vtio::IoManager> io) : IoBase(0)
{
    if (io) SetIoManager(std::move(io));
    // Connected after a supplied manager has been installed, so the objects arrive from the
    // manager this importer uses.
    m_io->ConnectImport(this);
}

// The manager must not keep a pointer to a receiver that is gone.
IoGridP::~IoGridP() { m_io->ConnectImport(nullptr); }

// A given format is looked up by id without examining the file; GF_NONE has the file matched.
// `filter` is written on success only.
bool IoGridP::ChooseFilter(const CString& path, int format, bool interactive, vtio::CFilterInfo& filter)
{
    const vtio::IoFilterList& filters = GetGridImportFilters();
    int index = -1;
    if (format != GF_NONE) {
        if (const vtio::CFilterInfo* found = filters.Find(shr::GString(GridFormatId(format))))
            index = static_cast<int>(found - filters.data());
    } else {
        vtio::IoFilterList candidates;
        index = MatchGridFilter(*m_io, path, candidates);
        if (index < 0 && !candidates.empty() && interactive) {
            shr::g_Logger.Send(shr::LOG_INFO, u"Show match filter dialog");
            int chosen = -1;
            // The prompt's choice is used as an index into the full filter list, not into the
            // candidates. A cancelled prompt gives -1 and ends as no filter.
            index = GetImportPrompts().ChooseFilter(path, filters, candidates, chosen) ? chosen : -1;
        }
    }
    if (index < 0 || index >= static_cast<int>(filters.size())) return false;
    filter = filters[static_cast<std::size_t>(index)];
    return true;
}

int IoGridP::GetFileFormat() const
{
    // The option's numbering differs from the format numbers: 1 means format 2, 2 means format 1
    // and 3 means format 6. With any other value the filter's id decides.
    switch (m_io->GetOption(u"GRD_Format", 0)) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 6;
    default: return GridFormatFromId(m_filter.id.ToUtf8().c_str());
    }
}

// A missing file is reported by a thrown warning, an unrecognised one by a warning message and
// false, so callers have to expect both.
bool IoGridP::Import(plotix::CGrid& target, const CString& path, int mode, int format, bool interactive,
                     const plotix::SubGrid* subGrid, const OptionSetter& setOptions)
{
    Passert(!path.IsEmpty());
    Passert(format >= 0 && format < GF_COUNT);
    Passert(mode >= plotix::GRM_HEADER && mode <= plotix::GRM_ALL);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(path.ToUtf8()), ec))
        plotix_err::CErrorReporter::Instance().ThrowWarn(plotix_err::FmtMsg(plotix_err::MSG_UNABLE_TO_FIND, path), nullptr, u"io/GridImport",
                                                         __LINE__);
    if (!ChooseFilter(path, format, interactive, m_filter)) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_UNKNOWN_FILE_TYPE, path), nullptr, u"io/GridImport",
                                                       __LINE__);
        return false;
    }
    // Everything left from an earlier import is reset before the filter runs, since HandleObject
    // writes to m_grid, m_latticeInfo and m_rx as soon as objects arrive. The receiver is built on
    // the new grid, hence after it.
    m_grid = plotix::CGrid();
    m_grid.GetGrid().SetFileName(path.ToUtf8());
    m_mode = mode;
    m_latticeInfo.clear();
    m_rx.emplace(m_grid.GetGrid(), static_cast<plotix::GridReadMode>(mode), subGrid);
    // Options are set once the filter is known and before it reads, the one moment when they can
    // affect this import.
    if (setOptions) setOptions(*m_io, m_filter);

    bool read = false;
    try {
        shr::ScopedLogMessage scope(u"vtio");
        read = m_io->ImportFromFile(m_filter, path, interactive);
    } catch (const plotix::LatticeError& e) {
        m_io->ReportError(shr::GString(mfc::Format(u"'%s': %s", path, CString::FromUtf8(e.what()))));
        return false;
    }
    // A false from the manager is overlooked when the lattice is already complete, as when a later
    // object such as a fault set or coordinate system was refused. A read that reports success
    // without a complete lattice fails below with a log entry.
    if (!read && State() != 2) return false;
    if (State() != 2) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"The %s import filter found no grid data in %s", m_filter.name, path);
        return false;
    }
    // Asked after the read, because GetFileFormat consults the manager's GRD_Format option as well
    // as the chosen filter.
    m_grid.GetGrid().SetFileFormat(GetFileFormat());
    std::vector<std::string>& options = m_grid.GetGrid().Options();
    options.clear();
    // The grid keeps the options as they stand after the import, including those set by the
    // caller.
    for (const shr::GString& o : m_io->GetOptions()) options.push_back(o.ToUtf8());
    target = std::move(m_grid);
    return true;
}

void IoGridP::ReceiveObject(vtio::TrBase& object)
{
    // The callback has no return value, so a refusal travels back through the filter as an abort
    // exception.
    if (!HandleObject(object)) shr::ThrowAbortException(u"io/GridImport", __LINE__);
}

// False means stop. Types not handled here are skipped with true, so a filter may send additional
// objects without ending the import.
bool IoGridP::HandleObject(vtio::TrBase& object)
{
    const vtio::TrTypeId type = object.GetTypeId();
    if (type == vtio::TrLatticeScan::GetClassTypeId()) {
        const auto& scan = static_cast<const vtio::TrLatticeScan&>(object);
        return m_rx->OnRow(scan.samples, scan.count);
    }
    if (type == vtio::TrUniformLattice::GetClassTypeId()) {
        const bool more = m_rx->OnHeader(static_cast<const vtio::TrUniformLattice&>(object));
        // The text is taken once, at the first header after which the receiver has left state 0;
        // later headers do not replace it.
        if (m_rx->State() != 0 && m_latticeInfo.empty()) m_latticeInfo = m_rx->LatticeInfo();
        return more;
    }
    if (type == vtio::TrFaultInfo::GetClassTypeId()) return OnFaults(static_cast<const vtio::TrFaultInfo&>(object));
    // Unlike the exact id comparisons above, this test also accepts classes derived from TrCRS.
    if (object.IsKindOf<vtio::TrCRS>()) return m_grid.SetCRS(static_cast<const vtio::TrCRS&>(object));
    return true;
}

bool IoGridP::OnFaults(const vtio::TrFaultInfo& faults)
{
    // Faults are accepted only behind a complete lattice and in a full read. In the other modes
    // the refusal ends the transfer, and Import still succeeds because the state is 2.
    if (State() != 2 || m_mode != plotix::GRM_ALL) return false;
    grd::CFaults lines;
    lines.lines.resize(faults.lines.size());
    for (std::size_t i = 0; i < faults.lines.size(); ++i) {
        lines.lines[i].reserve(faults.lines[i].size());
        for (const shr::Vec2d& p : faults.lines[i]) lines.lines[i].push_back({p.x, p.y, 0.0});
    }
    // A further fault set replaces the earlier one; sets are not merged. The points come in 2D and
    // get z = 0.
    m_grid.GetGrid().Faults() = std::move(lines);
    return true;
}

namespace {

bool RunGridImport(plotix::CGrid& grid, const CString& path, int mode, int format, bool interactive,
                   const plotix::SubGrid* subGrid, const IoGridP::OptionSetter& setOptions)
{
    Passert(!path.IsEmpty());
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing grid%s '%s' using format %d",
                         mode == IMPORT_GRID_WHOLE ? u"" : u" header", path, format);
    IoGridP importer;
    return importer.Import(grid, path, mode, format, interactive, subGrid, setOptions);
}

}  // namespace

bool ImportGrid(plotix::CGrid& grid, const CString& path, int mode, int format, bool interactive,
                const std::vector<CString>* options, const plotix::SubGrid* subGrid)
{
    return RunGridImport(grid, path, mode, format, interactive, subGrid,
                         [options](vtio::IoManager& io, const vtio::CFilterInfo&) {
                             if (!options) return;
                             // Keys and values alternating.
                             for (std::size_t i = 0; i + 1 < options->size(); i += 2)
                                 io.SetOption((*options)[i], (*options)[i + 1]);
                         });
}

bool ImportGridWithOptionString(plotix::CGrid& grid, const CString& path, int mode, int format,
                                const CString* options, const plotix::SubGrid* subGrid)
{
    // Interaction is fixed to false here, so an ambiguous file is rejected instead of bringing up
    // the filter prompt.
    return RunGridImport(grid, path, mode, format, false, subGrid,
                         [options](vtio::IoManager& io, const vtio::CFilterInfo&) {
                             if (options && !options->IsEmpty()) io.SetOptionsFromString(*options);
                         });
}

// Returns 1 when one filter is settled on, 2 when there are only candidates, and 0 when the file
// is missing or nothing may read it. Matching is called directly, so no prompt can appear.
int CheckGridFile(const CString& path)
{
    std::error_code ec;
    if (path.IsEmpty() || !std::filesystem::exists(std::filesystem::path(path.ToUtf8()), ec)) return 0;
    IoGridP importer;
    vtio::IoFilterList candidates;
    if (MatchGridFilter(importer.GetIoManager(), path, candidates) >= 0) return 1;
    return candidates.empty() ? 0 : 2;
}

int GetGridFileFormat(const CString& path, bool interactive)
{
    IoGridP importer;
    vtio::CFilterInfo filter;
    if (!importer.ChooseFilter(path, GF_NONE, interactive, filter)) return 0;
    // No import runs, so GRD_Format is not consulted and a file of the shared "rgrd" filter is
    // reported as 6.
    return GridFormatFromId(filter.id.ToUtf8().c_str());
}

CString GetGridFileInfo(const CString& path, int format)
{
    IoGridP importer;
    ErrorNoWarn quiet;
    importer.GetIoManager().ConnectError(&quiet);
    vtio::CFilterInfo filter;
    plotix::CGrid read;
    bool ok = false;
    try {
        // Import chooses the filter again for itself; this call supplies the description for the
        // text below and leaves early when no filter fits.
        if (!importer.ChooseFilter(path, format, false, filter)) return CString();
        ok = importer.Import(read, path, IMPORT_GRID_HEADER, format, false, nullptr, {});
    } catch (const plotix_err::PlotixWarning&) {
        return CString();
    }
    if (!ok) return CString();
    // A description delivered with the lattice takes precedence over the one composed from the
    // grid's header.
    if (!importer.LatticeInfo().empty()) return CString::FromUtf8(importer.LatticeInfo());
    const grd::CGrid& g = read.GetGrid();
    if (!g.Validate(grd::CGrid::V_SIZE | grd::CGrid::V_XYLIMITS)) return CString();
    CString text;
    text.Format(u"Name:\t%s\r\nFormat:\t%s\r\nSize:\t%u rows x %u columns\r\nxMin:\t%.12G\txMax:\t%.12G\r\nyMin:\t%.12G\tyMax:\t%.12G\r\n",
                path, CString(filter.description), unsigned(g.Rows()), unsigned(g.Cols()), g.XMin(), g.XMax(),
                g.YMin(), g.YMax());
    CString z;
    // A header read may leave the z range unknown, as when a file does not state it; the size and
    // x/y limits were required above, z is not.
    if (g.Validate(grd::CGrid::V_ZLIMITS))
        z.Format(u"zMin:\t%.12G\tzMax:\t%.12G\r\n", g.ZMin(), g.ZMax());
    else
        z.Format(u"zMin:\t%-12s\tzMax:\t%-12s\r\n", CString(u"n/a"), CString(u"n/a"));
    return text + z;
}
