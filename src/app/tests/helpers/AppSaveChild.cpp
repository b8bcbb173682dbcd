// A save through the program entry, for the file-size limit test of
// app_tests (run under prlimit --fsize):
//   app_save_child <project path>
// saves a project of some hundred lines over the path and prints whether
// the save succeeded, then each message the user was shown, one a line.
#include "app/PlotixApp.h"

#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"
#include <gtest/gtest.h>

#include "doc/tests/AppFixture.h"

#include <plotix_test/RecordingPresenter.h>

#include <cstdio>

#include <unistd.h>

namespace {

class SaveChildApp : public CPlotixApp {
public:
    explicit SaveChildApp(const char* path) : m_path(path) {}

    BOOL InitInstance() override
    {
        plotix_test::InstalledPresenter presenter;
        RecordingHooks hooks;
        SetDocViewHooks(&hooks);
        CMemoryDocSettings settings;
        SetDocSettings(&settings);
        {
            CPlotixDoc doc;
            doc.EnsureLayer();
            ResetProject(doc);
            for (int i = 0; i < 100; ++i) doc.m_DispList.AddTail(MakeLine(1000.0 * i));
            const bool saved = projectfile::Save(doc, CString::FromUtf8(m_path));
            std::printf("saved=%d\n", saved ? 1 : 0);
        }
        for (const std::string& text : presenter.Shown()) std::printf("%s\n", text.c_str());
        SetDocSettings(nullptr);
        SetDocViewHooks(nullptr);
        return FALSE;
    }

private:
    std::string m_path;
};

}  // namespace

int main(int argc, char** argv)
{
    alarm(60);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) return 2;
    SaveChildApp app(argv[1]);
    AfxWinMain(argc, argv);
    return 0;
}
