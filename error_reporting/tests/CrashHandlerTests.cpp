// The crash handler: the sender's argument text and command line, the
// default dump path, and real crashes in a child process (erru_crash_child)
// whose dump is parsed here (and by lldb when it is installed) and whose
// stand-in sender (erru_fake_sender) records its argument vector.
#include "../src/CrashInternal.h"
#include "../src/Minidump.h"

#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace plotix_err;
namespace md = plotix_err::minidump;

namespace {

// ---- the argument text and the default dump path

TEST(CrashArguments, QuotedTextStopsAtFirstArgumentThatDoesNotFit)
{
    // Each argument costs its length plus 2 quotes, and each one after the first also costs a
    // space. The 2000-character string takes 2002, and adding the 50-character one would need 2002
    // + 1 + 52 = 2055, past the limit of 2047.
    const std::u16string a2000(2000, u'a');
    const std::u16string b50(50, u'b');
    struct Case {
        std::vector<shr::GString> args;
        // The number of leading arguments that made it into the text. The text never skips an
        // argument and goes on, so this count also tells where it was cut.
        std::size_t kept;
        // Characters in the joined text, quotes and spaces included. "/PRODUCT=Plotix" has 15
        // characters and gives 17; "a" and "b" give 3 + 1 + 3 = 7; 1000 and 1042 characters give
        // 1002 + 1 + 1044 = 2047, which just fits.
        std::size_t length;
    } cases[] = {
        {{}, 0, 0},
        {{u"/PRODUCT=Plotix"}, 1, 17},
        {{u"a", u"b"}, 2, 7},
        {{shr::GString(std::u16string(2045, u'x'))}, 1, 2047},                              // exactly full
        {{shr::GString(std::u16string(2046, u'x'))}, 0, 0},                                 // one over
        {{shr::GString(std::u16string(1000, u'x')), shr::GString(std::u16string(1042, u'y'))}, 2, 2047},
        {{shr::GString(std::u16string(1000, u'x')), shr::GString(std::u16string(1043, u'y'))}, 1, 1002},
        {{shr::GString(a2000), shr::GString(b50), u"c"}, 1, 2002},  // "c" would fit but follows a dropped one
    };
    for (const Case& c : cases) {
        // Starts at a value that no row expects, so a call that leaves the count unset fails even
        // in the rows that expect 0.
        std::size_t kept = 99;
        const shr::GString text = detail::JoinSenderArguments(c.args, kept);
        EXPECT_EQ(kept, c.kept) << c.args.size() << " arguments";
        EXPECT_EQ(static_cast<std::size_t>(text.GetLength()), c.length) << c.args.size() << " arguments";
    }
    // An empty argument keeps its pair of quotes, so the arguments after it don't move up, and a
    // space inside an argument stays between its quotes.
    std::size_t kept = 0;
    EXPECT_EQ(detail::JoinSenderArguments({u"/A=1", u"", u"b c"}, kept), shr::GString(u"\"/A=1\" \"\" \"b c\""));
}

TEST(CrashDumpPath, ProgramNameWithDmpExtensionInTheFolder)
{
    // The program's file name replaces its last extension with .dmp, or gains one: plotix.tar.gz
    // becomes plotix.tar.dmp. A slash at the end of the folder is not doubled.
    const struct {
        const char16_t* executable;
        const char16_t* folder;
        const char16_t* expected;
    } cases[] = {
        {u"/opt/plotix/plotix", u"/home/u/.local/share", u"/home/u/.local/share/plotix.dmp"},
        {u"/opt/plotix/plotix.bin", u"/home/u/.local/share/", u"/home/u/.local/share/plotix.dmp"},
        {u"/opt/p.x/plotix", u"/data", u"/data/plotix.dmp"},  // a dot in a folder name is not the extension
        {u"/opt/p/plotix.tar.gz", u"/data", u"/data/plotix.tar.dmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::DefaultDumpPath(c.executable, c.folder), shr::GString(c.expected)) << shr::GString(c.executable).ToUtf8();
}

TEST(CrashMarker, SetOnceTakenOnce)
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Afterwards it holds the real folder name, which the path below is
    // built from.
    char pattern[] = "/tmp/erru_marker_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/plotix.crashed";
    CrashMarker marker;
    EXPECT_FALSE(marker.Set());  // nothing prepared
    ASSERT_TRUE(marker.Prepare(shr::GString::FromUtf8(path)));
    // Prepare alone leaves no marker behind; it takes a Set before Take reports one.
    EXPECT_FALSE(marker.Take());
    ASSERT_TRUE(marker.Set());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: the owner may read and write,
    // nobody else may do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(marker.Take());
    // Taking the marker also removes its file, so a second Take finds nothing and the stat below
    // fails.
    EXPECT_FALSE(marker.Take());
    EXPECT_NE(stat(path.c_str(), &info), 0);

    // This path has 5001 characters, more than the 4096 that Linux allows. The failed Prepare must
    // not leave the earlier path in use, which is why Set has to fail afterwards as well.
    EXPECT_FALSE(marker.Prepare(shr::GString::FromUtf8("/" + std::string(5000, 'x'))));
    EXPECT_FALSE(marker.Set());
    // rmdir removes only an empty folder, which is enough here because Take has already deleted
    // the marker file.
    rmdir(pattern);
}

// ---- child processes

using plotix_test::ReadFile;

// How one child run ended and what it printed. Tests of real crashes look at the signal, tests in
// which the child goes on to its normal end look at the exit code.
struct ChildResult {
    int exitCode = -1;
    int signal = 0;
    bool hung = false;
    std::string out;
    std::string err;
};

// Gives each test a fresh folder that holds the dump, the sender's record, the child's output and
// its log, so nothing from an earlier test can satisfy a check. Within one test the folder is
// shared by several runs, so loops over modes must delete what they wait for.
class CrashChildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/erru_crash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_dump = m_folder + "/plotix.dmp";
        m_sender = plotix_test::ProgramFolder() + "/erru_fake_sender";
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    ChildResult Run(const std::string& mode, const std::string& sender = {}) const
    {
        const std::string program = plotix_test::ProgramFolder() + "/erru_crash_child";
        const std::string senderPath = sender.empty() ? m_sender : sender;
        const std::string outPath = m_folder + "/stdout.txt";
        const std::string errPath = m_folder + "/stderr.txt";
        std::vector<std::string> environment = plotix_test::CrashingChildEnvironment();
        // Moves the user's data folder into the test's folder, so that the default dump path can
        // be checked and a run leaves nothing in the real one.
        environment.push_back("XDG_DATA_HOME=" + m_folder + "/data");
        const pid_t pid = plotix_test::StartProgram(program, {mode, m_dump, senderPath}, outPath, errPath, environment);
        // A child that hangs is ended after 30 s (its own alarm comes later).
        const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(pid, 30);
        ChildResult result{end.exitCode, end.signal, end.hung, ReadFile(outPath), ReadFile(errPath)};
        return result;
    }

    // The argument vectors the stand-in sender recorded, one per start. The
    // sender runs detached, so its records may come after the child ended:
    // wait (up to 10 s) for as many as expected.
    std::vector<std::vector<std::string>> SenderCalls(std::size_t expected) const
    {
        std::string text = ReadFile(m_dump + ".argv");
        // 200 rounds of 50 ms make the 10 s. Line ends are counted, not lines, so a record that is
        // still being written does not count as complete. With an expected count of 0 the file is
        // read once without waiting.
        for (int i = 0; i < 200 && static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < expected; ++i) {
            usleep(50 * 1000);
            text = ReadFile(m_dump + ".argv");
        }
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            std::string field;
            // The arguments contain spaces and quotes themselves, so the record separates them
            // with the control character 0x1f.
            std::istringstream parts(line);
            while (std::getline(parts, field, '\x1f')) fields.push_back(field);
            calls.push_back(fields);
        }
        return calls;
    }

