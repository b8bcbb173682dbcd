#include "ProjectFile.h"

#include "CompoundFile.h"
#include "Convert.h"
#include "DocDialogs.h"
#include "DocHooks.h"
#include "DocImport.h"
#include "GlobalOptions.h"
#include "PlotixDoc.h"
#include "ProjectLimits.h"
#include "PropertyInspector.h"

#include "calib/CalibRecordError.h"

#include "objects/DrawObject.h"
#include "objects/Schemes.h"

#include <commonlib/Exception.h>
#include <mfcwnd/CmdUI.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_err/Presenter.h>
#include <winapi/Files.h>
#include <winapi/winuser.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <QFile>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <fstream>
#include <new>
#include <string_view>
#include <unordered_set>

#include <fcntl.h>
#include <xxhash.h>
#if defined(__x86_64__)
// the library's vector code chosen for the processor at run time: the
// digest is the same, taken several times faster than by its portable code
#include <xxh_x86dispatch.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <mfcwnd/AfxRes.h>

namespace projectfile {
namespace {

constexpr int kStandardLogPerInch = 1000000;
constexpr const char16_t* kSupportAddress = u"support@vantrel.example";
constexpr const char16_t* kModule = u"Plotix";

CString Source() { return plotix_err::SourceName(__FILE__); }

void Warn(const CString& text)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                   Source(), __LINE__);
}

void Error(const CString& text) { plotix_err::CErrorReporter::Instance().ErrorMsg(text, nullptr, Source(), __LINE__); }

// A load error whose message says what is wrong with the file.
[[noreturn]] void Refuse(const CString& why)
{
    throw shr::Exception(kModule, Source(), __LINE__, why);
}

// ---- the version checks of the header

// Shows why a header's version cannot be loaded; false when it can.
bool RefuseVersion(int version)
{
    // A first word far beyond any version this file format will reach
    // (text, an image, random bytes) is no project at all.
    if (version > kNewestPlausibleVersion) {
        Error(plotix_err::FmtMsg(plotix_err::MSG_NOT_A_PROJECT_FILE));
        return true;
    }
    if (version >= 285) {
        Error(plotix_err::FmtMsg(plotix_err::MSG_NEWER_FILE_FORMAT));
        return true;
    }
    if (version <= 255) {
        Warn(u"Invalid Plotix Project File.  File is either corrupt or was created in another application.");
        return true;
    }
    if (version <= 275) {
        Warn(CString(u"Plotix 1, 2, and 3 files are no longer supported by Plotix.  To convert this file to a format "
                     u"that can be read, please open and resave it in Plotix 4 or contact ") +
             kSupportAddress + u".");
        return true;
    }
    return false;
}

void CheckVersion(int version)
{
    if (RefuseVersion(version)) AfxThrowUserException();
    if (version == 277 || version == 278)
        Warn(u"This is an internal Vantrel-only pre-alpha Plotix 5 document that may not have the correct "
             u"coordinates.  Please don't file any bugs using this document.");
    else if (version == 281)
        Warn(u"This is an internal Vantrel-only pre-beta Plotix 5 document that may cause on internal error on load.  "
             u"Please don't file any bugs using this document.");
}

bool IsUsableMatrix(const DMat2& m)
{
    for (double v : {m.m00, m.m01, m.m10, m.m11, m.dx, m.dy})
        if (!std::isfinite(v)) return false;
    const double det = m.m00 * m.m11 - m.m01 * m.m10;
    return std::isfinite(det) && det != 0;
}

// ---- lists of owned objects

// Reads an object list of class T; every entry must be a new object of
// that class, read once. Nothing read is kept on failure.
template <typename T>
std::vector<T*> ReadOwnedList(CArchive& ar, bool nullIsInternalError)
{
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 2);
    std::vector<T*> out;
    std::unordered_set<const CObject*> seen;
    try {
        while (n--) {
            CObject* object = ar.ReadObject(T::GetThisClass());
            if (!object && nullIsInternalError) {
                T* layer = nullptr;
                Passert(layer != nullptr);
            }
            if (!object) AfxThrowArchiveException(CArchiveException::badClass);
            if (!seen.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
            out.push_back(static_cast<T*>(object));
        }
    } catch (...) {
        for (T* t : out) delete t;
        throw;
    }
    return out;
}

// ---- the calibration lists

void WriteCalibrationList(CArchive& ar, const std::vector<const CObject*>& calibrations)
{
    ar.WriteCount(calibrations.size());
    for (const CObject* calib : calibrations) ar.WriteObject(calib);
}

