// Arbitrary bytes as one framed request of the map downloader's channel:
// the count is checked as the server checks it, then the text goes through
// the decoder and the handlers to a receiver that only counts what it gets.
// Every input must be handled or refused with the channel's errors, never
// crash, hang or allocate without bound. Seeds: fuzz/seeds/corla_message.
#include <corlaipc/CorlaMessages.h>
#include <corlaipc/WmsCrs.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <crskernel/KnownSystems.h>

#include <cstdint>

namespace {

class CountingReceiver : public corla::IoTransfer {
public:
    CountingReceiver() : IoTransfer(&m_extents, nullptr, nullptr) {}
    void Transfer(vtio::TrBase&) override { ++received; }
    int received = 0;

private:
    shr::Box2d m_extents{-10, 40, 20, 60};
};

}  // namespace

// The known systems and datums are built here, before the first input, so
// that their one-off cost is not timed against an input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gcs::GCSInitialize(nullptr, true);
    // Without a log file the logger keeps every line in memory.
    shr::g_Logger.Enable(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return 0;
    const std::uint32_t count = corla::FrameCount(data);
    if (count > corla::kMaxRequestBytes || count > size - 4) return 0;
    const corla::Bytes request(data + 4, data + 4 + count);
    CountingReceiver receiver;
    try {
        corla::OnPipeMessage(receiver, request);
    } catch (const shr::Exception&) {
        // Refused with the channel's own errors.
    }
    // The code parser alone, on the whole text.
    shr::GString error;
    corla::ParseWmsCrs(corla::RequestText(request), error);
    return 0;
}
