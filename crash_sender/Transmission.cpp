/*
 * Carries one attempt from packing to verdict, with DoSendRerport calling the other steps in
 * order. Failures are collected as text in the shared SenderState, while progress and server
 * messages go through SenderUi. The two static callbacks link the packing and HTTP code back to
 * the dialog: they refresh it, let Qt handle clicks and report whether the user cancelled.
 * VerifyServer has to succeed before the post, because it opens the session the post uses and
 * settles the URL slot.
 */
#include "Transmission.h"

#include "Common/HttpUtil.h"
#include "Dialogs.h"
#include "FormEncoder.h"
#include "ReportContents.h"
#include "ZipWriter.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace vtcrash {

const char kHelloMarker[] = "<!--vti-hello-->";
const char kSuccessMarker[] = "<!--vti-success-start-->";
const char kErrorMarker[] = "<!--vti-error-start-->";

namespace {

// 8-bit texts reach the user byte by byte.
QString Widen(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<int>(text.size())); }

bool Find(std::string_view body, const char* marker, std::size_t& end)
{
    const std::size_t at = body.find(marker);
    if (at == std::string_view::npos) return false;
    // Moves past the marker, to where the server's message begins; on a miss the caller's value
    // stays untouched.
    end = at + std::strlen(marker);
    return true;
}

// The width of 4 pads small values, so 7.5 gives " 7.5%" and 100 gives "100.0%".
QString Percentage(double percent) { return QString::asprintf("%4.1f%%", percent); }

}  // namespace

// Works on pointer and length, so the body needs no terminator. For "<!--vti-error-start-->Disk
// full<br>" the marker is 22 characters long, start becomes 22, the next "<" is at 31, and the
// message is "Disk full" with kind Refused. A null body or one without either marker stays
// Unreadable.
Verdict ReadVerdict(const char* body, std::size_t length)
{
    Verdict verdict;
    if (!body) return verdict;
    const std::string_view text(body, length);
    std::size_t start = 0;
    if (Find(text, kSuccessMarker, start)) verdict.kind = Verdict::Success;
    else if (Find(text, kErrorMarker, start)) verdict.kind = Verdict::Refused;
    else return verdict;
    // Without a further "<" the search gives npos, and the minimum turns that into the end of the
    // body.
    const std::size_t end = std::min(text.find('<', start), text.size());
    verdict.message.assign(text.substr(start, end - start));
    return verdict;
}

bool IsHelloReply(const char* body, std::size_t length)
{
    return body && length > 0 && std::string_view(body, length).find(kHelloMarker) != std::string_view::npos;
}

void ReportTransmission::Show(const QString& text)
{
    // Does nothing when no progress dialog is open, and otherwise sets the bar back to 0 for the
    // new step.
    if (m_ui.IsProgressOpen()) m_ui.SetProgress(text, 0);
}

// "<label>(<line>) Error Code <code>, Reason:  <text>" and the system message.
void ReportTransmission::AppendErrorLine(bool breakBeforeReason)
{
    m_state.errorText += QStringLiteral("%1(%2) Error Code %3,%4Reason:  %5\n")
                             .arg(Widen(m_http.GetErrorLabel()))
                             .arg(m_http.GetErrorLine())
                             .arg(m_http.GetErrorCode())
                             .arg(breakBeforeReason ? QStringLiteral("\n") : QStringLiteral(" "),
                                  QString::fromLatin1(CHttpUtil::ErrorText(m_http.GetErrorCode())));
    if (!m_http.GetErrorMessage().empty())
        m_state.errorText += QStringLiteral("System Message:  ") + Widen(m_http.GetErrorMessage()) + u'\n';
}

