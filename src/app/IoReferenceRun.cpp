/*
 * Walks a folder tree of sample files and, for each file that passes the filters on extension and
 * name, writes a log line and asks for a new project. The walk touches the application only
 * through IoReferenceActions; the overload with one argument fills these with the running
 * application's functions. A missing document ends the whole run.
 */
#include "IoReferenceRun.h"

#include "PlotixApp.h"

#include <commonlib/Logger.h>
#include <mfcwnd/Dialog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The comparison is exact, so the caller has to pass the name in lower case.
bool SkippedByName(const std::string& lowerName)
{
    for (const char* name : {"california.vtb", "californiacities.dat", "tutorial-conv.dat", "wildcat.pjt"})
        if (lowerName == name) return true;
    return false;
}

}  // namespace

void IoReferenceTest(const CString& sourceFolder, const IoReferenceActions& actions)
{
    namespace fs = std::filesystem;
    // Errors land in ec instead of being thrown. A start folder that cannot be opened leaves it
    // set, and the loop does not run at all; a failed increment ends the walk.
    std::error_code ec;
    // Links are not followed, so a link back up the tree cannot make the walk endless.
    fs::recursive_directory_iterator it(fs::path(sourceFolder.ToUtf8()), fs::directory_options::skip_permission_denied,
                                        ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::path& path = entry.path();
        if (it.depth() == 1)
            shr::g_Logger.SendVA(4, u"New directory %s", CString::FromUtf8(path.stem().string()));
        std::error_code typeError;
        // This skips only the folder's own entry; the iterator still descends into it and delivers
        // its files.
        if (entry.is_directory(typeError)) {
            shr::g_Logger.SendVA(4, u"Ignoring directory %s", CString::FromUtf8(path.string()));
            continue;
        }
        const std::string extension = Lower(path.extension().string());
        // The extension includes its dot, so a size below 2 means none at all or a bare dot, while
        // ".dat" has size 4.
        if (extension.size() < 2 || extension == ".vtr") {
            shr::g_Logger.SendVA(4, u"Ignoring file (by extension) %s", CString::FromUtf8(path.string()));
            continue;
        }
        if (SkippedByName(Lower(path.filename().string()))) {
            shr::g_Logger.SendVA(4, u"Ignoring file (by filename) %s", CString::FromUtf8(path.string()));
            continue;
        }
        shr::g_Logger.SendVA(4, u"Testing import of %s", CString::FromUtf8(Lower(path.string())));
        if (actions.newProject) actions.newProject();
        // An unset hasDocument counts as no document, so the run then stops at the first accepted
        // file; the other two actions may be left empty.
        if (!actions.hasDocument || !actions.hasDocument()) {
            if (actions.messageBox) actions.messageBox(u"No active document", u"IoReferenceTest()");
            shr::g_Logger.Send(1, u"Couldn't find a document, aborting test.");
            return;
        }
    }
}

void IoReferenceTest(const CString& sourceFolder)
{
    IoReferenceActions actions;
    actions.newProject = [] {
        // The application is looked up at each call, not captured, so the action does nothing when
        // there is none.
        if (CPlotixApp* app = CPlotixApp::Get()) app->OnFileNew();
    };
    actions.hasDocument = [] {
        CPlotixApp* app = CPlotixApp::Get();
        return app && app->GetDoc(true) != nullptr;
    };
    actions.messageBox = [](const CString& text, const CString& caption) {
        MessageBox(nullptr, text.GetString(), caption.GetString(), MB_OK);
    };
    IoReferenceTest(sourceFolder, actions);
}
