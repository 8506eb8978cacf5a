// The standard streams on POSIX: whole writes to descriptors 1 and 2, reads of descriptor 0, terminal checks
// and the window size.

#include "runtime/platform/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace xol::platform {

namespace {

// The modes before any mode of ours, and which modes are on. The line editor's raw mode may run inside the
// GUI's interface mode (a question asked from an event handler) and goes back to it. Signal handlers read
// all of it.
struct TerminalModes {
    termios saved {};
    volatile std::sig_atomic_t raw = 0;
    volatile std::sig_atomic_t interface = 0;
};
TerminalModes modes;

// The interface's leave sequence, in two buffers: the writer fills the one not in use, then switches, so
// that a signal handler always finds a whole sequence.
struct LeaveSequence {
    char bytes[2][leave_sequence_capacity] {};
    std::size_t lengths[2] {};
    volatile std::sig_atomic_t current = 0;
    volatile std::sig_atomic_t reply_awaited = 0;
};
LeaveSequence leave_sequence;

std::atomic<bool> window_resized { false };
// The self-pipe that wakes wait_for_input when the window changes size: written by the handler, drained by
// take_window_size_change. Both ends are non-blocking.
int wake_pipe[2] = { -1, -1 };

void on_window_change(int)
{
    window_resized.store(true, std::memory_order_relaxed);
    if (wake_pipe[1] >= 0) {
        int const saved_errno = errno;
        char const byte = 1;
        [[maybe_unused]] ssize_t const written = write(wake_pipe[1], &byte, 1);
        errno = saved_errno;
    }
}

void drain_wake_pipe()
{
    char bytes[64];
    if (wake_pipe[0] >= 0)
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) { }
}

void set_modes(termios const& wanted)
{
    // Interrupted by a signal, the call is made again: the shell must get its terminal back.
    while (tcsetattr(STDIN_FILENO, TCSADRAIN, &wanted) != 0 && errno == EINTR) { }
}

// Raw keys from the saved modes: no line discipline, echo, signals from keys, flow control or carriage
// return translation.
termios raw_keys(bool waiting)
{
    termios wanted = modes.saved;
    wanted.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    wanted.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    wanted.c_cc[VMIN] = waiting ? 1 : 0;
    wanted.c_cc[VTIME] = 0;
    return wanted;
}

termios interface_modes(bool translate_line_ends)
{
    termios wanted = raw_keys(false);
    if (!translate_line_ends) wanted.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    return wanted;
}

// A terminal answers within a few milliseconds; one that never does costs this much at the end.
constexpr int reply_wait_milliseconds = 200;

// Reads and drops input until a reply's final byte arrives or the wait is over. Async-signal-safe.
void drop_awaited_reply()
{
    if (!leave_sequence.reply_awaited) return;
    leave_sequence.reply_awaited = 0;
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long const spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
        if (spent >= reply_wait_milliseconds) return;
        pollfd waiting { STDIN_FILENO, POLLIN, 0 };
        if (poll(&waiting, 1, static_cast<int>(reply_wait_milliseconds - spent)) <= 0) {
            if (errno == EINTR) continue;
            return;
        }
        char bytes[64];
        ssize_t const count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i)
            if (bytes[i] == 'R') return;
    }
}

bool save_modes()
{
    termios current {};
    if (tcgetattr(STDIN_FILENO, &current) != 0) return false;
    modes.saved = current;
    return true;
}

WriteResult write_all(int descriptor, char const* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno == EPIPE ? WriteResult::BrokenPipe : WriteResult::Failed;
        }
        // A write of nothing to a non-empty request would loop forever; count it as a refusal.
        if (written == 0) return WriteResult::Failed;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return WriteResult::Written;
}

std::optional<WindowSize> window_size_of(int descriptor)
{
    winsize size {};
    if (ioctl(descriptor, TIOCGWINSZ, &size) != 0) return std::nullopt;
    if (size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
    return WindowSize { size.ws_col, size.ws_row };
}

}

WriteResult write_stdout(char const* bytes, std::size_t count)
{
    return write_all(STDOUT_FILENO, bytes, count);
}

WriteResult write_stderr(char const* bytes, std::size_t count)
{
    return write_all(STDERR_FILENO, bytes, count);
}

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stdout_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

