/*
 * Answers calls made by object handle and entry number, keeping documents, maps and layers in
 * memory. Dispatch logs a call and checks its handle, then Invoke picks the action by object kind
 * and entry number; child objects go out as handles from Handle. Map files are opened with GDAL
 * before a map is recorded, grid maps also write a contour or relief file, and GridData turns a
 * point file into a GeoTIFF grid. Handles store indexes into the documents and their maps, so code
 * that removes maps must reckon with handles already given out.
 */
#include "RelvServer.h"

#include <gridding/Gridder.h>

#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace relv {

namespace {

// Turns UTF-16 into UTF-8, one to four bytes per character. 0xE9 gives 0xC0 | 3 and 0x80 | 0x29,
// that is C3 A9.
std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        std::uint32_t c = s[k];
        // A surrogate pair is joined before encoding and ++k consumes its second half: D83D DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The k + 1 test keeps a high half at the end of
        // the text from reading past it.
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++k] - 0xDC00);
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                out += static_cast<char>(0x80 | (c & 0x3F));
        else
            out += static_cast<char>(0xF0 | c >> 18), out += static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

Answer Fail(std::int32_t status, const std::string& why)
{
    Answer a;
    a.status = status;
    a.description.assign(why.begin(), why.end());
    return a;
}

Answer Ok(Variant result = {}) { return {S_OK_STATUS, {}, std::move(result)}; }

// Checks of the arguments of one entry.
bool Count(const std::vector<Variant>& args, std::size_t n, Answer& failure)
{
    if (args.size() == n) return true;
    failure = Fail(DISP_E_BADPARAMCOUNT, "expected " + std::to_string(n) + " arguments, got " +
                                             std::to_string(args.size()));
    return false;
}

// Takes only the two integer kinds VT_I4 and VT_INT; a double or a boolean is refused, not
// converted, and out is left as it was.
bool AsLong(const Variant& v, std::int32_t& out)
{
    if (v.vt != VT_I4 && v.vt != VT_INT) return false;
    out = v.i;
    return true;
}

// Integers are widened, but NaN and the infinities are refused, which callers report as a wrong
// type.
bool AsDouble(const Variant& v, double& out)
{
    if (v.vt == VT_R8) out = v.d;
    else if (v.vt == VT_I4 || v.vt == VT_INT) out = v.i;
    else return false;
    return std::isfinite(out);
}

// A null string is refused as a wrong type, unlike a string with no characters, which passes.
bool AsText(const Variant& v, std::string& out)
{
    if (v.vt != VT_BSTR || v.nullText) return false;
    out = Utf8(v.s);
    return true;
}

Answer TypeMismatch(std::size_t position)
{
    return Fail(DISP_E_TYPEMISMATCH, "argument " + std::to_string(position) + " has the wrong type");
}

