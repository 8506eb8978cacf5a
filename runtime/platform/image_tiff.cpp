// TIFF through libtiff over memory, first page. 8-bit contiguous RGB and RGBA strips are read as they are
// (exactly); every other layout goes through the library's RGBA reader, whose premultiplied colours are
// turned back into straight ones: it premultiplies an RGB file's unassociated alpha itself and hands on
// associated alpha as the file holds it, but hands on a grey file's unassociated alpha straight. Encoding writes 8-bit
// RGBA with unassociated alpha, LZW-compressed. The library's message handlers are switched off: it never prints.

#include <algorithm>
#include <cstring>

#include <tiffio.h>

#include "runtime/platform/image_codecs_private.h"

namespace xol::platform::image_codecs::detail {

namespace {

// The libtiff entries that tiff() fills in once; `loaded` is true only when the library opened and
// every entry was found.
struct TiffLibrary {
    bool tried = false;
    bool loaded = false;
    decltype(&TIFFClientOpen) client_open = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFGetField) get_field = nullptr;
    decltype(&TIFFGetFieldDefaulted) get_field_defaulted = nullptr;
    decltype(&TIFFSetField) set_field = nullptr;
    decltype(&TIFFIsTiled) is_tiled = nullptr;
    decltype(&TIFFScanlineSize) scanline_size = nullptr;
    decltype(&TIFFReadScanline) read_scanline = nullptr;
    decltype(&TIFFWriteScanline) write_scanline = nullptr;
    decltype(&TIFFReadRGBAImageOriented) read_rgba = nullptr;
    decltype(&TIFFSetErrorHandler) set_error_handler = nullptr;
    decltype(&TIFFSetWarningHandler) set_warning_handler = nullptr;
    decltype(&TIFFDefaultStripSize) default_strip_size = nullptr;
};
TiffLibrary tiff_library;

// The first call alone does the work: `tried` is set before the attempt, so a missing library or
// entry is not looked for again and every later call returns the same state. The && chain stops at
// the first entry not found, leaving the rest null with `loaded` false.
TiffLibrary const& tiff()
{
    TiffLibrary& library = tiff_library;
    if (library.tried) return library;
    library.tried = true;
    void* handle = open_shared_library("libtiff.so.6");
    if (!handle) return library;
    library.loaded = look_up(handle, "TIFFClientOpen", library.client_open)
        && look_up(handle, "TIFFClose", library.close) && look_up(handle, "TIFFGetField", library.get_field)
        && look_up(handle, "TIFFGetFieldDefaulted", library.get_field_defaulted)
        && look_up(handle, "TIFFSetField", library.set_field) && look_up(handle, "TIFFIsTiled", library.is_tiled)
        && look_up(handle, "TIFFScanlineSize", library.scanline_size)
        && look_up(handle, "TIFFReadScanline", library.read_scanline)
        && look_up(handle, "TIFFWriteScanline", library.write_scanline)
        && look_up(handle, "TIFFReadRGBAImageOriented", library.read_rgba)
        && look_up(handle, "TIFFSetErrorHandler", library.set_error_handler)
        && look_up(handle, "TIFFSetWarningHandler", library.set_warning_handler)
        && look_up(handle, "TIFFDefaultStripSize", library.default_strip_size);
    if (library.loaded) {
        library.set_error_handler(nullptr);
        library.set_warning_handler(nullptr);
    }
    return library;
}

// A file in memory: reading from a span, or writing into a growing vector; seeks may go past the end.
struct MemoryFile {
    // Read from only while `output` is null.
    std::span<std::uint8_t const> input;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t at = 0;

    // While writing this is the vector's current length, so SEEK_END and the read bound follow
    // what has been written so far.
    std::uint64_t size() const { return output ? output->size() : input.size(); }
};

// Copies at most what lies between `at` and the end. A position past the end, which a seek allows,
// reads as 0 bytes. While writing it reads back from the vector.
tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->at >= file->size()) return 0;
    std::uint64_t const taken = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size() - file->at);
    std::uint8_t const* data = file->output ? file->output->data() : file->input.data();
    std::memcpy(buffer, data + file->at, taken);
    file->at += taken;
    return static_cast<tmsize_t>(taken);
}

