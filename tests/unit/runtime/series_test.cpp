// Cells and the operations on series and buffers through their nodes.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/collector.h"
#include "runtime/errors.h"
#include "runtime/series.h"
#include "runtime_fixture.h"

using namespace xol;

namespace {

// The allocator alone: no collection reclaims what these tests leave unrooted.
struct SeriesTest : RuntimeTest {
    // Collection is switched off only after the base fixture has set up the runtime, so every node
    // a test allocates without rooting stays valid for the rest of that test.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        gc::state.enabled = false;
    }
};

}

TEST(Cell, HeaderOperationsKeepWhatTheyDoNotName)
{
    Cell value = cell::make(type_ids::integer, 0, 42);
    // The unrelated bit 0x2000 is set beside the new-line flag so the checks below show that
    // set_type and clear_new_line change only their own bits.
    value.header |= cell::new_line_flag | 0x2000;
    cell::set_type(value, type_ids::float_);
    EXPECT_EQ(cell::type_of(value), type_ids::float_);
    EXPECT_TRUE(cell::has_new_line(value));
    EXPECT_EQ(value.header & 0x2000, 0x2000u);
    cell::clear_new_line(value);
    EXPECT_FALSE(cell::has_new_line(value));
    EXPECT_EQ(cell::type_of(value), type_ids::float_);

    Cell const before = value;
    // A cell copied onto itself must keep every byte; memcmp compares the whole cell, not only its
    // payload.
    cell::copy(value, value);
    EXPECT_EQ(std::memcmp(&before, &value, sizeof value), 0);

    cell::set_float_payload(value, -2.5);
    EXPECT_EQ(cell::float_payload(value), -2.5);
}

// Growth trace: 32 bytes cannot hold 100, so capacity becomes 2 × 100 = 200, rounded to 208. The
// second append ends at 200 and fits. The third needs 300, and doubling 208 gives 416.
TEST_F(SeriesTest, AppendBytesGrowsToTwiceALargeRequest)
{
    NodeId const id = series::alloc_bytes(32);
    std::byte* place = series::append_bytes(id, 100);
    SeriesBuffer* buffer = node::buffer(id);
    EXPECT_EQ(buffer->capacity, 208u); // 200 bytes rounded up to 16
    EXPECT_EQ(place, buffer->data());
    EXPECT_EQ(buffer->tail, 100u);

    series::append_bytes(id, 100); // still fits
    EXPECT_EQ(node::buffer(id)->capacity, 208u);
    series::append_bytes(id, 100); // a small request doubles the capacity
    EXPECT_EQ(node::buffer(id)->capacity, 416u);
}

TEST_F(SeriesTest, CopyPartAndCopyBuffer)
{
    NodeId const id = series::alloc_bytes(16);
    std::memcpy(series::append_bytes(id, 11), "hello world", 11);
    // The source is marked owned so the test can show that copy_part does not carry the flag over.
    node::buffer(id)->flags |= series_flags::owned;

    // Offset 6 and length 5 pick "world" out of "hello world".
    NodeId const part = series::copy_part(id, 6, 5);
    SeriesBuffer* copy = node::buffer(part);
    EXPECT_EQ(copy->length(), 5u);
    EXPECT_EQ(std::memcmp(copy->data(), "world", 5), 0);
    EXPECT_FALSE(copy->flags & series_flags::owned) << "a copy is nobody's";

    // With head moved to 2, copy_buffer copies only from the head (11 − 2 = 9 bytes) but keeps the
    // source's full capacity.
    node::buffer(id)->head = 2;
    NodeId const whole = series::copy_buffer(id);
    EXPECT_EQ(node::buffer(whole)->capacity, node::buffer(id)->capacity);
    EXPECT_EQ(node::buffer(whole)->length(), 9u);
    EXPECT_EQ(std::memcmp(node::buffer(whole)->head_address(), "llo world", 9), 0);
}

