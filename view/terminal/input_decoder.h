// Terminal input as events: UTF-8 keys, control keys, the escape sequences of special keys, SGR mouse
// reports and cursor-position reports. Bytes arrive in arbitrary chunks; a sequence cut off at the end of
// what has arrived is kept for the next decoding.
//
// Invariants: whatever arrives is consumed once input stops: a sequence still incomplete 100 ms after its
// start, or longer than 4 KiB, is dropped (a lone ESC then counts as the Escape key); the bytes kept never
// exceed 4 KiB beyond the last chunk appended.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace xol::tui {

// Key codes: characters and control codes as their code points, special keys as negative numbers.
namespace key {
inline constexpr std::int32_t tab = 9;
inline constexpr std::int32_t enter = 13;
inline constexpr std::int32_t escape = 27;
inline constexpr std::int32_t backspace = 127;
inline constexpr std::int32_t up = -20;
inline constexpr std::int32_t down = -21;
inline constexpr std::int32_t right = -22;
inline constexpr std::int32_t left = -23;
inline constexpr std::int32_t end = -24;
inline constexpr std::int32_t home = -25;
inline constexpr std::int32_t insert = -26;
inline constexpr std::int32_t delete_ = -27;
inline constexpr std::int32_t page_up = -28;
inline constexpr std::int32_t page_down = -29;
inline constexpr std::int32_t f1 = -31; // F2 to F12 follow, down to -42
inline constexpr std::int32_t f12 = -42;
}

// Flags carried beside a key code or a pointer event.
namespace event_flag {
inline constexpr std::uint32_t special_key = 0x1; // the key code is one of the negative codes
inline constexpr std::uint32_t own_fields = 0x10000; // an event made by a script, not by the back end
inline constexpr std::uint32_t aux_down = 0x400000;
inline constexpr std::uint32_t alt_down = 0x800000;
inline constexpr std::uint32_t mid_down = 0x1000000;
inline constexpr std::uint32_t down = 0x2000000;
inline constexpr std::uint32_t away = 0x4000000;
inline constexpr std::uint32_t control = 0x10000000;
inline constexpr std::uint32_t shift = 0x20000000;
inline constexpr std::uint32_t alt = 0x40000000;
inline constexpr std::uint32_t command = 0x80000000;
}

// Event type codes that the back end sends.
namespace event_type {
inline constexpr std::int32_t down = 1;
inline constexpr std::int32_t up = 2;
inline constexpr std::int32_t mid_down = 3;
inline constexpr std::int32_t mid_up = 4;
inline constexpr std::int32_t alt_down = 5;
inline constexpr std::int32_t alt_up = 6;
inline constexpr std::int32_t click = 9;
inline constexpr std::int32_t dbl_click = 10;
inline constexpr std::int32_t wheel = 11;
inline constexpr std::int32_t over = 12;
inline constexpr std::int32_t key = 13;
inline constexpr std::int32_t key_down = 14;
inline constexpr std::int32_t key_up = 15;
inline constexpr std::int32_t focus = 17;
inline constexpr std::int32_t unfocus = 18;
inline constexpr std::int32_t select = 25;
inline constexpr std::int32_t change = 26;
inline constexpr std::int32_t resize = 30;
inline constexpr std::int32_t time = 33;
inline constexpr std::int32_t highest = 35;
}

struct DecodedInput {
    enum class Kind : std::uint8_t { Key, Pointer, CursorReport };
    Kind kind;
    // Key: the key code. Pointer: the event type (a button's down or up, wheel, over). Unused otherwise.
    std::int32_t code = 0;
    std::uint32_t flags = 0;
    // Pointer: the 0-based screen column and row. Cursor report: the 0-based column and row reported.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t wheel_delta = 0; // +1 up, -1 down
};

class InputDecoder {
public:
    static constexpr std::int64_t incomplete_timeout_ms = 100;
    static constexpr std::size_t longest_sequence = 4096;

    void append(std::span<std::uint8_t const> bytes);
    // Decodes what has arrived, `now_ms` telling how old a kept incomplete sequence is. Calls `deliver` with
    // each decoded input in order.
    template <typename Deliver> void decode(std::int64_t now_ms, Deliver&& deliver)
    {
        begin();
        DecodedInput input;
        while (next(now_ms, input)) deliver(input);
    }
    // Forgets the bytes kept and the mouse buttons' state: a new session starts with every button released.
    void reset();
    std::size_t kept() const { return m_bytes.size() - m_position; }

private:
    void begin();
    bool next(std::int64_t now_ms, DecodedInput&);

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_first = 0; // where the bytes of the current decoding begin
    // When the item at m_position was first found incomplete; -1 while none is.
    std::int64_t m_incomplete_since = -1;
    bool m_button_pressed = false; // whether the last mouse report of a button was a press
};

}
