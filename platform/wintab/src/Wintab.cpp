/*
 * Supplies the process's one tablet driver loader, which counts its loads. Load creates the driver
 * on first use and hands the same object to later callers; the Unload that balances the last Load
 * destroys it, along with its open contexts.
 */
#include <wintab/QtTabletDriver.h>
#include <wintab/Wintab.h>

#include <QGuiApplication>

#include <memory>

namespace wintab {

namespace {

// The driver library of this system is the driver over Qt tablet events,
// named after the Qt platform it listens to.
class QtLoader final : public IWintabLoader {
public:
    CString GetDriverPath() override
    {
        QString platform = QGuiApplication::platformName();
        if (platform.isEmpty()) platform = QStringLiteral("no display");
        const QString path = QStringLiteral("Qt tablet input (%1)").arg(platform);
        return CString(std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<std::size_t>(path.size())));
    }
    bool DriverExists(const CString&) override { return QtPlatformDeliversTablets(); }
    IWintabDriver* Load(const CString& path) override
    {
        // Checked on each call, so a load can fail even while an earlier one still holds the
        // driver.
        if (!DriverExists(path)) return nullptr;
        if (!m_driver) m_driver = std::make_unique<QtTabletDriver>();
        ++m_loads;
        return m_driver.get();
    }
    void Unload(IWintabDriver* driver) override
    {
        // A null or foreign pointer, or an Unload too many, leaves the count alone.
        if (!driver || driver != m_driver.get() || m_loads == 0) return;
        if (--m_loads == 0) m_driver.reset();
    }
    CString GetLastErrorText() override { return u"The entry point was not found."; }

private:
    std::unique_ptr<QtTabletDriver> m_driver;
    int m_loads = 0;
};

}  // namespace

IWintabLoader& GetWintabLoader()
{
    static QtLoader loader;
    return loader;
}

}  // namespace wintab
