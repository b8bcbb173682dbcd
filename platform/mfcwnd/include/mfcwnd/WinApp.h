// The application object: the one CWinApp of the program, its start and
// end (InitInstance, Run, ExitInstance), its settings under the user's
// registry key (the profile functions), its command line, its document
// templates and its recent-file list.
//
// AfxWinMain is the program entry: it makes the Qt application, runs
// InitInstance, then the event loop (Run), then ExitInstance.
#pragma once

#include <mfcwnd/CWnd.h>

#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CDocTemplate;
class QLockFile;
class QObject;
struct HKEY__;

// --- the process command line
// Stores the program's arguments (argv[0] is the program file).
void AfxSetCommandLine(int argc, const char* const* argv);
void AfxSetCommandLine(std::vector<CString> args);
// The arguments after the program file, one by one.
const std::vector<CString>& AfxGetArguments();
// The arguments after the program file as one text, each quoted where it
// holds a blank or a quote (for the log).
CString AfxGetCommandLine();

// The parsed command line: the shell command, and the file it names.
class CCommandLineInfo : public CObject {
public:
    enum : int {
        FileNew = 0,
        FileOpen = 1,
        FilePrint = 2,
        FilePrintTo = 3,
        FileDDE = 4,
        AppRegister = 5,
        AppUnregister = 6,
        RestartByRestartManager = 7,
        FileNothing = -1,
    };

    CCommandLineInfo() = default;
    ~CCommandLineInfo() override = default;

    // One argument: a switch (flag TRUE, given without its leading dashes)
    // or a file. Switches of the class library are "unregister",
    // "unregserver", "register", "regserver", "restart", "dde", "p", "pt",
    // "embedding" and "automation"; others are left to the program. The
    // first file names the document to open.
    virtual void ParseParam(const char16_t* param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strRestartIdentifier;
};

// The most recently used files, kept in the profile section
// "Recent File List" as "File1" ... "File<n>".
class CRecentFileList {
public:
    CRecentFileList(UINT start, const char16_t* section, const char16_t* entryFormat, int size);
    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_files.size()); }
    const CString& operator[](int index) const { return m_files.at(static_cast<std::size_t>(index)); }
    // Puts the path first (an existing entry of the same path moves there).
    void Add(const char16_t* path);
    void Remove(int index);
    void ReadList();
    void WriteList();
    // The text of entry index in the menu: its number as the item's key and
    // the path, shortened to the root folder and the file name when long.
    CString GetMenuText(int index) const;

private:
    UINT m_nStart;
    CString m_strSection;
    CString m_strEntryFormat;
    int m_nSize;
    std::vector<CString> m_files;
};

