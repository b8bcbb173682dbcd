// One primary instance per user: the instance lock and the shell channel in
// the user's runtime folder, with real processes (mfcwnd_shell_peer) as the
// primary instance, later starts and servers that are not the primary
// instance.
#include <mfcwnd/WinApp.h>

#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using plotix_test::ReadFile;

// The arguments of a peer started under prlimit with those limits.
std::vector<std::string> Limited(const std::vector<std::string>& limits, const std::vector<std::string>& args)
{
    std::vector<std::string> out = limits;
    out.push_back(plotix_test::ProgramFolder() + "/mfcwnd_shell_peer");
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// A started mfcwnd_shell_peer, its standard output going to a file; with
// limits, started by prlimit with them.
class Peer {
public:
    Peer(const std::string& folder, const std::string& label, const std::vector<std::string>& args,
         const std::vector<std::string>& limits = {})
        : m_output(folder + "/" + label + ".out"),
          m_pid(limits.empty()
                    ? plotix_test::StartProgram(plotix_test::ProgramFolder() + "/mfcwnd_shell_peer", args, m_output, {})
                    : plotix_test::StartProgram("/usr/bin/prlimit", Limited(limits, args), m_output, {}))
    {
    }
    ~Peer()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    std::string Output() const { return ReadFile(m_output); }
    bool WaitFor(const std::string& text) const { return plotix_test::WaitForText(m_output, text, 20); }

    // The exit code, or -1 when the peer did not end by itself within 20 s.
    int Wait()
    {
        m_ended = true;
        return plotix_test::WaitForProgram(m_pid, 20).exitCode;
    }

    void Kill()
    {
        kill(m_pid, SIGKILL);
        Wait();
    }

private:
    std::string m_output;
    pid_t m_pid;
    bool m_ended = false;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mfcwnd_instance_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

    std::string m_folder;
};

TEST_F(SingleInstanceTest, ALaterStartHandsItsFileToThePrimaryInstance)
{
    Peer primary(m_folder, "primary", {"app", "HandOver"});
    ASSERT_TRUE(primary.WaitFor("serving")) << primary.Output();
    EXPECT_NE(primary.Output().find("primary=1"), std::string::npos);

    Peer later(m_folder, "later", {"app", "HandOver", "--dde", "/maps/a b.pjt"});
    EXPECT_EQ(later.Wait(), 0) << later.Output();
    EXPECT_EQ(later.Output(), "primary=0\n");
    EXPECT_EQ(primary.Wait(), 0);
    EXPECT_NE(primary.Output().find("received [open(\"/maps/a b.pjt\")]\n"), std::string::npos) << primary.Output();

    // The lock and the channel of an instance that ended, normally or
    // killed, go to the next start, which opens its file itself.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        Peer next(m_folder, "next", {"app", "HandOver"});
        ASSERT_TRUE(next.WaitFor("serving")) << next.Output();
        EXPECT_NE(next.Output().find("primary=1"), std::string::npos);
        if (killed) next.Kill();
        else {
            Peer handOver(m_folder, "handover", {"app", "HandOver", "--dde", "/maps/b.pjt"});
            EXPECT_EQ(handOver.Wait(), 0) << handOver.Output();
            EXPECT_EQ(next.Wait(), 0);
        }
    }
    Peer last(m_folder, "last", {"app", "HandOver", "--dde", "/maps/c.pjt"});
    last.Wait();
    EXPECT_EQ(last.Output(), "primary=1\nopened here /maps/c.pjt\n");
}

// Idle connections that take every descriptor of the primary instance
// (prlimit --nofile=128) make its accept fail: they are dropped after their
// time-out, the channel listens again, and a later start still hands its
// file over instead of running as a second instance.
TEST_F(SingleInstanceTest, TheChannelOutlivesIdleConnectionsThatExhaustDescriptors)
{
    Peer primary(m_folder, "primary", {"app", "Crowded"}, {"--nofile=128"});
    ASSERT_TRUE(primary.WaitFor("serving")) << primary.Output();
    const std::string channel = CWinApp::GetUserRuntimeFolder().ToUtf8() + "/Crowded-shell";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, channel.c_str(), sizeof address.sun_path - 1);
    std::vector<int> idle;
    int connected = 0;
    for (int i = 0; i < 200; ++i) {
        const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(client, 0);
        idle.push_back(client);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ++connected;
        // Time for the primary instance to accept them.
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(connected, 0);
    // The accept failed: the channel is closed while the idle ones hold the descriptors.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    EXPECT_NE(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(probe);
    // Beyond the 5 s time-out of the idle connections.
    std::this_thread::sleep_for(std::chrono::milliseconds(7000));
    Peer later(m_folder, "later", {"app", "Crowded", "--dde", "/maps/d.pjt"});
    EXPECT_EQ(later.Wait(), 0) << later.Output();
    EXPECT_EQ(later.Output(), "primary=0\n");
    EXPECT_EQ(primary.Wait(), 0);
    EXPECT_NE(primary.Output().find("received [open(\"/maps/d.pjt\")]\n"), std::string::npos) << primary.Output();
    for (int client : idle) close(client);
}

