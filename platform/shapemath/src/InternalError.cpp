#include <shapemath/InternalError.h>

#include <commonlib/Exception.h>

#include <string>

namespace geom {

void ThrowInternalError(const char* file, int line, const char* message)
{
    // the file's name without its folders and extension, as the reports show sources
    std::string name = file ? file : "";
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    shr::ThrowInternalError(shr::GString::FromUtf8("shapemath"), shr::GString::FromUtf8("Geometry/" + name), line,
                            shr::GString::FromUtf8(message ? message : ""));
}

}  // namespace geom
