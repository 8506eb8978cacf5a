// GIF through giflib over memory. Decoding: the first frame placed on the logical screen, the pixels it does
// not cover left transparent, transparency from its graphic control block, interlaced rows put in their places.
// Encoding: the exact palette when the opaque colours number 256 at most (one entry fewer when some pixel is
// transparent, an opacity below 128), else the nearest of a 6 x 7 x 6 colour cube.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <gif_lib.h>

#include "runtime/platform/image_codecs_private.h"

namespace xol::platform::image_codecs::detail {

namespace {

struct GifLibrary {
    bool tried = false;
    bool loaded = false;
    decltype(&DGifOpen) open_read = nullptr;
    decltype(&DGifCloseFile) close_read = nullptr;
    decltype(&DGifGetRecordType) record_type = nullptr;
    decltype(&DGifGetImageDesc) image_desc = nullptr;
    decltype(&DGifGetLine) line = nullptr;
    decltype(&DGifGetExtension) extension = nullptr;
    decltype(&DGifGetExtensionNext) extension_next = nullptr;
    decltype(&EGifOpen) open_write = nullptr;
    decltype(&EGifCloseFile) close_write = nullptr;
    decltype(&EGifSetGifVersion) set_version = nullptr;
    decltype(&EGifPutScreenDesc) put_screen = nullptr;
    decltype(&EGifPutExtension) put_extension = nullptr;
    decltype(&EGifPutImageDesc) put_image = nullptr;
    decltype(&EGifPutLine) put_line = nullptr;
    decltype(&GifMakeMapObject) make_map = nullptr;
    decltype(&GifFreeMapObject) free_map = nullptr;
};
GifLibrary gif_library;

// Opens libgif.so.7 on the first call only, and a failure is final for the process. A missing
// library, or any one missing symbol (the && chain stops at the first), leaves loaded false, and
// callers check loaded before touching any pointer.
GifLibrary const& gif()
{
    GifLibrary& library = gif_library;
    if (library.tried) return library;
    library.tried = true;
    void* handle = open_shared_library("libgif.so.7");
    if (!handle) return library;
    library.loaded = look_up(handle, "DGifOpen", library.open_read)
        && look_up(handle, "DGifCloseFile", library.close_read)
        && look_up(handle, "DGifGetRecordType", library.record_type)
        && look_up(handle, "DGifGetImageDesc", library.image_desc) && look_up(handle, "DGifGetLine", library.line)
        && look_up(handle, "DGifGetExtension", library.extension)
        && look_up(handle, "DGifGetExtensionNext", library.extension_next)
        && look_up(handle, "EGifOpen", library.open_write) && look_up(handle, "EGifCloseFile", library.close_write)
        && look_up(handle, "EGifSetGifVersion", library.set_version)
        && look_up(handle, "EGifPutScreenDesc", library.put_screen)
        && look_up(handle, "EGifPutExtension", library.put_extension)
        && look_up(handle, "EGifPutImageDesc", library.put_image) && look_up(handle, "EGifPutLine", library.put_line)
        && look_up(handle, "GifMakeMapObject", library.make_map)
        && look_up(handle, "GifFreeMapObject", library.free_map);
    return library;
}

struct MemoryInput {
    std::span<std::uint8_t const> bytes;
    std::size_t at = 0;
};

// giflib's read callback over the span: it copies at most count bytes from position at and
// advances at. With 10 bytes left and count 16 it returns 10, and at the end it returns 0.
int read_memory(GifFileType* file, GifByteType* buffer, int count)
{
    auto* input = static_cast<MemoryInput*>(file->UserData);
    if (count <= 0) return 0;
    std::size_t const taken = std::min<std::size_t>(static_cast<std::size_t>(count), input->bytes.size() - input->at);
    std::memcpy(buffer, input->bytes.data() + input->at, taken);
    input->at += taken;
    return static_cast<int>(taken);
}

// Appends each chunk giflib writes to the caller's vector and reports all of it as written.
int write_memory(GifFileType* file, GifByteType const* buffer, int count)
{
    auto* output = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    output->insert(output->end(), buffer, buffer + count);
    return count;
}

// Closes the reader however decoding ends.
struct ReadGuard {
    GifLibrary const& library;
    GifFileType* file;
    ~ReadGuard()
    {
        int error = 0;
        if (file) library.close_read(file, &error);
    }
};

// An LZW code of b bits stands for at most 2^b pixels, so the codes give at most 4,096 pixels for each 12 bits.
constexpr std::uint64_t most_pixels_per_byte = 4096 * 8 / 12 + 1;

// Walks records up to the first image descriptor. Each extension is read to its last sub-block. A
// graphic control block sets the transparent index from byte 4 when bit 0 of its flags byte is
// set, and a later control block replaces an earlier one. Other record types are skipped.
DecodeStatus first_frame(
    GifLibrary const& library, GifFileType* file, MemoryInput const& input, PixelSink sink, void* context)
{
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (library.record_type(file, &type) == GIF_ERROR) return DecodeStatus::Corrupt;
        if (type == TERMINATE_RECORD_TYPE) return DecodeStatus::Corrupt; // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (library.extension(file, &code, &block) == GIF_ERROR) return DecodeStatus::Corrupt;
            // block[0] is the block's length, so at least 4 guarantees block[4] exists.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = (block[1] & 1) ? block[4] : -1;
            while (block) {
                if (library.extension_next(file, &block) == GIF_ERROR) return DecodeStatus::Corrupt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (library.image_desc(file) == GIF_ERROR) return DecodeStatus::Corrupt;
        break;
    }
    GifImageDesc const& frame = file->Image;
    if (file->SWidth <= 0 || file->SHeight <= 0 || frame.Width <= 0 || frame.Height <= 0) return DecodeStatus::Corrupt;
    // The frame's own palette wins over the screen's; a frame with neither is Corrupt.
    ColorMapObject const* map = frame.ColorMap ? frame.ColorMap : file->SColorMap;
    if (!map) return DecodeStatus::Corrupt;
    // A frame the compressed bytes that follow cannot fill is refused before any pixel memory. The screen
    // around the frame stays transparent, as the sink gives it.
    std::uint64_t const left = input.bytes.size() - input.at;
    // most_pixels_per_byte is 32768 / 12 + 1 = 2731. With 100 bytes left the frame may have at
    // most 100 × 2731 + 4096 = 277,196 pixels, so a 1000 × 1000 frame is refused. The 4096 admits
    // small frames even when almost no bytes remain.
    if (std::uint64_t(frame.Width) * std::uint64_t(frame.Height) > left * most_pixels_per_byte + 4096)
        return DecodeStatus::Corrupt;
    auto const screen_width = static_cast<std::uint32_t>(file->SWidth);
    auto const screen_height = static_cast<std::uint32_t>(file->SHeight);
    // The sink sizes the whole logical screen, not the frame.
    std::uint32_t* pixels = sink(context, screen_width, screen_height);
    if (!pixels) return DecodeStatus::Refused;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // The four interlace passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2, and lines
    // arrive in that order. For a frame 10 rows high they come as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static constexpr int pass_start[] = { 0, 4, 2, 1 };
    static constexpr int pass_step[] = { 8, 8, 4, 2 };
    int const passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int const start = frame.Interlace ? pass_start[pass] : 0;
        int const step = frame.Interlace ? pass_step[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            // Every line is read even when it falls off the screen, because the coded data must be
            // consumed in order.
            if (library.line(file, line.data(), frame.Width) == GIF_ERROR) return DecodeStatus::Corrupt;
            std::int64_t const y = std::int64_t { frame.Top } + row;
            if (y < 0 || y >= screen_height) continue;
            std::uint32_t* out = pixels + static_cast<std::size_t>(y) * screen_width;
            for (int column = 0; column < frame.Width; ++column) {
                std::int64_t const x = std::int64_t { frame.Left } + column;
                if (x < 0 || x >= screen_width) continue;
                int const index = line[static_cast<std::size_t>(column)];
                // Transparent pixels, and indexes past the palette's end, keep the sink's 0; every
                // other pixel becomes fully opaque.
                if (index == transparent || index >= map->ColorCount) continue;
                GifColorType const colour = map->Colors[index];
                out[x] = 0xFF000000 | std::uint32_t { colour.Red } << 16 | std::uint32_t { colour.Green } << 8
                    | colour.Blue;
            }
        }
    }
    return DecodeStatus::Decoded;
}

}

