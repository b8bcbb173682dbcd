// Opens the project named on the command line and ends: the whole process
// that project_file_bench times beside cat of the same file. Without an
// argument it sets up the same services and ends, so that the start can be
// taken off the open. Exit code 0 when the project opened (or nothing was
// asked).
#include "ProjectBenchSupport.h"

int main(int argc, char** argv)
{
    if (argc > 2) return 2;
    plotix_err::CErrorReporter::Instance();
    benchsupport::DocServices services;
    plotix::SetAttrServices(&services);
    CMemoryDocSettings settings;
    SetDocSettings(&settings);
    CPlotixDoc doc;
    if (argc == 1) return 0;
    return projectfile::Open(doc, CString::FromUtf8(argv[1])) ? 0 : 1;
}
