/*
 * Lets tests drive the sender from outside, check what it sent and answer its dialogs. A
 * LoopbackServer process shares a folder with the test: SetRoutes writes the answers it gives, and
 * the requests it records are read back, split into form parts, decoded and listed as zip entries.
 * A DialogAnswerer works from a timer inside the event loop of the open dialog, so its answers
 * must be queued before the code that opens one is called. Answerers share one list, in which only
 * the newest acts. VirtualDisplay changes DISPLAY for the whole process while it lives.
 */
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>

#include <unistd.h>

namespace vtcrash_test {

// A file that cannot be opened reads as empty, so a caller cannot tell it from an empty one.
// Requests relies on this before the first request is logged.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(data);
}

// Returns the standard output alone. If the program does not start within 10 seconds, the result
// is empty and exitCode keeps the caller's value, so that value should already mean failure where
// it matters.
QByteArray Run(const QString& program, const QStringList& arguments, int* exitCode, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return QByteArray();
    if (!input.isEmpty()) process.write(input);
    // Gives the program its end of input; one that reads to the end would otherwise wait until the
    // time runs out.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QString Python()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

// Uses the characters of Base64 but packs them the other way round: the first of four holds the
// lowest six bits, and the lowest byte comes out first. "NB==" gives 13 | 1 << 6 = 77, the letter
// M. One '=' leaves two bytes of a group, two leave one. The text may hold only the alphabet,
// padding and line ends; an incomplete group at the end is ignored.
QByteArray ReferenceDecode(const QByteArray& text)
{
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QByteArray clean;
    for (const char c : text)
        if (c != '\r' && c != '\n') clean += c;
    QByteArray out;
    for (int i = 0; i + 3 < clean.size(); i += 4) {
        std::uint32_t v = 0;
        int bytes = 3;
        for (int k = 0; k < 4; ++k) {
            const char c = clean[i + k];
            if (c == '=') {
                bytes = std::min(bytes, k - 1);
                continue;
            }
            v |= static_cast<std::uint32_t>(alphabet.indexOf(c)) << (6 * k);
        }
        for (int b = 0; b < bytes; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return out;
}

// Leaves the parsing to a Python script, so the sender's form is judged by a separate reader.
// headers must not contain the request line. If the script prints no valid JSON, the result has no
// parts.
std::vector<FormPart> ParseForm(const QByteArray& headers, const QByteArray& body)
{
    QTemporaryDir folder;
    const QString request = folder.filePath(QStringLiteral("request"));
    WriteAll(request, headers + body);
    const QJsonObject parsed =
        QJsonDocument::fromJson(Run(Python(), {QStringLiteral(VTCRASH_TEST_DATA_DIR "/form_parts.py"), request})).object();
    std::vector<FormPart> parts;
    for (const QJsonValue value : parsed[QStringLiteral("parts")].toArray()) {
        const QJsonObject part = value.toObject();
        parts.push_back(FormPart{part[QStringLiteral("name")].toString(), part[QStringLiteral("filename")].toString(),
                                 part[QStringLiteral("content_type")].toString(),
                                 part[QStringLiteral("encoding")].toString(),
                                 part[QStringLiteral("payload")].toString().toLatin1()});
    }
    return parts;
}

// A certificate makes the server use TLS and Url say https. The port is learned from the first
// line the script prints, read up to its line end because output can come in pieces; the reading
// stops if the process ends or is silent for 10 seconds.
LoopbackServer::LoopbackServer(const QString& certificate, const QString& key) : m_secure(!certificate.isEmpty())
{
    QStringList arguments{QStringLiteral(VTCRASH_TEST_DATA_DIR "/report_server.py"), m_folder.path(),
                          QStringLiteral("--lifetime"), QStringLiteral("300")};
    if (m_secure) arguments << QStringLiteral("--tls") << certificate << key;
    m_process.start(Python(), arguments);
    if (!m_process.waitForStarted(10000)) return;
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(10000)) line += m_process.readAllStandardOutput();
    if (line.startsWith("port=")) m_port = line.mid(5).trimmed().toInt();
}

LoopbackServer::~LoopbackServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString LoopbackServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_secure ? "https" : "http").arg(m_port).arg(path);
}

