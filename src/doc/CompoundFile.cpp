/*
 * Wraps libgsf to read streams out of a compound file and to write a file with a single stream.
 * Open and OpenMemory build an input and hand it to Adopt, which turns it into the storage's
 * infile; OpenStream then fills a CStream from that, and ReadStream fetches a whole stream at
 * once. The libgsf objects are held as void pointers that own a reference until Close drops it. A
 * stream's declared size is compared with the length of the whole file before it bounds a read or
 * an allocation.
 */
#include "CompoundFile.h"

#include <gsf/gsf.h>
#include <winapi/Files.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <unistd.h>

namespace compound {
namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The initializer of a function-local static runs once, so gsf_init is called a single time
// however many storages and writes ask for it.
void EnsureInit()
{
    static const bool done = [] {
        gsf_init();
        return true;
    }();
    (void)done;
}

// Takes over err: its message is copied before the error is freed. err may be null or carry no
// text, and the fallback then becomes the reason.
void TakeError(GError* err, std::string* error, const char* fallback)
{
    if (error) *error = err && err->message ? err->message : fallback;
    if (err) g_error_free(err);
}

}  // namespace

bool HasSignature(const std::uint8_t* data, std::size_t size)
{
    return data && size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool IsCompoundFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[sizeof kSignature] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    return HasSignature(head, sizeof head);
}

CStorage::CStorage() { EnsureInit(); }

CStorage::~CStorage() { Close(); }

void CStorage::Close()
{
    // Open, OpenMemory and the destructor call this without asking whether anything is open, so
    // the pointer must be null again after the release.
    if (m_infile) g_object_unref(G_OBJECT(m_infile));
    m_infile = nullptr;
    m_size = 0;
}

// Consumes the caller's reference to the input on success and on failure alike, so neither Open
// nor OpenMemory releases it. The size is kept because OpenStream measures each stream against it.
bool CStorage::Adopt(void* inputPtr, std::string* error)
{
    auto* input = static_cast<GsfInput*>(inputPtr);
    m_size = static_cast<std::uint64_t>(gsf_input_size(input));
    GError* err = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(input, &err);
    g_object_unref(G_OBJECT(input));
    if (!infile) {
        TakeError(err, error, "not a compound file");
        m_size = 0;
        return false;
    }
    m_infile = infile;
    return true;
}

bool CStorage::Open(const std::string& path, std::string* error)
{
    Close();
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
    if (!input) {
        TakeError(err, error, "cannot open the file");
        return false;
    }
    return Adopt(input, error);
}

bool CStorage::OpenMemory(const std::uint8_t* data, std::size_t size, std::string* error)
{
    Close();
    if (!HasSignature(data, size)) {
        if (error) *error = "not a compound file";
        return false;
    }
    GsfInput* input = gsf_input_memory_new(data, static_cast<gsf_off_t>(size), FALSE);
    if (!input) {
        if (error) *error = "cannot read the bytes";
        return false;
    }
    return Adopt(input, error);
}

CStream::~CStream() { Close(); }

void CStream::Close()
{
    if (m_input) g_object_unref(G_OBJECT(m_input));
    m_input = nullptr;
    m_size = 0;
}

std::uint64_t CStream::Position() const
{
    return m_input ? static_cast<std::uint64_t>(gsf_input_tell(static_cast<GsfInput*>(m_input))) : 0;
}

std::size_t CStream::Read(void* buffer, std::size_t count)
{
    if (!m_input) return 0;
    auto* input = static_cast<GsfInput*>(m_input);
    // Cutting the request to what remains keeps the read inside the stream: at position 90 of 100
    // bytes, a request for 50 becomes 10.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - Position()));
    auto* out = static_cast<guint8*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Reads go in pieces of at most 1 MiB, so 2.5 MiB takes three. A failed piece ends the
        // loop, and the pieces before it still count in the result.
        const std::size_t chunk = std::min<std::size_t>(count - done, 1 << 20);
        if (!gsf_input_read(input, chunk, out + done)) break;
        done += chunk;
    }
    return done;
}

