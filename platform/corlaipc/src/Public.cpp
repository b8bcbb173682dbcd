/*
 * Gives an IPC transfer object its fallback collaborators and its option list; the transfer step
 * itself does nothing here.
 */
#include <corlaipc/Public.h>

#include <commonlib/Exception.h>
#include <commonlib/NullHelp.h>

#include <filesystem>

namespace corla {

IoTransfer::IoTransfer(const shr::Box2d* extents, std::shared_ptr<shr::IError> error, std::shared_ptr<shr::IHelp> help)
    : m_extents(extents),
      m_error(error ? std::move(error) : std::make_shared<NullError>()),
      m_help(help ? std::move(help) : std::make_shared<shr::NullHelp>())
{
}

void IoTransfer::Transfer(vtio::TrBase&) {}

void IoTransfer::SetOption(const shr::GString& key, const shr::GString& value)
{
    // The error_code overload answers false when the lookup itself fails, so that case raises the
    // same error as an absent path.
    if (key == u"appLog") {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(value.ToUtf8()), ec))
            shr::ThrowInternalError(u"Corla-stub", SHR_FILE, __LINE__);
    }
    // The first value of a key stays; a later one is dropped.
    for (const auto& option : m_options)
        if (option.first == key) return;
    m_options.emplace_back(key, value);
}

}  // namespace corla