// Each call replaces all routes. {"GET /a", "x"} becomes "GET /a": {"status": 200, "body": "x"};
// other statuses need extraJson, which holds ready JSON members without outer braces. Only quotes
// and backslashes of a body are escaped, so it must hold no line breaks.
void LoopbackServer::SetRoutes(const std::vector<std::pair<std::string, std::string>>& routes, const std::string& extraJson)
{
    QByteArray json = "{";
    bool first = true;
    for (const auto& [key, body] : routes) {
        if (!first) json += ",";
        first = false;
        QByteArray escaped;
        for (const char c : body) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        json += "\"" + QByteArray::fromStdString(key) + "\": {\"status\": 200, \"body\": \"" + escaped + "\"}";
    }
    if (!extraJson.empty()) json += (first ? "" : ",") + QByteArray::fromStdString(extraJson);
    json += "}";
    WriteAll(m_folder.filePath(QStringLiteral("routes.json")), json);
}

QStringList LoopbackServer::Requests() const
{
    const QString text = QString::fromLatin1(ReadAll(m_folder.filePath(QStringLiteral("requests.log"))));
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QByteArray LoopbackServer::RequestBody(int number) const
{
    return ReadAll(m_folder.filePath(QStringLiteral("%1.body").arg(number)));
}

QByteArray LoopbackServer::RequestHead(int number) const
{
    return ReadAll(m_folder.filePath(QStringLiteral("%1.head").arg(number)));
}

// Follows the report back to its files: form, part TheFile, decoded archive, list of entries. An
// empty object stands for a failure on the way.
QJsonObject ReceivedArchive(const LoopbackServer& server, int request)
{
    const QByteArray head = server.RequestHead(request);
    const QByteArray body = server.RequestBody(request);
    // The line ends on both sides make it match a whole header: without the last one, a body of
    // 120 bytes would match "Content-Length: 1200".
    if (!head.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n")) return QJsonObject();
    for (const FormPart& part : ParseForm(head.mid(head.indexOf("\r\n") + 2), body)) {
        if (part.name != QLatin1String("TheFile")) continue;
        QTemporaryDir folder;
        const QString archive = folder.filePath(QStringLiteral("received.zip"));
        WriteAll(archive, ReferenceDecode(part.payload));
        return QJsonDocument::fromJson(Run(Python(), {QStringLiteral(VTCRASH_TEST_DATA_DIR "/zip_entries.py"), archive}))
            .object();
    }
    return QJsonObject();
}

// The certificates are made at the first call and kept for the whole process. folder is declared
// first, as the lambda writes into it. Callers must look at ok: without openssl, or once a step
// fails, the paths may name no files.
const Certificates& TestCertificates()
{
    static QTemporaryDir folder;
    static Certificates certificates = [] {
        Certificates c;
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !folder.isValid()) return c;
        const auto path = [](const char* name) { return folder.filePath(QString::fromLatin1(name)); };
        int code = 0;
        auto step = [&](const QStringList& arguments) {
            if (code == 0) Run(openssl, arguments, &code);
        };
        step({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Loopback Test CA", "-keyout",
              path("ca.key"), "-out", path("ca.pem")});
        // Makes a key and a request, then signs the request with the CA. The name or address goes
        // in through the extension file, which each call overwrites before its signing step.
        const auto leaf = [&](const char* name, const char* altName) {
            WriteAll(path("ext.cnf"), QByteArray("subjectAltName=") + altName + "\n");
            step({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=loopback", "-keyout",
                  path((std::string(name) + ".key").c_str()), "-out", path((std::string(name) + ".csr").c_str())});
            step({"x509", "-req", "-in", path((std::string(name) + ".csr").c_str()), "-CA", path("ca.pem"), "-CAkey",
                  path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", path("ext.cnf"), "-out",
                  path((std::string(name) + ".pem").c_str())});
        };
        leaf("server", "IP:127.0.0.1");
        WriteAll(path("ext.cnf"), "subjectAltName=IP:127.0.0.1\n");
        step({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=loopback", "-addext",
              "subjectAltName=IP:127.0.0.1", "-keyout", path("self.key"), "-out", path("self.pem")});
        // Signed by the CA but for another name, while self.pem has the right address and no CA
        // behind it, so each gives a client a different reason to refuse.
        leaf("other", "DNS:other.invalid");
        c.ca = path("ca.pem");
        c.serverCert = path("server.pem");
        c.serverKey = path("server.key");
        c.otherCert = path("other.pem");
        c.otherKey = path("other.key");
        c.selfCert = path("self.pem");
        c.selfKey = path("self.key");
        c.ok = code == 0;
        return c;
    }();
    return certificates;
}

// ---- dialogs

namespace {

// Ended so that it takes its lock file and socket away: a server killed
// outright leaves them behind, and every display number they name stays
// taken for later runs on the machine.
void StopServer(QProcess& server)
{
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(2000);
    }
}

}  // namespace

