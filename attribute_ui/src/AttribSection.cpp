/*
 * Moves whole sections of a profile file to and from memory as one block of NUL-terminated lines,
 * which callers walk or build themselves.
 */
#include "AttribSection.h"

#include "LocalUtil.h"

#include <plvc/LibraryState.h>

#include <winapi/Profile.h>

namespace plvc {

namespace {
constexpr DWORD kSectionBuffer = 32767;
}

CString AttribFilePath(const char16_t* path) { return path ? CString(path) : GetLibraryState().attribFilePath; }

bool ReadAttribSection(const char16_t* section, const CString& file, std::vector<char16_t>& block)
{
    block.assign(kSectionBuffer, 0);
    // The call answers the buffer size less two when the section did not fit, so exactly 32765
    // means the text was cut off.
    if (GetPrivateProfileSectionW(section, block.data(), kSectionBuffer, file) == kSectionBuffer - 2)
        return ErrorBox(17871, file);
    return true;
}

const char16_t* SplitAttribLine(const char16_t* line, int maxName, char16_t* name)
{
    int k = 0;
    while (k < maxName && line[k] && line[k] != u'=') {
        name[k] = line[k];
        ++k;
    }
    name[k] = 0;
    return line[k] == u'=' ? line + k + 1 : nullptr;
}

void WriteAttribSection(const char16_t* section, const CString& file, std::u16string block)
{
    block += u'\0';
    WritePrivateProfileSectionW(section, block.c_str(), file);
}

}  // namespace plvc
