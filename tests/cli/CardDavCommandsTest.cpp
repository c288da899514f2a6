#include "CommandHome.h"
#include "TestServers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using pelmora::test::CommandHome;
using pelmora::test::readFile;
using pelmora::test::RunResult;

namespace {

class CardDavCommandsTest : public pelmora::test::ServerSuite {
protected:
    static void SetUpTestSuite() { startServers("carddav"); }
    void SetUp() override
    {
        ServerSuite::SetUp();
        if (IsSkipped())
            return;
        ::setenv("PELMORA_CARDDAV_PASSWORD", servers().password().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PELMORA_CARDDAV_PASSWORD"); }
    std::string url(const std::string& port, const std::string& host = "127.0.0.1")
    {
        return (port.find("tls") != std::string::npos ? "https://" : "http://") + host + ":"
            + std::to_string(servers().info()["carddav"][port].get<int>()) + "/";
    }
    std::string ini() { return readFile(home / "pelmora.ini"); }
    CommandHome home;
};

TEST_F(CardDavCommandsTest, SetsUpSyncsAndReportsInJson)
{
    // The password typed on standard input when the environment has none.
    ::unsetenv("PELMORA_CARDDAV_PASSWORD");
    RunResult setup
        = home.run({ "carddav", "setup", url("radicale_port"), "--user", servers().user(), "--book", "contacts" },
            servers().password() + "\n");
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    EXPECT_EQ(nlohmann::json::parse(setup.out)["book"], "Contacts");
    EXPECT_EQ(setup.out.find(servers().password()), std::string::npos) << "the password is never shown";
    struct stat info { };
    ASSERT_EQ(::stat((home / "pelmora.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the password";

    ASSERT_EQ(home.run({ "table", "add", "Contacts", "LName=Adams", "EMail=ann@x.test" }).exitCode, 0);
    RunResult dry = home.run({ "carddav", "sync", "--dry-run" });
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const int contacts = nlohmann::json::parse(home.run({ "db", "info" }).out)["tables"]["Contacts"];
    EXPECT_EQ(nlohmann::json::parse(dry.out)["sent"], contacts);
    RunResult sync = home.run({ "carddav", "sync" });
    ASSERT_EQ(sync.exitCode, 0) << sync.err;
    const auto report = nlohmann::json::parse(sync.out);
    for (const char* key : { "sent", "received", "deleted_here", "deleted_there", "conflicts" })
        EXPECT_TRUE(report.contains(key)) << key;
    EXPECT_EQ(report["sent"], contacts) << "the dry run said what the sync did";
    EXPECT_EQ(nlohmann::json::parse(home.run({ "carddav", "sync" }).out)["sent"], 0);

    RunResult books = home.run({ "carddav", "books" });
    ASSERT_EQ(books.exitCode, 0) << books.err;
    EXPECT_TRUE(nlohmann::json::parse(books.out)[0]["chosen"]);
}

// Each failure is a clear message, and the settings stay as they were.
TEST_F(CardDavCommandsTest, RefusesAWrongPasswordADeadServerAndAnUnknownCertificate)
{
    const std::string before = "[Setup]\nUser Name=someone\n";
    pelmora::test::writeFile(home / "pelmora.ini", before);

    ::setenv("PELMORA_CARDDAV_PASSWORD", "wrong", 1);
    RunResult wrong = home.run({ "carddav", "setup", url("xandikos_port"), "--user", servers().user() });
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("refused the user name or password"), std::string::npos) << wrong.err;
    EXPECT_EQ(ini(), before);

    RunResult dead = home.run({ "carddav", "setup", "http://127.0.0.1:1/", "--user", servers().user() });
    EXPECT_EQ(dead.exitCode, 1);
    EXPECT_NE(dead.err.find("Cannot reach the server"), std::string::npos) << dead.err;
    EXPECT_EQ(ini(), before);

    ::setenv("PELMORA_CARDDAV_PASSWORD", servers().password().c_str(), 1);
    RunResult unknown
        = home.run({ "carddav", "setup", url("xandikos_tls_port", "localhost"), "--user", servers().user() });
    EXPECT_EQ(unknown.exitCode, 1);
    const auto advice = unknown.err.find("pelmora carddav trust ");
    ASSERT_NE(advice, std::string::npos) << unknown.err;
    EXPECT_EQ(ini(), before);
    const std::string fingerprint = unknown.err.substr(advice + 22, 95);
    ASSERT_EQ(home.run({ "carddav", "trust", fingerprint }).exitCode, 0);
    RunResult trusted
        = home.run({ "carddav", "setup", url("xandikos_tls_port", "localhost"), "--user", servers().user() });
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err;

    EXPECT_EQ(home.run({ "carddav", "trust", "AB:CD" }).exitCode, 2);
    ::unsetenv("PELMORA_CARDDAV_PASSWORD");
    RunResult unset = home.run({ "carddav", "sync" });
    EXPECT_EQ(unset.exitCode, 0) << unset.err;
}

// A password written into the server's address is never printed, neither in an error nor in the
// account shown, and the address is stored without it.
TEST_F(CardDavCommandsTest, KeepsAPasswordWrittenIntoTheAddressOutOfSight)
{
    auto withSecret = [&](const std::string& port) {
        std::string address = url(port);
        address.insert(address.find("://") + 3, "pelmora:url-secret@");
        return address;
    };
    ::setenv("PELMORA_CARDDAV_PASSWORD", "wrong", 1);
    RunResult refused = home.run({ "carddav", "setup", withSecret("radicale_port"), "--user", servers().user() });
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("refused the user name or password"), std::string::npos) << refused.err;
    RunResult dead = home.run({ "carddav", "setup", "http://me:url-secret@127.0.0.1:1/", "--user", "me" });
    EXPECT_EQ(dead.exitCode, 1);
    EXPECT_NE(dead.err.find("Cannot reach the server http://127.0.0.1:1"), std::string::npos) << dead.err;

    ::setenv("PELMORA_CARDDAV_PASSWORD", servers().password().c_str(), 1);
    RunResult setup = home.run({ "carddav", "setup", withSecret("radicale_port"), "--user", servers().user() });
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    EXPECT_EQ(nlohmann::json::parse(setup.out)["server"], url("radicale_port"));
    RunResult books = home.run({ "carddav", "books" });
    EXPECT_EQ(books.exitCode, 0) << books.err;
    for (const std::string& text : { refused.out, refused.err, dead.err, setup.out, setup.err, books.out, ini() })
        EXPECT_EQ(text.find("url-secret"), std::string::npos) << text;
}

// The program at a new terminal; `terminal` is the side a person types on.
pid_t startAtTerminal(const std::vector<std::string>& args, int& terminal)
{
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::unsetenv("PELMORA_CARDDAV_PASSWORD");
        std::vector<char*> argv { const_cast<char*>(std::getenv("PELMORA_BINARY")) };
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Whether `text` is shown on `terminal` before the program closes it (or 30 s pass); what
// was shown is added to `seen`. With `input`, that is typed once `typeAfter` has been shown.
bool shownOn(int terminal, const std::string& text, std::string& seen, const std::string& typeAfter = {},
    const std::string& input = {})
{
    bool typed = input.empty();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (!typed && seen.find(typeAfter) != std::string::npos) {
            EXPECT_EQ(::write(terminal, input.data(), input.size()), ssize_t(input.size()));
            typed = true;
        }
        pollfd wait { terminal, POLLIN, 0 };
        if (::poll(&wait, 1, 200) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break; // the program has ended and closed the terminal
        seen.append(buffer, std::size_t(n));
    }
    return seen.find(text) != std::string::npos;
}

// What the program writes to a terminal while `input` is typed on it, once `prompt` has been
// shown: the echo of the terminal included, as a person at it would see it.
std::string typedAtTerminal(const std::vector<std::string>& args, const std::string& prompt, const std::string& input)
{
    int terminal = -1;
    const pid_t pid = startAtTerminal(args, terminal);
    std::string seen;
    shownOn(terminal, std::string(1, '\0'), seen, prompt, input); // to the end: no NUL is ever shown
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    return seen;
}

// A password typed at the prompt is not shown on the terminal.
TEST_F(CardDavCommandsTest, APasswordTypedAtATerminalIsNotShown)
{
    const std::string seen = typedAtTerminal(
        { "--home", home.path().string(), "carddav", "setup", url("radicale_port"), "--user", servers().user() },
        "Password:", servers().password() + "\n");
    EXPECT_NE(seen.find("\"book\""), std::string::npos) << seen;
    EXPECT_EQ(seen.find(servers().password()), std::string::npos) << seen;
}

// Ctrl-C at the password prompt ends the program and leaves the terminal echoing again, as the
// shell the person returns to needs it.
TEST_F(CardDavCommandsTest, CtrlCAtThePasswordPromptGivesTheEchoBack)
{
    int terminal = -1;
    const pid_t pid = startAtTerminal(
        { "--home", home.path().string(), "carddav", "setup", url("radicale_port"), "--user", servers().user() },
        terminal);
    std::string seen;
    EXPECT_TRUE(shownOn(terminal, "Password:", seen)) << seen;
    EXPECT_EQ(::write(terminal, "\x03", 1), 1); // the terminal's interrupt character
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios after {};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_TRUE(after.c_lflag & ECHO);
    ::close(terminal);
}

} // namespace