// Finds a free display number, starts Xvfb on it and connects. The first number depends on the
// process, so test processes running together seldom try the same one: process 1234 starts at 90 +
// 34 = 124. On failure m_display stays null and DISPLAY is left alone.
VirtualDisplay::VirtualDisplay()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
    for (int number = 90 + getpid() % 50; number < 190 && !m_display; ++number) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_name = QStringLiteral(":%1").arg(number);
        m_server.start("Xvfb", {m_name, "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!m_server.waitForStarted(5000)) return;
        for (int wait = 0; wait < 100 && !m_display; ++wait) {
            QThread::msleep(50);
            m_display = XOpenDisplay(m_name.toLatin1().constData());
        }
        if (!m_display) StopServer(m_server);
    }
    if (m_display) {
        m_previous = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_name.toLatin1());
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (!m_display) return;
    // Closed while the server still runs: by default Xlib ends the whole process when it finds its
    // connection broken.
    XCloseDisplay(m_display);
    if (m_previous.isEmpty()) qunsetenv("DISPLAY");
    else qputenv("DISPLAY", m_previous);
    StopServer(m_server);
}

VirtualDisplay::XWindow VirtualDisplay::Open(const char* title)
{
    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0);
    XStoreName(m_display, window, title);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    return window;
}

void VirtualDisplay::Close(XWindow window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

// Gives one line for each visible label that needs more height than it has or sticks out of the
// window; an empty result means none was found. A label 40 pixels high whose wrapped text needs 54
// is reported.
QString ClippedTexts(QWidget* window)
{
    QString clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (needed > label->height() || !window->rect().contains(inWindow))
            clipped += label->objectName() + QStringLiteral(": ...") + label->text().right(60) + u'\n';
    }
    return clipped;
}

// Clicks once the answerer's tick has returned: a click that opens another
// modal window must not run inside the tick, whose timer stays blocked
// while it runs.
void Click(QAbstractButton* button)
{
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

QString WindowText(QWidget* window)
{
    if (!window) return QString();
    if (auto* box = qobject_cast<QMessageBox*>(window)) return box->text();
    if (auto* label = window->findChild<QLabel*>(QStringLiteral("id201"))) return label->text();
    return QString();
}

namespace {

using Step = DialogAnswerer::Step;

// The answerers alive, in the order they were made: the last one plays.
std::vector<DialogAnswerer*>& Answerers()
{
    static std::vector<DialogAnswerer*> answerers;
    return answerers;
}

// How long an answer of the test's own may leave a window open.
constexpr qint64 kPatienceMs = 60000;

qint64 NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// WAIT asks to be tried again at the next tick; WRONG fails the test at once. A missing window may
// still come and a disabled button may be enabled, but a window without the button is the wrong
// one. IDOK, which is 1, looks for the object "id1".
Step PressStep(QWidget* window, int controlId)
{
    if (!window) return Step::WAIT;
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(controlId));
    if (!button) return Step::WRONG;
    if (!button->isEnabled()) return Step::WAIT;
    Click(button);
    return Step::DONE;
}

Step PressTextStep(QWidget* window, const QString& text)
{
    if (!window) return Step::WAIT;
    bool found = false;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() != text) continue;
        found = true;
        if (!button->isEnabled()) continue;
        Click(button);
        return Step::DONE;
    }
    return found ? Step::WAIT : Step::WRONG;
}

DialogAnswerer::Check BoxButton(QMessageBox::StandardButton which)
{
    return [which](QWidget* window) {
        if (!window) return Step::WAIT;
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box || !box->button(which)) return Step::WRONG;
        Click(box->button(which));
        return Step::DONE;
    };
}

// A window's name in a failure: its main text, else its title and object name.
std::string Describe(QWidget* window)
{
    QString text = WindowText(window);
    if (text.isEmpty()) text = window->windowTitle() + QStringLiteral(" (") + window->objectName() + u')';
    return text.left(300).toStdString();
}

}  // namespace

// True means that the click is posted, not that it has run. False covers both WAIT and WRONG, so
// inside Then a wrong window is noticed only after a minute.
bool Press(QWidget* window, int controlId) { return PressStep(window, controlId) == Step::DONE; }

bool PressText(QWidget* window, const QString& text) { return PressTextStep(window, text) == Step::DONE; }

// The timer fires only while an event loop runs in this thread; the loop of an open modal dialog
// is enough.
DialogAnswerer::DialogAnswerer() : m_timer(std::make_unique<QTimer>())
{
    Answerers().push_back(this);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
    m_timer->start(20);
}

DialogAnswerer::~DialogAnswerer()
{
    auto& answerers = Answerers();
    answerers.erase(std::remove(answerers.begin(), answerers.end(), this), answerers.end());
}

