/*
 * Shows help topics through the application's HtmlHelp. ShowHelp passes its strings on to
 * ShowHelpTopic, which joins file and topic into one address, and ShowHelpUrl lends that address
 * to the application as its help path while the call lasts.
 */
#include "Help.h"

#include "PlotixApp.h"

#include "view/MainFrm.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"

#include <commonlib/Logger.h>
#include <mfc/Format.h>

void CHelp::ShowHelp(const shr::GString& topic, const shr::GString& helpFile)
{
    ShowHelpTopic(CString(topic), CString(helpFile));
}

void ShowHelpTopic(const CString& topic, const CString& helpFile)
{
    shr::g_Logger.SendVA(4, u"Help request: file=%s, topic=%s", helpFile, topic);
    CWinApp* app = AfxGetApp();
    // With "app.chm" as the application's path, an empty file and the topic "a.htm" give
    // "app.chm::/a.htm".
    const CString file = helpFile.IsEmpty() && app ? app->m_pszHelpFilePath : helpFile;
    const CString url = file + CString(u"::/") + topic;
    CPlotixApp* papp = CPlotixApp::Get();
    if (papp && papp->GetSettingInt(u"Settings", u"Show help id", 0) != 0) {
        if (CPlotixStatusBar* bar = GetPlotixStatusBar())
            bar->SetPaneTextIfCreated(3, CString(mfc::Format(u"Help URL = \\%s", topic).c_str()).GetString());
    }
    ShowHelpUrl(url, 0, 0);
}

void ShowHelpUrl(const CString& url, UINT command, DWORD_PTR data)
{
    CPlotixApp* app = CPlotixApp::Get();
    if (!app) return;
    CPlotixView* view = app->GetView(false);
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CFrameWnd* top = frame ? frame->GetTopLevelFrame() : nullptr;
    if (!top || top != static_cast<CFrameWnd*>(app->GetMainFrame())) {
        app->HtmlHelp(data, command);
        return;
    }
    // The path is put back on the normal way out and on an exception, because ShowHelpTopic builds
    // later addresses from it.
    const CString savedPath = app->m_pszHelpFilePath;
    app->m_pszHelpFilePath = url;
    try {
        app->HtmlHelp(data, command);
    } catch (...) {
        app->m_pszHelpFilePath = savedPath;
        throw;
    }
    app->m_pszHelpFilePath = savedPath;
}
