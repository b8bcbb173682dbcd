// Number to text, text to number and transpose of the selected cells.
#pragma once

#include "worksheet/WksLib.h"
#include "worksheet/WlDialog.h"

class CWnd;

namespace wkslib2 {

// The Number to Text options, remembered for the process.
struct NumberToTextOptions {
    std::uint32_t dialogId = 19172;
    bool fixedDigits = true;
    std::uint32_t digits = 5;
    bool leadingZeros = true;
};
NumberToTextOptions& NumberToTextRemembered();

bool TextToNumberCommand(HWKS window, CWnd* parent);
bool NumberToTextCommand(HWKS window, CWnd* parent);
bool TransposeCommand(HWKS window, CWnd* parent);

class NumberToTextDlgHandler : public wlDlgHandler {
public:
    NumberToTextDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    const HelpPair* HelpTable() const override;
    UINT HelpId() const override;
    INT_PTR Handle();

private:
    void EnableDigits();
    NumberToTextOptions* m_options;
};

}  // namespace wkslib2