// A channel served by anything but the primary instance gets no path: the
// later start opens its file itself.
TEST_F(SingleInstanceTest, AChannelNotServedByThePrimaryInstanceIsRefused)
{
    const struct {
        const char* name;
        bool otherUser;
    } cases[] = {{"Replaced", false}, {"OtherUser", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && geteuid() != 0) {
            std::cout << "Another user's server needs root to set up; skipped.\n";
            continue;
        }
        // Replaced: the primary instance runs, and another process of this
        // user put its own socket in the channel's place. OtherUser: the
        // server holds the instance lock but listens as another user.
        std::unique_ptr<Peer> primary;
        if (!c.otherUser) {
            primary = std::make_unique<Peer>(m_folder, "primary", std::vector<std::string>{"app", c.name});
            ASSERT_TRUE(primary->WaitFor("serving")) << primary->Output();
        }
        Peer squatter(m_folder, "squatter",
                      c.otherUser ? std::vector<std::string>{"squat", c.name, "lock", "65534"}
                                  : std::vector<std::string>{"squat", c.name, "nolock"});
        ASSERT_TRUE(squatter.WaitFor("ready")) << squatter.Output();

        Peer later(m_folder, "later", {"app", c.name, "--dde", "/maps/secret.pjt"});
        later.Wait();
        EXPECT_EQ(later.Output(), "primary=0\nopened here /maps/secret.pjt\n");
        EXPECT_EQ(squatter.Wait(), 0);
        EXPECT_EQ(squatter.Output(), "ready\nreceived 0 bytes \n");
    }
}

TEST(RuntimeFolder, OnlyAPrivateFolderOfThisUser)
{
    char pattern[] = "/tmp/mfcwnd_runtime_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    const std::string xdg = base + "/xdg";
    const std::string temp = base + "/tmp";
    const std::string own = temp + "/runtime-" + std::to_string(geteuid());
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string savedTemp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    mkdir(temp.c_str(), 0755);
    setenv("TMPDIR", temp.c_str(), 1);

    const struct {
        const char* label;
        int xdgMode;        // -1: XDG_RUNTIME_DIR unset; 0: names a link
        int ownMode;        // -1: our folder missing; 0: a link to a private folder
        bool ownOtherUser;  // our folder belongs to another user
        std::string expected;
    } cases[] = {
        {"runtime folder", 0700, -1, false, xdg},
        {"runtime folder open to others", 0755, -1, false, own},
        {"runtime folder a link", 0, -1, false, own},
        {"no runtime folder", -1, -1, false, own},
        {"own folder left private", -1, 0700, false, own},
        {"own folder open to others", -1, 0777, false, ""},
        {"own folder a link", -1, 0, false, ""},
        {"own folder of another user", -1, 0700, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::system(("rm -rf '" + xdg + "' '" + own + "' '" + base + "/target'").c_str());
        mkdir((base + "/target").c_str(), 0700);
        if (c.xdgMode == 0) symlink((base + "/target").c_str(), xdg.c_str());
        else if (c.xdgMode > 0) {
            mkdir(xdg.c_str(), 0700);
            chmod(xdg.c_str(), static_cast<mode_t>(c.xdgMode));
        }
        if (c.xdgMode < 0) unsetenv("XDG_RUNTIME_DIR");
        else setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
        if (c.ownMode == 0) symlink((base + "/target").c_str(), own.c_str());
        else if (c.ownMode > 0) {
            mkdir(own.c_str(), 0700);
            chmod(own.c_str(), static_cast<mode_t>(c.ownMode));
        }
        if (c.ownOtherUser) {
            if (geteuid() != 0) continue;  // only root can give a folder away
            ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(CWinApp::GetUserRuntimeFolder().ToUtf8(), c.expected);
        if (c.expected == own) {
            struct stat info {};
            ASSERT_EQ(lstat(own.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    if (savedTemp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTemp.c_str(), 1);
    std::system(("rm -rf '" + base + "'").c_str());
}

}  // namespace
