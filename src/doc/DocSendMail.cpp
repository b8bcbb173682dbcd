// File Send: the project goes to the desktop's mail client as the
// attachment of a new message. The client is started through xdg-email,
// which knows how each client takes an attachment; without it the command
// is off. When xdg-email fails (no mail client, none that it can start),
// the user is told so when it ends, with what was missing and where the
// copy of the project lies, to attach it by hand.
#include "PlotixDoc.h"

#include "ProjectFile.h"

#include <mfc/Format.h>
#include <mfcwnd/CmdUI.h>
#include <plotix_err/ErrorReporter.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <string>

namespace {

QString Q(const CString& s) { return QString::fromUtf16(s.GetString()); }
CString C(const QString& s) { return CString(reinterpret_cast<const char16_t*>(s.utf16())); }

QString MailClientStarter() { return QStandardPaths::findExecutable(QStringLiteral("xdg-email")); }

void SendMailError(const CString& text)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(text, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

// Why no mail was opened, from how xdg-email ended (its exit codes: 3 no
// tool found to open a mail, 4 the opening failed).
CString MailFailure(int code, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit) return u"xdg-email crashed";
    switch (code) {
        case 3:
            return u"no mail program is set up on this computer (xdg-email found none to start)";
        case 4:
            return u"the mail program could not open a new mail (xdg-email ended with 4)";
        default:
            return CString(mfc::Format(u"xdg-email ended with %d", code));
    }
}

void MailNotOpened(const CString& why, const QString& copy)
{
    SendMailError(CString(u"No mail client could be opened for the mail: ") + why +
                  u".\n\nThe project's copy for the mail is \"" + C(copy) + u"\"; attach it to a mail by hand.");
}

// The attachment's name: the project's title as a file name of its own,
// with the project extension.
QString AttachmentName(const CString& title)
{
    QString name = Q(title).trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) name = QStringLiteral("Project");
    if (!name.endsWith(QStringLiteral(".pjt"), Qt::CaseInsensitive)) name += QStringLiteral(".pjt");
    return name;
}

}  // namespace

void CPlotixDoc::OnFileSendMail()
{
    const QString starter = MailClientStarter();
    if (starter.isEmpty()) {
        SendMailError(u"No mail client can be started: xdg-email was not found.");
        return;
    }
    // A folder of its own, left for the mail client to read the copy from.
    std::string folder = QDir::temp().filePath(QStringLiteral("plotix-mail-XXXXXX")).toStdString();
    if (!::mkdtemp(folder.data())) {
        SendMailError(u"The project could not be copied for the mail: no temporary folder could be made.");
        return;
    }
    const QString copy = QDir(QString::fromStdString(folder)).filePath(AttachmentName(GetTitle()));
    if (!projectfile::SaveCopy(*this, C(copy))) return;
    const QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), Q(GetTitle()),
                                QStringLiteral("--attach"), copy};
    // Watched until it ends, to tell when it failed; it has no parent, so
    // that a mail client still running when the program ends stays.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, copy](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0) return;
                         MailNotOpened(MailFailure(code, status), copy);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, copy](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        MailNotOpened(CString(u"xdg-email could not be started (") + C(process->program()) + u")", copy);
    });
    process->start(starter, arguments);
}

void CPlotixDoc::OnUpdateFileSendMail(CCmdUI* cmdUI) { cmdUI->Enable(!MailClientStarter().isEmpty()); }
