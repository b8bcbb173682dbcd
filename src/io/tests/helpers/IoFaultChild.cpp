// One save or one export through the program's own code, for the failure
// harness of io_tests (ExportFailureTests.cpp), which starts it with the
// failing disk of testing/faultfs preloaded:
//   io_fault_child save <old|new> <project path>
//   io_fault_child export <old|new> <format id> <target path>
//   io_fault_child sheet <old|new> <engine format> <target path>
//   io_fault_child recover
//   io_fault_child serve     (runs of the above, forked; see Serve)
// "old" and "new" draw different drawings on a page in UTM zone 33: the
// old one two lines with the .prj and the world file asked for, the new one
// three lines and an area with only the world file. "recover"
// does what the start of the program does with the folders of the recent
// exports. "sheet" saves a worksheet of the engine (old: two rows, new:
// three) as the worksheet window does. It prints "done=1" or "done=0",
// after a save "modified=1" or
// "modified=0" (whether the project is still to be saved), then each
// message shown, one a line.
#include "IoTestSupport.h"

#include "io/IoExport.h"

#include "doc/ProjectFile.h"
#include "objects/DrawPolygon.h"

#include <plotix_test/RecordingPresenter.h>
#include <sheetlib2/Wks.h>
#include <vtexchange/ExportCommit.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Draw(CPlotixDoc& doc, bool old)
{
    ResetProject(doc);
    doc.m_DataListMgr.ResetToDefaults();
    io_test::UseUtm33(doc.GetTabCalib());
    io_test::AddPagePolyline(doc, {{1, 1}, {2, 3}, {4, 2}})->GetDataAttributes().SetAt(0, u"12.5");
    io_test::AddPagePolyline(doc, {{5, 5}, {6, 6}})->GetDataAttributes().SetAt(0, u"North");
    if (old) return;
    io_test::AddPagePolyline(doc, {{2, 6}, {3, 1}})->GetDataAttributes().SetAt(0, u"South");
    const DPoint2 ring[4] = {{1 * io_test::kInch, 6 * io_test::kInch},
                             {3 * io_test::kInch, 6 * io_test::kInch},
                             {3 * io_test::kInch, 8 * io_test::kInch},
                             {1 * io_test::kInch, 8 * io_test::kInch}};
    doc.m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
        ring, ring, 4, doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(), static_cast<BYTE>(doc.GetCurrentLayerId())));
}

// A worksheet saved in the engine's format: "done=1", or "done=0" and the
// engine's error.
int SaveSheet(bool old, int format, const std::string& path)
{
    wks2::HWKSINST instance = wks2::wksInitialize(wks2::WKSINIT{});
    wks2::HWKS w = wks2::wksCreateWindow(instance);
    const int rows = old ? 2 : 3;
    for (int r = 0; r < rows; ++r) {
        wks2::wksSetCell(w, r, 0, 1.5 * r);
        wks2::wksSetCell(w, r, 1, shr::GString(old ? u"old" : u"new"));
    }
    wks2::WKS_EXPORT_INFO info;
    info.endRow = rows;
    info.endColumn = 2;
    info.fileName = shr::GString(path.c_str());
    info.format = static_cast<wks2::WKS_FILE_FORMAT>(format);
    const bool done = wks2::wksSaveToFile(w, info);
    std::printf("done=%d\n", done ? 1 : 0);
    if (!done) std::printf("not saved: engine error %d\n", wks2::wksGetError(w));
    wks2::wksTerminate(instance);
    return 0;
}

// One save, export or recovery; what it prints goes to the standard output.
int RunJob(const std::vector<std::string>& args)
{
    const std::string mode = args.empty() ? std::string() : args[0];
    if (mode == "sheet" && args.size() == 4) return SaveSheet(args[1] == "old", std::atoi(args[2].c_str()), args[3]);
    if (mode == "recover") {
        std::vector<std::string> problems;
        vtio::RecoverRecentExports(&problems);
        std::printf("done=%d\n", problems.empty() ? 1 : 0);
        for (const std::string& p : problems) std::printf("%s\n", p.c_str());
        return 0;
    }
    if ((mode != "save" || args.size() != 3) && (mode != "export" || args.size() != 4)) return 2;
    const bool old = args[1] == "old";
    plotix_test::InstalledPresenter presenter(plotix_test::kShowBoxes | plotix_test::kAllowRepeats);
    RecordingHooks hooks;
    SetDocViewHooks(&hooks);
    CMemoryDocSettings settings;
    SetDocSettings(&settings);
    bool done = false;
    std::string after;
    {
        CPlotixDoc doc;
        doc.EnsureLayer();
        Draw(doc, old);
        if (mode == "save") {
            doc.SetModifiedFlag(TRUE);
            done = projectfile::Save(doc, CString::FromUtf8(args[2]));
            after = doc.IsModified() ? "modified=1\n" : "modified=0\n";
        } else {
            CIoExport exporter(doc);
            exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", old ? u"1" : u"0");
            exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
            // A small image: the harness runs it once for each file operation.
            exporter.GetIoManager().SetOption(u"Width", u"64");
            exporter.GetIoManager().SetOption(u"Height", u"48");
            done = exporter.ExportToFile(CString::FromUtf8(args[3]), CString::FromUtf8(args[2]), false);
        }
    }
    std::printf("done=%d\n%s", done ? 1 : 0, after.c_str());
    for (const std::string& text : presenter.Shown()) std::printf("%s\n", text.c_str());
    SetDocSettings(nullptr);
    SetDocViewHooks(nullptr);
    return 0;
}

// Serves runs, one a line of the standard input, each in a process forked
// from this one (which spares each run the start of the program): the
// fields, separated by tabs, are the operation to act on ("warm": a run in
// this process, without failures), the action, the
// folder, the interposer's report file, the file for what the run prints,
// then the arguments of the run. For each it prints "end <exit code>
// <signal>".
int Serve()
{
    using Arm = void (*)(const char*, unsigned long, const char*, const char*);
    using Count = void (*)();
    const auto arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "faultfs_arm"));
    const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "faultfs_report_count"));
    if (!arm || !count) return 3;
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (fields.size() < 6) return 2;
        if (fields[0] == "warm") {
            // A run in this process itself, so that what a run sets up once
            // (the drivers, the systems, the fonts) is there for the next.
            const int saved = ::dup(STDOUT_FILENO);
            const int out = ::open(fields[4].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (saved < 0 || out < 0 || ::dup2(out, STDOUT_FILENO) < 0) return 4;
            const int rc = RunJob(std::vector<std::string>(fields.begin() + 5, fields.end()));
            ::dup2(saved, STDOUT_FILENO);
            ::close(out);
            ::close(saved);
            std::printf("end %d 0\n", rc);
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = ::open(fields[4].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) _exit(4);
            arm(fields[2].c_str(), std::strtoul(fields[0].c_str(), nullptr, 10), fields[1].c_str(), fields[3].c_str());
            const int rc = RunJob(std::vector<std::string>(fields.begin() + 5, fields.end()));
            std::fflush(stdout);
            count();
            _exit(rc);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return 5;
        std::printf("end %d %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                    WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    alarm(600);
    setvbuf(stdout, nullptr, _IONBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve();
    return RunJob(std::vector<std::string>(argv + 1, argv + argc));
}
