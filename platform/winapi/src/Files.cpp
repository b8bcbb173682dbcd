#include <winapi/Files.h>

#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include <unistd.h>

namespace {

thread_local DWORD g_lastError = ERROR_SUCCESS;

Q_LOGGING_CATEGORY(lcDebugOutput, "plotix.debugoutput", QtWarningMsg)

DWORD FromErrno(int e)
{
    switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return static_cast<DWORD>(e);
    }
}

DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD error) { g_lastError = error; }

namespace winapi {

std::filesystem::path ToFsPath(const char16_t* path)
{
    if (!path) return {};
    QString q = QString::fromUtf16(path);
    return std::filesystem::path(q.toUtf8().toStdString());
}

std::u16string FromFsPath(const std::filesystem::path& path)
{
    QString q = QString::fromUtf8(path.string().c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes)
{
    std::random_device rd;
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(rd() % 1000000);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            SetLastError(FromErrno(errno));
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            SetLastError(FromErrno(errno));
            out.close();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        SetLastError(FromErrno(ec.value()));
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace winapi

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::error_code ec;
    auto st = std::filesystem::status(winapi::ToFsPath(path), ec);
    if (ec || !std::filesystem::exists(st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return std::filesystem::is_directory(st) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(LPCWSTR path, void*)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::error_code ec;
    auto fs = winapi::ToFsPath(path);
    if (std::filesystem::exists(fs, ec)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (!std::filesystem::create_directory(fs, ec)) {
        SetLastError(ec ? FromErrno(ec.value()) : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR source, LPCWSTR destination, BOOL failIfExists)
{
    if (!source || !destination || !*source || !*destination) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    auto src = winapi::ToFsPath(source);
    auto dst = winapi::ToFsPath(destination);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(src, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (std::filesystem::exists(dst, ec)) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    auto opts = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
    if (!std::filesystem::copy_file(src, dst, opts, ec)) {
        SetLastError(ec ? FromErrno(ec.value()) : ERROR_FILE_EXISTS);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameW(void* module, LPWSTR buffer, DWORD size)
{
    if (module) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        SetLastError(FromErrno(ec.value()));
        return 0;
    }
    return CopyOut(winapi::FromFsPath(exe), buffer, size);
}

HRESULT SHGetFolderPathW(void*, int folder, void*, DWORD, LPWSTR path)
{
    if (!path) return E_INVALIDARG;
    path[0] = 0;
    QString dir;
    switch (folder & 0xFF) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); break;
    case CSIDL_PERSONAL: dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    default: return E_FAIL;
    }
    if (dir.isEmpty() || static_cast<DWORD>(dir.size()) >= MAX_PATH) return E_FAIL;
    if (folder & CSIDL_FLAG_CREATE) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir.toUtf8().toStdString()), ec);
        if (ec) return E_FAIL;
    }
    CopyOut(std::u16string(reinterpret_cast<const char16_t*>(dir.utf16()), static_cast<std::size_t>(dir.size())), path,
            MAX_PATH);
    return S_OK;
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text) return;
    qCDebug(lcDebugOutput).noquote() << QString::fromUtf16(text).trimmed();
}

UINT _lread(HFILE file, LPVOID buffer, UINT count)
{
    if (count > 0 && !buffer) return HFILE_ERROR;
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::read(file, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(FromErrno(errno));
            return HFILE_ERROR;
        }
        if (n == 0) break;  // end of the file
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT count)
{
    if (count > 0 && !buffer) return HFILE_ERROR;
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(file, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetLastError(FromErrno(n < 0 ? errno : EIO));
            return HFILE_ERROR;
        }
        done += static_cast<UINT>(n);
    }
    return done;
}