// Lets a unique_ptr close a GDAL dataset on every way out. For a dataset being written the close
// also flushes, so an output file is complete only after its pointer is gone.
struct DatasetCloser {
    void operator()(void* ds) const
    {
        if (ds) GDALClose(ds);
    }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

// Opens a map's file as GDAL or OGR sees it; false with the reason.
bool CanOpen(const std::string& path, bool points, std::string& why)
{
    GDALAllRegister();
    // Clears an earlier error, so the message in why can only come from this open.
    CPLErrorReset();
    // The CSV: prefix makes GDAL use its CSV driver whatever the file's extension, as point data
    // need not end in .csv.
    const std::string name = points ? "CSV:" + path : path;
    DatasetPtr ds(GDALOpenEx(name.c_str(), GDAL_OF_READONLY | (points ? GDAL_OF_VECTOR : GDAL_OF_RASTER | GDAL_OF_VECTOR),
                             nullptr, nullptr, nullptr));
    if (ds) return true;
    why = "The file " + path + " cannot be read: " + (CPLGetLastErrorMsg()[0] ? CPLGetLastErrorMsg() : "unknown format");
    return false;
}

// Writes the contour lines of a grid into a GeoPackage at `out`.
bool WriteContours(GDALDatasetH grid, const std::string& out, std::string& why)
{
    GDALRasterBandH band = GDALGetRasterBand(grid, 1);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    double range[2];
    // FALSE asks for the exact range rather than an estimate, since contour base and interval are
    // computed from it. The call fails when no cell holds a value.
    if (GDALComputeRasterMinMax(band, FALSE, range) != CE_None) {
        why = "The grid holds no values.";
        return false;
    }
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    DatasetPtr ds(driver ? GDALCreate(driver, out.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr);
    if (!ds) {
        why = "The contour file " + out + " cannot be made.";
        return false;
    }
    // The grid's system, or the undefined Cartesian system of the format
    // (srs_id -1): with none the format would take the lines for degrees.
    OGRSpatialReferenceH local = nullptr;
    // This reference belongs to the grid and must not be freed; only the one made here, kept in
    // local, is destroyed after the layer call.
    OGRSpatialReferenceH srs = GDALGetSpatialRef(grid);
    if (!srs) srs = local = OSRNewSpatialReference("LOCAL_CS[\"Undefined cartesian SRS\"]");
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "contour", srs, wkbLineString, nullptr);
    if (local) OSRDestroySpatialReference(local);
    if (!layer) {
        why = "The contour file " + out + " cannot be made.";
        return false;
    }
    // The layer copies the definition, so it can be destroyed at once. As the first field it has
    // index 0, the number given to the contour call for the elevation.
    OGRFieldDefnH field = OGR_Fld_Create("elev", OFTReal);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    // Ten steps span the range: values from 100 to 350 give an interval of 25. A flat grid would
    // give 0, so it gets 1 instead.
    const double interval = range[1] > range[0] ? (range[1] - range[0]) / 10.0 : 1.0;
    // Levels are counted from the minimum, range[0]. The -1 means that no line number field is
    // written, and the 0 after it names the elev field.
    if (GDALContourGenerate(band, interval, range[0], 0, nullptr, hasNoData, noData, layer, -1, 0, nullptr, nullptr) !=
        CE_None) {
        why = std::string("The contours cannot be made: ") + CPLGetLastErrorMsg();
        return false;
    }
    return true;
}

// An image (colour relief) or a shaded relief of a grid as a GeoTIFF.
bool WriteRelief(GDALDatasetH grid, const std::string& out, bool shaded, std::string& why)
{
    // The grid's address in the name keeps the ramps of grids open at the same time apart in
    // GDAL's memory file system.
    const std::string ramp = "/vsimem/relievo-ramp-" + std::to_string(reinterpret_cast<std::uintptr_t>(grid)) + ".txt";
    std::vector<const char*> argv = {"-of", "GTiff"};
    if (!shaded) {
        // Percentages refer to the grid's value range, blue at the bottom, green halfway, red at
        // the top; nv is the no-data entry, with alpha 0 so that those cells are transparent.
        static const char kRamp[] = "0% 0 0 255\n50% 0 255 0\n100% 255 0 0\nnv 0 0 0 0\n";
        VSILFILE* f = VSIFOpenL(ramp.c_str(), "wb");
        if (!f) {
            why = "The colour ramp cannot be made.";
            return false;
        }
        VSIFWriteL(kRamp, 1, sizeof kRamp - 1, f);
        VSIFCloseL(f);
        argv.push_back("-alpha");
    }
    // GDAL reads the option list up to a null pointer, so this has to be the last entry.
    argv.push_back(nullptr);
    GDALDEMProcessingOptions* options = GDALDEMProcessingOptionsNew(const_cast<char**>(argv.data()), nullptr);
    int usageError = FALSE;
    CPLErrorReset();
    DatasetPtr ds(GDALDEMProcessing(out.c_str(), grid, shaded ? "hillshade" : "color-relief",
                                    shaded ? nullptr : ramp.c_str(), options, &usageError));
    GDALDEMProcessingOptionsFree(options);
    // Memory files stay until unlinked, so the ramp is removed before the result is tested, on
    // success and failure alike.
    if (!shaded) VSIUnlink(ramp.c_str());
    if (!ds) {
        why = "The map " + out + " cannot be made: " + CPLGetLastErrorMsg();
        return false;
    }
    return true;
}

// The gridding method of a method code.
bool MethodOfCode(int code, int& method)
{
    // method is left untouched for a code that is not listed; GridData turns false into an invalid
    // argument error.
    switch (code) {
    case 1: method = plotix::GM_INVERSE_DISTANCE; return true;
    case 3: method = plotix::GM_MINIMUM_CURVATURE; return true;
    case 6: method = plotix::GM_NEAREST_NEIGHBOR; return true;
    case 8: method = plotix::GM_RADIAL_BASIS; return true;
    case 9: method = plotix::GM_TRIANGULATION; return true;
    default: return false;
    }
}

}  // namespace

