// The sender's tests run under one Qt application on the offscreen
// platform, with the registry and the temporary folder in a folder of
// their own and no proxy between them and their loopback servers.
#include <winapi/Registry.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    QTemporaryDir scratch;
    winapi::SetRegistryFolder((scratch.path() + QStringLiteral("/registry")).toStdString());
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(vtcrash);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
