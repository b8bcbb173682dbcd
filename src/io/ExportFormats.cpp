/*
 * Splits a filter string into rows for a save dialog, joins rows into such a string again, and
 * makes or recognises the filter ids of the added LAS format. Each row remembers its place before
 * sorting, so a chosen row still leads back to its filter.
 */
#include "ExportFormats.h"

#include <commonlib/Logger.h>

#include <algorithm>
#include <filesystem>

std::vector<ExportFormatEntry> BuildExportFormatList(const CString& filterString)
{
    std::vector<ExportFormatEntry> rows;
    const std::u16string s(filterString.GetString());
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t bar = s.find(u'|', at);
        if (bar == std::u16string::npos) break;
        const std::size_t bar2 = s.find(u'|', bar + 1);
        const std::u16string description = s.substr(at, bar - at);
        // Without a second bar the pattern runs to the end: "A|*.a" gives one row. In "A|*.a||"
        // the next description is empty, which ends the loop.
        const std::u16string pattern =
            s.substr(bar + 1, (bar2 == std::u16string::npos ? s.size() : bar2) - bar - 1);
        if (description.empty() || pattern.empty()) break;
        rows.push_back({CString(description), CString(pattern), static_cast<int>(rows.size())});
        if (bar2 == std::u16string::npos) break;
        at = bar2 + 1;
    }
    rows.push_back({CString(kLasFormatDescription), CString(u"*.las"), static_cast<int>(rows.size())});
    std::stable_sort(rows.begin(), rows.end(), [](const ExportFormatEntry& a, const ExportFormatEntry& b) {
        return std::u16string_view(a.description.GetString()) < std::u16string_view(b.description.GetString());
    });
    return rows;
}

CString JoinExportFormatList(const std::vector<ExportFormatEntry>& rows)
{
    std::u16string s;
    for (const ExportFormatEntry& row : rows) {
        s += row.description.GetString();
        s += u'|';
        s += row.pattern.GetString();
        s += u'|';
    }
    s += u'|';
    return CString(s);
}

bool IsCustomFilterId(const CString& id)
{
    // The 7 is the length of "plotix-" and must change with it. A shorter id simply compares
    // unequal.
    return std::u16string_view(id.GetString()).substr(0, 7) == std::u16string_view(kCustomFilterPrefix);
}

bool CustomFilterIdFor(const CString& path, CString& id)
{
    const std::filesystem::path p(path.ToUtf8());
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Using a custom filter name for file %s", CString::FromUtf8(p.filename().string()));
    const std::string ext = p.extension().string();
    // The extension includes its dot, so "a" gives nothing and "a." gives just "."; both are
    // refused and id stays as it was.
    if (ext.size() <= 1) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Not able to determine custom filter for %s", path);
        return false;
    }
    id = CString(kCustomFilterPrefix) + CString::FromUtf8(ext.substr(1));
    return true;
}