// A false result does not always come with new error text: a cancelled packing adds none, and a
// refusal has already been shown to the user in the server's words.
bool ReportTransmission::DoSendRerport()
{
    if (!m_ui.IsProgressOpen()) m_ui.OpenProgress(QStringLiteral("Initializing"));
    Show(QStringLiteral("Compressing data for transmission"));
    // ZipUpFiles has recorded its own error text and set the stop flag where it applies, so
    // nothing is added here.
    if (!ZipUpFiles()) return false;

    // The archive is read as the body goes out, a block at a time.
    if (!QFile(m_state.archivePath).open(QIODevice::ReadOnly)) {
        // The file object in the test is a temporary that closes again at once; it only proves
        // that the archive can be opened before a server is contacted.
        m_state.errorText += QStringLiteral("Failed reading temporary file '") + m_state.archivePath + QStringLiteral("'\n");
        return false;
    }

    Show(QStringLiteral("Encoding data for transmission"));
    CMultiFormEncoder encoder;
    {
        CMultFormChunk file;
        file.name = "TheFile";
        file.filename = "crash.zip";
        file.contentType = "application/octet-stream";
        file.transferEncoding = "base64";
        // The chunk is given the path, not the contents, so the archive has to stay on disk until
        // the post has finished.
        file.SetFile(QFile::encodeName(m_state.archivePath).toStdString());
        encoder.AddChunk(std::move(file));
        for (const char* field : {"Product", "Version"}) {
            CMultFormChunk chunk;
            chunk.name = field;
            // The form fields keep their mixed case, while the option table is keyed in upper
            // case: field "Product" takes its value from row "PRODUCT".
            const std::string value = WideToEscapedAscii(m_state.Text(QString::fromLatin1(field).toUpper()));
            chunk.SetData(value.data(), value.size());
            encoder.AddChunk(std::move(chunk));
        }
        CMultFormChunk submit;
        submit.name = "Submit";
        submit.SetData("Submit", 6);
        encoder.AddChunk(std::move(submit));
    }
    // Encoding comes before the headers and the body size are asked for further down.
    if (!encoder.Encode()) {
        m_state.errorText += QStringLiteral("Failed encoding data for transmission.\n");
        return false;
    }

    Show(QStringLiteral("Verifying communication with server"));
    m_http.ClearError();
    // Set before the first VerifyServer, so that the hello request and the post both report to the
    // dialog. Nothing here resets the pointers, so this object has to exist for as long as m_http
    // may call back.
    m_http.m_statusCallback = &ReportTransmission::HttpProgress;
    m_http.m_statusUser = this;
    // Remembered so that a round in which no server answers leaves the slot where it was. After a
    // success the slot stays on the server that answered, and a later attempt begins there.
    const int start = m_state.urlSlot;
    while (!VerifyServer()) {
        int next = -1;
        // Takes the next filled slot and skips empty ones: with slot 0 failing, URL1 empty and
        // URL2 set, next becomes 2. The search only goes upwards and does not wrap round, so the
        // loop ends after slot 9 at the latest.
        for (int slot = m_state.urlSlot + 1; slot < kUrlSlots && next < 0; ++slot)
            if (!m_state.Url(slot).isEmpty()) next = slot;
        if (next < 0) {
            // VerifyServer clears the error text on each call, so what is shown here describes the
            // last server tried, not the earlier ones.
            if (m_state.errorText.isEmpty()) m_state.errorText += QStringLiteral("Unable to establish communication with server.");
            m_ui.ShowError();
            m_state.urlSlot = start;
            return false;
        }
        m_state.urlSlot = next;
    }

    Show(QStringLiteral("Transmitting data to server"));
    // The hello request left "?hello" on the URL; the form goes to the plain address of the same
    // slot.
    m_http.SetUrl(WideToEscapedAscii(m_state.Url(m_state.urlSlot)).c_str());
    // The body is encoded block by block as it goes out.
    const std::string& headers = encoder.Headers();
    // The encoder is captured by reference, so this reader may only be called while the encoder of
    // this attempt exists. The offset lets any part of the body be asked for.
    const CHttpUtil::BodyReader body = [&encoder](std::uint64_t offset, char* out, std::size_t size) {
        return encoder.ReadBody(offset, out, size);
    };
    // The full body size is passed in advance although the body itself is produced in blocks, so
    // BodySize has to agree with what ReadBody delivers.
    if (m_http.Post(body, static_cast<std::int64_t>(encoder.BodySize()), headers.data(),
                    static_cast<std::int64_t>(headers.size())) != HTTPUTIL_ERR_NONE) {
        m_state.errorText += m_http.GetErrorCode() == HTTPUTIL_ERR_ABORT
                                 ? QStringLiteral("The error report was not successfully transmitted because the CANCEL "
                                                  "button was clicked before the transmission was completed.")
                                 : QStringLiteral("Failed transmitting data to server");
        m_state.errorText += u'\n';  // the error line starts a line of its own
        AppendErrorLine(false);
        return false;
    }

    Show(QStringLiteral("Checking response from server"));
    const Verdict verdict = ReadVerdict(m_http.GetResponse(), static_cast<std::size_t>(m_http.GetResponseLength()));
    switch (verdict.kind) {
    case Verdict::Success:
        // The progress dialog is closed before the message box opens, since the attempt is
        // complete.
        m_ui.CloseProgress();
        m_ui.ShowTextBox(QStringLiteral("The report was successfully transmitted to Vantrel Software.  The response "
                                        "message from the server is displayed in the space below."),
                         Widen(verdict.message), false, false);
        return true;
    // No error text is added, because the box already shows the server's own message.
    case Verdict::Refused:
        m_ui.ShowTextBox(QStringLiteral("ATTENTION:  The error report was not successfully transmitted to Vantrel "
                                        "Software.  The response message from the server is displayed in the space below."),
                         Widen(verdict.message), false, false);
        return false;
    case Verdict::Unreadable: break;
    }
    // Reached when the post itself went through but the reply held neither marker.
    m_state.errorText += QStringLiteral("Failed receiving response from server.\n");
    m_state.errorText += QStringLiteral("Communication with server terminated unexpectedly.\n");
    return false;
}

