// Tests of the child-process layer: splitting a command line, the stream choices, the time limit and the
// failures that start nothing.

#include "runtime/platform/child_process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace xol::platform {
namespace {

using Words = std::vector<std::string>;

// Whitespace separates words, and $, * and > stay literal. Quotes group text and are dropped, and
// quoted pieces next to each other join into one word. Empty quotes still make a word. Inside
// double quotes a backslash escapes " and $ but stays before other characters such as e. Outside
// quotes a backslash takes the next character as it is, and a trailing lone backslash is dropped.
TEST(SplitCommand, SplitsLikeAShellWithoutExpanding)
{
    struct Case {
        std::string line;
        Words words;
    };
    Case const cases[] = {
        { "", {} },
        { " \t\n ", {} },
        { "ls -l", { "ls", "-l" } },
        { "  a   b  ", { "a", "b" } },
        { "echo $HOME * >out", { "echo", "$HOME", "*", ">out" } },
        { "a 'b c' d", { "a", "b c", "d" } },
        { R"(a 'it\'s)", { "a", R"(it\s)" } }, // no escape inside single quotes; the quote left open runs on
        { R"(a "b \"c\" \$d \e")", { "a", R"(b "c" $d \e)" } },
        { R"(a\ b c\\d)", { "a b", R"(c\d)" } },
        { "a '' \"\" b", { "a", "", "", "b" } },
        { "x'y'\"z\"w", { "xyzw" } },
        { "a \\\n b", { "a", "b" } }, // a backslash-newline joins lines
        { "a\\", { "a" } },
        { "\"open to the end", { "open to the end" } },
    };
    for (Case const& c : cases) EXPECT_EQ(split_command(c.line), c.words) << c.line;
}

class ChildProcessTest : public testing::Test {
protected:
    // Each test gets its own scratch folder with a random suffix under the temp directory, so runs
    // never share files; TearDown removes it with everything in it.
    void SetUp() override
    {
        std::random_device seed;
        m_scratch = std::filesystem::temp_directory_path() / ("xol-child-" + std::to_string(seed()));
        std::filesystem::create_directories(m_scratch);
    }
    void TearDown() override { std::filesystem::remove_all(m_scratch); }

