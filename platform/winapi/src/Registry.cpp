/*
 * Keeps a per-user registry in text files and serves the Reg calls from it. Locate maps a key path
 * to a file and a section there; GetStore gives the file's parsed content, read again when the
 * file changed. A handle holds only a path, so the value calls find their section anew each time.
 * Changes go to the store in memory first and then through Commit, which saves the file at once or
 * leaves it to the end of the outermost RegistryBatch. One mutex, locked by the exported
 * functions, guards the shared state; the helpers expect it to be held.
 */
#include <winapi/Files.h>
#include <winapi/Registry.h>
#include <winapi/RegistryBatch.h>

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>

struct HKEY__ {
    std::vector<std::u16string> path;  // components below HKEY_CURRENT_USER
};

namespace {

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    std::string bytes;
};

struct Section {
    std::u16string name;
    std::map<std::u16string, Value> values;  // by folded name
};

struct Store {
    bool loaded = false;
    // Together with time and size, what the disk showed at the last read or save; GetStore
    // compares all three to notice an outside change.
    bool existed = false;
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    std::map<std::u16string, Section> sections;  // by folded name
    // The file as read when some of its lines could not be read: kept as a
    // backup before the first rewrite drops them.
    std::string damaged;
    int unreadLines = 0;
    // Changed inside a batch and not yet written: the file is not read
    // again until it is.
    bool dirty = false;
};

std::mutex g_mutex;
std::filesystem::path g_folder;  // empty: the user's config folder
std::function<void(const std::u16string&)> g_notices;
std::vector<std::u16string> g_waitingNotices;  // until a receiver is set
std::map<std::filesystem::path, Store> g_stores;
// The handles given out and not yet closed. A handle is looked up here before it is dereferenced,
// so a pointer that is not in the set is refused without being read.
std::set<HKEY> g_handles;
// Counts the open batches of the whole process, so a batch on one thread also delays the writes of
// the others.
int g_batchDepth = 0;
unsigned long g_fileWrites = 0;

std::u16string Fold(const std::u16string& s)
{
    const QString q = QString::fromUtf16(s.data(), static_cast<int>(s.size())).toCaseFolded();
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

std::string ToUtf8(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<int>(s.size())).toStdString();
}

std::u16string FromUtf8(const std::string& s)
{
    const QString q = QString::fromStdString(s);
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

std::filesystem::path Folder()
{
    if (!g_folder.empty()) return g_folder;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(config.toStdString());
}

// A key component as a file name: no separators, no dot names.
std::string FileName(const std::u16string& component)
{
    std::string name = ToUtf8(component);
    std::replace(name.begin(), name.end(), '/', '_');
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (name.empty() || name == "." || name == "..") name = "_";
    return name;
}

std::u16string Join(const std::vector<std::u16string>& parts, std::size_t from)
{
    std::u16string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += u'\\';
        out += parts[i];
    }
    return out;
}

// The entry of the folder whose name matches without regard to case (key
// names ignore case), or the name as given when there is none.
std::filesystem::path MatchCase(const std::filesystem::path& dir, const std::string& name)
{
    std::error_code ec;
    if (std::filesystem::exists(dir / name, ec)) return dir / name;
    const QString wanted = QString::fromStdString(name).toCaseFolded();
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (QString::fromStdString(entry.path().filename().string()).toCaseFolded() == wanted) return entry.path();
    }
    return dir / name;
}

// Where a key lives: its file and its section there.
void Locate(const std::vector<std::u16string>& path, std::filesystem::path& file, std::u16string& section)
{
    // Software\Vendor\App gets its own file Vendor/App.reg, with section "\" for the key itself;
    // Software\Vendor\App\Window\Main is section "Window\Main" there. Other paths share
    // registry.reg under their full path. SplitPath drops empty parts, so Join never gives a lone
    // "\" and that name cannot clash with a subkey.
    if (path.size() >= 3 && Fold(path[0]) == u"software") {
        file = MatchCase(MatchCase(Folder(), FileName(path[1])), FileName(path[2]) + ".reg");
        section = path.size() == 3 ? std::u16string(u"\\") : Join(path, 3);
    } else {
        file = Folder() / "registry.reg";
        section = Join(path, 0);
    }
}

