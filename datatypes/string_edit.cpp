// string!: swap, take and trim.

#include "datatypes/string.h"

#include <algorithm>
#include <span>
#include <vector>

#include "datatypes/series.h"
#include "datatypes/string_private.h"
#include "datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/roots.h"

namespace xol::string {

namespace {

bool is_whitespace(std::uint32_t c)
{
    if (c < 128) return c >= 1 && c <= 32;
    return c == 133 || c == 160 || c == 5760 || c == 6158 || (c >= 8192 && c <= 8202) || c == 8232 || c == 8233
        || c == 8239 || c == 8287 || c == 12288;
}

// The spaces removed inside a line: whitespace without the control codes other than tab.
bool is_space(std::uint32_t c)
{
    return c == ' ' || c == '\t' || (c > 32 && is_whitespace(c));
}

// The text from the index to the tail, read out: the set of /with, which may be the trimmed text itself.
std::vector<std::uint32_t> code_points(Cell const& value)
{
    std::uint32_t const length = rs_length_q(value);
    std::vector<std::uint32_t> text(length);
    for (std::uint32_t i = 0; i < length; ++i) text[i] = char_at(value, i);
    return text;
}

// The text from the index to the tail, rewritten in place: each trim keeps a subsequence of what it has
// read (a space standing for a run of whitespace read, a final line feed for one dropped), so a code point
// is written at or before the place it was read from and nothing is overwritten before it is read. The
// kept code points are ones the buffer held, or spaces and line feeds: its unit suffices, nothing
// allocates, and the units are read and written in place as `Unit`, the buffer's width.
template <typename Unit> class InPlaceText {
public:
    explicit InPlaceText(Cell const& value)
        : m_buffer(node::buffer(value.word2))
        , m_units(reinterpret_cast<Unit*>(m_buffer->head_address()) + clamped_index(value))
        , m_length(rs_length_q(value))
    {
    }

    std::uint32_t length() const { return m_length; }
    std::uint32_t at(std::uint32_t i) const { return m_units[i]; }
    std::uint32_t kept() const { return m_kept; }
    std::uint32_t last_kept() const { return m_units[m_kept - 1]; }
    void keep(std::uint32_t c) { m_units[m_kept++] = static_cast<Unit>(c); }
    void drop_from(std::uint32_t kept) { m_kept = kept; }

    // Moves the tail after the kept text.
    void finish() const
    {
        m_buffer->tail = static_cast<std::uint32_t>(reinterpret_cast<std::byte*>(m_units + m_kept) - m_buffer->data());
    }

private:
    SeriesBuffer* m_buffer;
    Unit* m_units;
    std::uint32_t m_length;
    std::uint32_t m_kept = 0;
};

// The code points /all or /with removes: whitespace by default, else what /with names. `storage` holds
// those read from a text.
std::span<std::uint32_t const> trim_set(TrimOptions const& options, std::vector<std::uint32_t>& storage)
{
    static constexpr std::uint32_t whitespace[] { '\t', '\n', '\r', ' ' };
    if (!options.with) return whitespace;
    Cell const& with = *options.with;
    TypeId const type = cell::type_of(with);
    if (type == type_ids::char_ || type == type_ids::integer) {
        storage.assign(1, with.word2);
        return storage;
    }
    if (is_text_type(type) || type == type_ids::binary) {
        storage = code_points(with);
        return storage;
    }
    fire_error(err::script::invalid_arg, &with);
}

template <typename Text> void trim_lines(Text& text)
{
    bool pending_space = false;
    for (std::uint32_t i = 0; i < text.length(); ++i) {
        std::uint32_t const c = text.at(i);
        if (is_whitespace(c)) {
            pending_space = text.kept() > 0;
            continue;
        }
        if (pending_space) text.keep(' ');
        pending_space = false;
        text.keep(c);
    }
}

template <typename Text> void trim_ends(Text& text, bool head, bool tail)
{
    std::uint32_t first = 0;
    std::uint32_t last = text.length();
    if (head)
        while (first < last && is_whitespace(text.at(first))) ++first;
    if (tail)
        while (last > first && is_whitespace(text.at(last - 1))) --last;
    for (std::uint32_t i = first; i < last; ++i) text.keep(text.at(i));
}

// Both ends, and the spaces that start a line or stand before a line feed; a line feed among the trailing
// whitespace comes back as the one final line feed.
template <typename Text> void trim_default(Text& text)
{
    std::uint32_t last = text.length();
    bool ended_line = false;
    while (last > 0 && is_whitespace(text.at(last - 1))) {
        --last;
        if (text.at(last) == '\n') ended_line = true;
    }
    std::uint32_t first = 0;
    while (first < last && is_whitespace(text.at(first))) ++first;

    bool line_start = true;
    std::uint32_t spaces_from = 0; // where the run of spaces now ending the kept text began
    for (std::uint32_t i = first; i < last; ++i) {
        std::uint32_t const c = text.at(i);
        if (is_space(c)) {
            if (line_start) continue;
            if (text.kept() == 0 || !is_space(text.last_kept())) spaces_from = text.kept();
            text.keep(c);
            continue;
        }
        if (c == '\n') {
            if (text.kept() > 0 && is_space(text.last_kept())) text.drop_from(spaces_from);
            text.keep(c);
            line_start = true;
            continue;
        }
        line_start = false;
        text.keep(c);
    }
    if (ended_line) text.keep('\n');
}

// Trims the text in place as the options ask; answers the units kept.
template <typename Unit>
std::uint32_t trim_in_place(Cell const& value, TrimOptions const& options, std::span<std::uint32_t const> removed)
{
    InPlaceText<Unit> text(value);
    if (options.all || options.with) {
        for (std::uint32_t i = 0; i < text.length(); ++i) {
            std::uint32_t const c = text.at(i);
            if (std::find(removed.begin(), removed.end(), c) == removed.end()) text.keep(c);
        }
    } else if (options.lines) {
        trim_lines(text);
    } else if (options.head || options.tail) {
        trim_ends(text, options.head, options.tail);
    } else {
        trim_default(text);
    }
    text.finish();
    return text.kept();
}

}

Cell swap(Cell const& series1_value, Cell const& series2_value)
{
    TypeId const type2 = cell::type_of(series2_value);
    if (!is_text_type(type2) && type2 != type_ids::binary) fire_error(err::script::invalid_arg, &series2_value);
    Rooted series1(series1_value);
    Rooted series2(series2_value);
    if (rs_tail_q(*series1) || rs_tail_q(*series2)) return *series1;
    std::uint32_t const code1 = char_at(*series1, 0);
    std::uint32_t const code2 = char_at(*series2, 0);
    series::tell_owner(*series1, "swap", nullptr, static_cast<std::int32_t>(series1->word1), 1);
    series::tell_owner(*series2, "swap", nullptr, static_cast<std::int32_t>(series2->word1), 1);
    if (type2 == type_ids::binary) {
        // A byte cannot hold a wider code point: the exchange is refused before either side changes.
        if (code1 > 0xFF) {
            Cell const character = cell::make(type_ids::char_, 0, code1);
            fire_error(err::script::out_of_range, &character);
        }
    }
    put_char(series1->word2, series1->word1, code2);
    put_char(series2->word2, series2->word1, code1);
    series::tell_owner(*series1, "swaped", nullptr, static_cast<std::int32_t>(series1->word1), 1);
    series::tell_owner(*series2, "swaped", nullptr, static_cast<std::int32_t>(series2->word1), 1);
    return *series1;
}

Cell take(Cell const& series, Refinement part, bool deep, bool last)
{
    Cell const taken = series::take(series, part, deep, last);
    if (part || cell::type_of(taken) == type_ids::none || rs_length_all(taken) != 1) return taken;
    TypeId const type = cell::type_of(series);
    SeriesBuffer* buffer = node::buffer(taken.word2);
    if (type == type_ids::vector)
        return vector::get_value(buffer->head_address(), buffer->unit(), vector::element_type(taken));
    std::uint32_t const code_point = detail::unit_at(buffer, 0);
    if (type == type_ids::binary) return cell::make(type_ids::integer, 0, code_point);
    return cell::make(type_ids::char_, 0, code_point);
}

Cell trim(Cell const& series_value, TrimOptions const& options)
{
    if (options.auto_) fire_error(err::internal::not_done);
    Rooted series(series_value);
    // Read before anything changes: the set may be the trimmed text.
    std::vector<std::uint32_t> storage;
    std::span<std::uint32_t const> const removed
        = options.all || options.with ? trim_set(options, storage) : std::span<std::uint32_t const> {};
    std::uint32_t const length = rs_length_q(*series);
    series::tell_owner(
        *series, "trim", nullptr, static_cast<std::int32_t>(clamped_index(*series)), static_cast<std::int32_t>(length));
    // The owner's handler may have changed the text: it is read as it is now.
    std::uint32_t kept;
    switch (node::buffer(series->word2)->unit()) {
    case 1:
        kept = trim_in_place<std::uint8_t>(*series, options, removed);
        break;
    case 2:
        kept = trim_in_place<std::uint16_t>(*series, options, removed);
        break;
    default:
        kept = trim_in_place<std::uint32_t>(*series, options, removed);
        break;
    }
    series::tell_owner(*series, "trimmed", nullptr, static_cast<std::int32_t>(clamped_index(*series)),
        static_cast<std::int32_t>(kept));
    return *series;
}

}
