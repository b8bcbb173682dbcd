// Vectorizing options and the named option schemes.
//
// VectOptionValues holds the eleven options of one colour; VectColorItem
// adds the name of its scheme, VectSchemeItem names a scheme. The scheme
// file "VectorOptions.pfsf" (CVectSchemeReader) stores both lists: a count
// and the scheme records, a count and the colour records, little-endian,
// without header or version. CVectOptions, CVectProcessType and
// CVectProcessList hold the same options in archives of serialized
// objects.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Collections.h>
#include <winapi/wintypes.h>

#include <vector>

// The line-finding methods of m_Method.
enum VectMethod : int {
    VECT_EDGE_DETECTION = 0,
    VECT_STANDARD_THINNING = 1,
    VECT_ENHANCED_THINNING = 2,
    VECT_BEST = 3,
};

struct VectOptionValues {
    COLORREF m_Color = 0;       // 0x00BBGGRR
    int m_Tolerance = 0;        // per channel, both ends included
    int m_Method = VECT_EDGE_DETECTION;
    double m_GaussSigma = 1.0;  // of the edge detection
    int m_HystLow = 10;
    int m_HystHigh = 50;
    int m_Smoothing = 1;        // 0 none to 3 aggressive
    bool m_AutoPolygons = false;
    int m_MinPixelLength = 10;
    bool m_RetainImage = true;
    bool m_NewLayers = true;

    // The four sets in use: the class default (as above), the built-in
    // "Default" scheme's, the dialog's start entry and its added entries.
    static VectOptionValues ClassDefaults() { return {}; }
    static VectOptionValues BuiltInDefaults();
    static VectOptionValues StartEntry();
    static VectOptionValues AddedEntry();

    // The eleven fields in their stored order and widths.
    void Store(CArchive& ar) const;
    void Load(CArchive& ar);
    bool operator==(const VectOptionValues&) const = default;
};

struct VectColorItem : VectOptionValues {
    VectColorItem() = default;
    explicit VectColorItem(const VectOptionValues& values, const CString& schemeName = CString())
        : VectOptionValues(values), m_SchemeName(schemeName)
    {
    }
    CString m_SchemeName;  // empty while the item lives only in the dialog's list
    bool operator==(const VectColorItem&) const = default;
};

struct VectSchemeItem {
    CString m_Name;         // compared exactly, case and all
    int m_ColorCount = 0;   // colour items stored with the scheme
    bool m_AllColors = false;  // "Complete Image" mode when saved; stored, never read back
    bool operator==(const VectSchemeItem&) const = default;
};

// The scheme file: the user's copy in the user's data folder, else the
// copy shipped in the program's data folder. Saving writes the user's copy.
class CVectSchemeReader : public CObject {
public:
    static constexpr const char16_t* kFileName = u"VectorOptions.pfsf";
    static constexpr const char16_t* kBackupSuffix = u".bak";

    CVectSchemeReader();
    // With the two copies given (tests).
    CVectSchemeReader(const CString& userFile, const CString& shippedFile);

    // Appends the records of the scheme file. Reports MSG_UNABLE_TO_FIND when
    // neither copy exists, an error naming the file when it cannot be
    // opened; a damaged file raises CArchiveException after the records
    // read before the fault were appended.
    void Load();
    // Writes both lists as the user's copy (a temporary file renamed over
    // it). After a Load that failed, the old file is first kept as
    // "VectorOptions.pfsf.bak".
    void Save();

    // The records alone, from or to an archive.
    void Read(CArchive& ar);
    void Write(CArchive& ar) const;

    void CreateDefaultScheme();
    bool SchemeExists(const CString& name) const;
    bool GetScheme(const CString& name, VectSchemeItem& scheme, std::vector<VectColorItem>& colors) const;
    void RemoveScheme(const CString& name);
    void AddScheme(const CString& name, VectSchemeItem scheme, const std::vector<VectColorItem>& colors);
    bool ReplaceScheme(const CString& name, const VectSchemeItem& scheme, const std::vector<VectColorItem>& colors);

    const CString& GetUserFile() const { return m_userFile; }
    const CString& GetShippedFile() const { return m_shippedFile; }

    std::vector<VectSchemeItem> m_Schemes;
    std::vector<VectColorItem> m_Colors;

private:
    CString m_userFile;
    CString m_shippedFile;
    bool m_loadFailed = false;
};

class CVectOptions : public CObject, public VectOptionValues {
    DECLARE_SERIAL(CVectOptions)
public:
    CVectOptions() = default;
    void Serialize(CArchive& ar) override;
};

class CVectProcessType : public CObject {
    DECLARE_SERIAL(CVectProcessType)
public:
    // "Plotix Default", all flags set, one CVectOptions of the class defaults.
    CVectProcessType();
    ~CVectProcessType() override;
    CVectProcessType(const CVectProcessType&) = delete;
    CVectProcessType& operator=(const CVectProcessType&) = delete;
    // Loading appends to the options already held.
    void Serialize(CArchive& ar) override;

    CTypedPtrList<CObList, CVectOptions*> m_Options;  // owned
    CString m_Name;
    bool m_Flag1 = true;
    bool m_Flag2 = true;
    bool m_Flag3 = true;
};

class CVectProcessList : public CObject {
    DECLARE_SERIAL(CVectProcessList)
public:
    CVectProcessList() = default;
    ~CVectProcessList() override;
    CVectProcessList(const CVectProcessList&) = delete;
    CVectProcessList& operator=(const CVectProcessList&) = delete;
    // Loading appends to the types already held.
    void Serialize(CArchive& ar) override;

    CTypedPtrList<CObList, CVectProcessType*> m_Types;  // owned
};