    // The vector as the sender receives it, starting with its own path. Unlike in the command line
    // text, the arguments carry no added quotes, and the one with quotes and spaces inside arrives
    // as a single field. /NONFATAL=1 comes after the caller's arguments and before the closing
    // inherited=0.
    std::vector<std::string> ExpectedArgv(bool nonFatal, const std::string& pidText) const
    {
        std::vector<std::string> argv{m_sender, m_dump, "/PRODUCT=Plotix", "/VERSION=5.11.1438-64-bit",
                                      "/PROCESSID=" + pidText, "/SCREENSHOT=1", "a \"quoted\" value"};
        if (nonFatal) argv.push_back("/NONFATAL=1");
        argv.push_back("inherited=0");
        return argv;
    }

    std::string m_folder;
    std::string m_dump;
    std::string m_sender;
};

// ---- a minimal reader of the dump, checking every location against the file

class DumpFile {
public:
    // Reads the header and the stream directory. Each early return leaves m_valid false, so a file
    // counts as valid only when its signature, its version and the location of each stream have
    // passed.
    explicit DumpFile(std::string bytes) : m_bytes(std::move(bytes))
    {
        md::Header header{};
        // Only the low 16 bits of the version identify the format; the high half is left to the
        // program that writes the dump and is ignored here.
        if (!Read(0, header) || header.Signature != md::kSignature || (header.Version & 0xFFFF) != md::kVersion) return;
        for (std::uint32_t i = 0; i < header.NumberOfStreams; ++i) {
            md::Directory entry{};
            // sizeof makes this sum 64 bits wide, so a large stream count cannot wrap it back into
            // the file before Read checks the bounds.
            if (!Read(header.StreamDirectoryRva + i * sizeof entry, entry)) return;
            if (!InFile(entry.Location)) return;
            m_streams[entry.StreamType] = entry.Location;
        }
        m_valid = true;
    }

