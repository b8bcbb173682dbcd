// The sender's tests run under one Qt application on the offscreen
// platform, with the registry and the temporary folder in a folder of
// their own and no proxy between them and their loopback servers.
#include <winapi/Registry.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_standard = nullptr;

// The offscreen platform reports every window move it cannot make.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_standard) g_standard(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    QTemporaryDir scratch;
    winapi::SetRegistryFolder((scratch.path() + QStringLiteral("/registry")).toStdString());
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    g_standard = qInstallMessageHandler(QuietHandler);
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(vtcrash);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
