// The compress and decompress natives: DEFLATE data raw, in a zlib stream or in a gzip file, named by a
// method word matched without regard to case. Text is compressed as its UTF-8.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>

#include "datatypes/binary.h"
#include "datatypes/integer.h"
#include "datatypes/string.h"
#include "datatypes/symbol.h"
#include "datatypes/word.h"
#include "interpreter/natives/entries.h"
#include "interpreter/natives/natives.h"
#include "runtime/errors.h"
#include "runtime/host/deflate.h"
#include "runtime/memory.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "runtime/text_encoding.h"

namespace xol::natives {

namespace {

// The method words in the order of compress::Framing.
char const* const method_names[] = { "deflate", "zlib", "gzip" };

// Looked up afresh on each call, as checksum's words are, so nothing outlives a runtime a test makes anew.
compress::Framing method_of(Cell const& word)
{
    SymbolId const given = symbol::resolve(word::symbol_of(word));
    for (std::size_t i = 0; i < std::size(method_names); ++i)
        if (symbol::resolve(symbol::make_case(method_names[i])) == given) return static_cast<compress::Framing>(i);
    fire_error(err::script::invalid_arg, &word);
}

using Writer = int (*)(std::uint8_t*, std::uint32_t*, std::uint8_t const*, std::uint32_t);

Writer writer_of(compress::Framing framing)
{
    switch (framing) {
    case compress::Framing::Deflate:
        return compress::deflate;
    case compress::Framing::Zlib:
        return compress::zlib;
    default:
        return compress::gzip;
    }
}

// The bytes to compress, valid until the next allocation: a binary's own, or a text's UTF-8 in the
// conversion buffer that `text_bytes` made for it.
std::span<std::uint8_t const> input_of(Cell const& data, std::uint32_t text_bytes)
{
    if (cell::type_of(data) == type_ids::binary) return binary::bytes(data);
    return { reinterpret_cast<std::uint8_t const*>(node::buffer(data.word3)->data()), text_bytes };
}

// What the decoder writes into: a binary! that grows as the output comes (a big buffer's pages are moved by
// the OS, not copied) and is the result as it stands. Growth beyond what a series holds raises no-memory.
class BinaryStorage final : public compress::Growable {
public:
    explicit BinaryStorage(std::size_t first)
        : m_binary(binary::make(series::checked_length(first)))
    {
    }

    std::uint8_t* grow(std::size_t bytes, std::size_t& size) override
    {
        NodeId const node = m_binary->word2;
        SeriesBuffer* buffer = node::buffer(node);
        if (bytes > buffer->capacity) {
            std::uint64_t const doubled
                = std::min<std::uint64_t>(std::uint64_t { buffer->capacity } * 2, memory::max_capacity);
            buffer = series::expand(node, std::max<std::uint64_t>(bytes, doubled));
        }
        size = buffer->capacity;
        return reinterpret_cast<std::uint8_t*>(buffer->data());
    }

    Cell result(std::size_t produced)
    {
        binary::set_length(*m_binary, static_cast<std::uint32_t>(produced));
        return *m_binary;
    }

private:
    Rooted m_binary;
};

}

void compress(std::int32_t const*)
{
    Cell& data = *argument(0);
    compress::Framing const framing = method_of(*argument(1));
    std::uint32_t length = 0;
    if (cell::type_of(data) == type_ids::binary) {
        length = binary::rs_length(data);
    } else {
        std::int32_t units = -1;
        string::to_utf8_cstr(data, units);
        length = static_cast<std::uint32_t>(units);
    }
    // Every compressor result fits the bound; a series holds at most max_capacity bytes.
    std::uint64_t const room = std::min<std::uint64_t>(compress::bound(length), memory::max_capacity);
    Rooted scratch(binary::make(static_cast<std::uint32_t>(room)));
    std::span<std::uint8_t const> const in = input_of(data, length); // read after the allocation
    auto produced = static_cast<std::uint32_t>(room);
    int const result = writer_of(framing)(binary::rs_head(*scratch), &produced, in.data(), length);
    if (result == compress::too_small) fire_error(err::internal::no_memory);
    if (result != compress::done) fire_error(err::script::invalid_data);
    // The scratch buffer has room for the worst case: the result gets only what it needs.
    Rooted out(binary::make(produced));
    std::uint8_t* place = binary::append_space(*out, produced);
    std::memcpy(place, binary::rs_head(*scratch), produced);
    stack::set_only_result(*out);
}

// Refinements: /size sz. The output grows as it is decoded, so one pass serves whatever the size says;
// the size only makes the first allocation (gzip data carries its own).
void decompress(std::int32_t const* refinements)
{
    Cell const& data = *argument(0);
    compress::Framing const framing = method_of(*argument(1));
    Cell const* const size = refinement_argument(refinements[0]);
    std::uint32_t const length = binary::rs_length(data);
    std::size_t expected = 0;
    if (size && framing != compress::Framing::Gzip && integer::get(*size) > 0) {
        // DEFLATE expands at most about 1,032 times: a larger size asks for memory no data can fill.
        expected = std::min<std::size_t>(
            static_cast<std::size_t>(integer::get(*size)), std::size_t { length } * 1032 + 1024);
    }
    // The input is read from a copy outside the series memory, which growing the output may compact.
    std::unique_ptr<std::uint8_t[]> const input(new (std::nothrow) std::uint8_t[length]);
    if (!input) fire_error(err::internal::no_memory);
    std::memcpy(input.get(), binary::rs_head(data), length);
    BinaryStorage output(std::min<std::size_t>(std::max<std::size_t>(expected, 4096) + 8, memory::max_capacity));
    std::size_t produced = 0;
    if (compress::decode(framing, { input.get(), length }, output, produced, expected) != compress::done)
        fire_error(err::script::invalid_data);
    stack::set_only_result(output.result(produced));
}

}