    bool Valid() const { return m_valid; }
    bool Has(std::uint32_t type) const { return m_streams.count(type) != 0; }
    // at() throws when the stream is missing, so callers check Has first, as ParseDump does for
    // the streams it needs.
    md::LocationDescriptor Stream(std::uint32_t type) const { return m_streams.at(type); }

    // The sum is made in 64 bits: with 32, an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
    // to 0x10 and pass. A block may end exactly at the end of the file.
    bool InFile(const md::LocationDescriptor& at) const
    {
        return std::uint64_t{at.Rva} + at.DataSize <= m_bytes.size();
    }

    // Copies bytes instead of casting a pointer, since a structure may lie at an offset that does
    // not suit its alignment. On failure the value is left as it was.
    template <typename T>
    bool Read(std::uint64_t offset, T& value) const
    {
        if (offset + sizeof(T) > m_bytes.size()) return false;
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return true;
    }

    // A string is a 32-bit byte count followed by UTF-16 text. Each step of 2 takes the low byte
    // of one character, so a count of 10 gives 5 characters. A bad location gives a text that no
    // check matches.
    std::string String(std::uint32_t rva) const
    {
        std::uint32_t bytes = 0;
        if (!Read(rva, bytes) || std::uint64_t{rva} + 4 + bytes > m_bytes.size()) return "<bad string>";
        std::string text;  // the names here are ASCII
        for (std::uint32_t i = 0; i < bytes; i += 2) text += m_bytes[rva + 4 + i];
        return text;
    }

private:
    std::string m_bytes;
    std::map<std::uint32_t, md::LocationDescriptor> m_streams;
    bool m_valid = false;
};

// Holds copies of what ParseDump read, so it stays usable after the file's bytes are gone. Each
// module is paired with its name, because the module record itself stores just an offset into the
// file.
struct DumpSummary {
    md::ExceptionStreamData exception{};
    md::Thread thread{};
    md::ContextAmd64 context{};
    std::vector<std::pair<std::string, md::Module>> modules;
    std::vector<md::MemoryDescriptor> memory;
    std::string systemText;
    md::SystemInfo system{};
};

// A list stream: a count, then the entries, nothing more.
template <typename T>
void ReadList(const DumpFile& dump, std::uint32_t type, std::vector<T>& items)
{
    const auto list = dump.Stream(type);
    std::uint32_t count = 0;
    ASSERT_TRUE(dump.Read(list.Rva, count));
    // The size must match exactly, which also proves that no padding stands between the count and
    // the first entry. Checking it before the resize keeps a damaged count from asking for a huge
    // vector.
    ASSERT_EQ(list.DataSize, 4 + count * sizeof(T));
    items.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) ASSERT_TRUE(dump.Read(list.Rva + 4 + i * sizeof(T), items[i]));
}

