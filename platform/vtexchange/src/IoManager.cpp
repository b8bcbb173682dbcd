#include <vtexchange/IoManager.h>
#include <vtexchange/ReaderLimits.h>
#include <vtexchange/SheetReader.h>

#include "GdalSupport.h"
#include "Readers.h"

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <commonlib/Logger.h>

#include <cstdlib>
#include <filesystem>

namespace vtio {

namespace {

// A file that the filter's reader could not read, and the reader's reason.
shr::GString Unreadable(const shr::GString& path, const CFilterInfo& filter, const std::string& reason)
{
    shr::GString message(mfc::Format(u"Unable to read '%s' as %s.", path, filter.description));
    if (!reason.empty()) message += u"\n" + shr::GString::FromUtf8(reason);
    return message;
}

}  // namespace

void IoManager::SetOptions(const shr::CParamList& options)
{
    for (const auto& [key, value] : options.GetEntries()) m_options.Set(key, value);
}

void IoManager::SetOptionsFromString(const shr::GString& text)
{
    int start = 0;
    while (start >= 0) {
        const shr::GString pair = text.Tokenize(u";", start);
        const int eq = pair.Find(u'=');
        if (eq <= 0) continue;
        shr::GString key = pair.Left(eq), value = pair.Mid(eq + 1);
        key.Trim();
        value.Trim();
        if (!key.IsEmpty()) m_options.Set(key, value);
    }
}

bool IoManager::GetOption(const shr::GString& key, bool defaultValue) const
{
    const shr::GString* v = m_options.Find(key);
    if (!v) return defaultValue;
    shr::GString s = *v;
    s.MakeLower();
    return s == u"1" || s == u"true" || s == u"yes";
}

int IoManager::GetOption(const shr::GString& key, int defaultValue) const
{
    const shr::GString* v = m_options.Find(key);
    return v ? std::atoi(v->ToUtf8().c_str()) : defaultValue;
}

unsigned IoManager::GetOption(const shr::GString& key, unsigned defaultValue) const
{
    const shr::GString* v = m_options.Find(key);
    return v ? static_cast<unsigned>(std::strtoul(v->ToUtf8().c_str(), nullptr, 10)) : defaultValue;
}

double IoManager::GetOption(const shr::GString& key, double defaultValue) const
{
    const shr::GString* v = m_options.Find(key);
    return v ? std::strtod(v->ToUtf8().c_str(), nullptr) : defaultValue;
}

std::vector<shr::GString> IoManager::GetOptions() const
{
    std::vector<shr::GString> out;
    for (const auto& [key, value] : m_options.GetEntries()) {
        out.push_back(key);
        out.push_back(value);
    }
    return out;
}

void IoManager::ReportError(const shr::GString& message, const char16_t* caption) const
{
    if (m_error)
        m_error->ErrorMsg(caption, message);
    else
        shr::g_Logger.Send(shr::LOG_ERROR, message);
}

void IoManager::ReportWarning(const shr::GString& message, const char16_t* caption) const
{
    shr::g_Logger.Send(shr::LOG_WARNING, message);
    if (m_error) m_error->Warning(shr::IError::WarnOk, caption, message);
}

namespace {

// A filter of GDAL's workbook readers alone fits a workbook of theirs,
// recognised by its archive's directory: those readers take in every
// shared text of a workbook as they open it, gigabytes from a small file,
// before the sheet reader's bounds would see it. Whether the filter is
// one, and whether it fits the file, whose kind `file` gives (null: no
// workbook).
bool IsWorkbookFilter(const CFilterInfo& filter, const WorkbookKind* file, bool& fits)
{
    const CPLStringList drivers = detail::DriverList(filter.drivers);
    fits = false;
    for (int i = 0; i < drivers.Count(); ++i) {
        WorkbookKind kind;
        if (EQUAL(drivers[i], "XLSX")) kind = WorkbookKind::Xlsx;
        else if (EQUAL(drivers[i], "ODS")) kind = WorkbookKind::Ods;
        else return false;
        fits = fits || (file && *file == kind);
    }
    return drivers.Count() > 0;
}

}  // namespace

int IoManager::MatchFilter(const shr::GString& path, const IoFilterList& candidates, IoFilterList& matches, bool open)
{
    matches.clear();
    m_matchFailure.Empty();
    shr::GString failure;
    detail::QuietGdal quiet;
    const std::string utf8 = path.ToUtf8();
    shr::GString ext = shr::GString::FromUtf8(std::filesystem::path(utf8).extension().string());
    if (!ext.IsEmpty() && ext[0] == u'.') ext = ext.Mid(1);
    WorkbookKind workbook = WorkbookKind::Xlsx;
    std::string notWorkbook;  // what a file named as a workbook lacks
    const bool isWorkbook = open && IsWorkbookFile(utf8, workbook, &notWorkbook);
    std::vector<int> fits;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        const CFilterInfo& f = candidates[static_cast<std::size_t>(i)];
        const unsigned kinds = detail::GdalKindsOf(f.kind);
        if (kinds == 0 || f.drivers.IsEmpty()) continue;
        bool ok = false;
        const CPLStringList list = detail::DriverList(f.drivers);
        if (!open) {
            ok = GDALIdentifyDriverEx(utf8.c_str(), kinds, list.List(), nullptr) != nullptr;
        } else if (IsWorkbookFilter(f, isWorkbook ? &workbook : nullptr, ok)) {
            // A file that the workbook filter's extension names but that
            // holds no workbook is damaged, not of an unknown kind.
            if (!ok && failure.IsEmpty() && !notWorkbook.empty() && f.HasExtension(ext))
                failure = Unreadable(path, f, notWorkbook);
        } else {
            detail::QuietGdal attempt;
            ok = detail::OpenDataset(path, kinds, f.drivers, f.HasExtension(ext)) != nullptr;
            // A file of the filter's kind, by its name and by what its
            // reader sees of it, that the reader fails on is damaged.
            if (!ok && failure.IsEmpty() && f.HasExtension(ext) &&
                GDALIdentifyDriverEx(utf8.c_str(), kinds, list.List(), nullptr) != nullptr)
                failure = Unreadable(path, f, attempt.Reason());
        }
        if (ok) fits.push_back(i);
    }
    // Several readers: those that name the file's extension come first.
    if (fits.size() > 1) {
        std::vector<int> named;
        for (int i : fits)
            if (candidates[static_cast<std::size_t>(i)].HasExtension(ext)) named.push_back(i);
        if (named.size() == 1) return named.front();
        if (!named.empty()) fits = named;
    }
    if (fits.size() == 1) return fits.front();
    for (int i : fits) matches.push_back(candidates[static_cast<std::size_t>(i)]);
    if (fits.empty()) m_matchFailure = failure;
    return fits.empty() ? kNoMatch : kSeveralMatches;
}