TEST_F(SeriesTest, WordBuffers)
{
    // The unit size, 4 here, is kept in the unit_mask bits of the flags. The capacity of 2 units
    // is why the later appends must grow the buffer.
    NodeId const id = series::alloc_units(2, 4);
    EXPECT_EQ(node::buffer(id)->flags & series_flags::unit_mask, 4u);
    for (std::uint32_t value : { 10u, 15u, 20u, 30u }) buffer::append_int32(id, value); // the fourth grows it
    EXPECT_EQ(node::buffer(id)->length(), 4u);
    auto words = [&] {
        SeriesView<std::uint32_t> const view(id);
        std::vector<std::uint32_t> result;
        for (std::uint32_t i = 0; i < view.size(); ++i) result.push_back(view[i]);
        return result;
    };
    EXPECT_EQ(words(), (std::vector<std::uint32_t> { 10, 15, 20, 30 }));

    // remove_ptr answers -1 when the value is absent and leaves the buffer alone. Otherwise it
    // answers the removed value's byte offset: 20 sits at index 2, so 2 × 4 = 8, and later values
    // shift down.
    EXPECT_EQ(buffer::remove_ptr(id, 99), -1);
    EXPECT_EQ(node::buffer(id)->length(), 4u) << "removing an absent value changes nothing";
    EXPECT_EQ(buffer::remove_ptr(id, 20), 8) << "the byte offset it had";
    EXPECT_EQ(words(), (std::vector<std::uint32_t> { 10, 15, 30 }));
    EXPECT_EQ(buffer::remove_ptr(id, 10), 0);
    EXPECT_EQ(words(), (std::vector<std::uint32_t> { 15, 30 }));
    buffer::clear(id);
    EXPECT_EQ(node::buffer(id)->length(), 0u);
}

TEST_F(SeriesTest, ByteBuffers)
{
    NodeId const id = series::alloc_bytes(0);
    // A request of zero bytes still gets a 16-byte capacity, so the 40 one-byte appends below must
    // grow it.
    EXPECT_EQ(node::buffer(id)->capacity, 16u);
    for (std::uint8_t byte = 0; byte < 40; ++byte) *series::append_bytes(id, 1) = std::byte { byte };
    EXPECT_EQ(node::buffer(id)->length(), 40u);
    EXPECT_EQ(SeriesView<std::uint8_t>(id)[39], 39);
    NodeId const copy = buffer::copy(id);
    EXPECT_EQ(SeriesView<std::uint8_t>(copy)[0], 0);
    EXPECT_EQ(node::buffer(copy)->length(), 40u);
}

TEST_F(SeriesTest, IntegerFromNumbers)
{
    struct Case {
        double number;
        std::int32_t expected;
        bool raises;
    };
    // The int32 extremes convert exactly and fractions truncate toward zero. One past either
    // extreme, NaN and infinity each raise out_of_range with one argument.
    Case const cases[] = {
        { 2147483647.0, 2147483647, false },
        { -2147483648.0, -2147483647 - 1, false },
        { 3.9, 3, false },
        { -3.9, -3, false },
        { 2147483648.0, 0, true },
        { -2147483649.0, 0, true },
        { std::numeric_limits<double>::quiet_NaN(), 0, true },
        { std::numeric_limits<double>::infinity(), 0, true },
    };
    for (auto const& c : cases) {
        Cell value = cell::make(type_ids::float_);
        cell::set_float_payload(value, c.number);
        std::int32_t result = 0;
        auto const raised = raised_by([&] { result = number::to_int_checked(value); });
        if (c.raises) {
            EXPECT_EQ(raised, err::script::out_of_range) << c.number;
            EXPECT_EQ(errors::harness::last_raised().argument_count, 1);
        } else {
            EXPECT_FALSE(raised) << c.number;
            EXPECT_EQ(result, c.expected) << c.number;
        }
    }
    // An integer cell is not converted: the payload word holding -7 as uint32 reads back as -7.
    EXPECT_EQ(number::to_int_checked(cell::make(type_ids::integer, 0, static_cast<std::uint32_t>(-7))), -7);
}

TEST_F(SeriesTest, ViewsAreCheckedAgainstAllocation)
{
    NodeId const id = series::alloc_cells(2);
    // Only word2 of the appended cell is set; the view then sees one cell in a buffer allocated
    // for two.
    series::append_cell_raw(id)->word2 = 5;
    SeriesView<Cell> view(id);
    EXPECT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].word2, 5u);
    // A view is checked against allocations made after it was built, and only in builds with
    // assertions enabled. Any later allocation, even one byte, makes indexing the view end the
    // process.
    if constexpr (assertions_enabled) {
        series::alloc_bytes(1);
        EXPECT_DEATH(view[0], "series view used after an allocation");
    }
}