// One list of calibrations, each with its class tag: only calibration
// records (class CCalibrationObject, schema 0) are read, each a new object
// that no list holds yet; a damaged record names its calibration. Nothing
// read is kept on failure.
std::vector<CCalibrationObject*> ReadCalibrationList(CArchive& ar, const char16_t* kind,
                                                     std::unordered_set<const CObject*>& seen)
{
    const ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 2);
    std::vector<CCalibrationObject*> out;
    try {
        for (ULONGLONG i = 0; i < n; ++i) {
            CString name;
            name.Format(u"%s %d", CString(kind), static_cast<int>(i + 1));
            CObject* object = nullptr;
            try {
                object = ar.ReadObject(RUNTIME_CLASS(CCalibrationObject));
            } catch (const CCalibRecordError& e) {
                Refuse(CString(u"The project file is damaged: ") + name + u" cannot be read: " + e.GetMessage());
            } catch (CArchiveException* e) {
                if (e->m_cause != CArchiveException::badClass && e->m_cause != CArchiveException::badSchema) throw;
                e->Delete();
                Refuse(CString(u"The project file is damaged: ") + name + u" is not a calibration record.");
            }
            if (!object) AfxThrowArchiveException(CArchiveException::badClass);
            if (!seen.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
            out.push_back(static_cast<CCalibrationObject*>(object));
        }
    } catch (...) {
        for (CCalibrationObject* calib : out) {
            seen.erase(calib);
            delete calib;
        }
        throw;
    }
    return out;
}

// Both calibration lists of the document: the other calibrations, then the
// tablet calibration stack from its current (top) entry down.
void SerializeCalibrationLists(CPlotixDoc& doc, CArchive& ar)
{
    if (ar.IsStoring()) {
        std::vector<const CObject*> aux, tablet;
        for (POSITION pos = doc.m_AuxCalibList.GetHeadPosition(); pos;) aux.push_back(doc.m_AuxCalibList.GetNext(pos));
        for (POSITION pos = doc.m_TabCalibStack.GetHeadPosition(); pos;) tablet.push_back(doc.m_TabCalibStack.GetNext(pos));
        WriteCalibrationList(ar, aux);
        WriteCalibrationList(ar, tablet);
        return;
    }
    while (!doc.m_AuxCalibList.IsEmpty()) delete doc.m_AuxCalibList.RemoveHead();
    while (!doc.m_TabCalibStack.IsEmpty()) delete doc.m_TabCalibStack.RemoveHead();
    std::unordered_set<const CObject*> seen;
    for (CCalibrationObject* calib : ReadCalibrationList(ar, u"calibration", seen)) doc.m_AuxCalibList.AddTail(calib);
    std::vector<CCalibrationObject*> tablet;
    try {
        tablet = ReadCalibrationList(ar, u"tablet calibration", seen);
    } catch (...) {
        while (!doc.m_AuxCalibList.IsEmpty()) delete doc.m_AuxCalibList.RemoveHead();
        throw;
    }
    for (CCalibrationObject* calib : tablet) doc.m_TabCalibStack.AddTail(calib);
}

// ---- the rescale of other logical units

LONG RescaleInt(LONG value, int oldUnits)
{
    const long long v = static_cast<long long>(value) * kStandardLogPerInch / oldUnits;
    return static_cast<LONG>(
        std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// The object's (and its labels') style sizes at the standard density. Dash
// lengths are kept: the line record has already brought them to
// thousandths of an inch.
void RescaleObjectStyles(CDrawObject& obj, int oldUnits)
{
    std::vector<std::pair<CLineAttr*, plvc::IMALINESTYLE>> dashes;
    auto keep = [&dashes](CDrawObject& o) {
        if (CLineAttr* line = o.GetLineAttr()) dashes.emplace_back(line, line->m_dashes);
    };
    keep(obj);
    obj.GetLabels().ForEach([&keep](CDrawObject* label) { keep(*label); });
    obj.RescaleStyleSizes(oldUnits);
    for (auto& [line, saved] : dashes) line->m_dashes = saved;
}

void RescaleToStandardUnits(CPlotixDoc& doc)
{
    const int old = doc.m_LogPerInch;
    doc.m_DispList.TransformAll(doc.m_LogToWorld, false);
    doc.m_DispList.ForEach([old](CDrawObject* obj) { RescaleObjectStyles(*obj, old); });
    doc.m_CalibMarkerAttr.m_size = RescaleInt(doc.m_CalibMarkerAttr.m_size, old);
    doc.m_DefMarkerAttr.m_size = RescaleInt(doc.m_DefMarkerAttr.m_size, old);
    doc.m_DefLineAttr.m_width = RescaleInt(doc.m_DefLineAttr.m_width, old);
    doc.SetLogPerInch(kStandardLogPerInch);
    RecalcTransforms(doc);
    doc.m_DispList.TransformAll(doc.m_WorldToLog, true);
}

// The archive's file over the stream of a compound file, read where it lies.
class CStreamFile : public CFile {
public:
    CStreamFile(compound::CStream& stream, const CString& path) : m_stream(stream) { m_strFileName = path; }

    UINT Read(void* buffer, UINT count) override { return static_cast<UINT>(m_stream.Read(buffer, count)); }
    void Write(const void*, UINT) override { AfxThrowFileException(CFileException::accessDenied, -1, m_strFileName); }
    ULONGLONG Seek(LONGLONG offset, UINT from) override
    {
        const long long base = from == begin ? 0 : from == current ? static_cast<long long>(m_stream.Position())
                                                                   : static_cast<long long>(m_stream.Size());
        if (offset < -base || !m_stream.Seek(static_cast<std::uint64_t>(base + offset)))
            AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
        return m_stream.Position();
    }
    ULONGLONG GetPosition() const override { return m_stream.Position(); }
    ULONGLONG GetLength() const override { return m_stream.Size(); }
    void SetLength(ULONGLONG) override { AfxThrowFileException(CFileException::accessDenied, -1, m_strFileName); }
    void Flush() override {}
    void Close() override {}
    void Abort() override {}
    bool IsOpen() const override { return m_stream.IsOpen(); }

private:
    compound::CStream& m_stream;
};

void RefreshPanes(CPlotixDoc& doc)
{
    IDocViewHooks* hooks = GetDocViewHooks();
    if (!hooks) return;
    hooks->FillLayerPane(&doc);
    hooks->RefreshDataPane(&doc, true);
    if (CPropertyInspector* inspector = GetPropertyInspector()) {
        inspector->Clear();
        inspector->ShowSelection(doc.m_DispList, hooks->GetCurrentView());
    }
    if (hooks->IsCoordPaneOpen()) hooks->ShowObjectVertices(doc.m_DispList.GetFirstSelected());
}

// Empties what a failed load may have left.
void DropLoadedContents(CPlotixDoc& doc)
{
    doc.m_DispList.RemoveAll();
    doc.m_BitmapList.RemoveAll();
    doc.m_LayerList.clear();
    doc.m_SchemeList.RemoveAll();
    doc.m_FileVersion = kVersion;
}

// Whether a file is there that the user cannot (or chose not to) write.
bool IsReadOnlyFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Saving over a read-only project replaces it only when the user says so.
bool ConfirmReadOnlyOverwrite(const CString& path)
{
    if (!IsReadOnlyFile(path.ToUtf8())) return true;
    const CString text = path + u" is read-only. Save it anyway?";
    shr::g_Logger.Send(shr::LOG_INFO, shr::GString(text));
    return plotix_err::ShowMessageBox(text, CString(kModule), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                                      plotix_err::GetSafeOwner()) == IDYES;
}

// The path that names a file in a stamp: absolute, without "." and "..".
CString StampPath(const CString& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path.ToUtf8()), ec);
    return ec ? path : CString::FromUtf8(absolute.lexically_normal().string());
}

