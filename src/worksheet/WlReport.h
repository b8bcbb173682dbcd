// How the worksheet layer reports: fixed message texts, range messages, and
// the report operations that hand a message with its source to the host's
// error bridge. Every report returns false so callers can return it.
#pragma once

#include "worksheet/WksLib.h"

class CWnd;
class CException;

namespace wkslib2 {

extern const char16_t* const kModuleName;  // "Wkslib2"
// The source that the dialog helpers and the utilities name in their reports.
extern const char16_t* const kMiscSource;  // "_misc"

// Fixed texts.
extern const char16_t* const kInternalError;
extern const char16_t* const kOutOfMemory;
extern const char16_t* const kMultipleSelections;
extern const char16_t* const kNotEnoughData;

shr::GString MsgCannotInitialize(const shr::GString& name);
shr::GString MsgCannotCreateWindow(const shr::GString& kind);
shr::GString MsgUnknownExportFormat(const shr::GString& name);
shr::GString MsgUnsupportedExportFormat(const shr::GString& name);
shr::GString MsgInvalid(const shr::GString& subject);
shr::GString MsgMissingFile(const shr::GString& name);
shr::GString MsgBadTransform(const shr::GString& equation);

// Range messages: kinds 1 to 8 as the entry checks use them (1 at least,
// 2 above, 3 at least..at most, 4 at least..below, 5 above..at most,
// 6 above..below, 7 at most, 8 below); bounds with "%g".
shr::GString RangeMessage(const shr::GString& subject, int kind, double low, double high);
// The integer variant ("%d"): kinds 1, 2, 3 and 5 only (else an internal error).
shr::GString RangeMessageInt(const shr::GString& subject, int kind, int low, int high);

// Raises the common library's internal error with the layer's module name.
[[noreturn]] void ThrowInternal(const char16_t* file, int line);

bool ReportError(const char16_t* file, int line, const shr::GString& message);
bool ReportWarning(const char16_t* file, int line, const shr::GString& message);
bool ReportFieldWarning(const char16_t* file, int line, CWnd* dialog, int control, const shr::GString& message);
bool ReportSystemError(const char16_t* file, int line, bool asWarning, int systemError);
bool ReportEngineError(const char16_t* file, int line, HWKS window);
// Inside a catch-all handler.
bool ReportCurrentException(const char16_t* file, int line);
bool ReportClassLibraryException(CException* e, const char16_t* module, const char16_t* file, int line);
bool ReportErrorText(const shr::GString& text, const char16_t* module, const char16_t* file, int line);

}  // namespace wkslib2
