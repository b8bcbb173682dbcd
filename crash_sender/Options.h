// Start-up of the sender before its first dialog: the prompt defaults, the
// option file "VTCrash.ini" beside the program, the command line and the
// checks that end a run early. Every failure leaves its lines in the state's
// error text; the caller shows them in one error dialog.
//
// The command line is an argument vector: each element is one token. A
// token that begins with "-" is an option; one that begins with "/" is an
// option unless a "/" comes before its first "=" or ":" (then it is an
// absolute file path). Every other token is a report file, taken relative
// to the current folder unless absolute.
#pragma once

#include "SenderState.h"

#include <QStringList>

namespace vtcrash {

extern const char16_t kDefaultPromptDetails[];
extern const char16_t kDefaultPromptEmail[];
extern const char16_t kDefaultRepromptEmail[];

void SetDefaultPrompts(SenderState& state);

// "<program folder>VTCrash.ini".
QString OptionFilePath(const SenderState& state);

// Reads every row from the [VTCrash] section of the option file; missing
// keys keep their values, "|" in a text becomes a line feed.
void ReadOptionsFile(SenderState& state);

// True when `token` (after one leading "/" or "-") starts with `name`, in
// any case, and the character after the name is not a letter, digit or "_".
bool MatchOptionName(const QString& token, const QString& name);

// True when the token is an option rather than a file path (see above).
bool IsOptionToken(const QString& token);

// Applies the tokens (the program path already removed). False, with the
// error text filled, on an unrecognised option or when a relative file path
// meets an unknown current folder (empty `currentFolder`).
bool ParseCommandLine(SenderState& state, const QStringList& tokens, const QString& currentFolder);

// Steps after the command line: report files present, a URL slot chosen,
// product and version given. False when the error text must be shown and
// the run must end.
bool CheckRequiredOptions(SenderState& state);

}  // namespace vtcrash