CPlotixDoc::DiskStamp StampOf(const struct stat& st, const CString& path)
{
    CPlotixDoc::DiskStamp stamp;
    stamp.path = StampPath(path);
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// The digest of a file's bytes (XXH3, 128 bits: it tells another program's
// rewrite from the bytes last read or written, at the speed of the disk
// cache), taken as the bytes come; empty when no state could be had.
class ContentDigest {
public:
    ContentDigest() : m_state(XXH3_createState(), XXH3_freeState)
    {
        if (m_state && XXH3_128bits_reset(m_state.get()) != XXH_OK) m_state.reset();
    }
    void Add(const void* bytes, std::size_t length)
    {
        if (m_state) XXH3_128bits_update(m_state.get(), bytes, length);
    }
    // Adds the bytes of the open file from the offset to its end; false when
    // they cannot be read.
    bool AddFrom(int fd, off_t at)
    {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            Add(buffer.data(), static_cast<std::size_t>(n));
            at += n;
        }
    }
    std::string Value() const
    {
        if (!m_state) return {};
        XXH128_canonical_t digest;
        XXH128_canonicalFromHash(&digest, XXH3_128bits_digest(m_state.get()));
        return std::string(reinterpret_cast<const char*>(digest.digest), sizeof digest.digest);
    }

private:
    std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> m_state;
};

// The digest of the bytes of an open file, from its start; empty when they
// cannot be read.
std::string DigestOf(int fd)
{
    ContentDigest digest;
    return digest.AddFrom(fd, 0) ? digest.Value() : std::string();
}

// The archive's file over the descriptor of a file being written, with the
// digest of the bytes as they are written (the archive writes in order).
class CDescriptorFile : public CFile {
public:
    CDescriptorFile(int fd, const CString& path) : m_fd(fd) { m_strFileName = path; }

    UINT Read(void*, UINT) override { AfxThrowFileException(CFileException::accessDenied, -1, m_strFileName); }
    void Write(const void* buffer, UINT count) override
    {
        if (_lwrite(m_fd, static_cast<LPCCH>(buffer), count) != count)
            AfxThrowFileException(CFileException::OsErrorToException(errno), errno, m_strFileName);
        m_digest.Add(buffer, count);
        m_written += count;
    }
    ULONGLONG Seek(LONGLONG, UINT) override { AfxThrowFileException(CFileException::badSeek, -1, m_strFileName); }
    ULONGLONG GetPosition() const override { return m_written; }
    ULONGLONG GetLength() const override { return m_written; }
    void SetLength(ULONGLONG) override { AfxThrowFileException(CFileException::accessDenied, -1, m_strFileName); }
    void Flush() override {}
    void Close() override {}
    void Abort() override {}
    bool IsOpen() const override { return true; }
    // The digest of every byte written so far.
    std::string Digest() const { return m_digest.Value(); }

private:
    int m_fd;
    ULONGLONG m_written = 0;
    ContentDigest m_digest;
};