// Unavailable without the library; an open that fails is Corrupt. The guard closes the file on
// every return from first_frame, and input tells first_frame how many bytes remain after the
// header.
DecodeStatus decode_gif(std::span<std::uint8_t const> bytes, PixelSink sink, void* context)
{
    GifLibrary const& library = gif();
    if (!library.loaded) return DecodeStatus::Unavailable;
    MemoryInput input { bytes };
    int error = 0;
    ReadGuard guard { library, library.open_read(&input, read_memory, &error) };
    if (!guard.file) return DecodeStatus::Corrupt;
    return first_frame(library, guard.file, input, sink, context);
}

// Writes one non-interlaced frame covering the whole image, with a single global palette whose
// size is a power of two. The output is cleared first and holds the file only when true is
// returned.
bool encode_gif(
    std::uint32_t const* pixels, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& output)
{
    GifLibrary const& library = gif();
    if (!library.loaded) return false;
    std::size_t const count = std::size_t { width } * height;
    auto const transparent_pixel = [](std::uint32_t pixel) { return (pixel >> 24) < 128; };
    bool const any_transparent = std::any_of(pixels, pixels + count, transparent_pixel);
    // 255 keeps one index free for the transparent entry.
    std::size_t const room = any_transparent ? 255 : 256;
    // The exact palette, in order of first use, while it fits.
    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    std::vector<std::uint32_t> colours;
    bool fits = true;
    // Indexes follow first use. With 300 distinct opaque colours, fits turns false at the 257th,
    // or at the 256th when some pixel is transparent.
    for (std::size_t i = 0; i < count && fits; ++i) {
        if (transparent_pixel(pixels[i])) continue;
        std::uint32_t const colour = pixels[i] & 0xFFFFFF;
        if (exact.count(colour)) continue;
        if (colours.size() == room) {
            fits = false;
            break;
        }
        exact.emplace(colour, static_cast<std::uint8_t>(colours.size()));
        colours.push_back(colour);
    }
    if (!fits) {
        colours.clear();
        // Red and blue take 6 steps of 51. Green takes 7 rounded steps: 0, 43, 85, 128, 170, 213,
        // 255. That makes 252 entries, where index = red × 42 + green × 6 + blue.
        for (std::uint32_t red = 0; red < 6; ++red) {
            for (std::uint32_t green = 0; green < 7; ++green) {
                for (std::uint32_t blue = 0; blue < 6; ++blue)
                    colours.push_back(red * 51 << 16 | (green * 255 + 3) / 6 << 8 | blue * 51);
            }
        }
    }
    // The transparent entry sits right after the last colour: 252 with the cube, else the exact
    // palette's size.
    auto const transparent_index = static_cast<int>(colours.size());
    std::size_t entries = colours.size() + (any_transparent ? 1 : 0);
    // The fewest bits whose power of two holds every entry, at least 1. For example, 3 entries
    // give 2 bits and 253 give 8. Slots past the entries stay black.
    int bits = 1;
    while ((std::size_t { 1 } << bits) < entries) ++bits;
    std::vector<GifColorType> table(std::size_t { 1 } << bits, GifColorType { 0, 0, 0 });
    for (std::size_t i = 0; i < colours.size(); ++i) {
        table[i] = GifColorType { static_cast<GifByteType>(colours[i] >> 16), static_cast<GifByteType>(colours[i] >> 8),
            static_cast<GifByteType>(colours[i]) };
    }
    // The cube lookup rounds each channel to the nearest step. Red 200 gives (1000 + 127) / 255 =
    // 4, which is 204; green 200 gives (1200 + 127) / 255 = 5, which is 213. The exact lookup
    // finds every opaque colour, because the first pass recorded all of them whenever fits stayed
    // true.
    auto const index_of = [&](std::uint32_t pixel) -> GifPixelType {
        if (transparent_pixel(pixel)) return static_cast<GifPixelType>(transparent_index);
        if (fits) return exact.at(pixel & 0xFFFFFF);
        std::uint32_t const red = ((pixel >> 16 & 255) * 5 + 127) / 255;
        std::uint32_t const green = ((pixel >> 8 & 255) * 6 + 127) / 255;
        std::uint32_t const blue = ((pixel & 255) * 5 + 127) / 255;
        return static_cast<GifPixelType>(red * 42 + green * 6 + blue);
    };

    output.clear();
    int error = 0;
    GifFileType* file = library.open_write(&output, write_memory, &error);
    if (!file) return false;
    ColorMapObject* map = library.make_map(1 << bits, table.data());
    bool ok = map != nullptr;
    library.set_version(file, true);
    ok = ok && library.put_screen(file, static_cast<int>(width), static_cast<int>(height), bits, 0, map) != GIF_ERROR;
    if (ok && any_transparent) {
        // Flags 1 marks the transparent index, the delay is 0, and the last byte is the index.
        // These are the same bit and byte first_frame reads back.
        GifByteType const control[4] = { 1, 0, 0, static_cast<GifByteType>(transparent_index) };
        ok = library.put_extension(file, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
    }
    ok = ok
        && library.put_image(file, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr)
            != GIF_ERROR;
    std::vector<GifPixelType> line(width);
    // Rows go top to bottom, and the loop stops at the first line giflib rejects.
    for (std::uint32_t y = 0; ok && y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) line[x] = index_of(pixels[std::size_t { y } * width + x]);
        ok = library.put_line(file, line.data(), static_cast<int>(width)) != GIF_ERROR;
    }
    // Closing flushes the file, so a failed close fails the encode even when every line went
    // through. The map is freed only after the file is closed.
    if (library.close_write(file, &error) == GIF_ERROR) ok = false;
    if (map) library.free_map(map);
    // An empty output counts as a failure.
    return ok && !output.empty();
}

}
