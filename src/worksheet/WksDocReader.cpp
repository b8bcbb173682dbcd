#include "worksheet/WksDocReader.h"

namespace wkslib2 {

void InstallDataFileReader()
{
    SetWksDocFactory([] { return std::unique_ptr<IDataWorksheet>(new CWksDocReader); });
}

}  // namespace wkslib2