// A project's file on the disk, read once: the digest of its bytes is taken
// as the archive reads them (on whichever thread reads them), and the bytes
// after the project's last are read only for an open that succeeded. A
// refused open reads no further than its refusal.
class CDigestedFile : public CFile {
public:
    UINT Read(void* buffer, UINT count) override
    {
        const ULONGLONG at = m_at;
        const UINT n = CFile::Read(buffer, count);
        m_at += n;
        if (at > m_digested) {
            m_gap = true;
        } else if (m_at > m_digested) {
            // bytes read again after a seek back count once
            m_digest.Add(static_cast<const BYTE*>(buffer) + (m_digested - at), static_cast<std::size_t>(m_at - m_digested));
            m_digested = m_at;
        }
        return n;
    }
    ULONGLONG Seek(LONGLONG offset, UINT from) override { return m_at = CFile::Seek(offset, from); }
    // The digest of the whole file: the bytes that were not read go in from
    // the file as it is now. Empty when they cannot be read.
    std::string Digest()
    {
        if (!m_file) return {};
        const int fd = fileno(m_file);
        if (m_gap) return DigestOf(fd);
        return m_digest.AddFrom(fd, static_cast<off_t>(m_digested)) ? m_digest.Value() : std::string();
    }
private:
    ContentDigest m_digest;
    ULONGLONG m_at = 0;        // the file's position
    ULONGLONG m_digested = 0;  // the bytes from the start that are in the digest
    bool m_gap = false;        // a read past bytes never read: the digest reads the whole file
};

std::string DigestOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string digest = DigestOf(fd);
    ::close(fd);
    return digest;
}

std::string DigestOf(const CString& path) { return DigestOf(path.ToUtf8()); }

// The file at the path as it is now; no path when there is none.
CPlotixDoc::DiskStamp StampOf(const CString& path)
{
    struct stat st {};
    if (::stat(path.ToUtf8().c_str(), &st) != 0) return {};
    return StampOf(st, path);
}

// Saving over the document's own file after another program or user changed
// it there (a second instance, a copy into a shared folder) replaces it only
// when the user says so. A file that is gone loses nothing.
bool ConfirmChangedOnDiskOverwrite(const CPlotixDoc& doc, const CString& path)
{
    if (doc.m_DiskStamp.path.IsEmpty() || doc.m_DiskStamp.path != StampPath(path)) return true;
    const CPlotixDoc::DiskStamp now = StampOf(path);
    if (now.path.IsEmpty()) return true;
    if (now.SameFile(doc.m_DiskStamp) &&
        (doc.m_DiskStamp.digest.empty() || DigestOf(path) == doc.m_DiskStamp.digest))
        return true;
    const CString text = path + u" has been changed on disk since it was opened or last saved. Replace it with "
                                u"this project, losing those changes?";
    shr::g_Logger.Send(shr::LOG_INFO, shr::GString(text));
    return plotix_err::ShowMessageBox(text, CString(kModule), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                                      plotix_err::GetSafeOwner()) == IDYES;
}

}  // namespace

// ---------------------------------------------------------------------------
// Header

void WriteHeader(CPlotixDoc& doc, CArchive& ar)
{
    ar << doc.m_FileVersion << doc.m_Xmin << doc.m_Xmax << doc.m_Ymin << doc.m_Ymax << doc.m_XUnits << doc.m_YUnits
       << doc.m_AutoSnapNodes << doc.m_CalibUnits << doc.m_AreaUnits << doc.m_LimitsFromBasis << doc.m_Decimal
       << doc.m_LogPerInch << doc.m_RasterProject << doc.m_CalibChanged << doc.m_ViewExtentX << doc.m_ViewExtent
       << doc.m_VertexTol << doc.m_SnapTol << doc.m_VertexTolLog << doc.m_SnapTolLog;
    ar << static_cast<LONG>(doc.m_DisplayRes.cx) << static_cast<LONG>(doc.m_DisplayRes.cy);
    ar << static_cast<LONG>(doc.m_PageRect.left) << static_cast<LONG>(doc.m_PageRect.top)
       << static_cast<LONG>(doc.m_PageRect.right) << static_cast<LONG>(doc.m_PageRect.bottom);
    ar << doc.m_LogToWorld << doc.m_WorldToLog;
    ar << doc.m_UndoLevels << doc.m_ShowLineNodes << doc.m_ShowSnapCircles << doc.m_ShowVertexCircles
       << doc.m_ShowImages << static_cast<LONG>(doc.m_SnapColor) << static_cast<LONG>(doc.m_WeedColor)
       << doc.m_FrameState << static_cast<BYTE>(doc.m_PreserveLimitsOnImport ? 1 : 0);
    ar.Flush();
}

