// commonlib's byte-stream interface through which library objects store and
// load themselves without knowing the container they are written into.
#pragma once

#include <cstddef>

namespace shr {

class ISerialize {
public:
    // True while storing, false while loading.
    virtual bool IsStoring() const = 0;
    // Reads up to `count` bytes; returns how many were read.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual ~ISerialize() = default;
};

}  // namespace shr
