/*
 * Answers whether a key is down, from an installed query if there is one and otherwise from flags
 * that SetKeyDown stores.
 */
#include <winapi/KeyState.h>

#include <array>
#include <atomic>
#include <mutex>

namespace {

std::array<std::atomic<bool>, 256> g_down{};
std::mutex g_queryMutex;
std::function<bool(int)> g_query;

}  // namespace

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey < 0 || virtualKey > 255) return 0;
    bool down = false;
    {
        std::lock_guard<std::mutex> lock(g_queryMutex);
        // Runs under g_queryMutex, so the query must not call GetKeyState or SetKeyStateQuery,
        // which lock it again.
        down = g_query ? g_query(virtualKey) : g_down[static_cast<std::size_t>(virtualKey)].load();
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}

namespace winapi {

void SetKeyDown(int virtualKey, bool down)
{
    if (virtualKey >= 0 && virtualKey <= 255) g_down[static_cast<std::size_t>(virtualKey)] = down;
}

void SetKeyStateQuery(std::function<bool(int)> query)
{
    std::lock_guard<std::mutex> lock(g_queryMutex);
    g_query = std::move(query);
}

}  // namespace winapi