bool ReportTransmission::ZipUpFiles()
{
    QString folder;
    // The folder's name is not used further here; the call checks that there is one before the
    // path is formed.
    if (!TemporaryFolder(folder)) {
        m_state.errorText += QStringLiteral("Failed getting system temporary directory.");
        return false;
    }
    // The archive of an earlier attempt (a copy of the dump) goes before a new one is made.
    DeleteTemporaryFile(m_state.archivePath);
    m_state.archivePath = TemporaryPath(m_state, "~vtcrash", ".zip");
    int failedIndex = -1;
    QString details;
    // Excluded files are already left out, so failedIndex counts within this list and not within
    // reportFiles.
    const std::vector<QString> inputs = m_state.IncludedFiles();
    const int result = ZipFiles(m_state.archivePath, inputs, &ReportTransmission::ZipProgress, this, true, true,
                                failedIndex, details);
    switch (result) {
    // Details on success are warnings: the user is told that something may be missing, and the
    // archive is still sent.
    case kZipOk:
        if (!details.isEmpty())
            m_ui.ShowMessage(QStringLiteral("ATTENTION:  One or more additional errors occurred while preparing the error "
                                            "report for transmission.  The error report will still be transmitted, but "
                                            "some information may be missing from the report.\n") +
                             details);
        return true;
    case kZipNoMemory: m_state.errorText += QStringLiteral("Not enough memory to prepare ZIP data.\n"); break;
    // Cancelling is the user's choice, so it leaves both the error text and the stop flag alone.
    case kZipCancelled: return false;
    case kZipIoError:
        m_state.errorText += QStringLiteral("I/O error writing file '") + m_state.archivePath + QStringLiteral("'\n") + details;
        break;
    case kZipCannotOpen:
        // A negative index means the archive itself could not be created. Otherwise it names the
        // input at fault, so 2 stands for the third included file.
        if (failedIndex < 0)
            m_state.errorText += QStringLiteral("Failed creating file'") + m_state.archivePath + QStringLiteral("'\n") + details;
        else
            m_state.errorText += QStringLiteral("Failed opening file '") + inputs[static_cast<std::size_t>(failedIndex)] +
                                 QStringLiteral("' while creating '") + m_state.archivePath + QStringLiteral("'\n") + details;
        break;
    default: m_state.errorText += QStringLiteral("Internal error.\n"); break;
    }
    // The cases that break out of the switch end here and set the stop flag; success and
    // cancelling have returned before.
    m_state.stop = true;
    return false;
}

