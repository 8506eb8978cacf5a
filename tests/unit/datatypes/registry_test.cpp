// The datatype registry: names, and action rows resolved through parents once, at registration.

#include <gtest/gtest.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "datatypes/registry.h"

using namespace xol;

namespace {

std::int32_t form_a(Cell const&, Cell&, Refinement, std::int32_t limit)
{
    return limit - 1;
}
std::int32_t form_b(Cell const&, Cell&, Refinement, std::int32_t limit)
{
    return limit - 2;
}
std::int32_t mold_a(Cell const&, Cell&, MoldOptions const&, std::int32_t limit)
{
    return limit;
}
std::int32_t length_a(Cell const&)
{
    return 7;
}
Cell clear_a(Cell const& value)
{
    return value;
}

}

// A grandchild that names nothing gets its grandparent's entries in one step; a slot the parent leaves empty
// or refuses stays empty; a slot a child fills itself is its own.
TEST(Registry, InheritanceResolvesThroughParents)
{
    datatype::registry = datatype::RegistryState {};
    datatype::register_({ .id = 42,
        .parent = no_parent,
        .name = "series!",
        .actions = { .form = form_a, .mold = mold_a, .length_q = length_a } });
    datatype::register_({ .id = 5, .parent = 42, .name = "block!", .actions = { .clear = clear_a } });
    datatype::register_({ .id = 25, .parent = 5, .name = "path!", .actions = { .form = form_b, .sort = refuse } });
    datatype::register_({ .id = 26, .parent = 25, .name = "lit-path!", .actions = { .mold = mold_a } });

    TypeActions const& lit_path = datatype::actions(26);
    EXPECT_EQ(lit_path.form, &form_b);
    EXPECT_EQ(lit_path.mold, &mold_a);
    EXPECT_EQ(lit_path.clear, &clear_a);
    EXPECT_EQ(lit_path.length_q, &length_a) << "from series! through block! and path!";
    EXPECT_EQ(lit_path.sort, nullptr) << "path! refuses sort";
    EXPECT_EQ(lit_path.make, nullptr) << "a slot nobody names stays empty";
    EXPECT_EQ(datatype::actions(5).sort, nullptr) << "series! leaves sort empty";

    EXPECT_EQ(datatype::name(26), "lit-path!");
    EXPECT_EQ(datatype::name_without_bang(5), "block");
    EXPECT_EQ(datatype::name(30), "") << "not registered";
    EXPECT_EQ(datatype::registry.highest, 42);
    datatype::registry = datatype::RegistryState {};
}

// Every slot a record leaves out is its parent's, so a slot added to the actions reaches every child
// datatype unless the child names it. The parent here fills each slot with the entry of the first datatype
// that has one; a child that names nothing gets them all, and a child that refuses mold gets all but mold.
TEST(Registry, EverySlotLeftOutIsTheParents)
{
    datatype::register_all();
    TypeId const parent = static_cast<TypeId>(datatype::registry.highest + 1);
    TypeId const child = static_cast<TypeId>(parent + 1);
    TypeId const refusing = static_cast<TypeId>(parent + 2);
    ASSERT_LT(refusing, datatype::table_size);

    ActionTable full;
    auto const sequence = std::make_index_sequence<action_count> {};
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        auto const fill = [&](auto& slot, auto index) {
            for (TypeId type = 1; type < parent; ++type) {
                if (!datatype::is_registered(type)) continue;
                if (auto const entry = std::get<decltype(index)::value>(members_of(datatype::actions(type)))) {
                    slot = entry;
                    return;
                }
            }
        };
        (fill(std::get<Index>(members_of(full)), std::integral_constant<std::size_t, Index> {}), ...);
    }
    (sequence);
    datatype::register_({ .id = parent, .parent = no_parent, .name = "parent!", .actions = full });
    datatype::register_({ .id = child, .parent = parent, .name = "child!", .actions = {} });
    datatype::register_({ .id = refusing, .parent = parent, .name = "refusing!", .actions = { .mold = refuse } });

    TypeActions expected = datatype::actions(parent);
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        auto const check = [&](auto const& declared, auto const& resolved, auto const& inherited) {
            EXPECT_EQ(resolved, declared.function);
            EXPECT_EQ(inherited, declared.function);
        };
        (check(std::get<Index>(members_of(full)), std::get<Index>(members_of(datatype::actions(parent))),
             std::get<Index>(members_of(datatype::actions(child)))),
            ...);
    }
    (sequence);
    expected.mold = nullptr;
    [&]<std::size_t... Index>(std::index_sequence<Index...>)
    {
        auto const check = [](auto const& resolved, auto const& wanted, std::size_t index) {
            EXPECT_EQ(resolved, wanted) << "slot " << index + 1;
        };
        (check(std::get<Index>(members_of(datatype::actions(refusing))), std::get<Index>(members_of(expected)), Index),
            ...);
    }
    (sequence);
    EXPECT_NE(datatype::actions(child).mold, nullptr);
    datatype::registry = datatype::RegistryState {};
}
