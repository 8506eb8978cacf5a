// The collector's integer map: sizing, replacing, and growth.

#include <cstdint>
#include <random>
#include <unordered_map>

#include "runtime/int_map.h"
#include "runtime_fixture.h"

using namespace xol;

namespace {

using IntMapTest = RuntimeTest;

// Frees the map however the test ends.
struct MapHolder {
    IntMap* map;
    explicit MapHolder(std::uint32_t expected)
        : map(hashmap::make(expected))
    {
    }
    ~MapHolder() { hashmap::free(map); }
};

std::uint32_t flag_of(IntMap const* map, std::uint32_t bucket)
{
    return (map->flags[bucket >> 2] >> ((bucket & 3) * 2)) & 3u;
}

// The bucket in use that holds `key`, found by a look at every bucket; -1 when none does.
std::int64_t bucket_of(IntMap const* map, std::uint32_t key)
{
    for (std::uint32_t bucket = 0; bucket < map->bucket_count; ++bucket)
        if (flag_of(map, bucket) == 0 && map->slots[bucket].key == key) return bucket;
    return -1;
}

}

// Buckets: the next power of two of max(expected, 4) / 0.77; the bound is 0.77 of the buckets.
TEST_F(IntMapTest, MakeSizing)
{
    struct Case {
        std::uint32_t expected, bucket_count, upper_bound;
    };
    Case const cases[] = {
        { 0, 8, 6 }, // raised to 4: 5.19 rounds up to 8
        { 4, 8, 6 },
        { 6, 8, 6 }, // 7.79 still fits 8
        { 7, 16, 12 }, // 9.09
        { 20000, 32768, 25231 },
    };
    for (auto const& c : cases) {
        MapHolder holder(c.expected);
        IntMap const* map = holder.map;
        EXPECT_EQ(map->bucket_count, c.bucket_count) << c.expected;
        EXPECT_EQ(map->upper_bound, c.upper_bound) << c.expected;
        EXPECT_EQ(map->size, 0u);
        EXPECT_EQ(map->occupied, 0u);
        for (std::uint32_t bucket = 0; bucket < map->bucket_count; ++bucket)
            ASSERT_EQ(flag_of(map, bucket), 2u) << "bucket " << bucket << " of " << c.expected;
    }
}

TEST_F(IntMapTest, PutReplaceFind)
{
    MapHolder holder(10);
    IntMap* map = holder.map;
    EXPECT_FALSE(hashmap::put(map, 7, 70));
    EXPECT_FALSE(hashmap::put(map, 0, 1)); // key 0 is an ordinary key
    EXPECT_FALSE(hashmap::put(map, 0xFFFFFFFF, 2));
    EXPECT_TRUE(hashmap::put(map, 7, 71)); // replaced
    EXPECT_EQ(map->size, 3u);
    EXPECT_EQ(map->occupied, 3u);

    ASSERT_NE(hashmap::value_ptr(map, 7), nullptr);
    EXPECT_EQ(*hashmap::value_ptr(map, 7), 71u);
    EXPECT_EQ(*hashmap::value_ptr(map, 0), 1u);
    EXPECT_EQ(*hashmap::value_ptr(map, 0xFFFFFFFF), 2u);
    std::int64_t const bucket = bucket_of(map, 7);
    ASSERT_GE(bucket, 0);
    EXPECT_EQ(hashmap::value_ptr(map, 7), &map->slots[bucket].value) << "the value word of the key's bucket";
    EXPECT_EQ(hashmap::value_ptr(map, 8), nullptr);

    *hashmap::value_ptr(map, 7) = 99; // the pointer writes in place
    EXPECT_EQ(*hashmap::value_ptr(map, 7), 99u);
}

// Puts at random against a shadow: the map grows several times, and every key stays findable with its
// latest value.
TEST_F(IntMapTest, ManyKeysAgainstAShadow)
{
    MapHolder holder(4);
    IntMap* map = holder.map;
    std::unordered_map<std::uint32_t, std::uint32_t> shadow;
    std::mt19937 random(12345);
    for (std::uint32_t i = 0; i < 100'000; ++i) {
        std::uint32_t const key = random() % 200'000;
        bool const present = shadow.count(key) != 0;
        ASSERT_EQ(hashmap::put(map, key, i), present) << "key " << key;
        shadow[key] = i;
        ASSERT_LT(map->occupied, map->bucket_count);
    }
    ASSERT_EQ(map->size, shadow.size());
    EXPECT_GT(map->bucket_count, 8u);
    EXPECT_EQ(map->bucket_count & (map->bucket_count - 1), 0u);
    for (auto const& [key, value] : shadow) {
        std::uint32_t const* found = hashmap::value_ptr(map, key);
        ASSERT_NE(found, nullptr) << "key " << key;
        ASSERT_EQ(*found, value) << "key " << key;
    }
    for (std::uint32_t key = 200'000; key < 210'000; ++key) ASSERT_EQ(hashmap::value_ptr(map, key), nullptr);
}

// A put into a full map first doubles its buckets: the bound is then set with rounding, unlike make's, and
// every key is re-placed.
TEST_F(IntMapTest, GrowthDoublesTheBucketsAndRoundsTheBound)
{
    struct Step {
        std::uint32_t keys; // put so far
        std::uint32_t bucket_count, upper_bound;
    };
    Step const steps[] = {
        { 6, 8, 6 }, // as made: at the bound, not past it
        { 7, 16, 12 }, // 12.32
        { 12, 16, 12 }, { 13, 32, 25 }, // 24.64 rounds to 25, where make gives 24
        { 26, 64, 49 }, // 49.28
    };
    MapHolder holder(4);
    IntMap* map = holder.map;
    std::uint32_t next_key = 0;
    for (Step const& step : steps) {
        for (; next_key < step.keys; ++next_key) hashmap::put(map, next_key * 7919, next_key);
        EXPECT_EQ(map->bucket_count, step.bucket_count) << step.keys << " keys";
        EXPECT_EQ(map->upper_bound, step.upper_bound) << step.keys << " keys";
        EXPECT_EQ(map->occupied, step.keys);
        for (std::uint32_t key = 0; key < step.keys; ++key)
            ASSERT_EQ(*hashmap::value_ptr(map, key * 7919), key) << step.keys << " keys";
    }
}
