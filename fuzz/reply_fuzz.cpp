// Arbitrary bytes as a report server's reply: the hello check and the
// verdict with its message.
#include "Transmission.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* body = reinterpret_cast<const char*>(data);
    vtcrash::IsHelloReply(body, size);
    const vtcrash::Verdict verdict = vtcrash::ReadVerdict(body, size);
    // The message is a piece of the reply that holds no "<".
    if (verdict.message.size() > size || verdict.message.find('<') != std::string::npos) __builtin_trap();
    if (verdict.kind == vtcrash::Verdict::Unreadable && !verdict.message.empty()) __builtin_trap();
    return 0;
}
