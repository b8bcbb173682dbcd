/*
 * Works out the folders the program uses, finds files in them and copies shipped data files to the
 * user's folder. The startup and user folders are computed on first use and kept for the rest of
 * the run; the file functions build their paths on them. In a programmer environment LocateFile
 * looks in the startup folder first, and CopyAppDataFile does nothing. The folder and locate
 * functions trace their results to the debug output.
 */
#include <plvc/Folders.h>

#include "LocalUtil.h"

#include <plotix_util/Environment.h>
#include <winapi/Files.h>

namespace plvc {

namespace {

void Trace(int line, const char16_t* function, const CString& message)
{
    CString text;
    text.Format(u"HelperDlgs(%d): %s: %s\n", line, function, message);
    OutputDebugStringW(text);
}

bool EndsWithSeparator(const CString& path)
{
    return !path.IsEmpty() && (path[path.GetLength() - 1] == u'/' || path[path.GetLength() - 1] == u'\\');
}

// An empty folder gives the bare name, since a leading slash would point at the root.
CString Join(const CString& folder, const char16_t* name)
{
    if (folder.IsEmpty()) return CString(name);
    return EndsWithSeparator(folder) ? folder + name : folder + u"/" + name;
}

bool IsFile(const CString& path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Appended without Join, so this needs the startup folder to end in a separator.
CString ShippedDataFolder() { return GetStartupFolder() + u"AppData/"; }

}  // namespace

// Anything but S_OK gives an empty string, which callers must test for.
CString GetSpecialFolder(int folder)
{
    char16_t buffer[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return CString();
    return CString(buffer);
}

CString GetStartupFolder()
{
    // The lambda runs once, so the path is looked up and traced only on the first call.
    static const CString folder = [] {
        char16_t buffer[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        CString value = GetFolderOfPath(buffer);
        Trace(__LINE__, u"plvc::GetStartupFolder", u" returning " + value);
        return value;
    }();
    return folder;
}

CString GetLocalAppDataFolder()
{
    static const CString folder = [] {
        // The flag lets the system create the base folder. The subfolder added below is only named
        // here; CopyAppDataFile creates it through CreatePath.
        CString value = GetSpecialFolder(CSIDL_APPDATA | CSIDL_FLAG_CREATE);
        if (!value.IsEmpty()) {
            if (!EndsWithSeparator(value)) value += u'/';
            value += u"Vantrel Software/Plotix 5";
        } else {
            value = GetStartupFolder();
        }
        Trace(__LINE__, u"plvc::GetLocalAppDataFolder", u" returning " + value);
        if (value.IsEmpty()) InternalError(u"HelperDlgs", __LINE__);
        return value;
    }();
    return folder;
}

// There is no separate common folder: this is the path from GetLocalAppDataFolder.
CString GetCommonAppDataFolder()
{
    CString value = GetLocalAppDataFolder();
    Trace(__LINE__, u"plvc::GetCommonAppDataFolder", u" returning " + value);
    return value;
}

// The first folder holding the file wins, so the user's copy hides the shipped one, and that hides
// one in the startup folder. outPath is written only on success.
bool LocateFile(const char16_t* fileName, CString& outPath, bool useAppData)
{
    if (!fileName || !*fileName) return false;
    Trace(__LINE__, u"plvc::LocateFile",
          CString(mfc::Format(u"FileName = %s bUseAppData %d", fileName, useAppData ? 1 : 0)));
    std::vector<CString> folders;
    if (plotix_util::IsProgrammerEnvironment()) folders.push_back(GetStartupFolder());
    if (useAppData) {
        folders.push_back(GetLocalAppDataFolder());
        folders.push_back(GetCommonAppDataFolder());
        folders.push_back(ShippedDataFolder());
    }
    folders.push_back(GetStartupFolder());
    bool found = false;
    for (const auto& folder : folders) {
        CString candidate = Join(folder, fileName);
        if (IsFile(candidate)) {
            outPath = candidate;
            found = true;
            break;
        }
    }
    Trace(__LINE__, u"plvc::LocateFile", CString(mfc::Format(u"success = %d", found ? 1 : 0)));
    if (found) Trace(__LINE__, u"plvc::LocateFile", u"OutPath = " + outPath);
    return found;
}

// The terminator needs room too: a path of 10 characters takes a size of at least 11. On failure
// the buffer is left untouched.
bool LocateFile(const char16_t* fileName, char16_t* outPath, int size, bool useAppData)
{
    CString found;
    if (!outPath || size <= 0 || !LocateFile(fileName, found, useAppData) || found.GetLength() >= size) return false;
    std::copy_n(found.GetString(), found.GetLength() + 1, outPath);
    return true;
}

void CopyAppDataFile(const char* fileName)
{
    if (!fileName || !*fileName || plotix_util::IsProgrammerEnvironment()) return;
    CString name = CString::FromUtf8(fileName);
    CString folder = GetLocalAppDataFolder();
    CString destination = Join(folder, name);
    // A file already in the user's folder stays, so changes made to it survive.
    if (!folder.IsEmpty() && GetFileAttributesW(destination) != INVALID_FILE_ATTRIBUTES) return;
    CString source = Join(ShippedDataFolder(), name);
    // A name that was not shipped is skipped without a message.
    if (GetFileAttributesW(source) == INVALID_FILE_ATTRIBUTES) return;
    if (!CreatePath(folder)) {
        ErrorBox(0, "Unable to create folder(s) %s", folder);
        return;
    }
    // TRUE refuses to overwrite, which covers a file that appeared since the check above.
    if (!CopyFileW(source, destination, TRUE)) ErrorBox(0, "Unable to copy %s to %s", source, destination);
}

// Creates missing parents first by calling itself: for a/b/c it makes a, then a/b, then a/b/c. A
// folder that already exists counts as success, a plain file of that name as failure.
bool CreatePath(CString path)
{
    // With the separator left on, the search for the last slash would find it and not the parent.
    if (EndsWithSeparator(path)) path.Truncate(path.GetLength() - 1);
    if (path.IsEmpty()) return false;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    // A slash at position 0 is the root; recursing there would pass an empty path and fail.
    if (slash > 0 && !CreatePath(path.Left(slash))) return false;
    return CreateDirectoryW(path, nullptr) != FALSE;
}

}  // namespace plvc
