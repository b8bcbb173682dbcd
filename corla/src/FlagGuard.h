// Sets a flag for the life of a scope and clears it at the end, also when
// the scope is left by an exception: the re-entrance flags of the reports.
#pragma once

namespace corla {

class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace corla
