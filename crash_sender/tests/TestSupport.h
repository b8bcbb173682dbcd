// Helpers of the sender's tests: temporary folders, files, a loopback
// report server (tests/data/report_server.py) and an answerer that plays
// the user for modal dialogs.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;
class QAbstractButton;
class QJsonObject;
class QTimer;
class QWidget;

namespace vtcrash_test {

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& data);
// Runs a program and returns its standard output (empty on a failure to start).
QByteArray Run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
               const QByteArray& input = QByteArray());
QString Python();

// Decodes the report server's Base64, written here from its rule: four
// characters make v = c0 + 64 c1 + 4096 c2 + 262144 c3, whose low, middle
// and high bytes are the data; "=" ends a group early; line breaks are
// skipped.
QByteArray ReferenceDecode(const QByteArray& text);

// The parts of a stored multipart request (header block and body), as
// Python's mail parser reads them: name to (encoding, payload as sent).
struct FormPart {
    QString name, filename, contentType, encoding;
    QByteArray payload;
};
std::vector<FormPart> ParseForm(const QByteArray& headers, const QByteArray& body);

// A report server on 127.0.0.1, stopped when this object ends.
class LoopbackServer {
public:
    // Empty `certificate` for plain HTTP.
    explicit LoopbackServer(const QString& certificate = QString(), const QString& key = QString());
    ~LoopbackServer();

    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    QString Url(const QString& path) const;  // "http(s)://127.0.0.1:<port><path>"

    // Answers of the server: "METHOD /target" to a body (status 200).
    void SetRoutes(const std::vector<std::pair<std::string, std::string>>& routes,
                   const std::string& extraJson = std::string());
    // "METHOD target" lines of the requests so far.
    QStringList Requests() const;
    QByteArray RequestBody(int number) const;  // from 1
    QByteArray RequestHead(int number) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_secure;
    int m_port = 0;
};

// The report that the form of a stored POST request carries: the request's
// head and body agree on the length, and the "TheFile" part decodes to a
// ZIP archive. Returns the archive as tests/data/zip_entries.py lists it
// ({"bad": ..., "entries": [...]}), or an empty object when any of that fails.
QJsonObject ReceivedArchive(const LoopbackServer& server, int request);

// Certificates made by openssl once per test program: a CA, a server
// certificate for 127.0.0.1 signed by it, one for another host name, and a
// self-signed one for 127.0.0.1.
struct Certificates {
    QString ca, serverCert, serverKey, otherCert, otherKey, selfCert, selfKey;
    bool ok = false;
};
const Certificates& TestCertificates();

// An X server of its own (Xvfb) for a test, made the display of the
// process and of the programs it starts; Ok() is false without Xvfb.
// Windows opened here carry titles, as other programs' windows would.
class VirtualDisplay {
public:
    using XWindow = unsigned long;
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Ok() const { return m_display != nullptr; }
    QString Name() const { return m_name; }
    XWindow Open(const char* title);
    void Close(XWindow window);

private:
    QProcess m_server;
    QString m_name;
    QByteArray m_previous;
    ::_XDisplay* m_display = nullptr;
};

// Plays the user: every 20 ms the active modal window is recorded and
// handed to the next answer of the queue (an answer that returns false
// leaves the window open for the next tick). Windows are recorded by their
// main texts. Of the answerers alive, the one made last plays.
//
// A dialog that the script does not expect fails the case at once and is
// closed, as are the ones after it, so that the run ends: one that shows
// when no answer is left, one that an answer of the kit cannot take (a
// button or field that the window lacks, a message box's button given to
// another window, a window where none was to show), and one that an
// answer of the test's own leaves open for a minute.
class DialogAnswerer {
public:
    using Answer = std::function<bool(QWidget* window)>;
    DialogAnswerer();
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    void Then(Answer answer);
    // Runs when no modal window is open (the answer gets null), e.g. to
    // press Cancel in the modeless progress window.
    void ThenWithoutModal(std::function<bool()> action);
    // Presses the button with that control id (object name "id<n>") or that text.
    void ThenPress(int controlId);
    void ThenPressText(const QString& text);
    // Types into a text control, then presses.
    void ThenType(const std::vector<std::pair<int, QString>>& fields, int pressId);
    // Answers a message box with Yes, No or OK.
    void ThenYes();
    void ThenNo();
    void ThenOk();

    // Texts seen, one entry per window: the text of its control 201, or the
    // message box text.
    const QStringList& Seen() const { return m_seen; }
    int Pending() const { return static_cast<int>(m_answers.size() - m_next); }

    // What an answer makes of the window it is given: answered, not yet
    // (the window stays for the next tick), or not the window it is for.
    enum class Step { DONE, WAIT, WRONG };
    using Check = std::function<Step(QWidget* window)>;

private:
    void Tick();
    void Unexpected(QWidget* window, const QString& why);

    std::vector<Check> m_answers;
    std::size_t m_next = 0;
    QStringList m_seen;
    QWidget* m_lastWindow = nullptr;
    // An answer's click is queued: nothing is answered until it has run,
    // or a late tick would give the next answer to the same window.
    bool m_clickPending = false;
    // Once a dialog came that the script did not expect, every one is closed.
    bool m_failed = false;
    // The window that the next answer has left open, since when (ms).
    QWidget* m_waiting = nullptr;
    qint64 m_waitingSince = 0;
    std::unique_ptr<QTimer> m_timer;
};

// The labels of the window whose text does not show whole inside the
// window at its size (name and end of text, one a line); empty when all do.
QString ClippedTexts(QWidget* window);

// The main text of a dialog window (control 201) or a message box.
QString WindowText(QWidget* window);

void Click(QAbstractButton* button);

// Presses a button of the window by control id; false when there is none.
bool Press(QWidget* window, int controlId);
bool PressText(QWidget* window, const QString& text);

}  // namespace vtcrash_test