void ReadHeader(CPlotixDoc& doc, CArchive& ar)
{
    int version = 0;
    ar >> version;
    doc.m_FileVersion = version;
    doc.m_LoadedVersion = version;
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Loading file version %d.", version);
    CheckVersion(version);

    ar >> doc.m_Xmin >> doc.m_Xmax >> doc.m_Ymin >> doc.m_Ymax >> doc.m_XUnits >> doc.m_YUnits >> doc.m_AutoSnapNodes
        >> doc.m_CalibUnits >> doc.m_AreaUnits >> doc.m_LimitsFromBasis >> doc.m_Decimal >> doc.m_LogPerInch;
    if (doc.m_CalibUnits < CALIB_NONE || doc.m_CalibUnits > CALIB_YARD)
        Refuse(u"The project file is damaged: its length unit is unknown.");
    if (doc.m_AreaUnits < AREA_NONE || doc.m_AreaUnits > AREA_SQUARE_INCHES)
        Refuse(u"The project file is damaged: its area unit is unknown.");
    if (doc.m_AreaUnits == 0) doc.m_AreaUnits = GetDefaultAreaUnits(static_cast<CALIB_UNITS>(doc.m_CalibUnits));

    ar >> doc.m_RasterProject;
    if (doc.m_RasterProject != 0) {
        Warn(CString(u"Plotix Raster projects must be converted using Plotix 4.  To convert this file to a format that "
                     u"can be read, please open and resave it in Plotix 4 or contact ") +
             kSupportAddress + u".");
        AfxThrowUserException();
    }

    LONG resX = 0, resY = 0, left = 0, top = 0, right = 0, bottom = 0, snapColor = 0, weedColor = 0;
    ar >> doc.m_CalibChanged >> doc.m_ViewExtentX >> doc.m_ViewExtent >> doc.m_VertexTol >> doc.m_SnapTol
        >> doc.m_VertexTolLog >> doc.m_SnapTolLog >> resX >> resY >> left >> top >> right >> bottom >> doc.m_LogToWorld
        >> doc.m_WorldToLog >> doc.m_UndoLevels >> doc.m_ShowLineNodes >> doc.m_ShowSnapCircles
        >> doc.m_ShowVertexCircles >> doc.m_ShowImages >> snapColor >> weedColor;
    doc.m_DisplayRes = CSize(resX, resY);
    doc.m_PageRect = CRect(left, top, right, bottom);
    doc.m_SnapColor = static_cast<COLORREF>(snapColor);
    doc.m_WeedColor = static_cast<COLORREF>(weedColor);
    doc.m_Opening = 1;
    if (version >= 257) ar >> doc.m_FrameState;
    if (version >= 267) {
        BYTE preserve = 0;
        ar >> preserve;
        doc.m_PreserveLimitsOnImport = preserve ? 1 : 0;
    }

    // Values that would turn every coordinate into an infinity or a NaN.
    CString reason;
    if (!AreLimitsUsable(doc.m_Xmin, doc.m_Xmax, doc.m_Ymin, doc.m_Ymax, doc.m_XUnits, doc.m_YUnits, doc.m_LogPerInch,
                         false, false, &reason))
        Refuse(CString(u"The project file cannot be used: ") + reason);
    if (!IsUsableMatrix(doc.m_LogToWorld) || !IsUsableMatrix(doc.m_WorldToLog))
        Refuse(u"The project file cannot be used: its coordinate transforms are not valid.");
}

// ---------------------------------------------------------------------------
// The project record

namespace {

// Projects of the same version were saved while the grid and graticule
// option records were still empty, so the stream itself must tell the two
// layouts apart. A filled record opens with a Boolean byte (applied) and two
// 32-bit switches (y lines, x lines), each 0 or 1; the scheme list that
// follows an empty record opens with its 16-bit count and, when it has
// schemes, a class tag, which never reads as those three.
bool HasOverlayOptionRecords(CArchive& ar)
{
    // the archive's read-ahead goes back to the file, which is looked at
    // and left where it was
    ar.Flush();
    CFile* file = ar.GetFile();
    BYTE head[9] = {};
    const UINT got = file->Read(head, sizeof head);
    file->Seek(-static_cast<LONGLONG>(got), CFile::current);
    if (got != sizeof head || head[0] > 1) return false;
    for (int at : {1, 5}) {
        std::int32_t flag = 0;
        std::memcpy(&flag, head + at, sizeof flag);
        if (flag != 0 && flag != 1) return false;
    }
    return true;
}

}  // namespace

