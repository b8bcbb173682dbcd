// The import reference run of the developer hot keys: walks a folder of
// sample files and starts a new project for every file that it would
// import, logging what it takes and what it skips.
#pragma once

#include <mfc/CString.h>

#include <functional>

struct IoReferenceActions {
    std::function<void()> newProject;     // the application's New command
    std::function<bool()> hasDocument;    // whether a document is current
    std::function<void(const CString& text, const CString& caption)> messageBox;
};

// Runs over the source folder with the running application.
void IoReferenceTest(const CString& sourceFolder);
void IoReferenceTest(const CString& sourceFolder, const IoReferenceActions& actions);
