// Terminal input decoding.

#include "view/terminal/input_decoder.h"

#include <algorithm>

#include "runtime/unicode.h"

namespace xol::tui {

namespace {

constexpr std::uint8_t escape_byte = 27;
constexpr std::uint8_t bell = 7;
constexpr std::uint32_t largest_parameter = 1'000'000;

// The keys of the "~" sequences by their first number.
std::int32_t tilde_key(std::uint32_t number)
{
    switch (number) {
    case 1:
    case 7:
        return key::home;
    case 2:
        return key::insert;
    case 3:
        return key::delete_;
    case 4:
    case 8:
        return key::end;
    case 5:
        return key::page_up;
    case 6:
        return key::page_down;
    case 15:
        return key::f1 - 4;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return key::f1 - 5 - static_cast<std::int32_t>(number - 17);
    case 23:
    case 24:
        return key::f1 - 10 - static_cast<std::int32_t>(number - 23);
    default:
        return 0;
    }
}

// The keys of the lettered sequences that carry no parameters.
std::int32_t letter_key(std::uint8_t final)
{
    switch (final) {
    case 'A':
        return key::up;
    case 'B':
        return key::down;
    case 'C':
        return key::right;
    case 'D':
        return key::left;
    case 'F':
        return key::end;
    case 'H':
        return key::home;
    default:
        return 0;
    }
}

void key_input(DecodedInput& input, std::int32_t code, std::uint32_t flags)
{
    input = DecodedInput { .kind = DecodedInput::Kind::Key, .code = code, .flags = flags };
}

void special_key(DecodedInput& input, std::int32_t code)
{
    key_input(input, code, event_flag::special_key);
}

// The bytes of one decoding as the escape sequences' steps read them: each step moves the position past
// what it took and answers what came of it.
enum class Step { Delivered, Consumed, Incomplete };

struct Reading {
    std::vector<std::uint8_t> const& bytes;
    std::size_t& position;
    bool& button_pressed; // whether the last mouse report of a button was a press

    Step escape_sequence(DecodedInput& input)
    {
        std::size_t const start = position;
        if (start + 1 >= bytes.size()) return Step::Incomplete;
        std::uint8_t const kind = bytes[start + 1];
        if (kind == '[') return control_sequence(start + 2, input);
        if (kind == 'P' || kind == ']') {
            // A device control string ends with ESC "\"; an operating system command also with BEL.
            for (std::size_t p = start + 2; p < bytes.size(); ++p) {
                if (kind == ']' && bytes[p] == bell) {
                    position = p + 1;
                    return Step::Consumed;
                }
                if (bytes[p] == escape_byte) {
                    if (p + 1 >= bytes.size()) return Step::Incomplete;
                    if (bytes[p + 1] == '\\') {
                        position = p + 2;
                        return Step::Consumed;
                    }
                }
            }
            return Step::Incomplete;
        }
        if (kind == 'O') {
            if (start + 2 >= bytes.size()) return Step::Incomplete;
            std::uint8_t const final = bytes[start + 2];
            position = start + 3;
            if (final >= 'P' && final <= 'S') {
                special_key(input, key::f1 - (final - 'P'));
                return Step::Delivered;
            }
            if (final == 'H' || final == 'F') {
                special_key(input, letter_key(final));
                return Step::Delivered;
            }
            return Step::Consumed;
        }
        // ESC and one more byte (Alt with a key): nothing, and the byte after them is a key of its own.
        position = start + 2;
        return Step::Consumed;
    }