// Parses the streams that a debugger needs and checks their consistency.
void ParseDump(const std::string& path, DumpSummary& s)
{
    DumpFile dump(ReadFile(path));
    ASSERT_TRUE(dump.Valid()) << path;
    // These checks come first because Stream throws for a type that is not there.
    for (std::uint32_t type : {md::ThreadListStream, md::ModuleListStream, md::MemoryListStream, md::ExceptionStream,
                               md::SystemInfoStream, md::MiscInfoStream, md::LinuxMapsStream})
        ASSERT_TRUE(dump.Has(type)) << "stream " << type;

    ASSERT_TRUE(dump.Read(dump.Stream(md::SystemInfoStream).Rva, s.system));
    s.systemText = dump.String(s.system.CSDVersionRva);

    std::uint32_t count = 0;
    const auto threads = dump.Stream(md::ThreadListStream);
    ASSERT_TRUE(dump.Read(threads.Rva, count));
    // The dump describes a single thread even when the child runs several, so its entry directly
    // follows the 4-byte count.
    ASSERT_EQ(count, 1u);
    ASSERT_TRUE(dump.Read(threads.Rva + 4, s.thread));
    ASSERT_EQ(s.thread.ThreadContext.DataSize, sizeof(md::ContextAmd64));
    ASSERT_TRUE(dump.Read(s.thread.ThreadContext.Rva, s.context));
    ASSERT_TRUE(dump.InFile(s.thread.Stack.Memory));

    std::vector<md::Module> modules;
    ReadList(dump, md::ModuleListStream, modules);
    for (const md::Module& module : modules) {
        ASSERT_TRUE(dump.InFile(module.CvRecord));
        s.modules.emplace_back(dump.String(module.ModuleNameRva), module);
    }

    ReadList(dump, md::MemoryListStream, s.memory);
    for (std::size_t i = 0; i < s.memory.size(); ++i) {
        ASSERT_TRUE(dump.InFile(s.memory[i].Memory));
        if (i > 0) {  // sorted, without overlaps
            // Ranges may touch: one that starts at 0x1000 with 0x200 bytes allows the next to
            // start at 0x1200, but not lower.
            EXPECT_GE(s.memory[i].StartOfMemoryRange, s.memory[i - 1].StartOfMemoryRange + s.memory[i - 1].Memory.DataSize);
        }
    }

    ASSERT_TRUE(dump.Read(dump.Stream(md::ExceptionStream).Rva, s.exception));
    // The thread and the exception must point to the same register record, so a debugger sees one
    // state whichever of the two it follows.
    ASSERT_EQ(s.exception.ThreadContext.Rva, s.thread.ThreadContext.Rva);
}

bool InMemory(const DumpSummary& s, std::uint64_t address)
{
    // The end of a range is exclusive: a range at 0x1000 with 0x200 bytes holds 0x11FF but not
    // 0x1200.
    for (const auto& range : s.memory)
        if (address >= range.StartOfMemoryRange && address < range.StartOfMemoryRange + range.Memory.DataSize) return true;
    return false;
}

const md::Module* FindModule(const DumpSummary& s, const std::string& suffix)
{
    // The loop binds by reference, so the returned pointer leads into s.modules and not to a copy
    // that dies with the loop. It holds as long as the summary does and its modules are not
    // changed.
    for (const auto& [name, module] : s.modules)
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) return &module;
    return nullptr;
}

std::string PidOf(const std::vector<std::string>& call)
{
    // The process id differs from run to run, so the expected vector is built with the one in the
    // record. "/PROCESSID=" has 11 characters. Without such a field the "?" makes the comparison
    // with ExpectedArgv fail.
    for (const std::string& field : call)
        if (field.rfind("/PROCESSID=", 0) == 0) return field.substr(11);
    return "?";
}