// ---- file form: "[section]" lines, then "name=type:data" lines. Names and
// texts escape '%', '=', '[', ']', '"' and control characters as %XX.
std::string Escape(const std::string& s)
{
    std::string out;
    // As unsigned char, UTF-8 bytes from 0x80 up are not taken for control characters and pass
    // unchanged; "a=b" becomes "a%3Db".
    for (unsigned char c : s) {
        if (c < 0x20 || c == '%' || c == '=' || c == '[' || c == ']' || c == '"' || c == 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: in "a%2" the '%' is at 1 and 1 + 2 >= 3, so the text is
        // refused.
        if (i + 2 >= s.size()) return false;
        const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// The UTF-16 text of REG_SZ bytes that are exactly text plus one NUL.
bool AsText(const std::string& bytes, std::u16string& text)
{
    if (bytes.size() < 2 || bytes.size() % 2) return false;
    text.clear();
    // Stops before the last two bytes, which must be the NUL checked below. "Hi" is 48 00 69 00 00
    // 00, so the loop takes bytes 0 to 3. A NUL inside the text makes the answer false, and
    // Serialize then writes the bytes as hex and keeps them all.
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 2) {
        const char16_t ch = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (ch == 0) return false;
        text += ch;
    }
    return bytes[bytes.size() - 2] == 0 && bytes[bytes.size() - 1] == 0;
}

std::string TextBytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t ch : text) {
        bytes += static_cast<char>(ch & 0xFF);
        bytes += static_cast<char>(ch >> 8);
    }
    bytes += std::string(2, '\0');
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

bool FromHex(const std::string& hex, std::string& out)
{
    if (hex.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string Serialize(const Store& store)
{
    std::ostringstream os;
    os << "; Registry of the current user. Written by the program; edit with care.\n";
    for (const auto& [key, section] : store.sections) {
        os << '[' << Escape(ToUtf8(section.name)) << "]\n";
        for (const auto& [vkey, value] : section.values) {
            os << (value.name.empty() ? std::string("@") : Escape(ToUtf8(value.name))) << '=';
            std::u16string text;
            // REG_SZ data of odd length, without a final NUL or with an extra one takes the hex
            // form, as do the other types. Bytes 01 00 00 00 of type 4 give hex(4):01000000.
            if (value.type == REG_SZ && AsText(value.bytes, text)) {
                os << "sz:\"" << Escape(ToUtf8(text)) << '"';
            } else {
                os << "hex(" << value.type << "):" << Hex(value.bytes);
            }
            os << '\n';
        }
    }
    return os.str();
}

// Runs with g_mutex held, so the receiver must not call the Reg functions or others here that lock
// this non-recursive mutex. Without a receiver up to 100 texts wait, and later ones are dropped.
void Notice(const std::u16string& text)
{
    if (g_notices)
        g_notices(text);
    else if (g_waitingNotices.size() < 100)
        g_waitingNotices.push_back(text);
}

// Reads the file's lines into the store; answers how many could not be read.
int Parse(const std::string& text, Store& store)
{
    store.sections.clear();
    int unread = 0;
    Section* current = nullptr;
    std::istringstream is(text);
    std::string line;
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        std::string raw;
        if (line[0] == '[') {
            const auto end = line.rfind(']');
            // Cleared first, so that values below an unreadable header are counted as unread
            // instead of joining the section before it.
            current = nullptr;
            if (end == std::string::npos || !Unescape(line.substr(1, end - 1), raw)) {
                ++unread;
                continue;
            }
            const std::u16string name = FromUtf8(raw);
            // A header that comes twice continues the same section, and a value given again
            // replaces the earlier one. The pointer in current stays valid, as std::map does not
            // move its elements when others are added.
            Section& s = store.sections[Fold(name)];
            s.name = name;
            current = &s;
            continue;
        }
        // Escape writes '=' in names as %3D, so the first '=' ends the name.
        const auto eq = line.find('=');
        if (!current || eq == std::string::npos) {
            ++unread;
            continue;
        }
        const std::string namePart = line.substr(0, eq), data = line.substr(eq + 1);
        Value value;
        if (namePart != "@") {
            // An empty name is refused because the unnamed value is written as "@".
            if (!Unescape(namePart, raw) || raw.empty()) {
                ++unread;
                continue;
            }
            value.name = FromUtf8(raw);
        }
        // The minimum of 5 keeps out sz:" alone, whose one quote is also its last character. In
        // sz:"Hi", 7 characters long, the text is the 7 - 5 = 2 characters from position 4.
        if (data.rfind("sz:\"", 0) == 0 && data.size() >= 5 && data.back() == '"') {
            if (!Unescape(data.substr(4, data.size() - 5), raw)) {
                ++unread;
                continue;
            }
            value.type = REG_SZ;
            value.bytes = TextBytes(FromUtf8(raw));
        } else if (data.rfind("hex(", 0) == 0) {
            const auto close = data.find("):");
            if (close == std::string::npos) {
                ++unread;
                continue;
            }
            char* endp = nullptr;
            const std::string typeText = data.substr(4, close - 4);
            const unsigned long type = std::strtoul(typeText.c_str(), &endp, 10);
            // For hex(4):0100, close is 5, the type text is "4" and the data starts at 7. *endp is
            // not 0 when something other than digits follows the number, and the range test
            // matters where unsigned long is wider than 32 bits.
            if (typeText.empty() || *endp || type > 0xFFFFFFFFul || !FromHex(data.substr(close + 2), value.bytes)) {
                ++unread;
                continue;
            }
            value.type = static_cast<DWORD>(type);
        } else {
            ++unread;
            continue;
        }
        current->values[Fold(value.name)] = std::move(value);
    }
    return unread;
}

// The store of a file, read again when the file changed on disk.
Store& GetStore(const std::filesystem::path& file)
{
    Store& store = g_stores[file];
    // Unwritten batch changes exist only in memory; reading the file now would lose them.
    if (store.loaded && store.dirty) return store;
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(file, ec);
    const auto time = exists ? std::filesystem::last_write_time(file, ec) : std::filesystem::file_time_type{};
    const auto size = exists ? std::filesystem::file_size(file, ec) : 0;
    // If existence, time and size are unchanged, the parsed content is used again. A missing file
    // gives an empty store, and that is remembered in the same way.
    if (store.loaded && exists == store.existed && time == store.time && size == store.size) return store;
    store.sections.clear();
    store.damaged.clear();
    store.unreadLines = 0;
    if (exists) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream buf;
        buf << in.rdbuf();
        store.unreadLines = Parse(buf.str(), store);
        if (store.unreadLines) store.damaged = buf.str();
    }
    store.loaded = true;
    store.existed = exists;
    store.time = time;
    store.size = size;
    return store;
}

// Keeps the file as it was read, with the lines that could not be read,
// beside it as "<file>.bak" (with its permissions), and says so.
void KeepDamagedFile(const std::filesystem::path& file, Store& store)
{
    std::filesystem::path backup = file;
    backup += ".bak";
    winapi::CReplacingFile out;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) out.SetMode(st.st_mode & 07777);
    // True only if opening, writing all the bytes and committing succeed in that order; a failure
    // ends the chain. Without a backup the rewrite still goes ahead, and the notice says that none
    // could be written.
    const bool kept = out.Open(backup) &&
                      _lwrite(out.Descriptor(), store.damaged.data(), static_cast<UINT>(store.damaged.size())) ==
                          store.damaged.size() &&
                      out.Commit();
    const std::string what = "The settings file " + file.string() + " held " + std::to_string(store.unreadLines) +
                             (store.unreadLines == 1 ? " line" : " lines") + " that could not be read";
    Notice(FromUtf8(kept ? what + "; it was kept as " + backup.string() + " before being rewritten without them."
                         : what + ", and no backup of it could be written to " + backup.string() + "."));
    // Marks the lines as dealt with, so later saves make no new backup until GetStore again reads
    // lines it cannot parse.
    store.damaged.clear();
    store.unreadLines = 0;
}

