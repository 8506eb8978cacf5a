// The routines table and the call of a routine!.

#include "interpreter/routines.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/binary.h"
#include "datatypes/block.h"
#include "datatypes/context.h"
#include "datatypes/file.h"
#include "datatypes/function.h"
#include "datatypes/image.h"
#include "datatypes/integer.h"
#include "datatypes/logic.h"
#include "datatypes/none.h"
#include "datatypes/object.h"
#include "datatypes/registry.h"
#include "datatypes/string.h"
#include "datatypes/tuple.h"
#include "datatypes/typed_actions.h"
#include "datatypes/unset.h"
#include "datatypes/url.h"
#include "datatypes/word.h"
#include "interpreter/natives/math.h"
#include "interpreter/natives/natives.h"
#include "interpreter/routines_entries.h"
#include "runtime/assert.h"
#include "runtime/errors.h"
#include "runtime/host/files.h"
#include "runtime/output.h"
#include "runtime/platform/clipboard.h"
#include "runtime/platform/os_info.h"
#include "runtime/quit.h"
#include "runtime/roots.h"
#include "runtime/stack.h"
#include "xolbin/xolbin.h"

namespace xol::routines {

// The one routines state: register_routines fills its entries and tested_types from rows, install
// replaces one entry, and call dispatches through entries by the index that a routine's
// compiled-entry cell holds.
RoutinesState state;

namespace {

// Ends the process with the status, once every C++ frame is left.
void quit_return()
{
    // Throwing instead of exiting unwinds every C++ frame first, so their destructors run; the
    // status is the first argument read as an integer!.
    throw runtime::QuitRequest { integer::get(*natives::argument(0)) };
}

// The shift native's core: a negative count shifts by nothing, 32 or more shifts every bit out.
void shift(natives::ShiftDirection direction)
{
    Cell const data = *natives::argument(0);
    Cell const bits = *natives::argument(1);
    // shift_bits works on the plain 32-bit payloads of both arguments, and its integer result
    // becomes the call's last value.
    stack::set_last(integer::make(natives::shift_bits(integer::get(data), integer::get(bits), direction)));
}

// Each direction gets its own argument-less function because a table entry is called with no
// arguments, as call shows.
void shift_right()
{
    shift(natives::ShiftDirection::Right);
}

void shift_left()
{
    shift(natives::ShiftDirection::Left);
}

void shift_logical()
{
    shift(natives::ShiftDirection::RightLogical);
}

// The current folder as a file! ending in "/".
void get_current_dir()
{
    // An empty optional means the host could not tell the folder; the error then names "." as the
    // path that could not be opened.
    std::optional<std::string> const folder = host::files::current_folder();
    if (!folder) {
        Cell const here = file::from_local(".");
        fire_error(err::access::cannot_open, &here);
    }
    stack::set_last(file::from_local(*folder));
}

void set_current_dir()
{
    Cell const path = *natives::argument(0);
    // set_current_folder answers false when the change fails, raised as cannot-open with the file!
    // as it was given; success answers unset.
    if (!host::files::set_current_folder(file::local_path(path))) fire_error(err::access::cannot_open, &path);
    stack::set_last(unset_value);
}

void create_dir()
{
    Cell const path = *natives::argument(0);
    // The same pattern as set_current_dir, with the no-create error.
    if (!host::files::make_folder(file::local_path(path))) fire_error(err::access::no_create, &path);
    stack::set_last(unset_value);
}

void exists_q()
{
    // The file! is turned into a local path, and the host's answer comes back as a logic!; nothing
    // here raises.
    stack::set_last(logic::make(host::files::exists_q(file::local_path(*natives::argument(0)))));
}

// The XOLBIN codec's encode*: the compact form when asked, else the fixed-width form, as a new binary!.
void xolbin_encode_star()
{
    // Argument 1 is a logic! that chooses the compact form over the fixed-width one.
    bool const compact = logic::get(*natives::argument(1));
    std::vector<std::uint8_t> const bytes
        = xolbin::save(*natives::argument(0), compact ? xolbin::Form::Compact : xolbin::Form::Fixed);
    stack::set_last(binary::load(bytes));
}

// The XOLBIN codec's decode: the one value the data holds, or a block of them all. A file! or url! is read
// as binary first. The bytes are copied out of the binary: decoding allocates, and a collection may move
// the binary's buffer.
void xolbin_decode()
{
    // Rooted keeps the payload reachable through the read and the decode, both of which may
    // allocate.
    Rooted payload(*natives::argument(0));
    TypeId const type = cell::type_of(*payload);
    // A file! or url! is replaced in the rooted cell by what its type's read action gives with the
    // binary option set, so the checks below see the bytes.
    if (type == type_ids::file || type == type_ids::url) {
        ReadOptions options {};
        options.binary = true;
        *payload = datatype::actions(type).read(*payload, options);
    }
    // Any other type, or a read that did not give a binary!, is refused as invalid data.
    if (cell::type_of(*payload) != type_ids::binary) fire_error(err::script::invalid_data, &*payload);
    std::span<std::uint8_t const> const content = binary::bytes(*payload);
    // Ten bytes or fewer are refused before decoding, with the payload as the error's argument.
    if (content.size() <= 10) fire_error(err::script::invalid_data, &*payload);
    std::vector<std::uint8_t> const bytes(content.begin(), content.end());
    Rooted values(unset_value);
    // The result block is made in a rooted cell before load fills it, so it survives any
    // collection during the decode.
    block::make_at(*values, 1);
    xolbin::load(bytes, *values, xolbin::Mode::Codec, &*payload);
    // A single value comes back on its own, so data holding just 42 gives 42; no values, or two or
    // more, give the block itself.
    stack::set_last(block::rs_length_q(*values) == 1 ? block::rs_head(*values)[0] : *values);
}

// The image codecs' encode, one per format (0 BMP, 1 PNG, 2 GIF, 3 JPEG, 4 TIFF): the image's pixels as a
// new binary! of the file's bytes. The where argument asks nothing of the encoders.
template <std::int32_t format> void image_encode()
{
    // The template argument is the format number given in the rows below, so each format is a
    // separate argument-less entry.
    stack::set_last(image::encode(*natives::argument(0), format));
}

// The image codecs' one decode: the encoders' formats are told apart by their signatures. A binary! of no
// known format gives none!; a file! is read and decoded.
void image_decode()
{
    stack::set_last(image::decode(*natives::argument(0)));
}

// The machine's description: name, arch, version and build, in that order.
void os_info()
{
    // The description is read once, before any cell is made.
    platform::OsDescription const description = platform::os_description();
    // The cell is rooted as none! and then made into an empty object; 8 is the size passed to
    // make_empty.
    Rooted object(cell::make(type_ids::none));
    object::make_empty(*object, 8);
    // Each value and word is rooted while add_if_missing may allocate; a name already in the
    // object keeps its value.
    auto const add = [&object](std::string_view name, Cell const& value) {
        Rooted kept(value);
        Rooted field(word::make_global(name));
        context::add_if_missing(object::context_of(*object), *field, *kept);
    };
    add("name", string::from_utf8(description.name));
    add("arch", word::make_global(description.architecture));
    // The version tuple is built from the first three parts of the description's version.
    add("version", tuple::make(description.version.data(), 3));
    add("build", integer::make(description.build));
    stack::set_only_result(*object);
}

// A binary! goes out byte for byte, a string! as UTF-8, any other value formed; no line end follows.
void write_stdout()
{
    Cell const data = *natives::argument(0);
    std::string bytes;
    // A binary!'s bytes are copied as they are, with no conversion.
    if (cell::type_of(data) == type_ids::binary) {
        std::span<std::uint8_t const> const content = binary::bytes(data);
        bytes.assign(reinterpret_cast<char const*>(content.data()), content.size());
    } else if (cell::type_of(data) == type_ids::string) {
        bytes = string::to_utf8(data);
    } else {
        // Any other value is formed into a new string! (made with 16 as its size) by its type's
        // form action and then converted to UTF-8; both cells are rooted because forming may
        // allocate.
        Rooted kept(data);
        Rooted text(string::make(16));
        actions::form_typed(*kept, *text, nullptr, 0);
        bytes = string::to_utf8(*text);
    }
    // The bytes are printed and the call answers unset.
    print::cstr(bytes);
    stack::set_only_result(unset_value);
}

// ---- The clipboard ---------------------------------------------------------------------------------

// Media types in the order of preference: text, then a file list, then images.
constexpr std::string_view text_types[] = { "text/plain;charset=utf-8", "UTF8_STRING", "text/plain" };
// The one media type for file lists, used both when reading and when writing.
constexpr std::string_view file_list_type = "text/uri-list";
// The order is the preference: first_offered takes the first of these that the clipboard has, so
// PNG goes before JPEG.
constexpr std::string_view image_types[] = { "image/png", "image/jpeg", "image/gif", "image/bmp" };

// The first of `wanted` that the clipboard offers; empty when none is.
template <std::size_t count>
std::string first_offered(std::vector<std::string> const& offered, std::string_view const (&wanted)[count])
{
    // The outer loop runs over wanted, so the preference follows this list and not the clipboard's
    // order: offered {"text/plain", "UTF8_STRING"} gives "UTF8_STRING".
    for (std::string_view type : wanted)
        for (std::string const& have : offered)
            if (have == type) return have;
    // The empty string is the "none offered" answer, which callers test with empty().
    return {};
}

// The local paths of a text/uri-list: file: URIs percent-decoded (an authority, when given, dropped up to
// the path); comments and other schemes skipped.
std::vector<std::string> paths_of_uri_list(std::string_view list)
{
    std::vector<std::string> paths;
    // Lines are split on '\n'; the last line needs no line end.
    while (!list.empty()) {
        std::size_t const end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // When no '\n' is left, npos drops the whole rest, which ends the loop.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        // A trailing '\r' is removed, so CRLF lists, such as write_clipboard makes, read the same
        // way.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Comment lines and other schemes fail this test and are skipped.
        if (!line.starts_with("file:")) continue;
        line.remove_prefix(5);
        if (line.starts_with("//")) {
            line.remove_prefix(2);
            std::size_t const slash = line.find('/');
            if (slash == std::string_view::npos) continue;
            line.remove_prefix(slash);
        }
        // Only an absolute path is kept, so "file:a" is skipped.
        if (!line.starts_with('/')) continue;
        std::string path;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // When decode_escape takes the text at i as an escape, it gives the byte and i skips
            // the two hex digits, so "/a%20b" becomes "/a b".
            if (std::optional<std::uint8_t> const byte = url::decode_escape(line.substr(i))) {
                path += static_cast<char>(*byte);
                i += 2;
            } else {
                // Any byte not decoded as an escape is copied as it is.
                path += line[i];
            }
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// A file: URI of an absolute local path: bytes other than unreserved characters and "/" escaped.
std::string file_uri(std::string_view path)
{
    // Each byte is escaped on its own by encode_char with the component set, while '/' is kept so
    // the path keeps its separators.
    std::string uri = "file://";
    for (char byte : path)
        uri += byte == '/' ? std::string_view("/")
                           : url::encode_char(static_cast<std::uint8_t>(byte), url::KeptSet::Component);
    return uri;
}

// false when the clipboard cannot be read, none when it offers nothing usable, else a string!, a block of
// absolute file!s or an image!. Bytes that no image decoder takes raise the decoder's error.
void read_clipboard()
{
    // An empty optional means the clipboard cannot be read at all, answered as false, which is not
    // the none given when nothing usable is offered.
    std::optional<std::vector<std::string>> const offered = platform::clipboard::offered_types();
    if (!offered) return stack::set_only_result(logic::make(false));
    // Text wins even when a file list or an image is offered too.
    if (std::string const type = first_offered(*offered, text_types); !type.empty()) {
        std::optional<std::string> const text = platform::clipboard::read(type);
        // A failed read of an offered type also answers false.
        return stack::set_only_result(text ? string::from_utf8(*text) : logic::make(false));
    }
    if (std::find(offered->begin(), offered->end(), file_list_type) != offered->end()) {
        std::optional<std::string> const list = platform::clipboard::read(std::string(file_list_type));
        if (!list) return stack::set_only_result(logic::make(false));
        std::vector<std::string> const paths = paths_of_uri_list(*list);
        Rooted files(none_value);
        // The block is made with the paths' count as its size, and then each rooted file! is
        // appended in the list's order.
        block::make_at(*files, static_cast<std::int32_t>(paths.size()));
        for (std::string const& path : paths) {
            Rooted file(file::from_local(path));
            block::rs_append(*files, *file);
        }
        return stack::set_only_result(*files);
    }
    if (std::string const type = first_offered(*offered, image_types); !type.empty()) {
        std::optional<std::string> const bytes = platform::clipboard::read(type);
        if (!bytes) return stack::set_only_result(logic::make(false));
        // The bytes become a rooted binary! for image::from_binary; bytes that no decoder takes
        // raise the decoder's error.
        Rooted data(binary::load({ reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size() }));
        return stack::set_only_result(image::from_binary(*data));
    }
    // Reached only when no text, file-list or image type is offered.
    stack::set_only_result(none_value);
}

// An absolute local path for a file! or string! of a written file list.
std::string absolute_path(Cell const& value)
{
    // A file! goes through local_path; a string! is used as UTF-8 just as written.
    std::string path = cell::type_of(value) == type_ids::file ? file::local_path(value) : string::to_utf8(value);
    // A relative path gets the current folder put in front of it, or "/" when the folder cannot be
    // found.
    if (!path.starts_with('/')) path = host::files::current_folder().value_or("/") + path;
    return path;
}

// Every value is checked, and its data prepared, before any tool runs: a value that cannot be written
// raises invalid-arg with it. The answer is whether the tool took the data.
void write_clipboard()
{
    // The argument is rooted because encoding an image may allocate.
    Rooted data(*natives::argument(0));
    std::string type;
    std::string bytes;
    TypeId const kind = cell::type_of(*data);
    if (kind == type_ids::string) {
        type = "text/plain;charset=utf-8";
        bytes = string::to_utf8(*data);
    } else if (kind == type_ids::block) {
        type = std::string(file_list_type);
        std::uint32_t const count = block::rs_length_q(*data);
        // A first pass checks every item, so a bad item raises before any path is resolved or any
        // URI built.
        for (std::uint32_t i = 0; i < count; ++i) {
            Cell const item = block::rs_head(*data)[i];
            if (cell::type_of(item) != type_ids::file && cell::type_of(item) != type_ids::string)
                fire_error(err::script::invalid_arg, &item);
        }
        // Each item becomes a file: URI line ending in CRLF, in the block's order; an empty block
        // gives empty bytes.
        for (std::uint32_t i = 0; i < count; ++i) bytes += file_uri(absolute_path(block::rs_head(*data)[i])) + "\r\n";
    } else if (kind == type_ids::image) {
        // An image with no pixels leaves both type and bytes empty.
        if (image::pixel_count(*data) > 0) {
            type = "image/png";
            // Format 1 is PNG in image::encode's numbering, matching the media type set just
            // above.
            Rooted encoded(image::encode(*data, 1));
            std::span<std::uint8_t const> const content = binary::bytes(*encoded);
            bytes.assign(reinterpret_cast<char const*>(content.data()), content.size());
        }
    } else if (kind != type_ids::none) {
        fire_error(err::script::invalid_arg, &*data);
    }
    // The tool's answer, whether it took the data, is the result.
    bool const written = platform::clipboard::write(type, bytes);
    stack::set_only_result(logic::make(written));
}

// A row's position is its routine's entry index, stored by compiled routines and mirrored in the
// state's tables; the third field is the result type, or -1. A null entry stays empty until
// install fills it, and call raises not-done for it before then.
constexpr Row rows[] = {
    { "quit-return", quit_return, -1 },
    { "shift-right", shift_right, -1 },
    { "shift-left", shift_left, -1 },
    { "shift-logical", shift_logical, -1 },
    { "get-current-dir", get_current_dir, -1 },
    { "set-current-dir", set_current_dir, -1 },
    { "create-dir", create_dir, -1 },
    { "exists?", exists_q, type_ids::logic },
    { "set-quiet", set_quiet, -1 },
    { "set-slot-quiet", set_slot_quiet, -1 },
    { "last-lf?", last_lf_q, type_ids::logic },
    { "as-color", as_color, type_ids::tuple },
    { "as-ipv4", as_ipv4, type_ids::tuple },
    { "as-rgba", as_ipv4, type_ids::tuple },
    { "count-chars", count_chars, type_ids::integer },
    { "stack-size?", stack_size_q, type_ids::integer },
    { "pick-stack", pick_stack, -1 },
    { "frame-index?", frame_index_q, type_ids::integer },
    { "collect-calls", collect_calls, -1 },
    { "tracing?", tracing_q, type_ids::logic },
    { "_trace-delivery", trace_delivery, -1 },
    { "_interpreted?", interpreted_q, type_ids::logic },
    { "_set-float-pretty", set_float_pretty, type_ids::logic },
    { "datatype?", is_type<type_ids::datatype>, type_ids::logic },
    { "unset?", is_type<type_ids::unset>, type_ids::logic },
    { "none?", is_type<type_ids::none>, type_ids::logic },
    { "logic?", is_type<type_ids::logic>, type_ids::logic },
    { "block?", is_type<type_ids::block>, type_ids::logic },
    { "paren?", is_type<type_ids::paren>, type_ids::logic },
    { "string?", is_type<type_ids::string>, type_ids::logic },
    { "file?", is_type<type_ids::file>, type_ids::logic },
    { "url?", is_type<type_ids::url>, type_ids::logic },
    { "char?", is_type<type_ids::char_>, type_ids::logic },
    { "integer?", is_type<type_ids::integer>, type_ids::logic },
    { "float?", is_type<type_ids::float_>, type_ids::logic },
    { "word?", is_type<type_ids::word>, type_ids::logic },
    { "set-word?", is_type<type_ids::set_word>, type_ids::logic },
    { "lit-word?", is_type<type_ids::lit_word>, type_ids::logic },
    { "get-word?", is_type<type_ids::get_word>, type_ids::logic },
    { "refinement?", is_type<type_ids::refinement>, type_ids::logic },
    { "issue?", is_type<type_ids::issue>, type_ids::logic },
    { "native?", is_type<type_ids::native>, type_ids::logic },
    { "action?", is_type<type_ids::action>, type_ids::logic },
    { "op?", is_type<type_ids::op>, type_ids::logic },
    { "function?", is_type<type_ids::function>, type_ids::logic },
    { "path?", is_type<type_ids::path>, type_ids::logic },
    { "lit-path?", is_type<type_ids::lit_path>, type_ids::logic },
    { "set-path?", is_type<type_ids::set_path>, type_ids::logic },
    { "get-path?", is_type<type_ids::get_path>, type_ids::logic },
    { "routine?", is_type<type_ids::routine>, type_ids::logic },
    { "bitset?", is_type<type_ids::bitset>, type_ids::logic },
    { "object?", is_type<type_ids::object>, type_ids::logic },
    { "typeset?", is_type<type_ids::typeset>, type_ids::logic },
    { "error?", is_type<type_ids::error>, type_ids::logic },
    { "vector?", is_type<type_ids::vector>, type_ids::logic },
    { "hash?", is_type<type_ids::hash>, type_ids::logic },
    { "pair?", is_type<type_ids::pair>, type_ids::logic },
    { "percent?", is_type<type_ids::percent>, type_ids::logic },
    { "tuple?", is_type<type_ids::tuple>, type_ids::logic },
    { "map?", is_type<type_ids::map>, type_ids::logic },
    { "binary?", is_type<type_ids::binary>, type_ids::logic },
    { "time?", is_type<type_ids::time>, type_ids::logic },
    { "tag?", is_type<type_ids::tag>, type_ids::logic },
    { "email?", is_type<type_ids::email>, type_ids::logic },
    { "handle?", is_type<type_ids::handle>, type_ids::logic },
    { "date?", is_type<type_ids::date>, type_ids::logic },
    { "money?", is_type<type_ids::money>, type_ids::logic },
    { "ref?", is_type<type_ids::ref>, type_ids::logic },
    { "point2D?", is_type<type_ids::point2d>, type_ids::logic },
    { "point3D?", is_type<type_ids::point3d>, type_ids::logic },
    { "image?", is_type<type_ids::image>, type_ids::logic },
    typeset_row<"any-list!">("any-list?"),
    typeset_row<"any-block!">("any-block?"),
    typeset_row<"any-function!">("any-function?"),
    typeset_row<"any-object!">("any-object?"),
    typeset_row<"any-path!">("any-path?"),
    typeset_row<"any-string!">("any-string?"),
    typeset_row<"any-word!">("any-word?"),
    typeset_row<"series!">("series?"),
    typeset_row<"number!">("number?"),
    typeset_row<"immediate!">("immediate?"),
    typeset_row<"scalar!">("scalar?"),
    typeset_row<"all-word!">("all-word?"),
    typeset_row<"any-point!">("any-point?"),
    typeset_row<"planar!">("planar?"),
    { "_gc-active?", gc_active_q, type_ids::logic },
    { "_gc-series-cycles", gc_series_cycles, type_ids::integer },
    { "_gc-nodes-cycles", gc_nodes_cycles, type_ids::integer },
    { "xolbin-encode*", xolbin_encode_star, -1 },
    { "xolbin-decode", xolbin_decode, -1 },
    { "png-encode", image_encode<1>, -1 },
    { "jpeg-encode", image_encode<3>, -1 },
    { "bmp-encode", image_encode<0>, -1 },
    { "gif-encode", image_encode<2>, -1 },
    { "tiff-encode", image_encode<4>, -1 },
    { "image-decode", image_decode, -1 },
    { "os-info", os_info, -1 },
    { "write-stdout", write_stdout, -1 },
    { "read-clipboard", read_clipboard, -1 },
    { "write-clipboard", write_clipboard, type_ids::logic },
    { "json-decode", json_decode, type_ids::block },
    { "json-encode", json_encode, -1 },
    { "csv-rows", csv_rows, -1 },
    { "_split-text", split_text, type_ids::block },
    { "_replace-text", replace_text, -1 },
    { "_join-text", join_text, -1 },
    { "_fit-columns", fit_columns, type_ids::string },
    { "_text-columns", text_columns, type_ids::integer },
    // The console's line editor and standard input: their entries come from console/line_editor.cpp.
    { "_set-buffer-history", nullptr, -1 },
    { "_read-input", nullptr, -1 },
    { "_terminate-console", nullptr, -1 },
    { "_input-ended?", nullptr, type_ids::logic },
    { "_mark-console-read", nullptr, -1 },
    { "_console-init", nullptr, -1 },
    { "input-stdin", nullptr, type_ids::string },
    { "read-stdin", nullptr, -1 },
    { "_console-do", console_do, -1 },
    { "_console-warn", console_warn, -1 },
    { "_stdin-terminal?", stdin_terminal_q, type_ids::logic },
    { "_stdout-terminal?", stdout_terminal_q, type_ids::logic },
    { "event?", is_type<type_ids::event>, type_ids::logic },
    // The terminal back end's: its entry comes from view/view.cpp.
    { "send-event-os", nullptr, type_ids::logic },
    // The terminal's platform table and TUI-helpers: their entries come from view/platform_routines.cpp.
    { "_make-null-handle", nullptr, type_ids::handle },
    { "_fetch-all-screens", nullptr, -1 },
    { "_get-screen-size", nullptr, type_ids::pair },
    { "_size-text", nullptr, -1 },
    { "_on-change-facet", nullptr, -1 },
    { "_update-text", nullptr, -1 },
    { "_update-font", nullptr, -1 },
    { "_update-para", nullptr, -1 },
    { "_destroy-view", nullptr, -1 },
    { "_detach-image", nullptr, -1 },
    { "_update-view", nullptr, -1 },
    { "_refresh-window", nullptr, -1 },
    { "_redraw", nullptr, -1 },
    { "_show-window", nullptr, -1 },
    { "_make-view", nullptr, type_ids::handle },
    { "_draw-image", nullptr, -1 },
    { "_draw-face", nullptr, -1 },
    { "_do-event-loop", nullptr, type_ids::logic },
    { "_exit-event-loop", nullptr, -1 },
    { "_request-font", nullptr, -1 },
    { "_text-box-metrics", nullptr, -1 },
    { "_update-scroller", nullptr, -1 },
    { "_set-dark-mode", nullptr, -1 },
    { "_support-dark-mode?", nullptr, type_ids::logic },
    { "_toggle-GPU", nullptr, -1 },
    { "_gui-init", nullptr, -1 },
    { "_focused?", nullptr, type_ids::logic },
    { "_widget-data", nullptr, type_ids::integer },
    { "_set-face-ui", nullptr, -1 },
    // The test of a face's flags: its entry comes from view/face_flags.cpp.
    { "find-flag?", nullptr, type_ids::logic },
    { "_download-page", download_page, type_ids::string },
};

static_assert(std::size(rows) <= table_size, "the routines table has a slot for every routine");

// The row of the name, its index being the routine's entry index; -1 when there is none.
std::int32_t find(std::string_view name)
{
    // A linear search by exact name, used by install and whenever the hinted index misses.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (rows[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

}

std::int32_t find(std::string_view name, std::int32_t likely)
{
    // The caller's hint is tried first, checked for range and name, so a stale hint falls back to
    // the full search.
    if (likely >= 0 && static_cast<std::size_t>(likely) < std::size(rows) && rows[likely].name == name) return likely;
    return find(name);
}

std::int32_t result_type(std::int32_t index)
{
    // index is a row index as find answers it.
    return rows[index].result_type;
}

namespace {

// The datatype whose predicate the entry is, or -1.
template <std::size_t... types> std::int16_t type_tested_by(Entry entry, std::index_sequence<types...>)
{
    // The fold compares the entry with is_type for every type id and stops at the first match, so
    // the "integer?" row gets type_ids::integer and any other entry keeps -1.
    std::int16_t tested = -1;
    (void)((entry == &is_type<static_cast<TypeId>(types)> && (tested = static_cast<std::int16_t>(types), true)) || ...);
    return tested;
}

}

void register_routines()
{
    // The state is reset first, so registering again starts from empty entries.
    state = RoutinesState {};
    // Every slot starts at -1, meaning "tests no type", so slots past the last row keep that
    // value.
    for (std::int16_t& tested : state.tested_types) tested = -1;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        state.entries[i] = rows[i].entry;
        state.tested_types[i] = type_tested_by(rows[i].entry, std::make_index_sequence<type_ids::last + 1> {});
    }
}

void install(std::string_view name, Entry entry)
{
    // install takes no hint; the name must have a row, which the assert checks.
    std::int32_t const index = find(name);
    XOL_ASSERT(index >= 0, "an installed routine has a row");
    state.entries[index] = entry;
    // An installed entry is not one of the is_type predicates, so its slot tests no type whatever
    // the row held.
    state.tested_types[index] = -1;
}

std::int32_t entry_index(Cell const& routine)
{
    // The routine's compiled-entry cell holds its index; anything but an integer!, or an index
    // outside the table, answers -1.
    Cell const& entry_cell = function::record_cell(routine, function::compiled_entry_cell);
    if (cell::type_of(entry_cell) != type_ids::integer) return -1;
    std::int32_t const index = integer::get(entry_cell);
    return index < 0 || index >= table_size ? -1 : index;
}

std::int32_t tested_type_at(std::int32_t index)
{
    // -1 passes through, so tested_type of a routine with no valid index answers -1.
    return index < 0 ? -1 : state.tested_types[index];
}

GlobalSlot* tested_typeset_word_at(std::int32_t index)
{
    // The typeset word is answered only while the row's own entry is still in place, so an entry
    // that install replaced loses its typeset.
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(rows) || state.entries[index] != rows[index].entry)
        return nullptr;
    return rows[index].typeset_word;
}

std::int32_t tested_type(Cell const& routine)
{
    return tested_type_at(entry_index(routine));
}

bool tested_typeset(Cell const& routine, Cell& typeset)
{
    GlobalSlot* const word = tested_typeset_word_at(entry_index(routine));
    if (!word) return false;
    // The word is looked up at each call; a word with no value, or one that is not a typeset!,
    // answers false and leaves typeset as it was.
    Cell const* const value = found_global(*word);
    if (!value || cell::type_of(*value) != type_ids::typeset) return false;
    typeset = *value;
    return true;
}

void call(Cell const& routine)
{
    Cell const entry_cell = function::record_cell(routine, function::compiled_entry_cell);
    // A routine with no integer index, one out of range, or one whose slot has no entry yet raises
    // not-done and is not called.
    if (cell::type_of(entry_cell) != type_ids::integer) fire_error(err::internal::not_done);
    std::int32_t const index = integer::get(entry_cell);
    if (index < 0 || index >= table_size || !state.entries[index]) fire_error(err::internal::not_done);
    // The entry takes its arguments through natives::argument and leaves its result on the stack.
    state.entries[index]();
}

}