bool ReportTransmission::VerifyServer()
{
    // Starts each server with a clean slate, so after a success no message from a server tried
    // earlier is left over.
    m_state.errorText.clear();
    const QString url = m_state.Url(m_state.urlSlot);
    // Only the request carries the "?hello" suffix; the messages below name the configured address
    // without it.
    if (m_http.SetUrl(WideToEscapedAscii(url + QStringLiteral("?hello")).c_str()) != HTTPUTIL_ERR_NONE) {
        m_state.errorText += QStringLiteral("Bad URL '") + url + QStringLiteral("'\n");
        return false;
    }
    if (m_http.StartSession() != HTTPUTIL_ERR_NONE) {
        m_state.errorText += QStringLiteral("Failed opening session with server '") + url + QStringLiteral("'\n") +
                             QStringLiteral("Unable to establish communication.\n");
        AppendErrorLine(true);
        return false;
    }
    const int got = m_http.Get();
    // Handled before the general failure, so that a cancel is reported in plain words without an
    // error code line.
    if (got == HTTPUTIL_ERR_ABORT) {
        m_state.errorText += QStringLiteral("The error report was not successfully transmitted because the CANCEL button "
                                            "was clicked while attempting to establish communication with the server.");
        return false;
    }
    // An empty reply counts as a failure even when the request itself reported no error.
    if (got != HTTPUTIL_ERR_NONE || m_http.GetResponseLength() == 0) {
        m_state.errorText += QStringLiteral("Failed receiving response from server '") + url + QStringLiteral("'\n") +
                             QStringLiteral("Unable to establish communication.\n");
        AppendErrorLine(false);
        return false;
    }
    // Any answer without the marker, such as an ordinary web page, means that this address is not
    // a report server, however well the request went.
    if (!IsHelloReply(m_http.GetResponse(), static_cast<std::size_t>(m_http.GetResponseLength()))) {
        m_state.errorText += QStringLiteral("Unexpected response from server '") + url + QStringLiteral("'\n") +
                             QStringLiteral("Unable to establish communication.\n");
        AppendErrorLine(false);
        return false;
    }
    return true;
}

// Returns false once the user has cancelled. While the status is only waiting, the dialog's text
// stays as it is, but events are still handled.
bool ReportTransmission::HttpProgress(void* user, int status, const char*, std::int64_t done, std::int64_t total)
{
    auto* self = static_cast<ReportTransmission*>(user);
    if (status != HTTPUTIL_STATUS_WAITING) {
        static const char* const kTexts[] = {"Initiating communication to server.", "Opening request to server.",
                                             "Sending request to server.",          "Receiving response headers from server.",
                                             "Receiving response data from server.", "Reading POST headers from server.",
                                             "Sending data to server."};
        // A status outside 0 to 6 shows "..." instead of reading past the table.
        const QString text = QString::fromLatin1(status >= 0 && status < 7 ? kTexts[status] : "...");
        // An unknown total of 0 gives 0 percent and avoids a division by zero; then the text is
        // shown without a figure. With 512 of 2048 bytes done the second line reads "25.0%".
        const double percent = total != 0 ? static_cast<double>(done) / static_cast<double>(total) * 100.0 : 0.0;
        if (self->m_ui.IsProgressOpen())
            self->m_ui.SetProgress(percent > 0 ? text + u'\n' + Percentage(percent) + u'\n' : text + u'\n', percent);
    }
    // Cancel clicks arrive only while events are processed, so this comes before the cancel check;
    // without it the dialog would also stop repainting during a long transfer.
    QCoreApplication::processEvents();
    return !self->m_ui.ProgressCancelled();
}

// Here the total comes before the amount done, the reverse of HttpProgress, so the two parameter
// lists must not be mixed up.
bool ReportTransmission::ZipProgress(void* user, const QString&, std::int64_t total, std::int64_t done)
{
    auto* self = static_cast<ReportTransmission*>(user);
    const double percent = total != 0 ? static_cast<double>(done) / static_cast<double>(total) * 100.0 : 0.0;
    if (self->m_ui.IsProgressOpen())
        self->m_ui.SetProgress(percent > 0 ? QStringLiteral("Compressing \n") + Percentage(percent) + u'\n'
                                           : QStringLiteral("Compressing"),
                               percent);
    // As in HttpProgress, events are handled first so that a click made during packing already
    // counts in this call's answer.
    QCoreApplication::processEvents();
    return !self->m_ui.ProgressCancelled();
}

}  // namespace vtcrash
