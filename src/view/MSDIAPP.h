// The application base between the class library's application and the
// program's: one project per process, shown in as many view windows as
// wanted. Every way of opening a project (New, Open, the recent-file list,
// the shell) first closes the project that is open.
#pragma once

#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/WinApp.h>
#include <mfcwnd/Frame.h>

#include <memory>

class IDocViewHooks;
class IObjectView;

class CMSDIWinApp : public CWinApp {
    DECLARE_DYNAMIC(CMSDIWinApp)
    DECLARE_MESSAGE_MAP()
public:
    explicit CMSDIWinApp(LPCTSTR appName = nullptr);
    ~CMSDIWinApp() override;

    // Opens the file (or a new project when path is null) after closing the
    // open one; the document, or null.
    CDocument* OpenDocumentFile(LPCTSTR path) override;
    // Asks to save, then closes the open project; FALSE when the user cancelled.
    virtual BOOL CloseCurrentDocument();
    virtual CFrameWnd* CreateOrActivateFrame(CRuntimeClass* viewClass, CDocument* doc);
    CFrameWnd* CreateFrameForView(CRuntimeClass* viewClass, CDocument* doc);
    CDocTemplate* FindTemplateByViewClass(CRuntimeClass* viewClass) const;
    CDocTemplate* FindTemplateForView(const CObject* object) const;
    CDocument* GetActiveDocument() const;
    CView* FindActiveView(CRuntimeClass* viewClass) const;

    // The first (and only) template.
    CMultiDocTemplate* GetTemplate() const;

    // Commands.
    void OnFileNew() override;
    void OnFileOpen();
    void OnFilePrintSetup();
    BOOL OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* ui);
    // File Exit: closes the main window as its close box does, so that a
    // modified project is offered for saving; the event loop ends with it.
    void OnAppExit();

    // The File Open filter.
    static const char16_t* const kOpenFilter;

protected:
    // The path chosen in the Open dialog; empty when cancelled (tests replace it).
    virtual CString AskOpenPath();

private:
    // The window side of the document, installed while the application lives.
    std::unique_ptr<IDocViewHooks> m_pDocViewHooks;
    IDocViewHooks* m_pPreviousHooks = nullptr;
    std::unique_ptr<IObjectView> m_pObjectView;
    IObjectView* m_pPreviousObjectView = nullptr;
};