void Serialize(CPlotixDoc& doc, CArchive& ar)
{
    const bool loading = ar.IsLoading();
    if (loading)
        ReadHeader(doc, ar);
    else {
        doc.m_FileVersion = kVersion;
        WriteHeader(doc, ar);
    }
    doc.SetLogPerInch(doc.m_LogPerInch);

    // A project whose objects hold no legacy text and none stored selected
    // needs no conversion pass.
    bool textPass = true;
    if (loading) {
        doc.m_DispList.RemoveAll();
        doc.m_BitmapList.RemoveAll();
        const TextPassWatch watch;
        doc.m_DispList.Serialize(ar);
        textPass = watch.Needed();
    } else {
        doc.m_DispList.Serialize(ar);
    }
    doc.m_BitmapList.Serialize(ar);

    if (loading) {
        doc.m_LayerList.clear();
        for (CLayer* layer : ReadOwnedList<CLayer>(ar, true)) doc.m_LayerList.emplace_back(layer);
    } else {
        ar.WriteCount(doc.m_LayerList.size());
        for (const auto& layer : doc.m_LayerList) ar.WriteObject(layer.get());
    }

    SerializeCalibrationLists(doc, ar);
    doc.m_DefMarkerAttr.Serialize(ar);
    doc.m_DefLineAttr.Serialize(ar);
    doc.m_DefFillAttr.Serialize(ar);
    doc.m_DefTextAttr.Serialize(ar);
    doc.m_CalibMarkerAttr.Serialize(ar);
    const int version = doc.m_FileVersion;
    if (version >= 267) doc.m_DataListMgr.Serialize(ar);
    if (version >= 269) {
        if (!loading || HasOverlayOptionRecords(ar)) {
            doc.m_GridOpts.Serialize(ar);
            doc.m_GratOpts.Serialize(ar);
        }
        doc.m_SchemeList.Serialize(ar);
    }

    if (loading) {
        // Also at the standard density that a rescale brings the project to.
        const CCalibrationObject& calib = doc.GetTabCalib();
        CString reason;
        for (int density : {doc.m_LogPerInch, kStandardLogPerInch})
            if (!AreLimitsUsable(doc.m_Xmin, doc.m_Xmax, doc.m_Ymin, doc.m_Ymax, doc.m_XUnits, doc.m_YUnits, density,
                                 calib.m_XAxisType == AXIS_LOGARITHMIC, calib.m_YAxisType == AXIS_LOGARITHMIC, &reason))
                Refuse(CString(u"The project file cannot be used: ") + reason);
        if (doc.m_LogPerInch != kStandardLogPerInch) RescaleToStandardUnits(doc);
        if (textPass) doc.m_DispList.ConvertTextToMText();
        if (version <= 276) {
            doc.m_DispList.ForEach([](CDrawObject* obj) {
                if (CMarkerAttr* marker = obj->GetMarkerAttr()) {
                    const CMarkerAttr copy(*marker);
                    obj->SetMarkerAttr(copy, nullptr);
                }
            });
        }
    }
    doc.m_FileVersion = kVersion;
    ar.Flush();
}

// ---------------------------------------------------------------------------
// Open and save

namespace {

// Reads the archive of a project from the file (a memory file for bytes in
// memory, the stream "Contents" for the compound form). A file of the disk
// is read ahead on a thread while its records are taken.
bool LoadArchive(CPlotixDoc& doc, CFile& file, const CString& path, bool compound, bool fromDisk = false)
{
    if (compound) GetGlobalOptions().SetReadingCompoundFile(true);
    bool ok = false;
    try {
        // A quarter megabyte a read: few calls, and still within the cache
        // while the records are taken from it.
        CArchive ar(&file, CArchive::load, 1 << 18);
        if (fromDisk) ar.ReadAhead();
        ar.m_pDocument = &doc;
        Serialize(doc, ar);
        ar.Close();
        ok = true;
    } catch (CException* e) {
        ReportSaveLoadException(path, e, false, 0);
        e->Delete();
    } catch (const shr::Exception& e) {
        plotix_err::CErrorReporter::Instance().ExceptionMsg(e);
    } catch (const std::bad_alloc&) {
        Error(u"There is not enough memory to open the project.");
    } catch (const std::exception& e) {
        plotix_err::CErrorReporter::Instance().ExceptionMsg(e, kModule, Source(), __LINE__);
    }
    if (compound) GetGlobalOptions().SetReadingCompoundFile(false);
    if (!ok) {
        DropLoadedContents(doc);
        return false;
    }
    // Compound mode stays off: the project is saved in the flat form.
    doc.m_Converted = 0;
    doc.GetTabCalib();
    return true;
}

// The legacy form, converted into the document. A refused file, or one
// whose objects or calibration fail, is MSG_PROJECT_OPEN_PROBLEM (once), with the reason
// in the log; the document keeps nothing of it.
bool ConvertLegacy(CPlotixDoc& doc, const compound::CStorage& storage)
{
    const int calibrations = doc.GetTabCalibCount();
    bool ok = false;
    CString why;
    try {
        CConvert convert(&doc, &storage);
        ok = convert.Convert();
        why = convert.GetFailure();
    } catch (const shr::Exception& e) {
        why = e.GetMessage();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
        why = u"not enough memory";
    } catch (const std::exception& e) {
        why = CString::FromUtf8(e.what());
    }
    if (ok) {
        doc.m_Converted = 1;
        return true;
    }
    if (!why.IsEmpty()) shr::g_Logger.SendVA(shr::LOG_WARNING, u"The Plotix 1.0 project was not converted: %s", why);
    Error(plotix_err::FmtMsg(plotix_err::MSG_PROJECT_OPEN_PROBLEM));
    DropLoadedContents(doc);
    while (doc.GetTabCalibCount() > calibrations) delete doc.m_TabCalibStack.RemoveHead();
    return false;
}

// Reads the project of a compound file from its stream "Contents".
bool LoadStorage(CPlotixDoc& doc, const compound::CStorage& storage, const CString& path)
{
    if (storage.HasStream("Settings")) return ConvertLegacy(doc, storage);
    compound::CStream contents;
    std::string why;
    if (!storage.OpenStream("Contents", contents, &why)) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Compound project %s: %s", path, CString::FromUtf8(why));
        Error(plotix_err::FmtMsg(plotix_err::MSG_NOT_A_PROJECT_FILE));
        return false;
    }
    CStreamFile file(contents, path);
    return LoadArchive(doc, file, path, true);
}

}  // namespace

