// File Send: the project goes to the desktop's mail client as the
// attachment of a new message. The client is started through xdg-email,
// which knows how each client takes an attachment; without it the command
// is off. When xdg-email fails (no mail client, none that it can start),
// the user is told so when it ends.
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
                     [process](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status == QProcess::NormalExit && code == 0) return;
                         SendMailError(CString(u"No mail client could be opened for the mail: ") +
                                       C(process->program()) +
                                       (status == QProcess::NormalExit ? CString(mfc::Format(u" ended with %d.", code))
                                                                       : CString(u" crashed.")));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        SendMailError(CString(u"The mail client could not be started (") + C(process->program()) + u").");
    });
    process->start(starter, arguments);
}

void CPlotixDoc::OnUpdateFileSendMail(CCmdUI* cmdUI) { cmdUI->Enable(!MailClientStarter().isEmpty()); }