// After false, the answer is called again at the next tick, so it must bear being repeated, and
// being called with no window.
void DialogAnswerer::Then(Answer answer)
{
    m_answers.push_back([answer](QWidget* window) { return answer(window) ? Step::DONE : Step::WAIT; });
}

// Waits without a time limit, since Tick's patience counts only for an open window. A modal window
// that appears meanwhile fails the test.
void DialogAnswerer::ThenWithoutModal(std::function<bool()> action)
{
    m_answers.push_back([action](QWidget* window) {
        if (window) return Step::WRONG;
        return action() ? Step::DONE : Step::WAIT;
    });
}

void DialogAnswerer::ThenPress(int controlId)
{
    m_answers.push_back([controlId](QWidget* window) { return PressStep(window, controlId); });
}

void DialogAnswerer::ThenPressText(const QString& text)
{
    m_answers.push_back([text](QWidget* window) { return PressTextStep(window, text); });
}

void DialogAnswerer::ThenType(const std::vector<std::pair<int, QString>>& fields, int pressId)
{
    m_answers.push_back([fields, pressId](QWidget* window) {
        if (!window) return Step::WAIT;
        for (const auto& [id, text] : fields) {
            const QString name = QStringLiteral("id%1").arg(id);
            if (auto* line = window->findChild<QLineEdit*>(name)) line->setText(text);
            else if (auto* box = window->findChild<QPlainTextEdit*>(name)) box->setPlainText(text);
            else return Step::WRONG;
        }
        return PressStep(window, pressId);
    });
}

void DialogAnswerer::ThenYes() { m_answers.push_back(BoxButton(QMessageBox::Yes)); }
void DialogAnswerer::ThenNo() { m_answers.push_back(BoxButton(QMessageBox::No)); }
void DialogAnswerer::ThenOk() { m_answers.push_back(BoxButton(QMessageBox::Ok)); }

// Fails the test and closes the window, so that the code waiting in the dialog returns and the run
// can end. From then on m_failed makes Tick close each further window too.
void DialogAnswerer::Unexpected(QWidget* window, const QString& why)
{
    ADD_FAILURE() << "A dialog that the script does not expect (" << why.toStdString() << "): " << Describe(window);
    m_failed = true;
    m_waiting = nullptr;
    // Closed as its close button does, past any question of its own; once
    // the tick has returned, as an answer's click.
    if (auto* dialog = qobject_cast<QDialog*>(window))
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    m_lastWindow = nullptr;
    m_clickPending = true;
    // Ticks stay idle until the queued close has run; otherwise the same window could be reported
    // twice. With the timer as context, the call is dropped if the answerer is gone.
    QMetaObject::invokeMethod(m_timer.get(), [this] { m_clickPending = false; }, Qt::QueuedConnection);
}

// Plays at most one answer per tick, on the active modal window or on none, and moves on only when
// it is DONE.
void DialogAnswerer::Tick()
{
    if (m_clickPending || Answerers().back() != this) return;
    QWidget* window = QApplication::activeModalWidget();
    if (window && !window->isVisible()) return;
    // m_lastWindow is cleared after each answer, so a question that comes back is recorded again,
    // even in the same window object.
    if (window && window != m_lastWindow) {
        m_seen << WindowText(window);
        m_lastWindow = window;
    }
    if (m_failed || m_next >= m_answers.size()) {
        if (window) Unexpected(window, m_failed ? QStringLiteral("after another one") : QStringLiteral("no answer is left"));
        return;
    }
    const Step step = m_answers[m_next](window);
    const QString answer = QStringLiteral("answer %1 of %2").arg(m_next + 1).arg(m_answers.size());
    if (step == Step::WRONG) return Unexpected(window, answer + QStringLiteral(" is not for it"));
    if (step == Step::WAIT) {
        // The clock starts anew when the window waited on changes, even to none, so time spent
        // before a window opened does not count against it.
        if (window != m_waiting) {
            m_waiting = window;
            m_waitingSince = NowMs();
        } else if (window && NowMs() - m_waitingSince > kPatienceMs) {
            Unexpected(window, answer + QStringLiteral(" left it open for a minute"));
        }
        return;
    }
    // Each window is answered once; the pointer is forgotten once it is answered.
    ++m_next;
    m_lastWindow = nullptr;
    m_waiting = nullptr;
    // Posted after the click, so delivered after it.
    m_clickPending = true;
    QMetaObject::invokeMethod(m_timer.get(), [this] { m_clickPending = false; }, Qt::QueuedConnection);
}

}  // namespace vtcrash_test
