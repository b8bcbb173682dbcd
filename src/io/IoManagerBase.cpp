#include "IoManagerBase.h"

#include "doc/AppRegistry.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>

namespace {

shr::IHelp* g_help = nullptr;

// The base gauge: not cancellable, shown after half a second.
constexpr int kGaugeFlags = 0;
constexpr int kGaugeDelayMs = 500;
// The gauge of an export's wait: cancellable, with the time remaining.
constexpr int kWaitGaugeFlags = GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE;
constexpr int kWaitGaugeDelayMs = 100;
// Its caption, read whole in the status bar's first pane: it says what
// the export waits for and how the user gives up the wait. While an
// operation runs, any key or click (on a menu too) brings the cancel
// question, whose Abort ends it.
constexpr const char16_t* kWaitCaption = u"Waiting for another export: Esc or a click cancels";

}  // namespace

void SetIoHelp(shr::IHelp* help) { g_help = help; }

void IoHelpSink::ShowHelp(const shr::GString& topic, const shr::GString& helpFile)
{
    if (g_help)
        g_help->ShowHelp(topic, helpFile);
    else
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Help request: file=%s, topic=%s", helpFile, topic);
}

CString GetIoRegistryRoot() { return GetAppRegistryKey() + u"\\io\\"; }

void* GetMainWindowHandle()
{
    CWnd* main = AfxGetMainWnd();
    return main ? static_cast<void*>(main->GetSafeHwnd()) : nullptr;
}

void ExportWaitGauge::ProgressStart(const shr::GString& message, int, int)
{
    // the folder it names goes to the log; the status bar has no room for it
    shr::g_Logger.Send(shr::LOG_INFO, message);
    m_gauge = CreateProgressGauge(kWaitCaption, kWaitGaugeFlags, kWaitGaugeDelayMs);
}

void ExportWaitGauge::ProgressStop()
{
    if (!m_gauge) return;
    // the wait's caption goes with it, before what follows is said
    m_gauge->SetText(CString());
    m_gauge.reset();
}

void ExportWaitGauge::ProgressProportion(double fraction)
{
    if (m_gauge && !m_gauge->SetFraction(fraction)) shr::ThrowAbortException(u"src\\io\\IoManagerBase", __LINE__);
}

void ExportWaitGauge::ProgressIndeterminate()
{
    if (m_gauge && !m_gauge->PumpMessages()) shr::ThrowAbortException(u"src\\io\\IoManagerBase", __LINE__);
}

void ExportWaitGauge::ProgressMessage(const shr::GString& text)
{
    if (m_gauge) m_gauge->SetText(text);
}

CIoManager::CIoManager() : GPlxProgress(CString(), kGaugeFlags, kGaugeDelayMs), m_io(std::make_unique<vtio::IoManager>())
{
    m_io->SetRegistryRoot(GetIoRegistryRoot());
    m_io->ConnectError(static_cast<plotix_err::PlotixError*>(this));
    m_io->ConnectProgress(static_cast<GPlxProgress*>(this));
    m_io->ConnectWaitProgress(&m_exportWait);
    m_io->ConnectHelp(static_cast<IoHelpSink*>(this));
}

CIoManager::~CIoManager()
{
    m_io->ConnectProgress(nullptr);
    m_io->ConnectWaitProgress(nullptr);
}

IoBase::IoBase(int mode) : GPlxProgress(CString(), kGaugeFlags, kGaugeDelayMs), m_mode(mode)
{
    SetIoManager(std::make_unique<vtio::IoManager>());
}

void IoBase::SetIoManager(std::unique_ptr<vtio::IoManager> io)
{
    m_io = std::move(io);
    m_io->SetRegistryRoot(GetIoRegistryRoot());
    m_io->ConnectError(static_cast<plotix_err::PlotixError*>(this));
    m_io->ConnectHelp(static_cast<IoHelpSink*>(this));
    m_io->ConnectProgress(static_cast<GPlxProgress*>(this));
    if (void* main = GetMainWindowHandle()) m_io->SetParentWindow(main);
}

IoBase::~IoBase() { m_io.reset(); }
