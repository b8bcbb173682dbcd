/*
 * Keeps a filtered set of the engine's file-format codes and turns it into the strings and filters
 * that file dialogs take. Build asks the engine for its codes and drops the unwanted ones in
 * place. The list holds bare codes, so the text and filter builders look each one up again and
 * return false at the first failed lookup, with the output partly filled. Reserve chooses between
 * the member array and the heap and must run before codes are written through Codes().
 */
#include "worksheet/WlFormatList.h"

#include "worksheet/WlReport.h"

#include <vtexchange/IoFilter.h>

#include <algorithm>
#include <new>
#include <vector>

namespace wkslib2 {

namespace {
constexpr const char16_t* kFormatListSource = u"WLFMTINF";

// Bit 0 of the flags hides a format from kinds 0 to 2 only; the clipboard kinds 3 and 4 ignore it.
bool Keeps(int kind, const wks2::WKS_FILEFORMAT_INFO& info)
{
    const bool listed = (info.flags & 1) == 0;
    const bool readable = listed && !info.readerName.IsEmpty();
    const bool writable = listed && !info.writerName.IsEmpty();
    switch (kind) {
    case 0: return readable;
    case 1: return writable;
    case 2: return readable || writable;
    case 3: return !info.clipboardNames.IsEmpty();
    case 4: return !info.clipboardName.IsEmpty();
    default: return false;
    }
}
}  // namespace

FormatCodeList& FormatCodeList::operator=(const FormatCodeList& other)
{
    // Assign empties the list before copying, so self-assignment would free a heap array while it
    // is still the source.
    if (this != &other) Assign(other.Codes(), other.m_count);
    return *this;
}

void FormatCodeList::Clear()
{
    m_heap.reset();
    m_count = 0;
}

bool FormatCodeList::Reserve(int n)
{
    Clear();
    // Up to 30 codes stay in the member array; 31 need the heap. The count stays 0 until the
    // caller has filled the storage.
    if (n <= 30) return true;
    m_heap.reset(new (std::nothrow) int[static_cast<std::size_t>(n)]);
    if (!m_heap) return ReportError(kFormatListSource, 115, kOutOfMemory);
    return true;
}

void FormatCodeList::Assign(const int* codes, int n)
{
    if (n < 0 || !Reserve(n)) return;
    std::copy_n(codes, n, Codes());
    m_count = n;
}

void FormatCodeList::Build(int kind)
{
    const int n = wks2::wksGetFileFormatCodes(nullptr, 0);
    if (n <= 0 || !Reserve(n)) return;
    int* codes = Codes();
    wks2::wksGetFileFormatCodes(codes, n);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        // Compacts in place: kept never exceeds i, so no unread code is overwritten. Codes 5, 7, 9
        // with 7 rejected become 5, 9 and kept ends at 2.
        if (wks2::wksGetFileFormatInfo(codes[i], info) && Keeps(kind, info)) codes[kept++] = codes[i];
    }
    m_count = kept;
}

int FormatCodeList::At(int index) const
{
    return index >= 0 && index < m_count ? Codes()[index] : -1;
}

int FormatCodeList::IndexOf(int code) const
{
    const int* c = Codes();
    for (int i = 0; i < m_count; ++i)
        if (c[i] == code) return i;
    return -1;
}

int FormatCodeList::CodeForExtension(const shr::GString& ext) const
{
    for (int i = 0; i < m_count; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(At(i), info)) return -1;
        if (info.extension.CompareNoCase(ext) == 0) return At(i);
    }
    return wks2::WKS_FORMAT_UNKNOWN;
}

bool FormatCodeList::GetMaskString(shr::GString& text) const
{
    text.Empty();
    for (int i = 0; i < m_count; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(At(i), info)) return false;
        if (i > 0) text += u";";
        text += u"*." + info.extension;
    }
    return true;
}

bool FormatCodeList::GetSortedFilterString(shr::GString& text) const
{
    text.Empty();
    std::vector<std::pair<shr::GString, shr::GString>> pairs;
    for (int i = 0; i < m_count; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(At(i), info)) return false;
        pairs.emplace_back(info.description, info.extension);
    }
    // A stable sort leaves formats with equal descriptions in list order. Positions in the result
    // need not match indexes of this list.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first.str() < b.first.str(); });
    // A format "Text" with extension "txt" gives "Text (*.txt)|*.txt|".
    for (const auto& [description, ext] : pairs) text += description + u" (*." + ext + u")|*." + ext + u"|";
    return true;
}

bool FormatCodeList::GetDescriptionList(shr::GString& text) const
{
    text.Empty();
    for (int i = 0; i < m_count; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(At(i), info)) return false;
        text += info.description + u" (*." + info.extension + u")|";
    }
    return true;
}

bool FormatCodeList::GetFilterList(vtio::IoFilterList& filters) const
{
    filters.clear();
    for (int i = 0; i < m_count; ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(At(i), info)) return false;
        vtio::CFilterInfo filter;
        filter.kind = vtio::FILTER_WORKSHEET;
        filter.id = wks2::WksFormatToFilterID(At(i));
        filter.name = info.description;
        filter.description = info.description;
        filter.extensions.push_back(info.extension);
        // Both uses are set whichever kind the list was built for.
        filter.use = vtio::CFilterInfo::USE_IMPORT | vtio::CFilterInfo::USE_EXPORT;
        filters.push_back(filter);
    }
    return true;
}

}  // namespace wkslib2