Server::Server(ServerOptions options) : m_options(std::move(options))
{
    int major = 0;
    // Reads the leading digits, so 13.2 gives 13 and text that starts with a letter gives 0. The
    // test against 100000 stops long digit runs before the next step could overflow an int.
    for (char16_t c : m_options.versionText) {
        if (c < u'0' || c > u'9' || major > 100000) break;
        major = major * 10 + (c - u'0');
    }
    // A server that reports a null version counts as major 0, and so offers the layer entries used
    // before 13.
    m_major = m_options.nullVersion ? 0 : major;
    // Handles are index + 1, so the application has to be pushed first and kApplicationHandle must
    // be 1.
    m_objects.push_back({ObjectKind::Application});
    m_handles[{static_cast<int>(ObjectKind::Application), -1, -1}] = kApplicationHandle;
}

// Gives the same handle for the same kind, document and map each time, so repeated property reads
// add no objects. Only a new combination takes a slot, up to kMaxObjects.
Answer Server::Handle(ObjectKind kind, int doc, int map)
{
    const auto key = std::make_tuple(static_cast<int>(kind), doc, map);
    if (auto it = m_handles.find(key); it != m_handles.end()) return Ok(Variant::Object(it->second));
    if (m_objects.size() >= kMaxObjects) return Fail(DISP_E_EXCEPTION, "the server holds too many objects");
    m_objects.push_back({kind, doc, map});
    const auto handle = static_cast<std::uint32_t>(m_objects.size());
    m_handles[key] = handle;
    return Ok(Variant::Object(handle));
}

Answer Server::Dispatch(const Call& call)
{
    std::string line = "call " + std::to_string(call.object) + "." + std::to_string(call.entry);
    for (const Variant& v : call.args) line += " | " + Describe(v);
    // The oldest line is dropped at the limit. The call is recorded before its handle is checked,
    // so refused calls show up in Diagnostics too.
    if (m_record.size() >= kRecordedCalls) m_record.erase(m_record.begin());
    m_record.push_back(std::move(line));
    if (call.object == 0 || call.object > m_objects.size())
        return Fail(E_HANDLE_STATUS, "unknown object " + std::to_string(call.object));
    // Copied, not referenced: Invoke may push a new object through Handle, and the growing vector
    // would leave a reference dangling.
    const Object object = m_objects[call.object - 1];
    // maps combined into one leave their old handles behind
    if (object.map >= 0 && static_cast<std::size_t>(object.map) >= m_docs[object.doc].maps.size())
        return Fail(E_HANDLE_STATUS, "object " + std::to_string(call.object) + " is gone");
    return Invoke(object, call.entry, call.args);
}

