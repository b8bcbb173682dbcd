// What a caller of the map downloader sees: the receiver of one transfer
// (area, options, error sink, help provider, and the hook that gets each
// decoded transfer object) and the call that runs the whole exchange.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/IError.h>
#include <commonlib/IHelp.h>
#include <commonlib/Vec2d.h>
#include <vtexchange/TrBase.h>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corla {

class IoTransfer {
public:
    // The extents are not owned: the caller keeps them alive until the
    // transfer has returned. Empty sinks become ones that do nothing.
    IoTransfer(const shr::Box2d* extents, std::shared_ptr<shr::IError> error, std::shared_ptr<shr::IHelp> help);
    virtual ~IoTransfer() = default;

    // One transfer object decoded from a message; it lives for the call.
    virtual void Transfer(vtio::TrBase& object);

    // Stores an option for the downloader (it arrives as the environment
    // entry "CORLA-<key>=<value>"). A key already set keeps its value. The
    // value of "appLog" must name an existing file: otherwise an internal
    // error is raised and nothing is stored.
    void SetOption(const shr::GString& key, const shr::GString& value);

    const shr::Box2d* GetExtents() const { return m_extents; }
    shr::IError& GetError() const { return *m_error; }
    shr::IHelp& GetHelp() const { return *m_help; }
    // The options in the order they were set.
    const std::vector<std::pair<shr::GString, shr::GString>>& GetOptions() const { return m_options; }

private:
    const shr::Box2d* m_extents;
    std::shared_ptr<shr::IError> m_error;
    std::shared_ptr<shr::IHelp> m_help;
    std::vector<std::pair<shr::GString, shr::GString>> m_options;
};

// A receiver that drops everything: no extents, no reports, no help.
class NullTransfer : public IoTransfer {
public:
    NullTransfer() : IoTransfer(nullptr, nullptr, nullptr) {}
};

// An error sink that reports nothing.
class NullError : public shr::IError {
public:
    int Warning(WarnStyle, const shr::GString&, const shr::GString&) override { return 1; }
    int ErrorMsg(const shr::GString&, const shr::GString&, const shr::GString&, const shr::GString&, int) override
    {
        return 0;
    }
    int ErrorMsg(const shr::GString&, const shr::GString&) override { return 0; }
};

}  // namespace corla