bool LoadBytes(CPlotixDoc& doc, std::vector<std::uint8_t> bytes, const CString& path)
{
    if (compound::HasSignature(bytes.data(), bytes.size())) {
        compound::CStorage storage;
        if (!storage.OpenMemory(bytes.data(), bytes.size())) {
            Error(plotix_err::FmtMsg(plotix_err::MSG_NOT_A_PROJECT_FILE));
            return false;
        }
        return LoadStorage(doc, storage, path);
    }
    // The archive reads at most 4 GB, as the file format's own offsets do.
    if (bytes.size() > UINT_MAX) bytes.resize(UINT_MAX);
    CMemFile file(std::move(bytes));
    return LoadArchive(doc, file, path, false);
}

bool LoadBytes(CPlotixDoc& doc, const std::uint8_t* data, std::size_t size, const CString& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        Error(u"There is not enough memory to open the project.");
        return false;
    }
    return LoadBytes(doc, std::move(bytes), path);
}

CString DescribeNonProjectPath(const CString& path)
{
    const std::string file = path.ToUtf8();
    struct stat st {};
    const char16_t* what = nullptr;
    if (::stat(file.c_str(), &st) != 0)
        what = errno == ELOOP ? u"a loop of symbolic links" : nullptr;
    else if (S_ISDIR(st.st_mode))
        what = u"a folder";
    else if (S_ISFIFO(st.st_mode))
        what = u"a named pipe";
    else if (S_ISSOCK(st.st_mode))
        what = u"a socket";
    else if (!S_ISREG(st.st_mode))
        what = u"a device";
    return what ? path + u" is " + what + u", not a project file." : CString();
}

bool CanOpenAsProject(const CString& path)
{
    QFile file(QString::fromUtf16(path.GetString(), path.GetLength()));
    // What cannot be read is the open's to report, with its reason.
    if (!DescribeNonProjectPath(path).IsEmpty() || !file.open(QIODevice::ReadOnly)) return true;
    std::uint8_t head[8] = {};
    const qint64 n = file.read(reinterpret_cast<char*>(head), sizeof head);
    if (n > 0 && compound::HasSignature(head, static_cast<UINT>(n))) return true;
    if (n < 4) {
        Error(plotix_err::FmtMsg(plotix_err::MSG_NOT_A_PROJECT_FILE));
        return false;
    }
    const std::int32_t version = static_cast<std::int32_t>(static_cast<std::uint32_t>(head[0]) | (static_cast<std::uint32_t>(head[1]) << 8) |
                                                           (static_cast<std::uint32_t>(head[2]) << 16) |
                                                           (static_cast<std::uint32_t>(head[3]) << 24));
    return !RefuseVersion(version);
}

bool Open(CPlotixDoc& doc, const CString& path)
{
    GetGlobalOptions().SetOpeningFile(path);
    // Opening a named pipe would wait for a writer.
    const CString notAProject = DescribeNonProjectPath(path);
    if (!notAProject.IsEmpty()) {
        Error(notAProject);
        return false;
    }
    // A flat project is read through the archive's own buffer, the compound
    // form through libgsf from the file itself.
    CDigestedFile file;
    CFileException fe;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(path, &fe, false, 0);
        return false;
    }
    // Taken before reading: a change made while it is read counts as one.
    CPlotixDoc::DiskStamp stamp = StampOf(path);
    bool loaded = false;
    try {
        std::uint8_t head[8] = {};
        const UINT headSize = file.Read(head, sizeof head);
        if (compound::HasSignature(head, headSize)) {
            file.Close();
            compound::CStorage storage;
            std::string why;
            if (storage.Open(path.ToUtf8(), &why)) {
                loaded = LoadStorage(doc, storage, path);
            } else {
                shr::g_Logger.SendVA(shr::LOG_INFO, u"Compound project %s: %s", path, CString::FromUtf8(why));
                Error(plotix_err::FmtMsg(plotix_err::MSG_NOT_A_PROJECT_FILE));
            }
        } else {
            file.SeekToBegin();
            loaded = LoadArchive(doc, file, path, false, true);
        }
    } catch (CException* e) {
        ReportSaveLoadException(path, e, false, 0);
        e->Delete();
        return false;
    }
    if (!loaded) return false;
    // The compound form is read by libgsf from the path: its digest takes a
    // read of its own, once it has opened.
    stamp.digest = file.IsOpen() ? file.Digest() : DigestOf(path);
    doc.m_DiskStamp = stamp;
    RefreshPanes(doc);
    doc.SetModifiedFlag(FALSE);
    return true;
}

std::vector<std::uint8_t> SaveToBytes(CPlotixDoc& doc)
{
    CMemFile file(1 << 20);
    {
        CArchive ar(&file, CArchive::store, 1 << 16);
        ar.m_pDocument = &doc;
        Serialize(doc, ar);
        ar.Close();
    }
    return file.Detach();
}

