/*
 * Works out where the program keeps its per-user files and sets up its log and crash reporting.
 * The log, dump and crash marker paths are all built from the application data folder and the
 * program file's own name. InitLogging moves the logger from its memory buffer to the log file.
 * InitVtCrash first deals with a marker left by an earlier run and then installs CrashCallback,
 * which leaves such a marker in a fatal crash for the next start to turn into a setting.
 */
#include "AppLogging.h"

#include "PlotixApp.h"

#include <plotix_err/CrashHandler.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_util/Environment.h>

#include <commonlib/Logger.h>
#include <mfc/Format.h>
#include <winapi/Files.h>
#include <winapi/Profile.h>

#include <filesystem>
#include <memory>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A static inside a function is built on first call, so the folder can be asked for even while
// other globals are still being initialised.
CString& CachedAppDataFolder()
{
    static CString folder;
    return folder;
}

// Left by a crashed run; the next start turns it into "Settings"/"ForceUpdateCheck".
plotix_err::CrashMarker g_crashMarker;

void CrashCallback(void*, EXCEPTION_POINTERS* pointers)
{
    // Exception code 0 means a report from a process that goes on running. Missing pointers or
    // records count as fatal, so the cautious path is taken when in doubt.
    const bool nonFatal = pointers && pointers->ExceptionRecord && pointers->ExceptionRecord->ExceptionCode == 0;
    if (!nonFatal) {
        // Inside the signal handler of a broken process: the settings file,
        // the logger's lock and the heap are out of reach.
        shr::g_Logger.SendFromSignal(shr::LOG_INFO, "Enter `anonymous-namespace'::CrashCallback");
        // Set takes no path here: the marker got it from Prepare in InitVtCrash, before this
        // callback could run.
        if (!g_crashMarker.Set()) shr::g_Logger.SendFromSignal(shr::LOG_ERROR, "The crash marker cannot be written.");
        shr::g_Logger.SendFromSignal(shr::LOG_INFO, "Leave `anonymous-namespace'::CrashCallback");
        return;
    }
    // The process is still working on this path, so the setting can be written directly. An
    // exception is logged and goes no further than this callback.
    try {
        shr::ScopedLogMessage scope(u"`anonymous-namespace'::CrashCallback");
        if (CPlotixApp* app = CPlotixApp::Get()) app->SetSettingInt(u"Settings", u"ForceUpdateCheck", 1);
    } catch (...) {
        shr::ScopedLogMessage failed(u"Exception in CrashCallback!");
    }
}

}  // namespace

