// A document whose commands the tests send through its command route as a
// menu click sends them, and whose update handlers they ask.
#pragma once

#include "doc/tests/AppFixture.h"

#include <mfcwnd/CmdUI.h>

class DocCommandTest : public DocTest {
protected:
    void Command(UINT id) { doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(doc.get(), TRUE);
        return ui.m_bEnabled;
    }
};