bool Save(CPlotixDoc& doc, const CString& path)
{
    if (!ConfirmReadOnlyOverwrite(path) || !ConfirmChangedOnDiskOverwrite(doc, path)) return false;
    std::string why;
    bool ok = false;
    CPlotixDoc::DiskStamp written;
    std::string streamed;  // the digest of the bytes the flat form wrote
    std::uint64_t streamedBytes = 0;
    bool replaced = false;  // the file written is in place, though the save may have failed after
    try {
        winapi::CReplacingFile out;
        if (out.Open(path.ToUtf8(), &why)) {
            if (doc.m_Converted) {
                // The compound form: the archive in the stream "Contents".
                const std::vector<std::uint8_t> bytes = SaveToBytes(doc);
                ok = compound::WriteSingleStream(out.Descriptor(), "Contents", bytes.data(), bytes.size(), &why);
            } else {
                // The flat form goes straight to the file, its digest taken
                // from the bytes as they go.
                CDescriptorFile file(out.Descriptor(), path);
                CArchive ar(&file, CArchive::store, 1 << 16);
                ar.m_pDocument = &doc;
                Serialize(doc, ar);
                ar.Close();
                ok = true;
                streamed = file.Digest();
                streamedBytes = file.GetLength();
            }
            // The file as written is the file that the rename puts in place.
            struct stat st {};
            if (ok && ::fstat(out.Descriptor(), &st) == 0) {
                written = StampOf(st, path);
                // Bytes on the disk that the digest did not see (the compound
                // form's, or any the stream did not write) are read back.
                const bool whole = !streamed.empty() && static_cast<std::uint64_t>(st.st_size) == streamedBytes;
                written.digest = whole ? streamed : DigestOf(out.Descriptor());
            }
            ok = ok && out.Commit(&why);
            replaced = out.Replaced();
        }
    } catch (CException* e) {
        ReportSaveLoadException(path, e, true, 0);
        e->Delete();
        return false;
    } catch (const shr::Exception& e) {
        // What the writer refuses (a count the reader would refuse among them) leaves the old file.
        Error(CString(u"The project could not be saved to ") + path + u": " + CString(e.GetMessage()));
        return false;
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    }
    if (!ok) {
        // A file in place that the disk may not keep leaves the project
        // modified, to be saved again, over a file it knows as its own.
        if (replaced) doc.m_DiskStamp = written;
        Error(CString(u"The project could not be saved to ") + path + u": " + CString::FromUtf8(why));
        return false;
    }
    doc.m_DiskStamp = written;
    doc.SetModifiedFlag(FALSE);
    return true;
}

bool SaveCopy(CPlotixDoc& doc, const CString& path)
{
    const CPlotixDoc::DiskStamp stamp = doc.m_DiskStamp;
    const BOOL modified = doc.IsModified();
    const bool ok = Save(doc, path);
    doc.m_DiskStamp = stamp;
    doc.SetModifiedFlag(modified);
    return ok;
}

void ReportSaveLoadException(const CString& path, CException* e, bool saving, UINT defaultMessageId)
{
    (void)saving;
    (void)defaultMessageId;
    if (!e) return;
    if (auto* fe = dynamic_cast<CFileException*>(e)) {
        if (fe->m_strFileName.IsEmpty()) fe->m_strFileName = path;
    } else if (auto* ae = dynamic_cast<CArchiveException*>(e)) {
        if (ae->m_strFileName.IsEmpty()) ae->m_strFileName = path;
    } else {
        return;  // already reported (the user exception of the version checks among them)
    }
    plotix_err::CErrorReporter::Instance().ExceptionMsg(e, false, kModule, Source(), __LINE__);
}

}  // namespace projectfile

// ---------------------------------------------------------------------------
// The document's entry points

BOOL CPlotixDoc::OnOpenDocument(const char16_t* path) { return projectfile::Open(*this, CString(path)) ? TRUE : FALSE; }

BOOL CPlotixDoc::OnSaveDocument(const char16_t* path) { return projectfile::Save(*this, CString(path)) ? TRUE : FALSE; }

void CPlotixDoc::Serialize(CArchive& ar) { projectfile::Serialize(*this, ar); }

void CPlotixDoc::ReportSaveLoadException(const char16_t* path, CException* e, BOOL saving, UINT defaultMessageId)
{
    projectfile::ReportSaveLoadException(CString(path), e, saving != FALSE, defaultMessageId);
}

void CPlotixDoc::OnFileSave()
{
    if (GetPathName().IsEmpty()) {
        OnFileSaveAs();
        return;
    }
    OnSaveDocument(GetPathName());
}

void CPlotixDoc::OnFileSaveAs()
{
    IDocViewHooks* hooks = GetDocViewHooks();
    CString path;
    if (!hooks || !hooks->PromptSaveAsPath(GetPathName().IsEmpty() ? GetTitle() : GetPathName(), path)) return;
    if (OnSaveDocument(path)) SetPathName(path);
}

void InstallSchemeDefaultsSource()
{
    // Keyword items of schemes start from the current document's defaults.
    SetSchemeDefaultsSource([](CMarkerAttr& marker, CFillAttr& fill, CLineAttr& line, CTextAttr& text) {
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) {
            marker = doc->m_DefMarkerAttr;
            fill = doc->m_DefFillAttr;
            line = doc->m_DefLineAttr;
            text = doc->m_DefTextAttr;
        }
    });
}