bool Save(const std::filesystem::path& file, Store& store)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (store.unreadLines) KeepDamagedFile(file, store);
    // On failure dirty keeps its value, so a failed batch write stays pending and is tried again
    // at the store's next change or at the end of a later batch.
    if (!winapi::WriteFileReplacing(file, Serialize(store))) return false;
    // Counts successful saves only; backups are not included.
    ++g_fileWrites;
    store.dirty = false;
    store.existed = true;
    // Records what was just written, so that GetStore does not take this save for an outside
    // change and parse the file again.
    store.time = std::filesystem::last_write_time(file, ec);
    store.size = std::filesystem::file_size(file, ec);
    return true;
}

// A change of the store: written at once, or at the end of the open batch.
bool Commit(const std::filesystem::path& file, Store& store)
{
    // Inside a batch the answer is always true; a later write failure shows up only as a notice
    // from ~RegistryBatch.
    if (g_batchDepth > 0) {
        store.dirty = true;
        return true;
    }
    return Save(file, store);
}

// Builds the full component list from the root's path plus subKey; false for a root that is
// neither HKEY_CURRENT_USER nor an open handle. Empty parts are dropped, so "\A\\B\" gives A and
// B, and a null subKey gives the root's own path.
bool SplitPath(HKEY root, LPCWSTR subKey, std::vector<std::u16string>& out)
{
    if (root == HKEY_CURRENT_USER) {
        out.clear();
    } else if (g_handles.count(root)) {
        out = root->path;
    } else {
        return false;
    }
    std::u16string part;
    for (const char16_t* p = subKey ? subKey : u""; ; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) out.push_back(part);
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return true;
}