// Chooses by object kind, then by entry number; entries an object does not know end in notFound.
// Each branch checks the argument count before args is indexed, and a new branch must do the same.
Answer Server::Invoke(const Object& o, std::uint32_t entry, const std::vector<Variant>& args)
{
    Answer bad;
    const auto notFound = [&] { return Fail(DISP_E_MEMBERNOTFOUND, "no entry " + std::to_string(entry)); };
    switch (o.kind) {
    case ObjectKind::Application:
        switch (entry) {
        case app::GetVersion:
            if (!Count(args, 0, bad)) return bad;
            return Ok(m_options.nullVersion ? Variant::NullText() : Variant::Text(m_options.versionText));
        case app::PutVisible:
            if (!Count(args, 1, bad)) return bad;
            if (args[0].vt != VT_BOOL) return TypeMismatch(1);
            m_visible = args[0].i != 0;
            return Ok();
        case app::GetDocuments:
            if (!Count(args, 0, bad)) return bad;
            return Handle(ObjectKind::Documents);
        case app::GetWindows:
            if (!Count(args, 0, bad)) return bad;
            return Handle(ObjectKind::Windows);
        case app::GridData: return GridData(args);
        case app::Quit:
            if (!Count(args, 0, bad)) return bad;
            m_quit = true;
            return Ok();
        case app::Diagnostics:
            // With diagnostics switched off the answer is the same as for an entry that does not
            // exist.
            if (!m_options.diagnostics) return notFound();
            if (!Count(args, 0, bad)) return bad;
            {
                const std::string text = Diagnostics();
                return Ok(Variant::Text(std::u16string(text.begin(), text.end())));
            }
        }
        return notFound();
    case ObjectKind::Documents:
        if (entry == documents::Count) {
            if (!Count(args, 0, bad)) return bad;
            return Ok(Variant::Long(static_cast<std::int32_t>(m_docs.size())));
        }
        if (entry == documents::Add) {
            std::int32_t type;
            if (!Count(args, 1, bad)) return bad;
            if (!AsLong(args[0], type)) return TypeMismatch(1);
            if (type != 1) return Fail(E_INVALIDARG_STATUS, "only plot documents (type 1) can be added");
            if (m_docs.size() >= 1000) return Fail(DISP_E_EXCEPTION, "too many documents");
            m_docs.emplace_back();
            return Handle(ObjectKind::PlotDoc, static_cast<int>(m_docs.size()) - 1);
        }
        return notFound();
    case ObjectKind::PlotDoc:
        if (entry == plotdoc::GetShapes || entry == plotdoc::GetSelection) {
            if (!Count(args, 0, bad)) return bad;
            return Handle(entry == plotdoc::GetShapes ? ObjectKind::Shapes : ObjectKind::Selection, o.doc);
        }
        return notFound();
    case ObjectKind::Windows:
    // Both collections hold exactly one item, number 1, so they share the code. A layer takes
    // document and map from its collection; the window needs neither.
    case ObjectKind::Layers:
        if (entry == windows::Item) {
            std::int32_t index;
            if (!Count(args, 1, bad)) return bad;
            if (!AsLong(args[0], index)) return TypeMismatch(1);
            if (index != 1) return Fail(E_INVALIDARG_STATUS, "no item " + std::to_string(index));
            return o.kind == ObjectKind::Windows ? Handle(ObjectKind::Window) : Handle(ObjectKind::Layer, o.doc, o.map);
        }
        return notFound();
    case ObjectKind::Window:
        if (entry == window::PutRedraw) {
            if (!Count(args, 1, bad)) return bad;
            if (args[0].vt != VT_BOOL) return TypeMismatch(1);
            m_redraw = args[0].i != 0;
            return Ok();
        }
        return notFound();
    case ObjectKind::Shapes:
        switch (entry) {
        case shapes::AddBaseMap: return AddMap(o.doc, "base", args);
        case shapes::AddPostMap: return AddMap(o.doc, "post", args);
        case shapes::SelectAll:
            if (!Count(args, 0, bad)) return bad;
            // CombineMaps refuses to run until this is set, and clears it again.
            m_docs[o.doc].allSelected = true;
            return Ok();
        case shapes::Count:
            if (!Count(args, 0, bad)) return bad;
            return Ok(Variant::Long(static_cast<std::int32_t>(m_docs[o.doc].maps.size())));
        case shapes::AddContourMap: return AddGridMap(o.doc, entry, args);
        case shapes::AddImageMap: return AddGridMap(o.doc, entry, args);
        case shapes::AddReliefMap: return AddGridMap(o.doc, entry, args);
        }
        return notFound();
    case ObjectKind::Map:
        if (entry == map::GetLayers) {
            if (!Count(args, 0, bad)) return bad;
            return Handle(ObjectKind::Layers, o.doc, o.map);
        }
        return notFound();
    case ObjectKind::Layer: {
        // Dispatch has already checked that the map index exists, so the lookup is within bounds.
        MapRecord& rec = m_docs[o.doc].maps[o.map];
        if (entry == layer::GetName) {
            if (!Count(args, 0, bad)) return bad;
            return Ok(Variant::Text(rec.layerName));
        }
        if (entry == layer::PutName) {
            if (!Count(args, 1, bad)) return bad;
            if (args[0].vt != VT_BSTR || args[0].nullText) return TypeMismatch(1);
            rec.layerName = args[0].s;
            return Ok();
        }
        // Which entries a layer answers depends on the major version: 12 takes
        // SetImageLimitsBefore13, 13 takes SetImageLimits13, and the size entries exist from 13
        // on.
        if (m_major < 13 && entry == layer::SetImageLimitsBefore13) return SetImageLimits(o, args);
        if (m_major >= 13 && entry == layer::SetImageLimits13) return SetImageLimits(o, args);
        if (m_major >= 13 && (entry == layer::GetImageWidth13 || entry == layer::GetImageHeight13)) {
            if (!Count(args, 0, bad)) return bad;
            std::int32_t size = 0;
            // A source that GDAL cannot open as a raster gives size 0 rather than an error.
            if (DatasetPtr ds{GDALOpen(rec.source.c_str(), GA_ReadOnly)})
                size = entry == layer::GetImageWidth13 ? GDALGetRasterXSize(ds.get()) : GDALGetRasterYSize(ds.get());
            return Ok(Variant::Long(size));
        }
        return notFound();
    }
    case ObjectKind::Selection:
        if (entry == selection::CombineMaps) {
            if (!Count(args, 0, bad)) return bad;
            Document& doc = m_docs[o.doc];
            if (!doc.allSelected || doc.maps.size() < 2) return Fail(DISP_E_EXCEPTION, "select two maps or more to combine");
            MapRecord combined;
            combined.kind = "combined";
            // the parts as the diagnostic call lists them
            for (const MapRecord& m : doc.maps)
                combined.source += (combined.source.empty() ? "" : " + ") + m.kind + " " + m.source + " layer \"" +
                                   Utf8(m.layerName) + "\"";
            // The loop above reads the parts, so the list may be emptied only now. One record
            // remains, at index 0.
            doc.maps.clear();
            doc.maps.push_back(std::move(combined));
            doc.allSelected = false;
            // The first map's handle, if it was given out, is found again here and now names the
            // combined map. After combining three maps, handles to indexes 1 and 2 are refused by
            // Dispatch as gone.
            return Handle(ObjectKind::Map, o.doc, 0);
        }
        return notFound();
    }
    return notFound();
}

