/*
 * Keeps coordinate systems in an owned, ordered list addressed by 1-based positions, and moves
 * that list to and from a file. SaveBytes writes a header and then one EncodeCSDef block for each
 * system; LoadBytes walks the same layout and hands the body of each block to DecodeCSDefBody.
 * Save and Load put the disk access around these two, so a change of the format has to be made in
 * both byte methods together. Position 0 means no system in the results of Add and FindSystem.
 */
#include <crskernel/CSList.h>

#include <crskernel/CSStorage.h>
#include <crskernel/KnownSystems.h>

#include <winapi/Files.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace gcs {

namespace {

// The closing line end makes the comparison fail for a copy whose line ends were converted on the
// way.
constexpr char kMagic[8] = {'P', 'L', 'X', 'C', 'S', 'L', '\r', '\n'};
// Summed field by field, 8 + 2 + 4 = 14 bytes, because a struct of the three would normally be
// padded to 16.
constexpr std::size_t kHeaderSize = sizeof kMagic + sizeof(std::uint16_t) + sizeof(std::uint32_t);

void SetError(shr::GString* error, const shr::GString& text)
{
    if (error) *error = text;
}

}  // namespace

CSDef* CSList::Enum(int pos) const
{
    return pos >= First() && pos <= Last() ? m_systems[static_cast<std::size_t>(pos - 1)].get() : nullptr;
}

int CSList::Add(std::unique_ptr<CSDef> def)
{
    // A null definition is refused here, which lets FindSystem and SaveBytes dereference the
    // entries without a test.
    if (!def) return 0;
    m_systems.push_back(std::move(def));
    return Last();
}

bool CSList::Replace(int pos, std::unique_ptr<CSDef> def)
{
    if (!def || !Enum(pos)) return false;
    // The assignment destroys the old system, so a pointer that Enum gave for this position
    // dangles afterwards.
    m_systems[static_cast<std::size_t>(pos - 1)] = std::move(def);
    return true;
}

bool CSList::Remove(int pos)
{
    if (!Enum(pos)) return false;
    // Later systems move down by one: after Remove(2) the one that was at 3 is found at 2.
    m_systems.erase(m_systems.begin() + (pos - 1));
    return true;
}

int CSList::FindSystem(const CSDef& def, bool ignoreName, bool ignoreWarp) const
{
    for (int i = First(); i <= Last(); ++i)
        if (SameSystem(def, *Enum(i), ignoreName, ignoreWarp)) return i;
    return 0;
}

std::vector<std::uint8_t> CSList::SaveBytes() const
{
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    // The numbers go out as they lie in memory, in the machine's byte order; LoadBytes copies them
    // back with the same widths.
    const std::uint16_t version = kFormatVersion;
    const auto count = static_cast<std::uint32_t>(m_systems.size());
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&version),
               reinterpret_cast<const std::uint8_t*>(&version) + sizeof version);
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&count),
               reinterpret_cast<const std::uint8_t*>(&count) + sizeof count);
    for (const auto& def : m_systems) {
        const std::vector<std::uint8_t> block = EncodeCSDef(*def);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

bool CSList::LoadBytes(const std::uint8_t* data, std::size_t size, bool append, shr::GString* error)
{
    // The old list goes before the data is looked at, so a failed load without append does not
    // bring it back.
    if (!append) Flush();
    // The size has to be tested first, since memcmp reads eight bytes and an empty file may come
    // with a null pointer.
    if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        SetError(error, u"The file is not a list of coordinate systems.");
        return false;
    }
    std::uint16_t version = 0;
    std::uint32_t count = 0;
    std::memcpy(&version, data + sizeof kMagic, sizeof version);
    std::memcpy(&count, data + sizeof kMagic + sizeof version, sizeof count);
    if (version == 0 || version > kFormatVersion) {
        SetError(error, u"The list of coordinate systems was written by a newer version of Plotix.");
        return false;
    }
    std::size_t at = kHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        // The offset never passes size, so the subtraction cannot wrap around.
        if (size - at < sizeof length) {
            SetError(error, u"The list of coordinate systems is cut short.");
            return false;
        }
        std::memcpy(&length, data + at, sizeof length);
        at += sizeof length;
        if (length > kMaxCSDefBlock || length > size - at) {
            SetError(error, u"The list of coordinate systems is cut short or damaged.");
            return false;
        }
        shr::GString reason;
        std::unique_ptr<CSDef> def = DecodeCSDefBody(data + at, length, reason);
        if (!def) {
            SetError(error, reason);
            return false;
        }
        m_systems.push_back(std::move(def));
        // Steps by the stored length and not by what the decoder used, so extra bytes at the end
        // of a block do not shift the next one.
        at += length;
    }
    return true;
}

bool CSList::Load(const shr::GString& path, bool append, shr::GString* error)
{
    if (!append) Flush();
    const std::string name = path.ToUtf8();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    if (ec) {
        SetError(error, u"The file cannot be read.");
        return false;
    }
    if (size > kMaxFileSize) {
        SetError(error, u"The list of coordinate systems is too large.");
        return false;
    }
    std::ifstream in(name, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        SetError(error, u"The file cannot be read.");
        return false;
    }
    // Append is true here because the list was already emptied above if it had to be.
    return LoadBytes(bytes.data(), bytes.size(), true, error);
}

bool CSList::Save(const shr::GString& path, shr::GString* error) const
{
    // Beside the old file, which it replaces whole once it is on the disk.
    const std::vector<std::uint8_t> bytes = SaveBytes();
    std::string why;
    bool replaced = false;
    if (!winapi::WriteFileReplacing(path.ToUtf8(), std::string(bytes.begin(), bytes.end()), &why, &replaced)) {
        // A file in place that the disk may not keep is said as such.
        SetError(error, replaced ? shr::GString::FromUtf8(why) : shr::GString(u"The file cannot be written."));
        return false;
    }
    return true;
}

}  // namespace gcs
