#include "worksheet/WksDocReader.h"

#include "worksheet/WlOpen.h"

#include <vtexchange/IoFilter.h>
#include <vtexchange/SheetReader.h>

#include <QFileInfo>

namespace wkslib2 {

namespace {

// True for a workbook (its first sheet streamed from its XML, within the
// sheet's grid and the memory for tables), and for a table format of the
// import's filters that the worksheet does not read.
bool ForTheImportsTableReader(const CString& path)
{
    if (vtio::WorkbookKind kind; vtio::WorkbookKindOf(path.ToUtf8(), kind)) return true;
    if (wlReadFormatFromExtension(path) != wks2::WKS_FORMAT_UNKNOWN) return false;
    const CString ext(QFileInfo(QString::fromUtf16(path.GetString())).suffix().toLower().toStdU16String());
    vtio::IoFilterList filters;
    if (ext.IsEmpty() || !filters.LoadImportFilters(vtio::FILTER_WORKSHEET)) return false;
    for (const vtio::CFilterInfo& filter : filters)
        if (filter.HasExtension(ext)) return true;
    return false;
}

}  // namespace

bool CWksDocReader::OpenDataFile(const CString& path, const CString& options, unsigned flags, CString* sheetName)
{
    m_other.reset();
    if (ForTheImportsTableReader(path)) {
        m_other = CreateOgrTableDoc();
        return m_other->OpenDataFile(path, options, flags, sheetName);
    }
    return m_doc.OpenDataFile(path, options, flags, sheetName);
}

void InstallDataFileReader()
{
    SetWksDocFactory([] { return std::unique_ptr<IDataWorksheet>(new CWksDocReader); });
}

}  // namespace wkslib2
