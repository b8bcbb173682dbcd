// The program's side of the automation link to the contouring server:
// whether the server can be used at all, its major version, the two
// bindings of its interfaces, the small shared steps (new plot document,
// window redraw, first layer, temporary files) and the driver that runs a
// command body against a fresh application object and handles automation
// errors.
//
// The server is our own program (relievo-server, installed beside
// plotix), started for each application object on a private local socket
// and spoken to in the marshalling of RelvWire.h. Server references are
// counted (RelvObject copies); the connection ends when the last one goes,
// unless the server was made visible, which hands it to the user: then it
// lives on until the program ends.
//
// What is not here: the base-map export (RelvBaseMap.h) and Grid Data
// (RelvGridData.h).
#pragma once

#include <relievowire/RelvWire.h>

#include <mfc/CString.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace plotix_com {

// A failing automation status: the status, the system's text of it and
// the server's own description.
class RelvAutomationError : public std::exception {
public:
    RelvAutomationError(std::int32_t status, const CString& description);
    const char* what() const noexcept override { return m_what.c_str(); }
    std::int32_t Status() const { return m_status; }
    const CString& SystemMessage() const { return m_systemMessage; }
    const CString& Description() const { return m_description; }

private:
    std::int32_t m_status;
    CString m_systemMessage;
    CString m_description;
    std::string m_what;
};

class RelvConnection;

// A counted reference to one server object; null when it holds none.
// Calls on a null object raise an automation error, as calls through a
// missing object do.
class RelvObject {
public:
    RelvObject() = default;
    RelvObject(std::shared_ptr<RelvConnection> connection, std::uint32_t handle);

    bool IsNull() const { return !m_connection || m_handle == 0; }
    explicit operator bool() const { return !IsNull(); }
    std::uint32_t Handle() const { return m_handle; }
    void Release()
    {
        m_connection.reset();
        m_handle = 0;
    }

    relv::Variant Invoke(std::uint32_t entry, std::vector<relv::Variant> args = {}) const;
    // An entry answering an object (a null one for a null answer).
    RelvObject InvokeObject(std::uint32_t entry, std::vector<relv::Variant> args = {}) const;
    // An entry answering a long, a Boolean (automation true is -1) or a text.
    std::int32_t InvokeLong(std::uint32_t entry, std::vector<relv::Variant> args = {}) const;
    bool InvokeBool(std::uint32_t entry, std::vector<relv::Variant> args = {}) const;

    const std::shared_ptr<RelvConnection>& Connection() const { return m_connection; }

private:
    std::shared_ptr<RelvConnection> m_connection;
    std::uint32_t m_handle = 0;
};

// One of the two bindings of the server's interfaces; they differ only in
// the entry of an image layer's image limits.
struct RelvBinding {
    int number;
    std::uint32_t imageLimitsEntry;
};
extern const RelvBinding kRelvBinding1;  // major version 12 and older
extern const RelvBinding kRelvBinding2;  // major version 13 and later
// Binding 2 for 13 or more, otherwise (0 included) binding 1.
const RelvBinding& ChooseRelvBinding(int majorVersion);

// Starts a server and returns its application object (local server only).
// Raises RelvAutomationError when it cannot be started or reached.
RelvObject CreateRelievoApplication();

// Whether the server can be used; probed once per process, a failed probe
// included.
bool IsRelievoAvailable();
// The major version of a fresh server, 0 when none can be read.
int GetRelievoMajorVersion();
// The leading decimal integer of a version text; 0 (with a log line) for a
// null text or one without leading digits.
int ParseRelievoVersion(const relv::Variant& text);

// The shared steps; each binding reaches them through the same entries.
RelvObject NewPlotDoc(const RelvBinding& binding, const RelvObject& application);
void SetWindowRedraw(const RelvBinding& binding, const RelvObject& application, bool redraw);
RelvObject GetFirstLayer(const RelvBinding& binding, const RelvObject& map);

// The private folder of one command's temporary files: made with mkdtemp
// (mode 0700) in the user's temporary folder. It stays when the command
// ends, since the server reads the files it hands over.
class CRelvTempFolder {
public:
    CRelvTempFolder() = default;
    // The folder, made on first use; empty when it cannot be made.
    const CString& Path();
    // A new empty file "relievo-XXXXXX.<extension>" in the folder, created
    // exclusively; raises a warning when it cannot be made.
    CString MakeRelvTempFile(const CString& extension);

private:
    CString m_path;
};

// Removes a temporary image and its side files (the path followed by
// ".vtr", ".vtr2" and ".tfw") when it goes, ignoring failures.
class CTempImageFiles {
public:
    explicit CTempImageFiles(const CString& path) : m_path(path) {}
    ~CTempImageFiles();
    CTempImageFiles(const CTempImageFiles&) = delete;
    CTempImageFiles& operator=(const CTempImageFiles&) = delete;

private:
    CString m_path;
};

// The driver of a command: creates the application object, runs the body
// with it (the body answers the server's Documents collection, which is
// kept until the end) and answers success. Every server it started ends
// with it: a shown one once its result has been reported. On an automation error it shows
// MSG_RELIEVO_CLIENT_PROBLEM when `report` is on and tells the server to quit. Warnings
// raised by the body pass through without the quit.
bool RunRelvDriver(bool report, const std::function<RelvObject(const RelvObject& application)>& body);

// ---- for tests and the README's stand-in notes

// The server program and extra switches it is started with; an empty
// path is the program "relievo-server" beside the running one.
void SetRelievoServerProgram(const CString& path, std::vector<std::string> switches = {});
// Forgets the probe's result.
void ResetRelievoProbe();
// Tells the user what a shown server made. The server has no window of its
// own, so this box is where its result reaches the user.
void ReportRelievoResult(const CString& text);
// The application objects of servers that were made visible, kept until
// the end of the command that showed them.
std::vector<RelvObject> ShownRelievoServers();
// Ends the connections of shown servers (the program's exit does the same).
void CloseShownRelievoServers();
// How the last server whose connection ended exited: its exit code (0 after
// Quit), or -1 when it had to be stopped or is unknown.
int LastRelievoServerExit();

}  // namespace plotix_com
