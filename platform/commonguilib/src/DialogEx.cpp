/*
 * Gathers facts about the machine and the libraries in use as lines of text and shows them in a
 * read-only edit box, in a dialog laid out by a template in this code. OnInitDialog asks for the
 * text once, so what the box shows is a snapshot from the moment the dialog opened. The memory
 * line and the screen and platform lines appear only when the system can answer for them.
 */
#include <shrgui/DialogEx.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QtGlobal>

#include <gnu/libc-version.h>
#include <unistd.h>
#include <mfc/QtText.h>

namespace shrgui {

IMPLEMENT_DYNAMIC(CDialogEx, CBCGPDialog)
IMPLEMENT_DYNAMIC(CSystemInfoDlg, CDialogEx)

namespace {

const DlgTemplate kSystemInfoTemplate = {
    CSystemInfoDlg::IDD,
    u"System Information",
    300,
    170,
    u"MS Shell Dlg",
    8,
    {
        {CSystemInfoDlg::IDC_INFO, DlgItemKind::Edit, u"", 7, 7, 286, 136, ES_MULTILINE | ES_READONLY | WS_VSCROLL},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 243, 149, 50, 14},
    },
};

using mfc::FromQ;

}  // namespace

CSystemInfoDlg::CSystemInfoDlg(CWnd* parent) : CDialogEx(kSystemInfoTemplate, parent) {}

CString CSystemInfoDlg::GetSystemInfoText()
{
    QStringList lines;
    lines << QStringLiteral("Operating system: %1").arg(QSysInfo::prettyProductName());
    lines << QStringLiteral("Kernel: %1 %2").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    lines << QStringLiteral("Processor: %1, %2 logical processors")
                 .arg(QSysInfo::currentCpuArchitecture())
                 .arg(QThread::idealThreadCount());
    // sysconf answers -1 for a value it cannot tell, and the memory line is then left out. The
    // product is taken in 64 bits: 4194304 pages of 4096 bytes give 16384 MB.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        lines << QStringLiteral("Memory: %1 MB").arg(static_cast<qint64>(pages) * pageSize / (1024 * 1024));
    // Without a GUI application object the cast gives null, and neither the screen nor the
    // platform is asked for.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            lines << QStringLiteral("Screen: %1 x %2, %3 bits per pixel")
                         .arg(screen->size().width())
                         .arg(screen->size().height())
                         .arg(screen->depth());
        lines << QStringLiteral("Display platform: %1").arg(QGuiApplication::platformName());
    }
    // qVersion names the library loaded at run time, QT_VERSION_STR the headers compiled against;
    // the two can differ.
    lines << QStringLiteral("Qt: %1 (built with %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    lines << QStringLiteral("C library: glibc %1").arg(QString::fromLatin1(gnu_get_libc_version()));
    lines << QStringLiteral("Compiler: %1").arg(QStringLiteral(__VERSION__));
    return FromQ(lines.join(QStringLiteral("\r\n")));
}

BOOL CSystemInfoDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (CWnd* info = GetDlgItem(IDC_INFO)) info->SetWindowText(GetSystemInfoText());
    return TRUE;
}

}  // namespace shrgui