// A file opened for reading takes no writes. Writing past the end grows the vector, and resize
// zero-fills any gap: with `at` 100, size 40 and count 8, the vector becomes 108 bytes and bytes
// 40 to 99 are zero.
tmsize_t write_proc(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (!file->output || count < 0) return -1;
    auto const length = static_cast<std::uint64_t>(count);
    if (file->at + length > file->output->size()) file->output->resize(file->at + length);
    std::memcpy(file->output->data() + file->at, buffer, length);
    file->at += length;
    return count;
}

// Any `whence` other than SEEK_CUR or SEEK_END counts from 0. A sum that wraps past 2^64 comes out
// below `base`, and any target above 2^40 is refused as well.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->at;
    if (whence == SEEK_END) base = file->size();
    std::uint64_t const target = base + offset;
    // Far seeks are refused: no valid file places data beyond a few gigabytes.
    if (target < base || target > (std::uint64_t { 1 } << 40)) return static_cast<toff_t>(-1);
    file->at = target;
    return file->at;
}

// Nothing to release: the bytes belong to the caller's span or vector.
int close_proc(thandle_t)
{
    return 0;
}

toff_t size_proc(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->size();
}

// Reports that no mapping was made, so all access goes through read_proc and write_proc.
int map_proc(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_proc(thandle_t, void*, toff_t) { }

// `file` must outlive the returned handle, since every callback reaches it through the handle's
// client data.
TIFF* open_memory(TiffLibrary const& library, MemoryFile& file, char const* mode)
{
    return library.client_open(
        "memory", mode, &file, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc, unmap_proc);
}

// Closes on every return path and does nothing for a failed open. Closing is also what writes a
// new file's pending data into the vector.
struct CloseGuard {
    TiffLibrary const& library;
    TIFF* file;
    ~CloseGuard()
    {
        if (file) library.close(file);
    }
};

// Rounds value × 255 / alpha to nearest and clamps at 255 for a colour above its alpha. For
// example, 64 with alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 gives 0. The result is an A,
// R, G, B word.
std::uint32_t unpremultiplied(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
{
    if (alpha == 0) return 0;
    auto const straight
        = [alpha](std::uint32_t value) { return std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha); };
    return alpha << 24 | straight(red) << 16 | straight(green) << 8 | straight(blue);
}

}

