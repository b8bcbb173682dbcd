/*
 * Runs the view's Font command and sets the engine's two fonts. The command reads the fonts from
 * the shared engine into a choice, hands it to a replaceable dialog function, and on IDOK writes
 * the choice back and repaints. Because the fonts belong to the engine and not to one document,
 * the repaint reaches the views of every document of the same template.
 */
#include "worksheet/WlFonts.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WlFontDlg.h"
#include "worksheet/WksView.h"

#include <commonlib/Logger.h>
#include <mfcwnd/DocTemplate.h>

namespace wkslib2 {

namespace {

// The "Font" dialog on the four fields; they change only on OK.
INT_PTR RunFontDlg(CWnd* parent, WlFontChoice& choice)
{
    CFontDlg dlg(parent);
    dlg.m_variableFace = choice.variableFace;
    dlg.m_variableSize = choice.variableSize;
    dlg.m_fixedFace = choice.fixedFace;
    dlg.m_fixedSize = choice.fixedSize;
    const int result = dlg.DoModal();
    if (result == IDOK) {
        choice.variableFace = dlg.m_variableFace;
        choice.variableSize = dlg.m_variableSize;
        choice.fixedFace = dlg.m_fixedFace;
        choice.fixedSize = dlg.m_fixedSize;
    }
    return result;
}

WlFontDialogFn& FontDialog()
{
    // Handed out by reference, so wlSetFontDialog can replace it; a null here makes wlFontCommand
    // answer false.
    static WlFontDialogFn run = &RunFontDlg;
    return run;
}

void RepaintViews(CDocument* document)
{
    // A document without a template has just its own views repainted.
    std::vector<CDocument*> documents{document};
    if (CDocTemplate* docTemplate = document->GetDocTemplate()) documents = docTemplate->GetDocuments();
    for (CDocument* d : documents)
        for (CView* view : d->GetViews()) view->Invalidate(TRUE);
}

}  // namespace

void wlSetFontDialog(WlFontDialogFn run)
{
    FontDialog() = run;
}

bool wlHasFontDialog()
{
    return FontDialog() != nullptr;
}

void wlSetWorksheetFonts(CWksDoc* document, const shr::GString& variableFace, int variableSize,
                         const shr::GString& fixedFace, int fixedSize)
{
    wks2::wksSetFonts(Wl().engine, variableFace, variableSize, fixedFace, fixedSize);
    // With a null document the engine's fonts change all the same, but nothing is repainted.
    if (document) RepaintViews(document);
}

bool wlFontCommand(CWksView* view)
{
    if (!view || !FontDialog()) return false;
    WlFontChoice choice;
    wks2::wksGetFonts(Wl().engine, choice.variableFace, choice.variableSize, choice.fixedFace, choice.fixedSize);
    INT_PTR result = IDCANCEL;
    {
        shr::ScopedLogMessage scope(u"Wkslib Font dialog");
        result = FontDialog()(view, choice);
    }
    if (result != IDOK) return false;
    wks2::wksSetFonts(Wl().engine, choice.variableFace, choice.variableSize, choice.fixedFace, choice.fixedSize);
    if (CWksDoc* document = view->GetDocument()) RepaintViews(document);
    return true;
}

}  // namespace wkslib2
