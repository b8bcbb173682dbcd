// Where the system's data files are found, and the user's own copies.
//
// Data files are looked for only in the program's own folders (its folder
// and the "AppData" folder beside it, which holds the shipped copies) and in
// the user's application-data folder; never in the current folder or along
// a search path.
#pragma once

#include <mfc/CString.h>

namespace plvc {

// A shell folder (CSIDL_... with its flags), or empty.
CString GetSpecialFolder(int folder);
// The running program's folder, with its trailing separator.
CString GetStartupFolder();
// The user's folder for Plotix data: "<data home>/Vantrel Software/Plotix 5".
CString GetLocalAppDataFolder();
CString GetCommonAppDataFolder();

// Finds `fileName`: in a programmer environment first next to the program;
// with `useAppData` in the user's folder, then in the shipped data folder;
// then next to the program. The output is left alone when nothing is found.
bool LocateFile(const char16_t* fileName, CString& outPath, bool useAppData);
// The same into a character buffer of `size` characters; a path that does
// not fit counts as not found.
bool LocateFile(const char16_t* fileName, char16_t* outPath, int size, bool useAppData);

// Gives the user a private copy of a shipped data file; an existing copy is kept.
void CopyAppDataFile(const char* fileName);

// Creates the folder and any missing parents; true when it exists afterwards.
bool CreatePath(CString path);

}  // namespace plvc
