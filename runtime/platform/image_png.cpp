// PNG: decoding through libpng's ordinary reader, which hands over the file's own samples (no gamma or
// colour-space conversion): palettes, transparency chunks, grey and interlacing are expanded by its
// transforms, 16-bit samples scaled to 8. Encoding through its simplified writer from 8-bit BGRA. The
// library's error exit returns here by longjmp, so the reading function keeps no object with a destructor
// alive across its calls.

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "runtime/platform/image_codecs_private.h"

namespace xol::platform::image_codecs::detail {

namespace {

// The libpng entries, looked up once; `loaded` stays false when the library or an entry is missing.
struct PngLibrary {
    bool tried = false;
    bool loaded = false;
    decltype(&png_create_read_struct) create_read = nullptr;
    decltype(&png_create_info_struct) create_info = nullptr;
    decltype(&png_destroy_read_struct) destroy_read = nullptr;
    decltype(&png_set_read_fn) set_read_fn = nullptr;
    decltype(&png_get_io_ptr) io_pointer = nullptr;
    decltype(&png_get_error_ptr) error_pointer = nullptr;
    decltype(&png_read_info) read_info = nullptr;
    decltype(&png_get_IHDR) header = nullptr;
    decltype(&png_get_valid) valid = nullptr;
    decltype(&png_set_palette_to_rgb) palette_to_rgb = nullptr;
    decltype(&png_set_expand_gray_1_2_4_to_8) expand_grey = nullptr;
    decltype(&png_set_tRNS_to_alpha) transparency_to_alpha = nullptr;
    decltype(&png_set_scale_16) scale_16 = nullptr;
    decltype(&png_set_gray_to_rgb) grey_to_rgb = nullptr;
    decltype(&png_set_filler) filler = nullptr;
    decltype(&png_set_bgr) bgr = nullptr;
    decltype(&png_set_interlace_handling) interlace_handling = nullptr;
    decltype(&png_read_update_info) update_info = nullptr;
    decltype(&png_get_rowbytes) row_bytes = nullptr;
    decltype(&png_read_row) read_row = nullptr;
    decltype(&png_image_write_to_memory) write_to_memory = nullptr;
};
PngLibrary png_library;

PngLibrary const& png()
{
    PngLibrary& library = png_library;
    if (library.tried) return library;
    library.tried = true;
    void* handle = open_shared_library("libpng16.so.16");
    if (!handle) return library;
    library.loaded = look_up(handle, "png_create_read_struct", library.create_read)
        && look_up(handle, "png_create_info_struct", library.create_info)
        && look_up(handle, "png_destroy_read_struct", library.destroy_read)
        && look_up(handle, "png_set_read_fn", library.set_read_fn)
        && look_up(handle, "png_get_io_ptr", library.io_pointer)
        && look_up(handle, "png_get_error_ptr", library.error_pointer)
        && look_up(handle, "png_read_info", library.read_info) && look_up(handle, "png_get_IHDR", library.header)
        && look_up(handle, "png_get_valid", library.valid)
        && look_up(handle, "png_set_palette_to_rgb", library.palette_to_rgb)
        && look_up(handle, "png_set_expand_gray_1_2_4_to_8", library.expand_grey)
        && look_up(handle, "png_set_tRNS_to_alpha", library.transparency_to_alpha)
        && look_up(handle, "png_set_scale_16", library.scale_16)
        && look_up(handle, "png_set_gray_to_rgb", library.grey_to_rgb)
        && look_up(handle, "png_set_filler", library.filler) && look_up(handle, "png_set_bgr", library.bgr)
        && look_up(handle, "png_set_interlace_handling", library.interlace_handling)
        && look_up(handle, "png_read_update_info", library.update_info)
        && look_up(handle, "png_get_rowbytes", library.row_bytes) && look_up(handle, "png_read_row", library.read_row)
        && look_up(handle, "png_image_write_to_memory", library.write_to_memory);
    return library;
}

// One decoding's state, reached from the library's callbacks: the bytes, how far they are read, and where
// a failure jumps back to.
struct Reading {
    PngLibrary const& library;
    std::span<std::uint8_t const> bytes;
    std::size_t at = 0;
    std::jmp_buf back;
};

[[noreturn]] void fail(png_structp png, png_const_charp)
{
    auto* reading = static_cast<Reading*>(png_library.error_pointer(png));
    std::longjmp(reading->back, 1);
}

void ignore_warning(png_structp, png_const_charp) { }

void read_bytes(png_structp png, png_bytep buffer, std::size_t count)
{
    auto* reading = static_cast<Reading*>(png_library.io_pointer(png));
    if (count > reading->bytes.size() - reading->at) std::longjmp(reading->back, 1);
    std::memcpy(buffer, reading->bytes.data() + reading->at, count);
    reading->at += count;
}

// The filtered rows of the image as stored before compression: one filter byte and the packed samples each.
// An interlaced image stores a little more, so this is the least the file can hold.
std::uint64_t stored_bytes(png_uint_32 width, png_uint_32 height, int bit_depth, int colour_type)
{
    unsigned const channels = colour_type == PNG_COLOR_TYPE_RGB ? 3
        : colour_type == PNG_COLOR_TYPE_RGB_ALPHA               ? 4
        : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA              ? 2
                                                                : 1;
    std::uint64_t const row = (std::uint64_t { width } * channels * static_cast<unsigned>(bit_depth) + 7) / 8;
    return std::uint64_t { height } * (row + 1);
}

// DEFLATE makes at most 1,032 bytes of each byte it reads (a 258-byte match in two bits), and a few for the
// block that starts it.
constexpr std::uint64_t most_inflated_per_byte = 1032;

DecodeStatus read_image(Reading& reading, png_structp png, png_infop info, PixelSink sink, void* context)
{
    if (setjmp(reading.back)) return DecodeStatus::Corrupt;
    PngLibrary const& library = reading.library;
    library.set_read_fn(png, &reading, read_bytes);
    library.read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    library.header(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
    // Compressed rows that could not hold the image the header claims: refused before any pixel memory.
    std::uint64_t const left = reading.bytes.size() - reading.at;
    if (stored_bytes(width, height, bit_depth, colour_type) > left * most_inflated_per_byte + 1024)
        return DecodeStatus::Corrupt;

    if (colour_type == PNG_COLOR_TYPE_PALETTE) library.palette_to_rgb(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) library.expand_grey(png);
    if (library.valid(png, info, PNG_INFO_tRNS)) library.transparency_to_alpha(png);
    if (bit_depth == 16) library.scale_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) library.grey_to_rgb(png);
    library.filler(png, 0xFF, PNG_FILLER_AFTER); // only where no alpha channel came
    library.bgr(png);
    int const passes = library.interlace_handling(png);
    library.update_info(png, info);
    if (library.row_bytes(png, info) != std::size_t { width } * 4) return DecodeStatus::Corrupt;

    std::uint32_t* pixels = sink(context, width, height);
    if (!pixels) return DecodeStatus::Refused;
    // Each pass of an interlaced image adds its pixels to rows that keep those of the passes before.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            library.read_row(png, reinterpret_cast<png_bytep>(pixels + std::size_t { y } * width), nullptr);
    }
    return DecodeStatus::Decoded;
}

}

DecodeStatus decode_png(std::span<std::uint8_t const> bytes, PixelSink sink, void* context)
{
    PngLibrary const& library = png();
    if (!library.loaded) return DecodeStatus::Unavailable;
    Reading reading { library, bytes };
    png_structp png = library.create_read(PNG_LIBPNG_VER_STRING, &reading, fail, ignore_warning);
    if (!png) return DecodeStatus::Refused;
    png_infop info = library.create_info(png);
    DecodeStatus const status = info ? read_image(reading, png, info, sink, context) : DecodeStatus::Refused;
    library.destroy_read(&png, info ? &info : nullptr, nullptr);
    return status;
}

bool encode_png(
    std::uint32_t const* pixels, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& output)
{
    PngLibrary const& library = png();
    if (!library.loaded) return false;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    // One pass into room for the largest file these pixels can make: asking for the size first would
    // compress everything twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    output.resize(size);
    if (!library.write_to_memory(&image, output.data(), &size, 0, pixels, 0, nullptr)) return false;
    output.resize(size);
    return true;
}

}