Answer Server::SetImageLimits(const Object& o, const std::vector<Variant>& args)
{
    Answer bad;
    if (!Count(args, 4, bad)) return bad;
    MapRecord& rec = m_docs[o.doc].maps[o.map];
    for (std::size_t k = 0; k < 4; ++k)
        if (!AsDouble(args[k], rec.limits[k])) return TypeMismatch(k + 1);
    rec.hasLimits = true;
    return Ok();
}

Answer Server::AddMap(int doc, const std::string& kind, const std::vector<Variant>& args)
{
    Answer bad;
    const bool post = kind == "post";
    if (!Count(args, post ? 6 : 2, bad)) return bad;
    std::string path, extra;
    if (!AsText(args[0], path)) return TypeMismatch(1);
    if (!post && !AsText(args[1], extra)) return TypeMismatch(2);
    // Having post in the loop condition skips this check for base maps, whose second argument is a
    // text.
    for (std::size_t k = 1; post && k < 6; ++k) {
        std::int32_t v;
        if (!AsLong(args[k], v)) return TypeMismatch(k + 1);
    }
    std::string why;
    // Nothing is stored until the file has opened, so a file that cannot be read leaves the
    // document unchanged.
    if (!CanOpen(path, post, why)) return Fail(DISP_E_EXCEPTION, why);
    if (m_docs[doc].maps.size() >= 1000) return Fail(DISP_E_EXCEPTION, "too many maps");
    MapRecord rec;
    rec.kind = kind;
    rec.source = path;
    m_docs[doc].maps.push_back(std::move(rec));
    return Handle(ObjectKind::Map, doc, static_cast<int>(m_docs[doc].maps.size()) - 1);
}

