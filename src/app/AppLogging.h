// The program's folders and files (application data, program folder, log,
// dump, the maker's INI file) and the crash reporter's set-up.
#pragma once

#include <commonlib/GString.h>
#include <mfc/CString.h>

#include <vector>

// "<user's application data>/Vantrel Software/Plotix 5" ("-dev" appended in a
// programmer environment), created on first use; an internal error when it
// cannot be found or made.
CString GetAppDataFolder();
// The program file's full path, or (false) its name without folder and extension.
const CString& GetStartupName(bool fullPath);
// The program's folder.
CString GetStartupFolder();
CString GetLogFilePath();
CString GetDumpFilePath();
// The file by which a crashed run tells the next start that it crashed.
CString GetCrashMarkerPath();

// The maker's INI file "vantrel.ini" in the program folder.
class MakerIniFile {
public:
    explicit MakerIniFile(CString path) : m_path(std::move(path)) {}
    const CString& GetPath() const { return m_path; }
    // The whole-number value; false when it is missing or not a number.
    bool GetInt(const char16_t* section, const char16_t* key, int& value) const;

private:
    CString m_path;
};
const MakerIniFile& GetMakerIniFile();

// The minidump type of crash reports: "Dump"/"Type" of the maker's INI, 325 without it.
int GetDumpType();

// The crash reporter's arguments: the log file, then the product, version,
// process id and screenshot switches.
std::vector<shr::GString> MakeCrashArguments();
