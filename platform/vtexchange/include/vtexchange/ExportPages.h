// The option pages of an export: the bitmap page (size, resolution and
// colour depth of a raster), the scale page (the extents of a vector
// drawing) and the spatial-reference page (the side files written beside
// the file). Each page stores its options under the exchange manager's
// registry root followed by the filter id, and hands them to the manager as
// the run's options ("Width", "Height", "HDPI", "VDPI", "ColorDepth",
// "ColorReductionMethod", "SaveRefInfoAs...").
#pragma once

#include <vtexchange/IoFilter.h>

#include <commonlib/ColorFormat.h>
#include <commonlib/IHelp.h>
#include <commonlib/Vec2d.h>
#include <mfcwnd/PropertySheet.h>

#include <string>
#include <vector>

namespace vtio {

class IoManager;

// What the pages share: the manager, the filter and the stored options.
class IoPropertyPage : public CPropertyPage {
public:
    IoPropertyPage(const DlgTemplate& dialogTemplate, IoManager& io, const CFilterInfo& filter,
                   const shr::GString& path, shr::IHelp* help);
    // The page as the sheet takes it (itself).
    CPropertyPage* GetPropSheetPagePtr() { return this; }

protected:
    // The stored value of a key, or the fallback.
    shr::GString LoadValue(const char16_t* key, const shr::GString& fallback) const;
    void StoreValue(const char16_t* key, const shr::GString& value) const;
    shr::GString RegistryKey() const;

    IoManager& m_io;
    CFilterInfo m_filter;
    shr::GString m_path;
    shr::IHelp* m_help;
};

class IoExportBitmapDlg : public IoPropertyPage {
public:
    IoExportBitmapDlg(IoManager& io, const CFilterInfo& filter, const shr::GString& path, shr::IHelp* help);

    // 1, 4, 8, 24 or 32 bits; other depths give 24-bit colour. 1, 4 and 8
    // bits are grey levels, 32 bits colour with alpha.
    static shr::ColorFormat ColorDepthToColorFormat(int depth);
    // The reduction of the drawn colours to fewer grey levels that the
    // option "ColorReductionMethod" names: 2 spreads each pixel's error over
    // its neighbours (dithering), any other value takes the nearest level.
    static constexpr unsigned kReduceNearest = 1, kReduceDither = 2;
    static shr::ColorReductionMethod ReductionFromOption(unsigned method);

    void SetDPI(double dpi) { m_dpi = dpi; }
    double GetDPI() const { return m_dpi; }
    void SetDefaultDPI(double dpi) { m_defaultDpi = dpi; }
    void SetDefaultPixelResolution(double width, double height);
    void SetDefaultDocumentSizeInches(double width, double height);
    void SetDocumentSizeInches(double width, double height);
    void SetPixelResolution(double width, double height);
    double GetPixelWidth() const { return m_width; }
    double GetPixelHeight() const { return m_height; }
    int GetColorDepth() const { return m_depth; }
    void SetColorDepth(int depth) { m_depth = depth; }
    unsigned GetReduction() const { return m_reduction; }
    void SetReduction(unsigned method) { m_reduction = method; }

    // Stored resolution and colour depth (the sizes follow the drawing);
    // with `toManager` they become the manager's options too.
    void LoadOptions(bool toManager);
    void SaveOptions(bool toManager);
    // The page's values become the manager's options, nothing is stored.
    void ApplyToManager() const { GiveToManager(); }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnKillActive() override;

private:
    void GiveToManager() const;

    double m_dpi = 300, m_defaultDpi = 300;
    double m_width = 1, m_height = 1, m_defaultWidth = 1, m_defaultHeight = 1;
    double m_docWidth = 0, m_docHeight = 0, m_defaultDocWidth = 0, m_defaultDocHeight = 0;
    int m_depth = 24;
    int m_depthIndex = 3;
    unsigned m_reduction = 4;
    int m_reductionIndex = 0;
};

// The extents of a vector drawing; kept for the format, never shown.
class IoExportScaleDlg {
public:
    IoExportScaleDlg(IoManager& io, const CFilterInfo& filter, const shr::GString& path, shr::IHelp* help);
    void SetExtents(const shr::Vec2d& logicalMin, const shr::Vec2d& logicalMax, const shr::Vec2d& worldMin,
                    const shr::Vec2d& worldMax);
    void LoadOptions(bool toManager);
    const shr::Box2d& GetLogicalExtents() const { return m_logical; }
    const shr::Box2d& GetWorldExtents() const { return m_world; }

private:
    IoManager& m_io;
    CFilterInfo m_filter;
    shr::Box2d m_logical, m_world;
};

class IoExportSpatialRefDlg : public IoPropertyPage {
public:
    // The choices in the page's order, and the option each sets.
    static constexpr int kChoices = 5;
    static const char16_t* const kOptionKeys[kChoices];

    IoExportSpatialRefDlg(IoManager& io, const CFilterInfo& filter, const shr::GString& path, shr::IHelp* help);
    // Whether a format holds no coordinate system of its own (shapefiles,
    // DXF): its .prj (choice 0, "SaveRefInfoAsESRIPrj") is on unless
    // switched off.
    static bool PrjByDefault(const CFilterInfo& filter);
    // Switches a choice (0 to 4) off and out of reach, or back on.
    void EnableChoice(int index, bool enable);
    // What a choice is where no stored option says (off unless set).
    void SetDefaultChoice(int index, bool on)
    {
        if (index >= 0 && index < kChoices) m_defaults[index] = on;
    }
    bool IsChoiceEnabled(int index) const { return m_enabled[index]; }
    bool GetChoice(int index) const { return m_checked[index] != 0; }
    void SetChoice(int index, bool on) { m_checked[index] = on ? 1 : 0; }

    void LoadOptions(bool toManager);
    void SaveOptions(bool toManager);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    void GiveToManager() const;
    int m_checked[kChoices] = {};
    bool m_enabled[kChoices] = {true, true, true, true, true};
    bool m_defaults[kChoices] = {};
};

}  // namespace vtio