InputRead read_stdin(std::uint8_t* buffer, std::size_t capacity, bool report_interruption)
{
    for (;;) {
        ssize_t const count = read(STDIN_FILENO, buffer, capacity);
        if (count > 0) return { InputStatus::Read, static_cast<std::size_t>(count) };
        if (count == 0) return { InputStatus::Ended, 0 };
        if (errno == EINTR) {
            if (report_interruption) return { InputStatus::Interrupted, 0 };
            continue;
        }
        // A descriptor left non-blocking by whoever started us: wait for it rather than call it ended.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting { STDIN_FILENO, POLLIN, 0 };
            if (poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return { InputStatus::Failed, 0 };
    }
}

std::optional<WindowSize> window_size()
{
    if (std::optional<WindowSize> const size = window_size_of(STDOUT_FILENO)) return size;
    return window_size_of(STDIN_FILENO);
}

bool enter_raw_mode()
{
    if (modes.raw) return true;
    if (!modes.interface && !save_modes()) return false;
    termios const wanted = raw_keys(true);
    // Marked before the switch: a signal arriving in between restores modes that equal the saved ones.
    modes.raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &wanted) != 0) {
        modes.raw = 0;
        return false;
    }
    return true;
}

void leave_raw_mode()
{
    if (!modes.raw) return;
    modes.raw = 0;
    set_modes(modes.interface ? interface_modes(false) : modes.saved);
}

void restore_terminal()
{
    if (modes.interface) {
        modes.interface = 0;
        std::sig_atomic_t const current = leave_sequence.current;
        write_all(STDOUT_FILENO, leave_sequence.bytes[current], leave_sequence.lengths[current]);
        drop_awaited_reply();
    } else if (!modes.raw) {
        return;
    }
    modes.raw = 0;
    set_modes(modes.saved);
}

bool stdin_ready_within(int milliseconds)
{
    pollfd waiting { STDIN_FILENO, POLLIN, 0 };
    return poll(&waiting, 1, milliseconds) > 0;
}

void watch_window_size(bool on)
{
    if (on && wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction action { };
    sigemptyset(&action.sa_mask);
    action.sa_handler = on ? on_window_change : SIG_DFL;
    action.sa_flags = SA_ONSTACK; // no SA_RESTART: a waiting read returns, and the editor redraws
    sigaction(SIGWINCH, &action, nullptr);
}

bool take_window_size_change()
{
    drain_wake_pipe();
    return window_resized.exchange(false, std::memory_order_relaxed);
}

bool enter_interface_mode()
{
    if (modes.interface) return true;
    if (!modes.raw && !save_modes()) return false;
    termios const wanted = interface_modes(false);
    modes.interface = 1;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &wanted) != 0) {
        modes.interface = 0;
        return false;
    }
    return true;
}

void leave_interface_mode()
{
    if (modes.interface) restore_terminal();
}

bool interface_mode_on()
{
    return modes.interface != 0;
}

void set_output_line_ends(bool translate)
{
    if (modes.interface && !modes.raw) set_modes(interface_modes(translate));
}

void set_leave_sequence(std::string_view bytes)
{
    std::sig_atomic_t const next = 1 - leave_sequence.current;
    std::size_t const length = std::min(bytes.size(), leave_sequence_capacity);
    std::memcpy(leave_sequence.bytes[next], bytes.data(), length);
    leave_sequence.lengths[next] = length;
    leave_sequence.current = next;
}

void set_reply_awaited(bool awaited)
{
    leave_sequence.reply_awaited = awaited ? 1 : 0;
}

std::size_t read_stdin_available(std::uint8_t* buffer, std::size_t capacity)
{
    pollfd waiting { STDIN_FILENO, POLLIN, 0 };
    if (poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN)) return 0;
    for (;;) {
        ssize_t const count = read(STDIN_FILENO, buffer, capacity);
        if (count > 0) return static_cast<std::size_t>(count);
        if (count < 0 && errno == EINTR) continue;
        return 0;
    }
}

void wait_for_input(int milliseconds)
{
    pollfd waiting[2] = { { STDIN_FILENO, POLLIN, 0 }, { wake_pipe[0], POLLIN, 0 } };
    nfds_t const count = wake_pipe[0] >= 0 ? 2 : 1;
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    int left = milliseconds;
    while (left > 0 && poll(waiting, count, left) < 0 && errno == EINTR) {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        auto const spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
        left = milliseconds - static_cast<int>(spent);
    }
}

void discard_input()
{
    tcflush(STDIN_FILENO, TCIFLUSH);
    drain_wake_pipe();
}

}