bool CStream::Seek(std::uint64_t position)
{
    if (!m_input || position > m_size) return false;
    // libgsf answers true when the seek fails.
    return !gsf_input_seek(static_cast<GsfInput*>(m_input), static_cast<gsf_off_t>(position), G_SEEK_SET);
}

bool CStorage::OpenStream(const char* name, CStream& stream, std::string* error) const
{
    stream.Close();
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(static_cast<GsfInfile*>(m_infile), name);
    if (!child) {
        if (error) *error = std::string("no stream ") + name;
        return false;
    }
    const gsf_off_t size = gsf_input_size(child);
    // A stream cannot be longer than the file that holds it.
    if (size < 0 || static_cast<std::uint64_t>(size) > m_size) {
        g_object_unref(G_OBJECT(child));
        if (error) *error = std::string("the stream ") + name + " claims more bytes than the file holds";
        return false;
    }
    // The stream takes over the reference that gsf_infile_child_by_name returned and drops it in
    // its own Close.
    stream.m_input = child;
    stream.m_size = static_cast<std::uint64_t>(size);
    return true;
}

bool CStorage::HasStream(const char* name) const
{
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(static_cast<GsfInfile*>(m_infile), name);
    if (!child) return false;
    g_object_unref(G_OBJECT(child));
    return true;
}

bool CStorage::ReadStream(const char* name, std::vector<std::uint8_t>& out, std::uint64_t maxBytes,
                          std::string* error) const
{
    out.clear();
    CStream stream;
    if (!OpenStream(name, stream, error)) return false;
    // The limit is tested before the resize, so a stream longer than maxBytes costs no memory. A
    // short read counts as a failure and empties out, so a caller never gets half a stream.
    bool ok = stream.Size() <= maxBytes;
    if (ok) {
        out.resize(static_cast<std::size_t>(stream.Size()));
        ok = stream.Read(out.data(), out.size()) == out.size();
    }
    if (!ok) {
        out.clear();
        if (error) *error = std::string("the stream ") + name + " cannot be read";
    }
    return ok;
}

bool WriteSingleStream(int fd, const char* streamName, const std::uint8_t* data, std::size_t size,
                       std::string* error)
{
    EnsureInit();
    // Closing a FILE also closes the descriptor under it, so the FILE is built on a duplicate.
    // Both share one file offset, which is why the caller's file has to be empty and at its start.
    const int own = ::dup(fd);
    std::FILE* file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (!file) {
        if (own >= 0) ::close(own);
        if (error) *error = std::strerror(errno);
        return false;
    }
    // The sink closes its own copy of the descriptor.
    GsfOutput* sink = gsf_output_stdio_new_FILE("compound", file, FALSE);
    if (!sink) {
        std::fclose(file);
        if (error) *error = "cannot create the file";
        return false;
    }
    GsfOutfile* outfile = gsf_outfile_msole_new(sink);
    g_object_unref(G_OBJECT(sink));
    if (!outfile) {
        if (error) *error = "cannot create the compound file";
        return false;
    }
    bool ok = true;
    GsfOutput* stream = gsf_outfile_new_child(outfile, streamName, FALSE);
    if (!stream) {
        ok = false;
    } else {
        std::size_t done = 0;
        while (ok && done < size) {
            const std::size_t chunk = std::min<std::size_t>(size - done, 1 << 20);
            ok = gsf_output_write(stream, chunk, data + done);
            done += chunk;
        }
        // The close stands first in the condition so that it runs even after a failed write, while
        // its own failure still counts. The child has to be closed before the outfile that
        // contains it.
        ok = gsf_output_close(stream) && ok;
        g_object_unref(G_OBJECT(stream));
    }
    ok = gsf_output_close(GSF_OUTPUT(outfile)) && ok;
    g_object_unref(G_OBJECT(outfile));
    if (!ok && error) *error = "the compound file cannot be written";
    return ok;
}

bool WriteSingleStreamFile(const std::string& path, const char* streamName, const std::uint8_t* data,
                           std::size_t size, std::string* error)
{
    winapi::CReplacingFile out;
    // The chain stops at the first failure, so Commit is reached only after a complete write.
    return out.Open(path, error) && WriteSingleStream(out.Descriptor(), streamName, data, size, error) &&
           out.Commit(error);
}

}  // namespace compound
