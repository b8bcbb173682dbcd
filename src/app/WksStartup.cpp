#include "WksStartup.h"
#include "Help.h"

#include "doc/AppRegistry.h"
#include "objects/PlxProgress.h"
#include "worksheet/WksLib.h"
#include "worksheet/WksDocReader.h"
#include "worksheet/WlOpenUi.h"

#include <plotix_err/ErrorReporter.h>
#include <commonlib/Logger.h>

#include <memory>

namespace plotix_app {

namespace {

// The layer's progress bridge: a status-bar gauge for each operation that reports progress.
class WksProgressBridge : public shr::IProgress {
public:
    void ProgressStart(const shr::GString& message, int a, int b) override
    {
        m_progress = std::make_unique<GPlxProgress>(message, GAUGE_CANCELLABLE, 100);
        m_progress->ProgressStart(message, a, b);
    }
    void ProgressStop() override { m_progress.reset(); }
    void ProgressProportion(double fraction) override
    {
        if (m_progress) m_progress->ProgressProportion(fraction);
    }
    void ProgressIndeterminate() override
    {
        if (m_progress) m_progress->ProgressIndeterminate();
    }
    void ProgressMessage(const shr::GString& text) override
    {
        if (m_progress) m_progress->ProgressMessage(text);
    }

private:
    std::unique_ptr<GPlxProgress> m_progress;
};

// The worksheet's help pages ("wks-DLG_SORT.htm", ...) are topics of the
// program's help, which its map leads to the guide's page.
class WksHelpBridge : public wkslib2::IWlHelp {
public:
    void ShowHelpPage(const shr::GString& page, const shr::GString& helpFile) override
    {
        CHelp().ShowHelp(page, helpFile);
    }
};

// Every engine notification goes to the layer's own handling.
int ForwardNotify(wkslib2::HWKS window, int code, void* data)
{
    return wkslib2::wlDefaultNotify(window, code, data);
}

wkslib2::HWKSINST g_instance = nullptr;

}  // namespace

bool StartWorksheetLayer(CWnd* mainWindow, const CString& applicationName)
{
    if (g_instance) return true;
    shr::ScopedLogMessage scope(u"InitWksSystem");
    static plotix_err::PlotixError error;
    static WksProgressBridge progress;
    static WksHelpBridge help;
    wkslib2::WLINIT init;
    init.mainWindow = mainWindow;
    init.applicationName = applicationName;
    init.notify = &ForwardNotify;
    init.engineOptions = 0xC000;
    init.progress = &progress;
    init.help = &help;
    init.error = &error;
    init.registryKey = GetAppRegistryKey() + u"\\Wks\\";
    // the engine's key: the application key followed by a separator, then "vtio\"
    init.engineKey = GetAppRegistryKey() + u"\\vtio\\";
    g_instance = wkslib2::wlInitialize(init);
    // file open asks through the layer's own dialogs
    if (g_instance) wkslib2::wlSetOpenUi(wkslib2::DialogOpenUi());
    // the file import reads data files through worksheet documents
    if (g_instance) wkslib2::InstallDataFileReader();
    return g_instance != nullptr;
}

void StopWorksheetLayer()
{
    if (!g_instance) return;
    SetWksDocFactory({});
    wkslib2::wlTerminate(g_instance);
    g_instance = nullptr;
}

}  // namespace plotix_app
