// The module that the import and export commands name in their reports.
#pragma once

inline constexpr const char16_t* kIoModule = u"Plotix";