CString GetAppDataFolder()
{
    CString& folder = CachedAppDataFolder();
    if (!folder.IsEmpty()) return folder;
    char16_t base[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base) != S_OK ||
        !base[0]) {
        plotix_err::CErrorReporter::Instance().Throw(u"Unable to retrieve AppData folder", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    }
    CString path(base);
    if (path.Right(1) != u"/") path += u"/";
    path += mfc::Format(u"Vantrel Software/%s %d", CString(plotix_app::kProductName), plotix_app::kMajorVersion);
    if (plotix_util::IsProgrammerEnvironment()) path += u"-dev";
    std::error_code ec;
    // The error code is not examined, because the directory test that follows decides: a folder
    // that already exists passes, and one that could not be made is reported.
    std::filesystem::create_directories(winapi::ToFsPath(path.GetString()), ec);
    if (!std::filesystem::is_directory(winapi::ToFsPath(path.GetString()), ec)) {
        plotix_err::CErrorReporter::Instance().Throw(mfc::Format(u"Unable to create folder(s) %s", path), nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    }
    // Stored only after the folder is known to exist, so a call that failed leaves the cache empty
    // and the next one tries again.
    folder = path;
    return folder;
}

// Both texts are computed once and live until the program ends, so the returned reference stays
// valid. Only the last extension is dropped: "a.b.exe" would give "a.b".
const CString& GetStartupName(bool fullPath)
{
    static const CString full = [] {
        char16_t buf[4096] = {};
        GetModuleFileNameW(nullptr, buf, 4096);
        return CString(buf);
    }();
    static const CString name = CString::FromUtf8(winapi::ToFsPath(full.GetString()).stem().string());
    return fullPath ? full : name;
}

CString GetStartupFolder()
{
    return winapi::FromFsPath(winapi::ToFsPath(GetStartupName(true).GetString()).parent_path()).c_str();
}

CString GetLogFilePath() { return GetAppDataFolder() + CString(u"/") + GetStartupName(false) + CString(u".log"); }
CString GetDumpFilePath() { return GetAppDataFolder() + CString(u"/") + GetStartupName(false) + CString(u".dmp"); }
CString GetCrashMarkerPath()
{
    // The name must be the same in the crashed run and the next one, so a renamed program file
    // does not find the earlier marker.
    return GetAppDataFolder() + CString(u"/") + GetStartupName(false) + CString(u".crashed");
}

// Accepts a value only if the whole trimmed text is a decimal number that fits an int. On false
// the caller's value is left as it was.
bool MakerIniFile::GetInt(const char16_t* section, const char16_t* key, int& value) const
{
    char16_t buf[256] = {};
    GetPrivateProfileStringW(section, key, u"", buf, 256, m_path.GetString());
    const std::string text = CString(buf).Trim().ToUtf8();
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise make a
    // good number fail.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // "12abc" fails because parsing stops at the a. "3000000000" fits a 64-bit long, so it takes
    // the INT_MAX comparison to refuse it.
    if (*end || errno || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

const MakerIniFile& GetMakerIniFile()
{
    static const MakerIniFile ini(GetStartupFolder() + CString(u"/vantrel.ini"));
    return ini;
}

int GetDumpType()
{
    int type = 325;
    if (!GetMakerIniFile().GetInt(u"Dump", u"Type", type)) type = 325;
    return type;
}

std::vector<shr::GString> MakeCrashArguments()
{
    std::vector<shr::GString> args;
    args.emplace_back(GetLogFilePath());
    args.emplace_back(CString(u"/PRODUCT=") + CString(plotix_app::kProductName));
    args.emplace_back(CString(u"/VERSION=") + CString(plotix_app::kVersionText) + CString(u"-") +
                      CString(plotix_app::kPlatformText));
    CString pid;
    pid.Format(u"/PROCESSID=%u", static_cast<unsigned>(getpid()));
    args.push_back(pid);
    args.emplace_back(CString(u"/SCREENSHOT=1"));
    return args;
}

// The marker has to be prepared before Initialize installs the callback that sets it. Take runs
// only if Prepare succeeded; if either gives false, the crash reporter is still installed.
BOOL CPlotixApp::InitVtCrash()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitVtCrash");
    std::vector<shr::GString> args = MakeCrashArguments();
    // A crash of an earlier run left its marker: its setting is written now.
    if (g_crashMarker.Prepare(shr::GString(GetCrashMarkerPath())) && g_crashMarker.Take()) {
        shr::g_Logger.Send(4, shr::GString(u"An earlier run crashed: setting Settings/ForceUpdateCheck."));
        SetSettingInt(u"Settings", u"ForceUpdateCheck", 1);
    }
    plotix_err::Initialize(shr::GString(GetDumpFilePath()), args, GetDumpType(), &CrashCallback);
    return TRUE;
}

BOOL CPlotixApp::InitLogging()
{
    shr::ScopedLogMessage scope(u"CPlotixApp::InitLogging");
    // Fetched before the output file is set and written back after the header lines, so messages
    // sent before the log existed appear in it between their own markers.
    const shr::GString early = shr::g_Logger.GetBufferedMessages();
    // Only the primary instance starts a new log; another one (a hand-over
    // start, a second project) adds its lines with its process id.
    const bool primary = IsPrimaryInstance();
    shr::g_Logger.SetOutputFile(shr::GString(GetLogFilePath()), !primary);
    shr::g_Logger.SetTypeMask(31);
    shr::g_Logger.SetPrefixes(true, true, !primary);
    shr::g_Logger.SendVA(20, u"%s Version %s (%s %s) starting...", CString(plotix_app::kProductName),
                         CString(plotix_app::kVersionText), CString(plotix_app::kPlatformText), CString(u"Release"));
    shr::g_Logger.SendVA(4, u"Compiled on %s", CString::FromUtf8(__DATE__));
    shr::g_Logger.SendVA(4, u"Startup directory = %s", GetStartupFolder());
    shr::g_Logger.SendVA(4, u"Plotix AppData directory = %s", GetAppDataFolder());
    shr::g_Logger.SendVA(4, u"Main UI thread Id = %u", static_cast<unsigned>(syscall(SYS_gettid)));
    shr::g_Logger.LogAllConfigInfo();
    if (!primary) shr::g_Logger.Send(4, shr::GString(u"Another instance keeps this log: lines of this one carry its process id."));
    if (!CString(early).IsEmpty()) {
        shr::g_Logger.SendVA(4, u"Early messages:\n%s", CString(early));
        shr::g_Logger.Send(4, shr::GString(u"End Early messages"));
    }
    const CString cmd = AfxGetCommandLine();
    if (cmd.IsEmpty()) shr::g_Logger.Send(4, shr::GString(u"No command line args."));
    else shr::g_Logger.SendVA(4, u"Command line = %s", cmd);
    return TRUE;
}
