#include "Services.h"

#include "DrawObject.h"

#include <plotix_err/ErrorReporter.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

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

bool IsTracked(const CDrawObject* obj) { return g_tracker && g_tracker->IsTracked(obj); }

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
    const CDrawObject* dobj = DYNAMIC_DOWNCAST(CDrawObject, const_cast<CObject*>(cobj));
    Passert(dobj != nullptr);
    return dobj;
}

CDrawObject* CheckedCast(CObject* obj) { return const_cast<CDrawObject*>(CheckedCast(static_cast<const CObject*>(obj))); }

namespace {

std::wstring Wide(const CString& text) { return std::wstring(text.str().begin(), text.str().end()); }

}  // namespace

bool IsNumericString(const CString& text)
{
    const std::wstring w = Wide(text);
    const wchar_t* begin = w.c_str();
    while (std::iswspace(*begin)) ++begin;
    if (!*begin) return false;
    wchar_t* end = nullptr;
    const double v = std::wcstod(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    while (std::iswspace(*end)) ++end;
    return *end == 0;
}

double ParseNumber(const CString& text)
{
    const std::wstring w = Wide(text);
    return std::wcstod(w.c_str(), nullptr);
}
