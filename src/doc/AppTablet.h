// The tablet that the application holds: the null tablet until start-up
// chooses one, or a mock tablet on a developer machine. Reading a real
// digitizing tablet belongs to the tools and their tablet driver.
#pragma once

#include <mfc/CString.h>

class Tablet {
public:
    virtual ~Tablet() = default;
    // Prepares the tablet; false when it cannot be used.
    virtual bool Initialize() { return true; }
    virtual bool IsAvailable() const = 0;
    virtual CString GetName() const = 0;
};

// No tablet: never available.
class NullTablet : public Tablet {
public:
    bool IsAvailable() const override { return false; }
    CString GetName() const override { return u"No tablet"; }
};

// A tablet for developers that is always there and sends nothing by itself.
class MockTablet : public Tablet {
public:
    bool IsAvailable() const override { return true; }
    CString GetName() const override { return u"Mock tablet"; }
};

// The system's tablet: available once the tablet driver of the tools
// accepts it; until then it reports itself as not available.
class WintabTablet : public Tablet {
public:
    bool Initialize() override { return m_available; }
    bool IsAvailable() const override { return m_available; }
    CString GetName() const override { return u"Wintab"; }

private:
    bool m_available = false;
};
