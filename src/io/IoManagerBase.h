// The twin bases of the command objects that move data through the
// exchange library: each owns one vtio::IoManager and is at the same time
// its error sink (the program's error reporter), its progress sink (the
// status-bar gauge, not cancellable) and its help sink; an export's wait
// for another one into its folder is shown on a gauge that can be
// cancelled. CIoManager is the
// base of the import and export commands; IoBase of the grid importer and
// exporter, with the mode that they pass.
#pragma once

#include <objects/PlxProgress.h>

#include <plotix_err/ErrorReporter.h>
#include <vtexchange/IoManager.h>

#include <commonlib/IHelp.h>

#include <memory>

// The help that the library's requests go to; the application installs its
// own at start-up. Without one, requests are only logged.
void SetIoHelp(shr::IHelp* help);

// The help sink of the bases: forwards to the installed help.
class IoHelpSink : public shr::IHelp {
public:
    void ShowHelp(const shr::GString& topic, const shr::GString& helpFile) override;
};

// The library's registry root under the application's key.
CString GetIoRegistryRoot();

// The sink of an export's wait for another export into the same folder
// (vtio::IoManager::ConnectWaitProgress): the status-bar gauge with a
// caption that says how to cancel, the time the wait may still take and
// the cancel question, shown only while the wait lasts; the folder waited
// for goes to the log.
class ExportWaitGauge : public shr::IProgress {
public:
    void ProgressStart(const shr::GString& message, int a, int b) override;
    void ProgressStop() override;
    void ProgressProportion(double fraction) override;
    void ProgressIndeterminate() override;
    void ProgressMessage(const shr::GString& text) override;

private:
    std::unique_ptr<IProgressGauge> m_gauge;
};

class CIoManager : public plotix_err::PlotixError, public IoHelpSink, public GPlxProgress {
public:
    CIoManager();
    ~CIoManager() override;
    CIoManager(const CIoManager&) = delete;
    CIoManager& operator=(const CIoManager&) = delete;

    vtio::IoManager& GetIoManager() { return *m_io; }

protected:
    std::unique_ptr<vtio::IoManager> m_io;

private:
    ExportWaitGauge m_exportWait;
};

class IoBase : public plotix_err::PlotixError, public GPlxProgress, public IoHelpSink {
public:
    explicit IoBase(int mode);
    ~IoBase() override;
    IoBase(const IoBase&) = delete;
    IoBase& operator=(const IoBase&) = delete;

    vtio::IoManager& GetIoManager() { return *m_io; }
    int GetMode() const { return m_mode; }

protected:
    // Puts another manager in place of the base's own, with the same sinks.
    void SetIoManager(std::unique_ptr<vtio::IoManager> io);

    std::unique_ptr<vtio::IoManager> m_io;
    int m_mode;
};

// The main window's handle for the library's dialogs, or null.
void* GetMainWindowHandle();
