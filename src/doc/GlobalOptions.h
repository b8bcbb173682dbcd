// Process-wide options that drawing, dialogs and data exchange consult
// without going through the document.
#pragma once

#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <memory>

namespace plvc {
class CLineStyleTable;
}

class GlobalOptions {
public:
    GlobalOptions();
    ~GlobalOptions();
    GlobalOptions(const GlobalOptions&) = delete;
    GlobalOptions& operator=(const GlobalOptions&) = delete;

    // Page units: 1 inches, 2 centimetres; also handed to the common UI library.
    void SetPageUnits(WORD units);
    WORD GetPageUnits() const { return m_nPageUnits; }
    // When off, the view draws no selection handles and the panes do not refresh.
    void SetDrawingEnabled(bool enabled) { m_bDrawingEnabled = enabled ? 1 : 0; }
    bool IsDrawingEnabled() const { return m_bDrawingEnabled != 0; }
    void SetMaxDigitizePoints(DWORD count) { m_nMaxDigitizePoints = count; }
    DWORD GetMaxDigitizePoints() const { return m_nMaxDigitizePoints; }
    COLORREF& GetWarpColor() { return m_WarpColor; }
    void SetWarpColor(COLORREF color) { m_WarpColor = color; }
    void SetCoordMode(WORD mode) { m_nCoordMode = mode; }
    WORD GetCoordMode() const { return m_nCoordMode; }
    void SetOpeningFile(const CString& path) { m_strOpeningFile = path; }
    const CString& GetOpeningFile() const { return m_strOpeningFile; }
    void SetReadingCompoundFile(bool reading) { m_bReadingCompoundFile = reading ? 1 : 0; }
    bool IsReadingCompoundFile() const { return m_bReadingCompoundFile != 0; }

    std::unique_ptr<plvc::CLineStyleTable> m_pLineStyleTable;

private:
    WORD m_nCoordMode = 1;
    WORD m_nPageUnits = 1;
    DWORD m_nMaxDigitizePoints = 0xFFFFFFF;
    COLORREF m_WarpColor = 0;
    BYTE m_bDrawingEnabled = 1;
    CString m_strOpeningFile;
    DWORD m_bReadingCompoundFile = 0;
};

// The process-wide options, made on first use.
GlobalOptions& GetGlobalOptions();
// The page units of the process-wide options.
WORD GetPageUnits();
// The unit code of the page-unit spin controls: page units 1 give 2,
// 2 give 1, anything else 0.
int GetSpinPageUnits();
