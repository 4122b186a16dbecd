// Dependents whose edges come from an EdgePool: they hear changes like any
// other, leave nothing linked behind, and a pool reused by new dependents does
// not grow.
#include "ui/toolkit/core/edge_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ui/toolkit/core/property.h"

namespace larkspur::ui {
namespace {

class Reader final : public Dependent {
public:
    explicit Reader(EdgePool* pool) : Dependent(pool) {}
    void mark_dirty() override { ++marks; }
    int marks = 0;
};

TEST(EdgePool, PooledDependentsHearChangesAndUnlinkWhenGone) {
    EdgePool pool;
    Property<float> a{1.0f};
    Property<float> b{2.0f};
    {
        Reader one(&pool);
        Reader two(&pool);
        {
            Dependent::Scope scope(&one);
            (void)a.get();
            (void)b.get();
        }
        {
            Dependent::Scope scope(&two);
            (void)b.get();
        }
        a.set(3.0f);
        b.set(4.0f);
        EXPECT_EQ(one.marks, 2);
        EXPECT_EQ(two.marks, 1);
        EXPECT_EQ(b.dependant_count(), 2u);
        one.clear_dependencies();
        b.set(5.0f);
        EXPECT_EQ(one.marks, 2);
        EXPECT_EQ(two.marks, 2);
    }
    EXPECT_EQ(a.dependant_count(), 0u);
    EXPECT_EQ(b.dependant_count(), 0u);
}

TEST(EdgePool, NewDependentsReuseTheEdgesOfThoseGone) {
    // As a renderer that forgets its trackers and meets the same tree again.
    EdgePool pool;
    std::array<Property<int>, 16> props;
    std::size_t capacity = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<Reader>> readers;
        for (int i = 0; i < 500; ++i) {
            readers.push_back(std::make_unique<Reader>(&pool));
            Dependent::Scope scope(readers.back().get());
            for (auto& p : props) (void)p.get();
        }
        EXPECT_EQ(props[0].dependant_count(), 500u);
        if (round == 0) capacity = pool.capacity();
        EXPECT_GE(pool.capacity(), 500u * props.size());
        EXPECT_EQ(pool.capacity(), capacity) << "round " << round;
    }
    for (auto& p : props) EXPECT_EQ(p.dependant_count(), 0u);
}

} // namespace
} // namespace larkspur::ui