Answer Server::AddGridMap(int doc, std::uint32_t entry, const std::vector<Variant>& args)
{
    const std::string kind = entry == shapes::AddContourMap ? "contour" : entry == shapes::AddImageMap ? "image" : "relief";
    Answer bad;
    if (!Count(args, 1, bad)) return bad;
    std::string path;
    if (!AsText(args[0], path)) return TypeMismatch(1);
    GDALAllRegister();
    DatasetPtr grid(GDALOpen(path.c_str(), GA_ReadOnly));
    if (!grid) return Fail(DISP_E_EXCEPTION, "The grid " + path + " cannot be read.");
    const std::string out = GridMapFile(path, entry);
    std::string why;
    bool ok;
    if (entry == shapes::AddContourMap) {
        // The GeoPackage driver will not create over an existing file, so the result of an earlier
        // call has to go first.
        std::remove(out.c_str());
        ok = WriteContours(grid.get(), out, why);
    } else {
        ok = WriteRelief(grid.get(), out, entry == shapes::AddReliefMap, why);
    }
    if (!ok) return Fail(DISP_E_EXCEPTION, why);
    if (m_docs[doc].maps.size() >= 1000) return Fail(DISP_E_EXCEPTION, "too many maps");
    MapRecord rec;
    rec.kind = kind;
    rec.source = path;
    rec.files.push_back(out);
    m_docs[doc].maps.push_back(std::move(rec));
    return Handle(ObjectKind::Map, doc, static_cast<int>(m_docs[doc].maps.size()) - 1);
}

