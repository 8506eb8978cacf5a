// The pixel store: allocation outside the series memory, rectangle copies and nearest-neighbour scaling.

#include "datatypes/image/pixel_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace xol::pixel_store {

namespace {

// Shared by make and make_transparent: it checks both sides against 1..max_side, gets the pixel
// words from calloc when zeroed and from malloc otherwise, then gets the header with nothrow new.
// Any failure gives nullptr.
PixelStore* make_store(std::uint32_t width, std::uint32_t height, bool zeroed)
{
    if (width == 0 || height == 0 || width > max_side || height > max_side) return nullptr;
    // Width is widened before the multiply, so 65535 x 65535 gives 4294836225 words without
    // wrapping.
    std::size_t const count = std::size_t { width } * height;
    void* memory = zeroed ? std::calloc(count, sizeof(std::uint32_t)) : std::malloc(count * sizeof(std::uint32_t));
    auto* pixels = static_cast<std::uint32_t*>(memory);
    if (!pixels) return nullptr;
    auto* store = new (std::nothrow) PixelStore { width, height, pixels };
    // The header failed after the pixels were had, so the pixels are freed here and store is
    // returned as nullptr.
    if (!store) std::free(pixels);
    return store;
}

}

PixelStore* make(std::uint32_t width, std::uint32_t height)
{
    return make_store(width, height, false);
}

PixelStore* make_transparent(std::uint32_t width, std::uint32_t height)
{
    return make_store(width, height, true);
}

// Pixels go back through free, as they came from malloc or calloc; the header goes through delete,
// matching make_store's new.
void release(void* object)
{
    auto* store = static_cast<PixelStore*>(object);
    if (!store) return;
    std::free(store->pixels);
    delete store;
}

void copy_rectangle(PixelStore const& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
    std::uint32_t height, PixelStore& target, std::uint32_t target_x, std::uint32_t target_y)
{
    // A start past the target's right or bottom edge copies nothing. Otherwise width 10 at
    // target_x 95 of a 100-wide target copies 5 columns.
    if (target_x >= target.width || target_y >= target.height) return;
    std::uint32_t const columns = std::min(width, target.width - target_x);
    std::uint32_t const rows = std::min(height, target.height - target_y);
    for (std::uint32_t row = 0; row < rows; ++row) {
        // memmove: the source may be the target itself.
        std::memmove(target.pixels + std::size_t { target_y + row } * target.width + target_x,
            source.pixels + std::size_t { y + row } * source.width + x,
            std::size_t { columns } * sizeof(std::uint32_t));
    }
}

PixelStore* scale(PixelStore const& source, std::uint32_t width, std::uint32_t height)
{
    PixelStore* store = make(width, height);
    if (!store) return nullptr;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Nearest neighbour by integer division: scaling 4 source rows to 2 reads rows 0 * 4 / 2 =
        // 0 and 1 * 4 / 2 = 2.
        std::uint64_t const from_row = std::uint64_t { row } * source.height / height;
        std::uint32_t const* line = source.pixels + from_row * source.width;
        std::uint32_t* out = store->pixels + std::size_t { row } * width;
        for (std::uint32_t column = 0; column < width; ++column)
            out[column] = line[std::uint64_t { column } * source.width / width];
    }
    return store;
}

}
