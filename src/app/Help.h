// The program's help: topics of the HTML help pages, shown in the browser
// through the application's help with the main frame's help settings.
#pragma once

#include <commonlib/IHelp.h>
#include <mfc/CString.h>
#include <winapi/wintypes.h>

// The program's help: topics of the HTML help pages, shown in the browser.
class CHelp : public shr::IHelp {
public:
    void ShowHelp(const shr::GString& topic, const shr::GString& helpFile) override;
};

// Shows "<help file>::/<topic>"; an empty file means the application's.
void ShowHelpTopic(const CString& topic, const CString& helpFile);
// Shows the help address through the application's help with the main
// frame's help settings; the application's help path is the same afterwards.
void ShowHelpUrl(const CString& url, UINT command, DWORD_PTR data);
