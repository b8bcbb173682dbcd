// Opens the project named on the command line and ends: the whole process
// that project_file_bench times beside cat of the same file. Exit code 0
// when the project opened.
#include "ProjectBenchSupport.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    plotix_err::CErrorReporter::Instance();
    benchsupport::DocServices services;
    plotix::SetAttrServices(&services);
    CMemoryDocSettings settings;
    SetDocSettings(&settings);
    CPlotixDoc doc;
    return projectfile::Open(doc, CString::FromUtf8(argv[1])) ? 0 : 1;
}
