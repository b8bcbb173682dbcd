// What the drawing attributes and the drawing adapter need of the
// application and its document: the project-file version in effect, the
// document's logical units per inch, the application's profile settings,
// the stored default text attribute and whether a font face exists.
//
// The application installs its own implementation at start-up; until then
// (and in tests that install none) the defaults below answer.
#pragma once

#include <mfc/CString.h>
#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

class CTextAttr;

namespace plotix {

// The project-file version written by this program.
constexpr int kCurrentFileVersion = 284;

class IAttrServices {
public:
    virtual ~IAttrServices() = default;

    // The version of the project file being read during a load, the
    // current version otherwise.
    virtual int GetCurrentFileVersion() const { return kCurrentFileVersion; }
    // Whether there is a current document.
    virtual bool HasDocument() const { return false; }
    // The current document's logical units per inch.
    virtual int GetDocLogPerInch() const { return 1000000; }
    // An integer of the application's profile; the default when it is not set.
    virtual int GetProfileInt(const char16_t* section, const char16_t* key, int defaultValue) const;
    // The application's stored default text attribute (for new text).
    virtual CTextAttr GetDefaultTextAttr() const;
    // Whether a font of the face can be created: the drawing library's
    // built-in symbol face, or an installed family of exactly that name.
    virtual bool IsFaceAvailable(const CString& face) const;
    // The page units of the program's options (1 inches, 2 centimetres)
    // and the current document's display logical units per inch, in which
    // the attribute dialogs show lengths and draw their samples.
    virtual int GetPageUnits() const { return 1; }
    virtual CSize GetDisplayLogPerInch() const { return CSize(96, 96); }
};

// The services in effect; never null.
IAttrServices& AttrServices();
// Installs services (the caller keeps ownership); null restores the defaults.
void SetAttrServices(IAttrServices* services);

}  // namespace plotix

// The project-file version in effect (see IAttrServices).
int GetCurrentFileVersion();
// A stored width or size held to +-`limit` (in units of 1,000,000 per inch)
// in the logical units of the document being read, so that once rescaled
// to the standard density it stays within what a device can draw.
LONG HoldStyleSize(LONG value, LONG limit);
