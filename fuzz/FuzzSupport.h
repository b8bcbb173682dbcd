// What the document fuzz targets share: the program's services set up
// without message boxes or a log, the file version answered from the
// current document.
#pragma once

#include "doc/DocAttrServices.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

#include "objects/AttrServices.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <memory>

namespace fuzzsupport {

struct QuietPresenter : plotix_err::IMessagePresenter {
    int ShowMessageBox(const CString&, const CString&, UINT, QWidget*) override { return 1; }
    void Beep(UINT) override {}
};

inline void InitQuietDocumentServices()
{
    static QuietPresenter presenter;
    static CDocAttrServices services;
    static CMemoryDocSettings settings;
    plotix_err::CErrorReporter::Instance();
    shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    shr::g_Logger.Enable(false);
    plotix_err::SetMessagePresenter(&presenter);
    plotix::SetAttrServices(&services);
    SetDocSettings(&settings);
}

// One document with a layer for the whole run, made once the services are quiet.
inline CPlotixDoc& QuietDocument()
{
    static std::unique_ptr<CPlotixDoc> doc = [] {
        InitQuietDocumentServices();
        auto d = std::make_unique<CPlotixDoc>();
        d->EnsureLayer();
        return d;
    }();
    return *doc;
}

}  // namespace fuzzsupport