    Step control_sequence(std::size_t first, DecodedInput& input)
    {
        std::uint32_t parameters[4] = {};
        int kept = 0; // at most four are kept
        int count = 0; // parameters given
        std::uint32_t number = 0;
        bool any = false; // a digit or ";" was read
        bool mouse = false; // "<": an SGR mouse report
        bool irregular = false; // a byte that belongs to no parameter
        auto const store = [&] {
            if (kept < 4) parameters[kept++] = number;
            ++count;
            number = 0;
        };
        std::size_t p = first;
        for (;; ++p) {
            if (p >= bytes.size()) return Step::Incomplete;
            std::uint8_t const byte = bytes[p];
            if (byte >= '0' && byte <= '9') {
                number = std::min(number * 10 + static_cast<std::uint32_t>(byte - '0'), largest_parameter);
                any = true;
            } else if (byte == ';') {
                store();
                any = true;
            } else if (byte == '<') {
                mouse = true;
            } else if (byte == escape_byte) {
                position = p; // abandoned: the ESC starts what comes next
                return Step::Consumed;
            } else if (byte >= 64 && byte <= 126 && byte != '[') {
                break;
            } else {
                irregular = true;
            }
        }
        std::uint8_t const final = bytes[p];
        position = p + 1;
        if (any) store();

        if ((final == 'M' || final == 'm') && mouse && count == 3) {
            std::uint32_t const b = parameters[0];
            std::uint32_t const button = (b & 3) | ((b & 64) >> 4);
            std::uint32_t flags = 0;
            if (b & 4) flags |= event_flag::shift;
            if (b & 8) flags |= event_flag::alt;
            if (b & 16) flags |= event_flag::control;
            input = DecodedInput { .kind = DecodedInput::Kind::Pointer,
                .flags = flags,
                .x = static_cast<std::int32_t>(parameters[1]) - 1,
                .y = static_cast<std::int32_t>(parameters[2]) - 1 };
            bool const press = final == 'M';
            if (button <= 2) {
                if (press != button_pressed) {
                    button_pressed = press;
                    input.code = static_cast<std::int32_t>(2 * button) + (press ? 1 : 2);
                } else {
                    // A report while the button stays pressed: a drag.
                    input.code = event_type::over;
                    if (press) input.flags |= event_flag::down;
                }
                return Step::Delivered;
            }
            if (button == 3) {
                input.code = event_type::over;
                return Step::Delivered;
            }
            if (button == 4 || button == 5) {
                input.code = event_type::wheel;
                input.wheel_delta = button == 4 ? 1 : -1;
                return Step::Delivered;
            }
            return Step::Consumed;
        }
        if (mouse || irregular) return Step::Consumed;
        if (final == 'R' && count == 2) {
            input = DecodedInput { .kind = DecodedInput::Kind::CursorReport,
                .x = std::max(static_cast<std::int32_t>(parameters[1]) - 1, 0),
                .y = std::max(static_cast<std::int32_t>(parameters[0]) - 1, 0) };
            return Step::Delivered;
        }
        // Keys: the number right after "[" for "~" (parameters after ";" ignored), or a letter right after it.
        std::int32_t code = 0;
        if (final == '~' && p > first && bytes[first] >= '0' && bytes[first] <= '9')
            code = tilde_key(parameters[0]);
        else if (p == first && final == 'Z')
            code = key::tab;
        else if (p == first)
            code = letter_key(final);
        if (code == 0) return Step::Consumed;
        if (code == key::tab)
            key_input(input, key::tab, event_flag::shift);
        else
            special_key(input, code);
        return Step::Delivered;
    }
};

}

void InputDecoder::append(std::span<std::uint8_t const> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void InputDecoder::reset()
{
    m_bytes.clear();
    m_position = 0;
    m_incomplete_since = -1;
    m_button_pressed = false;
}

void InputDecoder::begin()
{
    m_first = m_position;
}

bool InputDecoder::next(std::int64_t now_ms, DecodedInput& input)
{
    for (;;) {
        if (m_position >= m_bytes.size()) {
            m_bytes.clear();
            m_position = 0;
            m_incomplete_since = -1;
            return false;
        }
        std::size_t const start = m_position;
        std::uint8_t const byte = m_bytes[start];
        Step step;
        if (byte == escape_byte) {
            // An Escape key arrives as an ESC alone; an ESC that ends bytes that came with others may be the
            // start of a sequence whose rest is still on its way.
            if (start + 1 == m_bytes.size() && start == m_first) {
                m_position = start + 1;
                key_input(input, key::escape, 0);
                step = Step::Delivered;
            } else {
                step = Reading { m_bytes, m_position, m_button_pressed }.escape_sequence(input);
            }
        } else if (byte < 0x20 || byte == 0x7F) {
            m_position = start + 1;
            key_input(input, byte == 8 ? key::backspace : byte == '\n' ? key::enter : byte, 0);
            step = Step::Delivered;
        } else {
            auto length = static_cast<std::uint32_t>(m_bytes.size() - start);
            std::int32_t const code
                = unicode::utf8_decode_checked(m_bytes.data() + start, length, unicode::InvalidUtf8::Answer);
            if (code == unicode::utf8_incomplete) {
                step = Step::Incomplete;
            } else {
                m_position = start + length;
                key_input(input, code == unicode::utf8_invalid ? 0xFFFD : code, 0);
                step = Step::Delivered;
            }
        }
        if (step != Step::Incomplete) {
            m_incomplete_since = -1;
            if (step == Step::Delivered) return true;
            continue;
        }
        // Kept at the front until the rest arrives, unless it has waited or grown too long: then it is
        // dropped, a lone ESC being the Escape key after all.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(start));
        m_position = 0;
        if (m_incomplete_since < 0) m_incomplete_since = now_ms;
        bool const stale = now_ms - m_incomplete_since >= incomplete_timeout_ms;
        if (!stale && m_bytes.size() <= longest_sequence) return false;
        m_incomplete_since = -1;
        bool const lone_escape = m_bytes.size() == 1 && m_bytes[0] == escape_byte;
        m_position = m_bytes.size();
        if (lone_escape) {
            key_input(input, key::escape, 0);
            return true;
        }
    }
}

}