Section* FindSection(Store& store, const std::u16string& name)
{
    auto it = store.sections.find(Fold(name));
    return it == store.sections.end() ? nullptr : &it->second;
}

// The key's section, or null when the key no longer exists.
Section* KeySection(HKEY key, std::filesystem::path& file, Store*& store)
{
    std::u16string section;
    // The path is mapped again on each call, so a handle stays usable after its key is deleted:
    // the value calls then answer ERROR_FILE_NOT_FOUND.
    Locate(key->path, file, section);
    store = &GetStore(file);
    return FindSection(*store, section);
}

LONG OpenOrCreate(HKEY root, LPCWSTR subKey, bool create, HKEY* result, DWORD* disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER_REG;
    *result = nullptr;
    std::vector<std::u16string> path;
    if (!SplitPath(root, subKey, path)) return ERROR_INVALID_HANDLE_REG;
    if (path.empty()) return ERROR_INVALID_PARAMETER_REG;
    std::filesystem::path file;
    std::u16string section;
    Locate(path, file, section);
    Store& store = GetStore(file);
    if (FindSection(store, section)) {
        if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    } else {
        if (!create) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        Section& s = store.sections[Fold(section)];
        s.name = section;
        if (!Commit(file, store)) {
            // The write failed, so the new section is taken out again; a later open would
            // otherwise find a key that was never saved.
            store.sections.erase(Fold(section));
            return ERROR_CANTWRITE;
        }
        if (disposition) *disposition = REG_CREATED_NEW_KEY;
    }
    *result = new HKEY__{std::move(path)};
    // From here on the other calls accept the pointer; RegCloseKey takes it out of the set and
    // frees the object.
    g_handles.insert(*result);
    return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace

LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, HKEY* result,
                     DWORD* disposition)
{
    std::lock_guard lock(g_mutex);
    return OpenOrCreate(root, subKey, true, result, disposition);
}

LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD, REGSAM, HKEY* result)
{
    std::lock_guard lock(g_mutex);
    return OpenOrCreate(root, subKey, false, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard lock(g_mutex);
    if (!g_handles.erase(key)) return ERROR_INVALID_HANDLE_REG;
    delete key;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    std::lock_guard lock(g_mutex);
    if (!g_handles.count(key)) return ERROR_INVALID_HANDLE_REG;
    if (data && !size) return ERROR_INVALID_PARAMETER_REG;
    std::filesystem::path file;
    Store* store = nullptr;
    Section* section = KeySection(key, file, store);
    if (!section) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // A null name means the unnamed value, the same as an empty one.
    const auto it = section->values.find(Fold(name ? name : u""));
    if (it == section->values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const Value& value = it->second;
    if (type) *type = value.type;
    const DWORD needed = static_cast<DWORD>(value.bytes.size());
    // With null data the call only answers type and size, so a caller can ask first and then pass
    // a buffer. A buffer that is too small is left untouched, with the needed size stored and
    // ERROR_MORE_DATA answered: "Hi" with its NUL needs 6 bytes.
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, value.bytes.data(), needed);
    }
    if (size) *size = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    std::lock_guard lock(g_mutex);
    if (!g_handles.count(key)) return ERROR_INVALID_HANDLE_REG;
    if (!data && size) return ERROR_INVALID_PARAMETER_REG;
    std::filesystem::path file;
    Store* store = nullptr;
    Section* section = KeySection(key, file, store);
    if (!section) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    Value value;
    value.name = name ? name : u"";
    value.type = type;
    value.bytes.assign(reinterpret_cast<const char*>(data), size);
    const std::u16string folded = Fold(value.name);
    auto old = section->values.find(folded);
    // Tells a replaced value from a new one: after a failed write the old value is put back, or
    // the new one erased, so memory does not show data the caller was told is not stored.
    std::optional<Value> previous;
    if (old != section->values.end()) previous = old->second;
    section->values[folded] = std::move(value);
    if (!Commit(file, *store)) {
        if (previous) section->values[folded] = *previous;
        else section->values.erase(folded);
        return ERROR_CANTWRITE;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name)
{
    std::lock_guard lock(g_mutex);
    if (!g_handles.count(key)) return ERROR_INVALID_HANDLE_REG;
    std::filesystem::path file;
    Store* store = nullptr;
    Section* section = KeySection(key, file, store);
    if (!section) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    const auto it = section->values.find(Fold(name ? name : u""));
    if (it == section->values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Copied before the erase, which destroys the element, so that a failed write can put it back.
    Value previous = it->second;
    section->values.erase(it);
    if (!Commit(file, *store)) {
        section->values[Fold(previous.name)] = previous;
        return ERROR_CANTWRITE;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegDeleteTreeW(HKEY root, LPCWSTR subKey)
{
    std::lock_guard lock(g_mutex);
    std::vector<std::u16string> path;
    if (!SplitPath(root, subKey, path)) return ERROR_INVALID_HANDLE_REG;
    if (path.empty()) return ERROR_INVALID_PARAMETER_REG;
    std::filesystem::path file;
    std::u16string section;
    Locate(path, file, section);
    Store& store = GetStore(file);
    const std::u16string folded = Fold(section);
    // The key that owns the file takes all of its sections with it; the file itself stays and is
    // rewritten without sections.
    const bool whole = section == u"\\";
    bool any = false;
    for (auto it = store.sections.begin(); it != store.sections.end();) {
        // The added backslash limits the match to the key and its subkeys: deleting "Win" takes
        // "Win\A" but not "Window".
        const bool inside = whole || it->first == folded || it->first.rfind(folded + u"\\", 0) == 0;
        if (inside) {
            it = store.sections.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (!any) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    return Commit(file, store) ? static_cast<LONG>(ERROR_SUCCESS) : ERROR_CANTWRITE;
}

namespace winapi {

void SetRegistryFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_mutex);
    g_folder = folder;
    // The cached stores belong to files of the old folder; later calls look in the new one and
    // read its files.
    g_stores.clear();
}

std::filesystem::path GetRegistryFolder()
{
    std::lock_guard lock(g_mutex);
    return Folder();
}

RegistryBatch::RegistryBatch()
{
    std::lock_guard lock(g_mutex);
    ++g_batchDepth;
}

RegistryBatch::~RegistryBatch()
{
    std::lock_guard lock(g_mutex);
    // Batches nest: only the end of the outermost one writes, so many changes to one file cost one
    // write.
    if (--g_batchDepth > 0) return;
    for (auto& [file, store] : g_stores)
        if (store.dirty && !Save(file, store))
            Notice(FromUtf8("The settings file " + file.string() + " could not be written; its changes are kept "
                            "until the next change."));
}

unsigned long RegistryFileWrites()
{
    std::lock_guard lock(g_mutex);
    return g_fileWrites;
}

void SetRegistryNotices(std::function<void(const std::u16string&)> receiver)
{
    std::lock_guard lock(g_mutex);
    g_notices = std::move(receiver);
    if (!g_notices) return;
    // Delivered oldest first and then cleared, so that the next receiver does not get them again;
    // g_mutex is held during these calls too.
    for (const std::u16string& text : g_waitingNotices) g_notices(text);
    g_waitingNotices.clear();
}

}  // namespace winapi
