// A project with one plot view of 300 x 300 pixels over a logical extent of
// 30,000, settings in memory: the ground of the benchmarks that drive tools
// in a view. One per process; it is never torn down.
#pragma once

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "view/DocViewHooks.h"
#include "view/PlotixView.h"

#include <memory>

namespace benchsupport {

struct ViewProject {
    ViewProject()
    {
        SetDocSettings(&settings);
        SetDocViewHooks(&hooks);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_ViewExtent = 30000;
        view = std::make_unique<CPlotixView>();
        view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 300, 300, nullptr, nullptr);
        view->SetScales(0.01, 0.01);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->OnSize(0, 300, 300);
        view->ZoomFullExtents();
        view->SetDocument(doc.get());
    }
    CMemoryDocSettings settings;
    CDocViewHooks hooks;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CPlotixView> view;
};

inline ViewProject& TheViewProject()
{
    static ViewProject* project = new ViewProject;
    return *project;
}

}  // namespace benchsupport