bool IoManager::ImportFromFile(const CFilterInfo& filter, const shr::GString& path, bool /*mayAskOptions*/)
{
    if (!m_import) {
        ReportError(u"No importer is connected.");
        return false;
    }
    const unsigned kinds = detail::GdalKindsOf(filter.kind);
    if (kinds == 0 || filter.drivers.IsEmpty()) {
        ReportError(shr::GString(mfc::Format(u"The format of '%s' (%s) cannot be read here.", path, filter.description)));
        return false;
    }
    detail::QuietGdal quiet;
    // what the file holds comes in whole, whatever its size; what a reader
    // still cannot take is a failure of GDAL's, which the reader reports
    const UnlimitedReaders unlimited;
    CPLErrorReset();
    detail::DatasetPtr ds = detail::OpenDataset(path, kinds, filter.drivers, true);
    if (!ds) {
        ReportError(Unreadable(path, filter, quiet.Reason()));
        return false;
    }
    if (m_progress) m_progress->ProgressStart(shr::GString(mfc::Format(u"Reading %s", path)), 0, 0);
    bool ok = false;
    try {
        const bool raster = (kinds & GDAL_OF_RASTER) && ds->GetRasterCount() > 0;
        const bool lattice = raster && ((filter.kind & FILTER_GRID) || m_import->WantsLattice());
        ok = lattice  ? detail::ReadLattice(*this, *m_import, *ds, path)
             : raster ? detail::ReadRaster(*this, *m_import, *ds, path)
                      : detail::ReadVector(*this, *m_import, *ds, path);
    } catch (const shr::AbortException& e) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Import of '%s' ended by the importer.", path);
        ok = true;
    } catch (...) {
        if (m_progress) m_progress->ProgressStop();
        throw;
    }
    if (m_progress) m_progress->ProgressStop();
    return ok;
}

}  // namespace vtio