TEST_F(CrashChildTest, CommandLineForms)
{
    const ChildResult r = Run("cmdline");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The sender's path stands without quotes, the dump path within them, and the space after it
    // is there even when no arguments follow.
    const std::string head = m_sender + " \"" + m_dump + "\" ";
    const std::string args = "\"/PRODUCT=Plotix\" \"/VERSION=5.11.1438-64-bit\" \"/PROCESSID=";
    EXPECT_NE(r.out.find("fatal=[" + head + args), std::string::npos) << r.out;
    // Quotes inside an argument are not escaped in this text. The fatal form ends right after the
    // arguments, while the non-fatal form below adds /NONFATAL=1 without quotes.
    EXPECT_NE(r.out.find("\" \"/SCREENSHOT=1\" \"a \"quoted\" value\"]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\" \"a \"quoted\" value\" /NONFATAL=1]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("noargs=[" + head + "]\n"), std::string::npos) << r.out;
    // Two spaces meet here: the one that ends the head and the one that comes with /NONFATAL=1.
    EXPECT_NE(r.out.find("noargs-nonfatal=[" + head + " /NONFATAL=1]\n"), std::string::npos) << r.out;
    // Without a path the dump goes to the user's data folder; the sender is always the one beside the program.
    EXPECT_NE(r.out.find("default-dump=[" + m_folder + "/data/erru_crash_child.dmp]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("default-sender=[" + plotix_test::ProgramFolder() + "/VTCrashu]\n"), std::string::npos) << r.out;
}

TEST_F(CrashChildTest, FatalFailuresWriteDumpAndStartSender)
{
    const struct {
        const char* mode;
        // Expected three times over: as the signal that ends the child, as the code passed to its
        // callback and as the exception code in the dump.
        int signal;
    } cases[] = {
        {"segv", SIGSEGV},     {"abort", SIGABRT},    {"fpe", SIGFPE},     {"ill", SIGILL},
        {"bus", SIGBUS},       {"terminate", SIGABRT}, {"purecall", SIGABRT}, {"overflow", SIGSEGV},
        {"thread", SIGSEGV},   {"kill", SIGSEGV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A record left by the previous mode would satisfy SenderCalls at once, before this mode's
        // sender has written its own.
        unlink((m_dump + ".argv").c_str());
        const ChildResult r = Run(c.mode);
        EXPECT_EQ(r.signal, c.signal) << r.out << r.err;
        EXPECT_NE(r.err.find("crash callback: code=" + std::to_string(c.signal) + "\n"), std::string::npos) << r.err;

        struct stat info {};
        ASSERT_EQ(stat(m_dump.c_str(), &info), 0);
        // The dump contains the memory of the process, so only its owner may read it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        DumpSummary s;
        ParseDump(m_dump, s);
        // An ASSERT in ParseDump leaves only that function. Without this check the code below
        // would go on with a half-filled summary.
        if (HasFatalFailure()) continue;
        EXPECT_EQ(s.system.ProcessorArchitecture, md::kArchitectureAmd64);
        EXPECT_EQ(s.system.PlatformId, md::kPlatformLinux);
        EXPECT_EQ(s.systemText.rfind("Linux ", 0), 0u) << s.systemText;
        EXPECT_EQ(s.exception.Record.ExceptionCode, static_cast<std::uint32_t>(c.signal));
        EXPECT_EQ(s.exception.ThreadId, s.thread.ThreadId);
        EXPECT_EQ(s.context.ContextFlags & md::kContextFull, md::kContextControl | md::kContextInteger | md::kContextSegments |
                                                                  md::kContextFloatingPoint);
        if (std::string(c.mode) == "overflow") {
            // The stack pointer may have run into the guard below the stack: the stack above it is kept.
            EXPECT_LE(s.thread.Stack.StartOfMemoryRange, s.context.Rsp + 65536);
            EXPECT_GT(s.thread.Stack.StartOfMemoryRange + s.thread.Stack.Memory.DataSize, s.context.Rsp);
        } else {
            EXPECT_GE(s.context.Rsp, s.thread.Stack.StartOfMemoryRange);
            EXPECT_LT(s.context.Rsp, s.thread.Stack.StartOfMemoryRange + s.thread.Stack.Memory.DataSize);
            // The stack must also appear in the memory list, not just in the thread's own entry.
            EXPECT_TRUE(InMemory(s, s.context.Rsp));
        }
        EXPECT_TRUE(InMemory(s, s.context.Rip));
        const md::Module* program = FindModule(s, "/erru_crash_child");
        ASSERT_NE(program, nullptr);
        EXPECT_NE(FindModule(s, "/libplotix_erru.so"), nullptr);
        // The first 4 bytes of the record are its signature, so a record of that size would carry
        // no id.
        EXPECT_GT(program->CvRecord.DataSize, 4u);  // the build id
        if (std::string(c.mode) == "segv") {
            // The dump type asks for data segments and for memory that the stack refers to.
            unsigned long long global = 0, heap = 0;
            // The child prints the addresses of one global and one heap block. Both must be read,
            // or the two checks below would look for address 0.
            ASSERT_EQ(std::sscanf(r.out.c_str(), "global=%llx heap=%llx", &global, &heap), 2) << r.out;
            EXPECT_TRUE(InMemory(s, global));
            EXPECT_TRUE(InMemory(s, heap));
            // For a bad memory access this is the address that was touched, not the instruction
            // that touched it. The instruction is in Rip, which the next checks place inside the
            // program.
            EXPECT_EQ(s.exception.Record.ExceptionAddress, 0x10u);
            EXPECT_GE(s.context.Rip, program->BaseOfImage);
            EXPECT_LT(s.context.Rip, program->BaseOfImage + program->SizeOfImage);
        }

        const auto calls = SenderCalls(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], ExpectedArgv(false, PidOf(calls[0])));
        // Compared only up to the first argument, because the process id further on changes with
        // each run.
        const std::string line = "Starting crash-report sender: " + m_sender + " \"" + m_dump + "\" \"/PRODUCT=Plotix\"";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
}

// The crash handler and the callback take no lock and allocate nothing: a
// crash while another thread holds the logger's lock or the heap's ends the
// process with its signal, dump written, the callback's line in the log
// and the crash marker set.
TEST_F(CrashChildTest, CrashWhileAnotherThreadHoldsALockEndsTheProcess)
{
    for (const char* mode : {"logger-held", "heap-held"}) {
        SCOPED_TRACE(mode);
#if defined(__SANITIZE_ADDRESS__)
        // The checking build's allocator is not the C library's: the child's
        // stopped thread would re-enter it from its signal handler and wreck
        // it, where the C library's allocator only stays locked.
        if (std::string(mode) == "heap-held") continue;
#endif
        // The sender's record and the marker survive a round, so both are removed to make sure
        // that this mode produces them itself.
        unlink((m_dump + ".argv").c_str());
        unlink((m_folder + "/crash.marker").c_str());
        const ChildResult r = Run(mode);
        // A handler that waited for the held lock would never finish. The time limit in Run turns
        // that into this flag instead of blocking the tests.
        EXPECT_FALSE(r.hung) << r.out << r.err;
        EXPECT_EQ(r.signal, SIGSEGV) << r.out << r.err;
        // Shows that the other thread really had the lock when the crash came; without it the mode
        // would prove nothing.
        ASSERT_NE(r.out.find("held\n"), std::string::npos) << r.out;

        DumpSummary s;
        ParseDump(m_dump, s);
        EXPECT_EQ(s.exception.Record.ExceptionCode, static_cast<std::uint32_t>(SIGSEGV));
        const std::string log = ReadFile(m_folder + "/child.log");
        // The line must reach the log file although the logger's lock may be held. On Linux, 11 is
        // the number of SIGSEGV.
        EXPECT_NE(log.find("] INFO: crash callback: code=11\n"), std::string::npos) << log;
        EXPECT_NE(log.find("] INFO: Starting crash-report sender: " + m_sender + " \"" + m_dump + "\""), std::string::npos)
            << log;
        struct stat info {};
        EXPECT_EQ(lstat((m_folder + "/crash.marker").c_str(), &info), 0);
        EXPECT_EQ(SenderCalls(1).size(), 1u);
    }
}

TEST_F(CrashChildTest, DumpShowsBacktraceInLldb)
{
    if (std::system("command -v lldb >/dev/null 2>&1") != 0) GTEST_SKIP() << "lldb is not installed";
    const struct {
        const char* mode;
        const char* stop;
        const char* frame;
    } cases[] = {
        {"segv", "stop reason = signal SIGSEGV", "CrashByNullWrite"},
        {"terminate", "stop reason = signal SIGABRT", "ThrowUncaught"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Run(c.mode);
        const std::string output = m_folder + "/lldb.txt";
        const std::string command = "lldb --batch -c '" + m_dump + "' -o 'thread backtrace' >'" + output + "' 2>&1";
        std::system(command.c_str());
        const std::string text = ReadFile(output);
        EXPECT_NE(text.find(c.stop), std::string::npos) << text;
        EXPECT_NE(text.find(c.frame), std::string::npos) << text;
        // lldb writes a frame as module`function. Finding main shows that the unwinding got from
        // the crash down to the program's start using the stack and modules in the dump.
        EXPECT_NE(text.find("erru_crash_child`main"), std::string::npos) << text;
    }
}

TEST_F(CrashChildTest, NonFatalReportsLetTheProgramGoOn)
{
    const ChildResult r = Run("nonfatal");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The counters add up over both reports, while busy is back at 0 after each one; otherwise the
    // second report would not run.
    EXPECT_NE(r.out.find("first: calls=1 busy=0 nonfatal=0 callbacks=1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("second: calls=2 busy=0 nonfatal=0 callbacks=2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Registering dump file: " + m_dump), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("value\" /NONFATAL=1"), std::string::npos) << r.out;  // the logged command line

    const auto calls = SenderCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    // The record of the second report must carry /NONFATAL=1, which the fatal crashes above must
    // not have.
    EXPECT_EQ(calls[1], ExpectedArgv(true, PidOf(calls[1])));

    DumpSummary s;
    ParseDump(m_dump, s);
    // No signal was involved, so the code is 0, yet the registers and the stack of the reporting
    // thread are still in the dump.
    EXPECT_EQ(s.exception.Record.ExceptionCode, 0u);
    EXPECT_TRUE(InMemory(s, s.context.Rsp));
}

// What the filter does when it is entered again, and after failures.
TEST_F(CrashChildTest, FilterStates)
{
    const struct {
        const char* mode;
        // Texts that must all appear in the child's output. In baddump-then-ok, for example, the
        // failed report counts as a call but brings no callback, so the retry shows calls=2 and
        // callbacks=1.
        std::vector<const char*> lines;
        // Sender starts that left a record. A report whose dump failed starts none, so
        // baddump-then-ok expects 1 for its two reports.
        std::size_t senderCalls;
    } cases[] = {
        // Re-entry during a report: the nested non-fatal report does nothing, the nested filter returns at once.
        {"nested", {"nested-filter=1", "after: calls=2 busy=0 nonfatal=0 callbacks=1"}, 1},
        // A non-fatal report whose dump fails neither stops the program nor blocks the next report.
        {"baddump-then-ok", {"failed: calls=1 busy=0 nonfatal=0 callbacks=0", "retried: calls=2 busy=0 nonfatal=0 callbacks=1",
                             "Failed creating core/minidump file for exception report:  "}, 1},
        // A crash whose dump fails passes the failure on and stays busy.
        {"baddump-direct", {"first=0", "failed: calls=1 busy=1", "second=1", "after: calls=2 busy=1"}, 0},
        // The side-by-side deactivation code is reported only as the first failure.
        {"sxs-first", {"first=1", "second=1", "after: calls=2 busy=0 nonfatal=0 callbacks=1"}, 1},
        {"sxs-after", {"first=1", "second=1", "after: calls=3 busy=0 nonfatal=0 callbacks=1"}, 1},
        // A sender that cannot start is reported; the program goes on.
        {"nosender", {"after: calls=1 busy=0", "An error occurred while attempting to spawn the Vantrel Software exception reporting process."}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        unlink((m_dump + ".argv").c_str());
        const ChildResult r = Run(c.mode, std::string(c.mode) == "nosender" ? "/nonexistent/VTCrashu" : "");
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const char* line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        EXPECT_EQ(SenderCalls(c.senderCalls).size(), c.senderCalls);
    }
}

TEST_F(CrashChildTest, CrashWithUnwritableDumpReportsOnStandardError)
{
    // The folder "missing" is never created, so the dump file cannot be opened. The child must
    // still end by its signal, with the reason on standard error.
    const ChildResult r = Run("segv-baddump");
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_NE(r.err.find("Unhandled Exception Error: This program has encountered an unhandled exception error and must "
                         "terminate immediately.\nIn addition to the unhandled exception error, the following error has "
                         "occurred:\nFailed creating core/minidump file for exception report:  " +
                         m_folder + "/missing/crash.dmp\n"),
              std::string::npos)
        << r.err;
    // The callback and the sender come after a written dump, so neither may show up here.
    EXPECT_EQ(r.err.find("crash callback"), std::string::npos);
    EXPECT_TRUE(SenderCalls(0).empty());
}

}  // namespace
