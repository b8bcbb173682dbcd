/*
 * Keeps the process-wide pointers through which drawing objects reach the document, view, tools,
 * undo tracker and property pane, and provides checked casts and number parsing. The pointers
 * start null and are set through objsvc; GetDoc and GetView raise an error on null unless asked to
 * be quiet, while the other getters return it. Number parsing tries a quick ASCII reading first
 * and falls back to the C library.
 */
#include "Services.h"

#include "DrawObject.h"

#include <plotix_err/ErrorReporter.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

// These pointers are not owned: nothing here deletes them, so whoever installs an object must
// replace the pointer before the object goes.
IObjectDocument* g_doc = nullptr;
IObjectView* g_view = nullptr;
IObjectTools* g_tools = nullptr;
IUndoTracker* g_tracker = nullptr;
IPropertyPane* g_pane = nullptr;

}  // namespace

namespace objsvc {

void SetDocument(IObjectDocument* doc) { g_doc = doc; }
void SetView(IObjectView* view) { g_view = view; }
void SetTools(IObjectTools* tools) { g_tools = tools; }
void SetUndoTracker(IUndoTracker* tracker) { g_tracker = tracker; }
void SetPropertyPane(IPropertyPane* pane) { g_pane = pane; }
IObjectTools* GetTools() { return g_tools; }
IPropertyPane* GetPropertyPane() { return g_pane; }

}  // namespace objsvc

// Without a tracker no object counts as tracked.
bool IsTracked(const CDrawObject* obj) { return g_tracker && g_tracker->IsTracked(obj); }

void ForgetTracked(const CDrawObject* obj)
{
    if (g_tracker) g_tracker->Forget(obj);
}

IObjectDocument* GetDoc(bool quiet)
{
    if (!g_doc && !quiet)
        plotix_err::CErrorReporter::Instance().Throw(u"No current document!", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    return g_doc;
}

IObjectView* GetView(bool quiet)
{
    if (!g_view && !quiet)
        plotix_err::CErrorReporter::Instance().Throw(u"PlotixView not found!", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    return g_view;
}

const CDrawObject* CheckedCast(const CObject* cobj)
{
    Passert(cobj != nullptr);
    // The walk up the class chain is done once per class in a row: lists
    // hold long runs of objects of one class.
    static thread_local const CRuntimeClass* verified = nullptr;
    const CRuntimeClass* cls = cobj->GetRuntimeClass();
    // Only a change of class costs a walk: a run A, A, B walks twice, while A, B, A walks three
    // times. The memory is per thread, so no locking is needed.
    if (cls != verified) {
        const CDrawObject* dobj = DYNAMIC_DOWNCAST(CDrawObject, const_cast<CObject*>(cobj));
        Passert(dobj != nullptr);
        verified = cls;
    }
    return static_cast<const CDrawObject*>(cobj);
}

// The cast to const selects the other overload; without it this function would call itself.
CDrawObject* CheckedCast(CObject* obj) { return const_cast<CDrawObject*>(CheckedCast(static_cast<const CObject*>(obj))); }

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

namespace {

// The common form of a stored value ("12.5", "-3e4", " 7 "): ASCII blanks
// around an optionally signed decimal number, read in one pass. False for
// anything else, which then takes the C library's full reading.
bool ParseSimpleNumber(std::u16string_view s, double& value)
{
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    std::size_t i = 0, n = s.size();
    while (i < n && blank(s[i])) ++i;
    while (n > i && blank(s[n - 1])) --n;
    if (i < n && s[i] == u'+') ++i;
    // Longer texts do not fit the buffer and are left to the full reading.
    if (i == n || n - i > 64) return false;
    char buffer[64];
    char16_t all = 0;
    for (std::size_t k = i; k < n; ++k) {
        all |= s[k];
        buffer[k - i] = static_cast<char>(s[k]);
    }
    // Any unit above 0x7F leaves a high bit in the combined value, so one test shows whether the
    // narrowing above lost anything.
    if (all > 0x7F) return false;
    const char* end = buffer + (n - i);
    if (buffer[0] == '+') return false;
    const auto [ptr, ec] = std::from_chars(buffer, end, value, std::chars_format::general);
    // The whole text must be used up: "0x10" stops after the 0 here, and the C library then reads
    // it as 16.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

}  // namespace

bool ParseNumericString(const CString& text, double& value) { return ParseNumericString(std::u16string_view(text.str()), value); }

// Use value only after a true result: for "12abc" the quick reading has already stored 12 when the
// text is refused.
bool ParseNumericString(std::u16string_view text, double& value)
{
    if (ParseSimpleNumber(text, value)) return true;
    const std::wstring w = Wide(text);
    const wchar_t* begin = w.c_str();
    while (std::iswspace(*begin)) ++begin;
    if (!*begin) return false;
    wchar_t* end = nullptr;
    const double v = std::wcstod(begin, &end);
    // An overflow such as "1e999" comes back as infinity and is refused, as are spelled-out
    // infinities and NaN.
    if (end == begin || !std::isfinite(v)) return false;
    while (std::iswspace(*end)) ++end;
    if (*end != 0) return false;
    value = v;
    return true;
}

bool IsNumericString(const CString& text)
{
    double value = 0.0;
    return ParseNumericString(text, value);
}

// Reads the leading number and ignores the rest: "12abc" gives 12 and "abc" gives 0, so callers
// that must tell text from zero test with IsNumericString first.
double ParseNumber(const CString& text)
{
    const std::wstring w = Wide(text.str());
    return std::wcstod(w.c_str(), nullptr);
}