    static std::string contents(std::filesystem::path const& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_scratch;
};

// The first run reads standard input from a file, pipes standard output into result.output, and
// sends standard error to a file that already holds text. The second run feeds input_bytes through
// a pipe, discards standard output with Null, and captures standard error.
TEST_F(ChildProcessTest, PipesFilesAndNull)
{
    std::filesystem::path const input = m_scratch / "in.txt";
    std::filesystem::path const log = m_scratch / "log.txt";
    std::ofstream(input) << "from file\n";
    std::ofstream(log) << "kept\n";

    ChildRequest request;
    request.arguments = { "sh", "-c", "cat; echo err >&2; echo out" };
    request.input = { StreamKind::File, input.string() };
    request.output = { StreamKind::Pipe, {} };
    request.error = { StreamKind::File, log.string() };
    ChildResult result = run_child(request);
    EXPECT_EQ(result.outcome, ChildOutcome::Ended);
    EXPECT_EQ(result.status, 0);
    // cat copies the whole file before the echo runs, so the file's line comes first.
    EXPECT_EQ(result.output.view(), "from file\nout\n");
    EXPECT_EQ(contents(log), "kept\nerr\n"); // appended

    request.input = { StreamKind::Pipe, {} };
    request.input_bytes = "fed\n";
    request.output = { StreamKind::Null, {} };
    request.error = { StreamKind::Pipe, {} };
    result = run_child(request);
    EXPECT_EQ(result.output.view(), "");
    EXPECT_EQ(result.error.view(), "err\n");
}

// An input file that cannot be opened, a NUL in an argument, and a missing program start nothing.
TEST_F(ChildProcessTest, FailuresStartNothing)
{
    // Each case's command would create the marker, so the marker's absence after every case shows
    // the child never ran. The cases are a missing input file, a NUL inside an input path, a NUL
    // inside an argument, an unknown program (NotFound) and an empty argument list.
    std::filesystem::path const marker = m_scratch / "ran";
    std::string const touch = "touch " + marker.string();
    struct Case {
        StreamChoice input, output;
        Words arguments;
        ChildOutcome outcome;
    };
    Case const cases[] = {
        { { StreamKind::File, (m_scratch / "missing").string() }, {}, { "sh", "-c", touch }, ChildOutcome::Failed },
        { { StreamKind::File, (m_scratch / "a").string() + std::string(1, '\0') }, {}, { "sh", "-c", touch },
            ChildOutcome::Failed },
        { {}, {}, { "sh", "-c", touch + std::string(1, '\0') }, ChildOutcome::Failed },
        { {}, {}, { "xol-no-such-program", touch }, ChildOutcome::NotFound },
        { {}, {}, {}, ChildOutcome::Failed },
    };
    for (Case const& c : cases) {
        ChildRequest request;
        request.arguments = c.arguments;
        request.input = c.input;
        request.output = c.output;
        EXPECT_EQ(run_child(request).outcome, c.outcome) << (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

// An output or error file that cannot be opened leaves that stream on /dev/null, and the child runs.
TEST_F(ChildProcessTest, UnopenableOutputFilesGoNowhere)
{
    std::filesystem::path const marker = m_scratch / "ran";
    // The child writes to both streams and then creates the marker. Whichever stream is not under
    // test is piped, so its captured line shows the child still wrote there.
    std::string const touch = "echo out; echo err >&2; touch " + marker.string();
    StreamChoice const unopenable[] = {
        { StreamKind::File, (m_scratch / "no/such/dir").string() },
        { StreamKind::File, m_scratch.string() }, // a folder
        { StreamKind::File, (m_scratch / "a").string() + std::string(1, '\0') },
    };
    for (StreamChoice const& choice : unopenable) {
        for (bool error : { false, true }) {
            // The marker is removed before each pass, so each pass proves its own run.
            std::filesystem::remove(marker);
            ChildRequest request;
            request.arguments = { "sh", "-c", touch };
            (error ? request.error : request.output) = choice;
            (error ? request.output : request.error) = { StreamKind::Pipe, {} };
            ChildResult const result = run_child(request);
            EXPECT_EQ(result.outcome, ChildOutcome::Ended) << choice.path << error;
            EXPECT_EQ(result.status, 0) << choice.path << error;
            EXPECT_EQ((error ? result.output : result.error).view(), error ? "out\n" : "err\n") << choice.path;
            EXPECT_TRUE(std::filesystem::exists(marker)) << choice.path << error;
        }
    }
}

TEST_F(ChildProcessTest, TimeLimitEndsTheChild)
{
    using namespace std::chrono;
    for (bool piped : { true, false }) {
        ChildRequest request;
        // exec replaces the shell with sleep, so the process the limit ends is the sleeper itself;
        // 128 + 9 is the shell convention for death by signal 9.
        request.arguments = { "sh", "-c", "echo started; exec sleep 10" };
        request.output = { piped ? StreamKind::Pipe : StreamKind::Null, {} };
        request.time_limit_ms = 200;
        auto const start = steady_clock::now();
        ChildResult const result = run_child(request);
        auto const took = duration_cast<milliseconds>(steady_clock::now() - start).count();
        EXPECT_EQ(result.outcome, ChildOutcome::TimedOut) << piped;
        EXPECT_EQ(result.status, 128 + 9) << piped;
        EXPECT_EQ(result.output.view(), piped ? "started\n" : "") << piped;
        // At least the 200 ms limit but far under sleep's 10 s, so the limit ended the child.
        // Output written before the end is still captured when piped.
        EXPECT_GE(took, 200) << piped;
        EXPECT_LT(took, 5000) << piped;
    }
    // A child that ends before its limit is reported as Ended, not TimedOut.
    ChildRequest quick;
    quick.arguments = { "true" };
    quick.time_limit_ms = 5000;
    EXPECT_EQ(run_child(quick).outcome, ChildOutcome::Ended);
}

// A child that stops reading its input early does not stop us: the rest of the feed is dropped.
TEST_F(ChildProcessTest, AChildClosingItsInputEndsTheFeed)
{
    // The 4 MiB feed is far more than a pipe buffer holds, and head exits after 3 bytes. The run
    // must still end with head's own status and output rather than hang or fail on the closed
    // pipe.
    std::string const feed(4 * 1024 * 1024, 'x');
    ChildRequest request;
    request.arguments = { "head", "-c", "3" };
    request.input = { StreamKind::Pipe, {} };
    request.input_bytes = feed;
    request.output = { StreamKind::Pipe, {} };
    ChildResult const result = run_child(request);
    EXPECT_EQ(result.outcome, ChildOutcome::Ended);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.view(), "xxx");
}

// With wait false, run_child returns Started and a pid at once. An unreaped child keeps its /proc
// entry, so the loop calls reap_children and polls for up to 100 × 20 ms until every entry is
// gone.
TEST_F(ChildProcessTest, UnwaitedChildrenAreReaped)
{
    std::vector<int> pids;
    for (int i = 0; i < 20; ++i) {
        ChildRequest request;
        request.arguments = { "true" };
        request.wait = false;
        ChildResult const result = run_child(request);
        ASSERT_EQ(result.outcome, ChildOutcome::Started);
        EXPECT_GT(result.pid, 0);
        pids.push_back(result.pid);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        reap_children();
        bool any_left = false;
        for (int pid : pids) any_left = any_left || std::filesystem::exists("/proc/" + std::to_string(pid));
        if (!any_left) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "a child not waited for stayed in the process table";
}

// The default handler is whatever xdg-open comes first on PATH: here a stub that records its argument.
TEST_F(ChildProcessTest, OpensWithTheDefaultHandler)
{
    std::filesystem::path const bin = m_scratch / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::path const stub = bin / "xdg-open";
    std::filesystem::path const record = m_scratch / "opened";
    // The stub writes its first argument and the target of its standard output to a temporary
    // file, then moves it into place, so the poll below never reads a half-written record.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s|' \"$1\" \"$(readlink /proc/$$/fd/1)\" > " << record.string()
                        << ".tmp\n"
                        << "mv " << record.string() << ".tmp " << record.string() << "\n";
    // owner_all makes the stub executable, which PATH lookup needs.
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    char const* const saved = std::getenv("PATH");
    std::string const old_path = saved ? saved : "";
    setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    auto const start = std::chrono::steady_clock::now();
    open_with_default_handler("https://example.com/a b?c=d&e");
    auto const took = std::chrono::steady_clock::now() - start;
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_LT(took, std::chrono::seconds(2)); // nothing waits for the handler
    for (int attempt = 0; attempt < 250 && !std::filesystem::exists(record); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The URL arrives as one argument despite its space and &, and the handler's standard output
    // is /dev/null.
    EXPECT_EQ(contents(record), "https://example.com/a b?c=d&e|/dev/null|");

    // Without any handler on PATH nothing happens and nothing is reported.
    setenv("PATH", m_scratch.string().c_str(), 1);
    open_with_default_handler("https://example.com/");
    setenv("PATH", old_path.c_str(), 1);
}

}
}