enum AppHelpType { afxWinHelp = 0, afxHTMLHelp = 1 };

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr int SW_SHOWDEFAULT = 10;

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    // --- start and end
    virtual BOOL InitInstance();
    // Runs the event loop until the main window closes; then ExitInstance.
    virtual int Run();
    // The exit code; stores the recent-file list.
    virtual int ExitInstance();
    // Idle work after the queue emptied (count counts the calls since the
    // last message); TRUE asks for more idle calls.
    virtual BOOL OnIdle(LONG count);
    // Whether a message starts idle processing afterwards.
    virtual BOOL IsIdleMessage(MSG* msg);
    // An exception of the class library that escaped a message handler.
    virtual LRESULT ProcessWndProcException(CException* e, const MSG* msg);

    // --- documents
    // Takes ownership of the template.
    void AddDocTemplate(CDocTemplate* tmpl);
    const std::vector<std::unique_ptr<CDocTemplate>>& GetDocTemplates() const { return m_templates; }
    virtual CDocument* OpenDocumentFile(LPCTSTR fileName);
    // The template's new empty document.
    virtual void OnFileNew();
    // Asks each template to save its modified documents; FALSE when the user cancelled.
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);
    // The recent projects (null before LoadStdProfileSettings asked for some).
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // --- command line and shell
    void ParseCommandLine(CCommandLineInfo& info);
    // Carries out the shell command: a new document, an open, or the
    // (un)registration; FALSE when it failed.
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    // The shell's DDE command "[open("path")]" opens the file.
    virtual BOOL OnDDECommand(LPTSTR command);
    // Decides once whether this process is the program's primary instance
    // for this user: the one that holds the instance lock "<app name>.lock"
    // in the user's runtime folder. A later start finds the lock taken (a
    // lock left by an instance that ended is taken over). Without a private
    // runtime folder no start is the primary one.
    bool ClaimPrimaryInstance();
    bool IsPrimaryInstance() const { return m_instance == Instance::Primary; }
    // In the primary instance: lets a later start of the program hand its
    // shell open command ("--dde <file>") to this process over the channel
    // "<app name>-shell" in the user's runtime folder; the command arrives
    // in OnDDECommand. Other instances serve no channel. A connection that
    // has not sent its command within 5 s is dropped, and a channel that a
    // failed accept closed (out of descriptors) is opened again.
    void EnableShellOpen();
    // Hands "[open("path")]" to the primary instance; false when this is the
    // primary instance, none answered or it refused. The channel must be
    // served by the process that holds the instance lock, running as this
    // user; any other server is refused before the path is sent. Paths with
    // a quote are refused.
    static bool SendShellOpen(const CString& path);
    // True once the shell command went to the primary instance: this start
    // ends there, and that is no failure.
    bool HandedShellCommandOver() const { return m_bHandedOver; }
    // The channel's path for this user and program; empty without a
    // private runtime folder.
    CString GetShellChannelName() const;
    // The user's private runtime folder: XDG_RUNTIME_DIR, or else
    // "runtime-<uid>" in the temporary folder (TMPDIR or /tmp), created when
    // missing. Either must be a folder (not a link) owned by this user that
    // no one else may enter; empty when neither is.
    static CString GetUserRuntimeFolder();
    // Why the process at the other end of a connected local socket is not
    // the expected one (running as this user, with process id `process`);
    // empty when it is. The credentials come from the kernel, not the peer.
    static CString LocalPeerProblem(int descriptor, long long process);
    // Tells the desktop which program opens the templates' file types.
    void RegisterShellFileTypes(BOOL compat = FALSE);
    void UnregisterShellFileTypes();

    // --- settings under HKEY_CURRENT_USER\Software\<registry key>\<profile name>
    void SetRegistryKey(LPCTSTR key);
    // The application key (created when missing) and a section below it;
    // the caller closes them. Null without a registry key.
    HKEY__* GetAppRegistryKey();
    HKEY__* GetSectionKey(LPCTSTR section);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
    // A null value deletes the entry.
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    BOOL GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data);
    BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes);
    // The recent-file list with maxMRU entries (none with 0), read from the profile.
    void LoadStdProfileSettings(UINT maxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(LPCTSTR path);

    // --- help: "file::/topic" addresses of HTML pages, shown in the help
    // window (links to other addresses go to the user's browser)
    void EnableHtmlHelp() { m_eHelpType = afxHTMLHelp; }
    virtual void HtmlHelp(DWORD_PTR data, UINT cmd = HH_DISPLAY_TOPIC);
    // The page that a help address names: "<file>::/<topic>" gives the topic
    // ("page.htm" or "page.htm#part") in the folder of the help file's name
    // without extension beside it (or in the help file's folder itself);
    // without a topic, or when the topic has no page, the contents
    // "index.htm". Empty when there is no page at all.
    static CString ResolveHelpPage(const CString& address);

    CString m_pszAppName;
    CString m_pszExeName;
    CString m_pszHelpFilePath;
    CString m_pszRegistryKey;
    CString m_pszProfileName;
    AppHelpType m_eHelpType = afxWinHelp;
    int m_nCmdShow = SW_SHOWDEFAULT;
    BOOL m_bShellOpenEnabled = FALSE;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;

protected:
    // The exit code that Run gives back when ExitInstance has nothing to add.
    int m_nExitCode = 0;

private:
    enum class Instance { Undecided, Primary, Secondary };

    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::unique_ptr<QObject> m_shellServer;
    std::unique_ptr<QLockFile> m_instanceLock;
    Instance m_instance = Instance::Undecided;
    bool m_bHandedOver = false;
};

// The program's window procedure in front of every window's: it receives
// each message of every window and calls wnd->WindowProc itself (null: none).
using AfxWndProcWrapper = LRESULT (*)(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
void AfxSetWndProcWrapper(AfxWndProcWrapper wrapper);
AfxWndProcWrapper AfxGetWndProcWrapper();

// Opens an address in the desktop's browser or mail program. The desktop's
// opener (xdg-open) runs on its own and is watched until it ends; `failed`
// is called from the event loop when it ends without having opened the
// address (no program set up for it), or at once when no opener can be
// started. Tests replace the opener.
using AfxUrlFailed = std::function<void()>;
using AfxUrlOpener = void (*)(const CString& url, const AfxUrlFailed& failed);
AfxUrlOpener AfxSetUrlOpener(AfxUrlOpener opener);
void AfxOpenUrl(const CString& url, const AfxUrlFailed& failed);

// Whether a windowing display can be used: a platform plugin was named
// (QT_QPA_PLATFORM) or an X11 or Wayland display is set.
bool AfxHasDisplay();

// The program entry: the Qt application, InitInstance, Run (or
// ExitInstance after a failed start: exit code 1 unless ExitInstance gives
// one, 0 for a start that handed its shell command over), and the exit
// code. Without a display it prints a clear error and answers 3. SIGXFSZ
// is ignored: a write past a file-size limit fails (EFBIG) instead of
// ending the process.
int AfxWinMain(int argc, char** argv);
