// Tests of the standard streams: whole writes through pipes, refused writes, and terminal detection.

#include "runtime/platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace xol::platform {
namespace {

// Points a standard descriptor elsewhere for one scope; the original comes back at the end.
class Redirect {
public:
    // The target is saved with `dup` first. Pending C stdio output is flushed so it lands on the
    // original descriptor, not the replacement. `dup2` makes the target another reference to
    // `replacement`, which stays the caller's to close.
    Redirect(int target, int replacement)
        : target_(target)
        , saved_(dup(target))
    {
        std::fflush(nullptr);
        dup2(replacement, target_);
    }
    // The saved copy is put back over the target and then closed. The copy operations are deleted,
    // so `saved_` is closed exactly once.
    ~Redirect()
    {
        dup2(saved_, target_);
        close(saved_);
    }
    Redirect(Redirect const&) = delete;
    Redirect& operator=(Redirect const&) = delete;

private:
    int target_;
    int saved_;
};

// Each stream pairs a descriptor with its writer, so every terminal test runs once for stdout and
// once for stderr.
struct Stream {
    char const* name;
    int descriptor;
    WriteResult (*write)(char const*, std::size_t);
};

Stream const streams[] = {
    { "stdout", STDOUT_FILENO, write_stdout },
    { "stderr", STDERR_FILENO, write_stderr },
};

// Reads to the end in small pieces with pauses, so that a large write keeps blocking on a full pipe.
std::string read_slowly(int descriptor)
{
    std::string text;
    char buffer[4096];
    // Every 16th read pauses 200 µs, keeping the pipe full. `EINTR` is retried. A result of 0
    // (every write end closed) or an error ends the read.
    for (int reads = 0;; ++reads) {
        if (reads % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

void ignore_signal(int) { }

TEST(Terminal, WritesEverythingDespiteSignalsAndShortWrites)
{
    // A signal that lands in a blocked pipe write ends it early: short when some bytes went, EINTR when none did.
    struct sigaction action { };
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::string payload;
    // The payload is about 2 MiB (1 << 21 bytes), far more than a pipe holds. Its increasing
    // numbers make a lost or repeated chunk show as a mismatch, not just as a wrong size.
    for (int i = 0; payload.size() < (std::size_t { 1 } << 21); ++i) payload += std::to_string(i) + ',';
    for (Stream const& stream : streams) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::string received;
        // The reader has to start before the write, or the write would block for good once the
        // pipe fills.
        std::thread reader([&] { received = read_slowly(ends[0]); });
        std::atomic<bool> writing { true };
        pthread_t writer = pthread_self();
        // SIGUSR1 reaches the writing thread every 100 µs for as long as `writing` is true.
        // Blocked writes are thus cut short repeatedly, both with and without some bytes sent.
        std::thread interrupter([&] {
            while (writing) {
                pthread_kill(writer, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        WriteResult written = WriteResult::Failed;
        WriteResult empty_written = WriteResult::Failed;
        {
            Redirect redirect(stream.descriptor, ends[1]);
            // After this close, the redirected descriptor is the only write end. When `Redirect`
            // restores the stream at the end of the scope, the reader sees end of file and
            // `reader.join()` returns.
            close(ends[1]);
            // A zero-length write must report `Written`, not `Failed`.
            empty_written = stream.write("", 0);
            written = stream.write(payload.data(), payload.size());
        }
        writing = false;
        interrupter.join();
        reader.join();
        close(ends[0]);
        EXPECT_EQ(empty_written, WriteResult::Written) << stream.name;
        EXPECT_EQ(written, WriteResult::Written) << stream.name;
        EXPECT_EQ(received.size(), payload.size()) << stream.name;
        // `EXPECT_TRUE` keeps a failure from printing both 2 MiB strings.
        EXPECT_TRUE(received == payload) << stream.name;
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Terminal, ReportsAClosedReader)
{
    // With SIGPIPE ignored, a write to a pipe with no reader fails with `EPIPE` instead of killing
    // the process, and the writer must map that to `BrokenPipe`.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous { };
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    for (Stream const& stream : streams) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        // The variable starts at `Written`, so only an actual `BrokenPipe` result passes.
        WriteResult written = WriteResult::Written;
        {
            Redirect redirect(stream.descriptor, ends[1]);
            written = stream.write("lost", 4);
        }
        close(ends[1]);
        EXPECT_EQ(written, WriteResult::BrokenPipe) << stream.name;
    }
    sigaction(SIGPIPE, &previous, nullptr);
}

// Closing the standard descriptor itself makes the write fail with `EBADF`, which must come back
// as `Failed`, not `BrokenPipe`. Flushing first keeps buffered stdio text from meeting the closed
// descriptor.
TEST(Terminal, ReportsAClosedDescriptor)
{
    for (Stream const& stream : streams) {
        int saved = dup(stream.descriptor);
        std::fflush(nullptr);
        close(stream.descriptor);
        WriteResult written = stream.write("lost", 4);
        dup2(saved, stream.descriptor);
        close(saved);
        EXPECT_EQ(written, WriteResult::Failed) << stream.name;
    }
}

TEST(Terminal, TellsPipesFromTerminals)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        Redirect input(STDIN_FILENO, ends[0]);
        Redirect output(STDOUT_FILENO, ends[1]);
        EXPECT_FALSE(stdin_is_terminal());
        EXPECT_FALSE(stdout_is_terminal());
    }
    close(ends[0]);
    close(ends[1]);

    // `grantpt` and `unlockpt` must succeed before the secondary can be opened. `O_NOCTTY` keeps
    // the pseudo-terminal from becoming the process's controlling terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals";
    int secondary = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(secondary, 0);
    {
        Redirect input(STDIN_FILENO, secondary);
        Redirect output(STDOUT_FILENO, secondary);
        EXPECT_TRUE(stdin_is_terminal());
        EXPECT_TRUE(stdout_is_terminal());
    }
    close(secondary);
    close(master);
}

// A pseudo-terminal on standard input and output for one scope; its master end is the test's.
class PseudoTerminal {
public:
    // Setup stops at the first failure, leaving `m_secondary` at -1, so `ready()` is false and
    // stdin and stdout are never redirected.
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        m_secondary = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        if (m_secondary < 0) return;
        m_input.emplace(STDIN_FILENO, m_secondary);
        m_output.emplace(STDOUT_FILENO, m_secondary);
    }
    ~PseudoTerminal()
    {
        // The redirects are undone before the secondary is closed, so stdin and stdout get their
        // originals back first.
        m_output.reset();
        m_input.reset();
        if (m_secondary >= 0) close(m_secondary);
        if (m_master >= 0) close(m_master);
    }
    bool ready() const { return m_secondary >= 0; }
    int master() const { return m_master; }
    termios modes() const
    {
        termios current {};
        // The modes are read through the secondary, the same terminal that stdin and stdout now
        // point at.
        tcgetattr(m_secondary, &current);
        return current;
    }
    // What the program wrote, as far as it has arrived.
    std::string written() const
    {
        std::string text;
        char buffer[256];
        pollfd waiting { m_master, POLLIN, 0 };
        // Each wait lasts up to 100 ms, so the read ends after 100 ms without new bytes. An empty
        // result therefore costs about 100 ms.
        while (poll(&waiting, 1, 100) > 0) {
            ssize_t const got = read(m_master, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    int m_master = -1;
    int m_secondary = -1;
    std::optional<Redirect> m_input;
    std::optional<Redirect> m_output;
};

// The GUI's interface mode: reads that never wait, line feeds that only move down, the leave sequence
// written whichever way the mode ends, and the saved modes back.
TEST(Terminal, InterfaceModeAndItsLeaveSequence)
{
    PseudoTerminal terminal;
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminals";
    termios const before = terminal.modes();
    ASSERT_TRUE(enter_interface_mode());
    EXPECT_TRUE(interface_mode_on());
    termios const inside = terminal.modes();
    // With VMIN and VTIME both 0, a read returns at once with whatever is buffered, even nothing.
    EXPECT_EQ(inside.c_cc[VMIN], 0);
    EXPECT_EQ(inside.c_cc[VTIME], 0);
    EXPECT_FALSE(inside.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(inside.c_oflag & ONLCR);
    EXPECT_FALSE(inside.c_iflag & ICRNL) << "Enter reads as 13";
    set_output_line_ends(true);
    EXPECT_TRUE(terminal.modes().c_oflag & ONLCR);
    set_output_line_ends(false);

    // Reads answer at once with what is there.
    std::uint8_t bytes[16];
    EXPECT_EQ(read_stdin_available(bytes, sizeof bytes), 0u);
    // Bytes written to the master arrive as input on the secondary. The "\r" stays 13 because
    // ICRNL is off.
    ASSERT_EQ(write(terminal.master(), "ab\r", 3), 3);
    wait_for_input(2000);
    EXPECT_EQ(read_stdin_available(bytes, sizeof bytes), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "ab\r");

    // The line editor's raw mode inside it goes back to it.
    ASSERT_TRUE(enter_raw_mode());
    EXPECT_EQ(terminal.modes().c_cc[VMIN], 1);
    leave_raw_mode();
    EXPECT_EQ(terminal.modes().c_cc[VMIN], 0);
    EXPECT_TRUE(interface_mode_on());

    // The second call replaces the first, so only "\x1B[?25h" is expected on the master.
    set_leave_sequence("first");
    set_leave_sequence("\x1B[?25h");
    restore_terminal(); // as a signal handler or the process's end would
    EXPECT_FALSE(interface_mode_on());
    EXPECT_EQ(terminal.written(), "\x1B[?25h");
    termios const after = terminal.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    // A second `restore_terminal` writes nothing and changes nothing.
    restore_terminal();
    EXPECT_EQ(terminal.written(), "") << "written once";

    // The leave sequence set earlier is still in force for the next interface mode, and
    // `leave_interface_mode` writes it too.
    ASSERT_TRUE(enter_interface_mode());
    leave_interface_mode();
    EXPECT_EQ(terminal.written(), "\x1B[?25h");
    EXPECT_EQ(terminal.modes().c_lflag, before.c_lflag);
}

TEST(Terminal, WaitingForInputEndsAtInputOrAtItsTime)
{
    PseudoTerminal terminal;
    if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminals";
    ASSERT_TRUE(enter_interface_mode());
    auto const start = std::chrono::steady_clock::now();
    wait_for_input(60);
    // A 60 ms wait with no input must last about that long. The 50 ms bound leaves room for timer
    // rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    ASSERT_EQ(write(terminal.master(), "x", 1), 1);
    auto const again = std::chrono::steady_clock::now();
    // With "x" already pending, the wait must end well before its 5000 ms.
    wait_for_input(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(2500));
    // The pending "x" is thrown away unread, so the next read finds nothing.
    discard_input();
    std::uint8_t byte;
    EXPECT_EQ(read_stdin_available(&byte, 1), 0u) << "discarded";
    leave_interface_mode();
}

}
}
