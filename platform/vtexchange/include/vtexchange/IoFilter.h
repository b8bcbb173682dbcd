// The exchange library's filters: one per file format it reads, described
// in its INI file "vtio.ini". Each section of that file is one filter, the
// section name its id:
//
//   [ioShape]
//   Kind=0x80                 ; kind bits (FilterKind), decimal or 0x hex
//   Name=Shapefile            ; short name
//   Description=ESRI Shapefile
//   Drivers=ESRI Shapefile    ; GDAL/OGR drivers that read it, comma separated
//   Extensions=shp            ; without dots, comma separated
//   Use=import                ; import (the default), export or both
//
// The file is looked for beside the running program ("AppData/vtio.ini",
// then "vtio.ini"); callers may name another.
#pragma once

#include <commonlib/GString.h>

#include <vector>

namespace vtio {

// Kind bits of a filter.
enum FilterKind : int {
    FILTER_WORKSHEET = 0x1,  // tables of rows and columns
    FILTER_RASTER = 0x2,     // images
    FILTER_GRID = 0x10,      // grids of values
    FILTER_VECTOR = 0x80,    // vector drawings
    FILTER_METAFILE = 0x100, // recorded drawings
    FILTER_CAD = 0x400,      // drawings of design programs
};
// The kinds the import offers.
constexpr int kImportKindMask = 0x793;

// The INI file's name, and the largest one read.
constexpr const char16_t* kIniFileName = u"vtio.ini";
constexpr long long kMaxIniBytes = 1 << 20;

class CFilterInfo {
public:
    int kind = 0;
    shr::GString name;         // short name
    shr::GString description;  // shown to the operator
    shr::GString id;           // the INI section: "ioShape"
    shr::GString drivers;      // the GDAL/OGR drivers that read it, comma separated
    std::vector<shr::GString> extensions;  // lower case, without dots
    enum : int { USE_IMPORT = 1, USE_EXPORT = 2 };
    int use = USE_IMPORT;

    bool HasExtension(const shr::GString& ext) const;
};

class IoFilterList : public std::vector<CFilterInfo> {
public:
    // The path of the INI file beside the running program; empty when none.
    static shr::GString LocateIniFile();

    // Replaces the list by the filters of the INI file (the located one
    // when the path is empty) whose kind shares a bit with the mask, in
    // file order. False, with the list empty and GetLastError saying why,
    // when the file cannot be read; malformed sections are skipped and
    // logged.
    bool LoadImportFilters(int kindMask, const shr::GString& path = shr::GString());
    // Appends the one filter of that id; false when the file has none.
    bool LoadImportFilter(const shr::GString& id, const shr::GString& path = shr::GString());
    // The same for the export filters (sections with Use=export or both).
    bool LoadExportFilters(int kindMask, const shr::GString& path = shr::GString());
    bool LoadExportFilter(const shr::GString& id, const shr::GString& path = shr::GString());
    // The filter of that id, or null.
    const CFilterInfo* Find(const shr::GString& id) const;
    // For a file dialog: style 2 gives "Description (*.a;*.b)|*.a;*.b|" per
    // filter; any other style the same without the patterns in the text.
    shr::GString GetFilterString(int style) const;
    const shr::GString& GetLastError() const { return m_lastError; }

private:
    bool LoadFilters(int use, int kindMask, const shr::GString& path);
    bool LoadFilter(int use, const shr::GString& id, const shr::GString& path);

    shr::GString m_lastError;
};

// The "all common types" entry of a file dialog: the prefix, the patterns
// ("*.shp") joined by ";", then the filters' own extensions that no pattern
// names, and a closing "|".
shr::GString BuildCommonFilterString(const IoFilterList& filters, const std::vector<shr::GString>& patterns,
                                     const shr::GString& prefix);

}  // namespace vtio