// Reads the first directory only. The sink is asked for pixels once the size is known.
DecodeStatus decode_tiff(std::span<std::uint8_t const> bytes, PixelSink sink, void* context)
{
    TiffLibrary const& library = tiff();
    if (!library.loaded) return DecodeStatus::Unavailable;
    MemoryFile memory { bytes };
    CloseGuard guard { library, open_memory(library, memory, "rm") };
    TIFF* file = guard.file;
    // A failed open counts as a corrupt file.
    if (!file) return DecodeStatus::Corrupt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!library.get_field(file, TIFFTAG_IMAGEWIDTH, &width) || !library.get_field(file, TIFFTAG_IMAGELENGTH, &height))
        return DecodeStatus::Corrupt;
    if (width == 0 || height == 0) return DecodeStatus::Corrupt;
    // Defaulted fields take the library's defaults when absent. PHOTOMETRIC has no default and
    // stays 0, the value of PHOTOMETRIC_MINISWHITE, so a file without it counts as grey below.
    std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, extra_count = 0;
    std::uint16_t* extra_kinds = nullptr;
    library.get_field_defaulted(file, TIFFTAG_BITSPERSAMPLE, &bits);
    library.get_field_defaulted(file, TIFFTAG_SAMPLESPERPIXEL, &samples);
    library.get_field_defaulted(file, TIFFTAG_PLANARCONFIG, &planar);
    library.get_field(file, TIFFTAG_PHOTOMETRIC, &photometric);
    library.get_field_defaulted(file, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
    // Only the first extra sample's kind decides whether alpha is associated.
    bool const associated = extra_count > 0 && extra_kinds && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    // The buffer is taken before the layout is checked, so it can hold partly written rows when
    // Corrupt comes later.
    std::uint32_t* pixels = sink(context, width, height);
    if (!pixels) return DecodeStatus::Refused;

    // The scanline size check makes `row` exactly what read_scanline fills: width 10 with 4
    // samples is 40 bytes.
    bool const direct = bits == 8 && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB
        && (samples == 3 || samples == 4) && !library.is_tiled(file)
        && library.scanline_size(file) == static_cast<tmsize_t>(std::uint64_t { width } * samples);
    if (direct) {
        std::vector<std::uint8_t> row(std::size_t { width } * samples);
        for (std::uint32_t y = 0; y < height; ++y) {
            // read_scanline answers a negative value on failure.
            if (library.read_scanline(file, row.data(), y, 0) < 0) return DecodeStatus::Corrupt;
            std::uint32_t* out = pixels + std::size_t { y } * width;
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t const* sample = row.data() + std::size_t { x } * samples;
                // Three-sample rows come out opaque.
                std::uint32_t const alpha = samples == 4 ? sample[3] : 255;
                out[x] = associated
                    ? unpremultiplied(sample[0], sample[1], sample[2], alpha)
                    : alpha << 24 | std::uint32_t { sample[0] } << 16 | std::uint32_t { sample[1] } << 8 | sample[2];
            }
        }
        return DecodeStatus::Decoded;
    }
    // The RGBA reader answers words R | G << 8 | B << 16 | A << 24.
    if (!library.read_rgba(file, width, height, pixels, ORIENTATION_TOPLEFT, 0)) return DecodeStatus::Corrupt;
    bool const grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Associated alpha, or any non-grey layout, was premultiplied by the time the RGBA reader
    // answered, so only those pixels are divided back. For example, 0x80404040 (R = G = B = 0x40,
    // A = 0x80) becomes 0x80808080.
    bool const premultiplied = associated || !grey;
    // The count is 64-bit so width × height cannot wrap.
    for (std::uint64_t i = 0, n = std::uint64_t { width } * height; i < n; ++i) {
        std::uint32_t const word = pixels[i];
        std::uint32_t const red = word & 255, green = word >> 8 & 255, blue = word >> 16 & 255, alpha = word >> 24;
        pixels[i]
            = premultiplied ? unpremultiplied(red, green, blue, alpha) : alpha << 24 | red << 16 | green << 8 | blue;
    }
    return DecodeStatus::Decoded;
}

// Expects width × height words of A, R, G, B and replaces `output` with the whole file.
bool encode_tiff(
    std::uint32_t const* pixels, std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& output)
{
    TiffLibrary const& library = tiff();
    if (!library.loaded) return false;
    output.clear();
    MemoryFile memory {};
    memory.output = &output;
    bool ok = true;
    {
        // The inner block ends the guard's life before `output` is checked, so the close has
        // written everything out by then.
        CloseGuard guard { library, open_memory(library, memory, "w") };
        TIFF* file = guard.file;
        if (!file) return false;
        std::uint16_t const extra[1] = { EXTRASAMPLE_UNASSALPHA };
        // The && chain stops at the first field refused. Strip rows come from the library's
        // default for this width.
        ok = library.set_field(file, TIFFTAG_IMAGEWIDTH, width) && library.set_field(file, TIFFTAG_IMAGELENGTH, height)
            && library.set_field(file, TIFFTAG_BITSPERSAMPLE, 8) && library.set_field(file, TIFFTAG_SAMPLESPERPIXEL, 4)
            && library.set_field(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB)
            && library.set_field(file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
            && library.set_field(file, TIFFTAG_EXTRASAMPLES, 1, extra)
            && library.set_field(file, TIFFTAG_COMPRESSION, COMPRESSION_LZW)
            && library.set_field(file, TIFFTAG_ROWSPERSTRIP, library.default_strip_size(file, 0));
        std::vector<std::uint8_t> row(std::size_t { width } * 4);
        for (std::uint32_t y = 0; ok && y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t const pixel = pixels[std::size_t { y } * width + x];
                // Turns the A, R, G, B word into the R, G, B, A byte order that the fields above
                // declare.
                row[4 * x] = static_cast<std::uint8_t>(pixel >> 16);
                row[4 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
                row[4 * x + 2] = static_cast<std::uint8_t>(pixel);
                row[4 * x + 3] = static_cast<std::uint8_t>(pixel >> 24);
            }
            // The loop stops at the first row refused.
            ok = library.write_scanline(file, row.data(), y, 0) >= 0;
        }
    }
    // An empty result also counts as failure.
    return ok && !output.empty();
}

}