Answer Server::GridData(const std::vector<Variant>& args)
{
    Answer bad;
    if (!Count(args, app::kGridDataArguments, bad)) return bad;
    // 1-based positions as the call lists them; a missing optional argument keeps the default
    const auto at = [&](std::size_t position) -> const Variant& { return args[position - 1]; };
    // Reads into a local first, so a missing or mistyped argument leaves the default in out. False
    // means only a wrong type; missing counts as success.
    const auto optLong = [&](std::size_t position, auto& out) {
        std::int32_t v;
        if (at(position).IsMissing()) return true;
        if (!AsLong(at(position), v)) return false;
        out = v;
        return true;
    };
    const auto optDouble = [&](std::size_t position, double& out) {
        return at(position).IsMissing() || AsDouble(at(position), out);
    };

    std::string data, output;
    std::int32_t xCol = 0, yCol = 0, zCol = 0, format = 0, code = 0;
    if (!AsText(at(1), data)) return TypeMismatch(1);
    if (!AsLong(at(2), xCol)) return TypeMismatch(2);
    if (!AsLong(at(3), yCol)) return TypeMismatch(3);
    if (!AsLong(at(4), zCol)) return TypeMismatch(4);
    if (!AsText(at(50), output)) return TypeMismatch(50);
    if (!AsLong(at(51), format)) return TypeMismatch(51);
    // ReadGridDataFile is given no column numbers, so columns other than 1, 2 and 3 cannot be
    // honoured and are refused.
    if (xCol != 1 || yCol != 2 || zCol != 3) return Fail(E_INVALIDARG_STATUS, "the columns must be 1, 2 and 3");
    if (format != 2) return Fail(E_INVALIDARG_STATUS, "only grid format 2 can be written");
    if (!AsLong(at(15), code)) return TypeMismatch(15);

    plotix::GriddingOptions o;
    if (!MethodOfCode(code, o.method)) return Fail(E_INVALIDARG_STATUS, "unknown gridding method " + std::to_string(code));

    grd::CData points;
    std::string why;
    if (!plotix::ReadGridDataFile(data, points, why, true)) return Fail(DISP_E_EXCEPTION, why);
    // Runs before the optional arguments are read, so that what the caller passes replaces the
    // fitted values and not the other way round.
    plotix::FitOptionsToPoints(points, o);

    // Callers count basis functions from 1, the options from 0: a caller's 2 is stored as 1.
    // Starting from the default plus one lets a missing argument come back to the same default.
    std::int32_t basis = o.basisFunction + 1;
    if (!optLong(9, o.cols)) return TypeMismatch(9);
    if (!optLong(10, o.rows)) return TypeMismatch(10);
    const std::pair<std::size_t, double*> doubles[] = {
        {11, &o.xMin},          {12, &o.xMax},           {13, &o.yMin},           {14, &o.yMax},
        {19, &o.searchRange1},  {20, &o.searchRange2},   {21, &o.searchAngle},    {27, &o.anisotropyRatio},
        {28, &o.anisotropyAngle}, {29, &o.power},        {30, &o.smoothing},      {35, &o.maxResidual},
        {37, &o.internalTension}, {38, &o.boundaryTension}, {39, &o.relaxation},  {49, &o.r2Factor}};
    for (const auto& [position, target] : doubles)
        if (!optDouble(position, *target)) return TypeMismatch(position);
    if (!optLong(36, o.maxIteration)) return TypeMismatch(36);
    if (!optLong(48, basis)) return TypeMismatch(48);
    if (basis < 1 || basis > 6 || basis == 5) return Fail(E_INVALIDARG_STATUS, "unknown basis function " + std::to_string(basis));
    o.basisFunction = basis - 1;
    // Checked after the overrides, so sizes from the caller and default sizes pass the same
    // limits.
    if (o.cols > 10000 || o.rows > 10000 || o.cols < 2 || o.rows < 2)
        return Fail(DISP_E_EXCEPTION, "The grid needs 2 to 10000 rows and columns.");

    // A failure here is a result, not an error: the caller gets false and the reason goes to
    // stderr only. Wrong arguments and unreadable data were answered with an error status above.
    if (!plotix::GridPoints(points, o, output, why, {}, plotix::GridFileFormat::GeoTiff)) {
        std::fprintf(stderr, "relievo-server: %s\n", why.c_str());
        return Ok(Variant::Bool(false));
    }
    return Ok(Variant::Bool(true));
}

// Builds the text in lines: global state, then each document with its maps, then the recorded
// calls. Documents are numbered from 1 although handles store indexes from 0.
std::string Server::Diagnostics() const
{
    char number[64];
    std::string out = "version " + Utf8(m_options.versionText) + "\nvisible " + (m_visible ? "1" : "0") + "\nredraw " +
                      (m_redraw ? "1" : "0") + "\ndocuments " + std::to_string(m_docs.size()) + "\n";
    for (std::size_t d = 0; d < m_docs.size(); ++d) {
        out += "document " + std::to_string(d + 1) + " maps " + std::to_string(m_docs[d].maps.size()) + "\n";
        for (const MapRecord& m : m_docs[d].maps) {
            out += "map " + m.kind + " " + m.source + " layer \"" + Utf8(m.layerName) + "\"";
            if (m.hasLimits) {
                out += " limits";
                for (double v : m.limits) {
                    // 17 significant digits let a double be read back unchanged; 0.1 appears as
                    // 0.10000000000000001.
                    std::snprintf(number, sizeof number, " %.17g", v);
                    out += number;
                }
            }
            for (const std::string& f : m.files) out += " file " + f;
            out += "\n";
        }
    }
    for (const std::string& line : m_record) out += line + "\n";
    // Cuts from the front, so the latest calls survive and the version line is the first to go.
    if (out.size() > kMaxTextUnits) out.erase(0, out.size() - kMaxTextUnits);
    return out;
}

}  // namespace relv
