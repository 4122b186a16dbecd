// The property model: bindings, dependencies, writes, NaN, two-way links,
// constants, binding loops; Callback.
#include "ui/toolkit/core/property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace larkspur::ui {
namespace {

// A float property with a binding that counts its evaluations.
struct Counted {
    // With the default of 1, the first evaluation of derived gives 2. The cases below count from
    // there.
    Property<float> source{1.0f};
    Property<float> derived;
    int evaluations = 0;
    Counted() {
        // The binding captures this, so a Counted has to stay at the address where it was built.
        // Copying or moving one would leave the lambda counting in, and reading from, the old
        // object.
        derived.set_binding([this] {
            ++evaluations;
            return source.get() * 2;
        });
    }
};

// One row of the table below. The name is used only for the failure trace, and run holds the whole
// check.
struct PropertyCase {
    const char* name;
    std::function<void()> run;
};

// Each row builds its own properties inside its lambda and captures nothing, so rows share no
// state and can be added, removed or reordered freely.
const PropertyCase property_cases[] = {
    {"a binding is lazy and evaluates once until a dependency changes",
     [] {
         Counted c;
         EXPECT_EQ(c.evaluations, 0);
         EXPECT_EQ(c.derived.get(), 2.0f);
         // The second read returns the stored value: the count below is 1, not 2.
         EXPECT_EQ(c.derived.get(), 2.0f);
         EXPECT_EQ(c.evaluations, 1);
         c.source.set(3);
         EXPECT_EQ(c.evaluations, 1); // marked dirty only
         EXPECT_EQ(c.derived.get(), 6.0f);
         EXPECT_EQ(c.evaluations, 2);
     }},
    {"dependencies are transitive",
     [] {
         Counted c;
         Property<float> third;
         third.set_binding([&] { return c.derived.get() + 1; });
         EXPECT_EQ(third.get(), 3.0f);
         // The change has to pass through derived to reach third, although nothing is evaluated at
         // this point. The read then pulls the values through the chain: 10 * 2 + 1 = 21.
         c.source.set(10);
         EXPECT_TRUE(third.is_dirty());
         EXPECT_EQ(third.get(), 21.0f);
     }},
    {"a write removes a one-way binding",
     [] {
         Counted c;
         // Reading first evaluates the binding once and ties derived to source. The count still
         // being 1 at the end shows that source.set(100) no longer reaches the removed binding.
         EXPECT_EQ(c.derived.get(), 2.0f);
         c.derived.set(7);
         EXPECT_FALSE(c.derived.has_binding());
         c.source.set(100);
         EXPECT_EQ(c.derived.get(), 7.0f);
         EXPECT_EQ(c.evaluations, 1);
     }},
    {"a write of an equal value removes the binding but wakes nothing",
     [] {
         Counted c;
         Property<float> reader;
         int reads = 0;
         reader.set_binding([&] {
             ++reads;
             return c.derived.get();
         });
         EXPECT_EQ(reader.get(), 2.0f);
         // derived already holds 1 * 2 = 2, so its readers see no difference even though the value
         // is now a plain one.
         c.derived.set(2);
         EXPECT_FALSE(c.derived.has_binding());
         EXPECT_FALSE(reader.is_dirty());
         c.source.set(1); // equal: nothing
         EXPECT_FALSE(reader.is_dirty());
         EXPECT_EQ(reads, 1);
     }},
    {"NaN always counts as a change",
     [] {
         // NaN compares unequal to itself, so writing NaN over NaN passes for a change. The reads
         // between the writes clear the dirty mark, so that each check sees the effect of one
         // write only.
         Property<float> p{std::numeric_limits<float>::quiet_NaN()};
         Property<float> reader;
         reader.set_binding([&] { return p.get(); });
         (void)reader.get();
         p.set(std::numeric_limits<float>::quiet_NaN());
         EXPECT_TRUE(reader.is_dirty());
         (void)reader.get();
         p.set(1.0f);
         EXPECT_TRUE(reader.is_dirty());
         (void)reader.get();
         p.set(1.0f);
         EXPECT_FALSE(reader.is_dirty());
     }},
    {"a two-way link shares one value both ways",
     [] {
         Property<float> a{1.0f};
         Property<float> b;
         // b had no value of its own, so it shows a's 1 after the link.
         Property<float>::link_two_way(a, b);
         Property<float> reads_b;
         reads_b.set_binding([&] { return b.get() + 1; });
         EXPECT_EQ(b.get(), 1.0f);
         a.set(5);
         EXPECT_EQ(b.get(), 5.0f);
         EXPECT_EQ(reads_b.get(), 6.0f);
         b.set(9);
         EXPECT_EQ(a.get(), 9.0f);
         EXPECT_TRUE(b.has_binding()); // a write keeps the link
         EXPECT_EQ(reads_b.get(), 10.0f);
     }},
    {"a constant records no dependency, accepts an equal write, keeps its binding",
     [] {
         Property<float> k{4.0f};
         Property<float> reader;
         reader.set_binding([&] { return k.get(); });
         EXPECT_EQ(reader.get(), 4.0f);
         // The edge was recorded when reader evaluated its binding, not when the binding was
         // installed.
         EXPECT_EQ(k.dependant_count(), 1u);
         k.set_constant();
         EXPECT_EQ(k.dependant_count(), 0u); // former dependants are forgotten, not told
         EXPECT_FALSE(reader.is_dirty());
         // A new binding forces a new evaluation, which reads k now that it is constant. The
         // result is 4 + 1 = 5, and k still lists no dependant.
         reader.set_binding([&] { return k.get() + 1; });
         EXPECT_EQ(reader.get(), 5.0f);
         EXPECT_EQ(k.dependant_count(), 0u);
         k.set(4.0f);      // equal: no error
         k.set_constant(); // twice: nothing
         Counted c;
         // derived is frozen before its first read, so its binding has yet to run. The later get()
         // still evaluates it and yields 2.
         c.derived.set_constant();
         EXPECT_EQ(c.evaluations, 0); // freezing does not evaluate
         EXPECT_TRUE(c.derived.has_binding());
         EXPECT_EQ(c.derived.get(), 2.0f);
     }},
    {"a frozen property stays frozen when a write removes its binding or a binding is installed",
     [] {
         Counted c;
         EXPECT_EQ(c.derived.get(), 2.0f);
         c.derived.set_constant();
         c.derived.set(2.0f); // the value it holds: no error
         EXPECT_FALSE(c.derived.has_binding());
         EXPECT_TRUE(c.derived.is_constant());
         Property<float> reader;
         reader.set_binding([&] { return c.derived.get(); });
         (void)reader.get();
         // The new binding returns the same 2 that derived already holds, so the frozen value does
         // not change.
         c.derived.set_binding([] { return 2.0f; }); // notifies nobody
         EXPECT_FALSE(reader.is_dirty());
         EXPECT_EQ(c.derived.get(), 2.0f);
         EXPECT_TRUE(c.derived.is_constant());
     }},
    {"a binding sees the newest values of several sources",
     [] {
         Property<std::int32_t> x{1}, y{2};
         Property<std::int32_t> sum;
         sum.set_binding([&] { return x.get() + y.get(); });
         EXPECT_EQ(sum.get(), 3);
         // Each write touches one source, and the sum rereads both: 1 + 10 = 11, then -1 + 10 = 9.
         y.set_int(10);
         EXPECT_EQ(sum.get(), 11);
         x.set_int(-1);
         EXPECT_EQ(sum.get(), 9);
     }},
    {"texts compare by content",
     [] {
         Property<SharedText> t{SharedText("abc")};
         Property<std::size_t> len;
         len.set_binding([&] { return t.get().size(); });
         EXPECT_EQ(len.get(), 3u);
         // This text is built from a separate std::string, so only a comparison of the characters
         // can find it equal to the stored one.
         t.set_text(SharedText(std::string("abc")));
         EXPECT_FALSE(len.is_dirty());
         t.set_text("abcd");
         EXPECT_EQ(len.get(), 4u);
     }},
};

TEST(PropertyTest, Cases) {
    for (const auto& c : property_cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(PropertyTest, DestroyedSourceLeavesDependantUsable) {
    Property<float> reader;
    {
        Property<float> source{3.0f};
        // The lambda refers to source, which dies at the end of the block, so it must not be
        // evaluated again after that.
        reader.set_binding([&] { return source.get(); });
        EXPECT_EQ(reader.get(), 3.0f);
    }
    // The edge went with the source; the reader keeps its last value.
    EXPECT_EQ(reader.get_untracked(), 3.0f);
}

TEST(PropertyDeathTest, ConstantChangedIsFatal) {
    // The death test runs its statement in a child process and matches the message against its
    // stderr. The value written must differ from the one held, because an equal write to a
    // constant is accepted.
    EXPECT_DEATH(
        {
            Property<float> k{1.0f};
            k.set_constant();
            k.set(2.0f);
        },
        "Constant property being changed");
}

TEST(PropertyDeathTest, BindingLoopIsFatal) {
    // Reading a evaluates b, which asks for a again while a is still being evaluated.
    EXPECT_DEATH(
        {
            Property<int> a;
            Property<int> b;
            a.set_binding([&] { return b.get() + 1; });
            b.set_binding([&] { return a.get() + 1; });
            (void)a.get();
        },
        "Recursion detected");
    // The shortest loop: a property that reads itself.
    EXPECT_DEATH(
        {
            Property<int> a;
            a.set_binding([&] { return a.get(); });
            (void)a.get();
        },
        "Recursion detected");
}

TEST(PropertyDeathTest, FreezingWhileEvaluatingIsFatal) {
    EXPECT_DEATH(
        {
            Property<int> a;
            a.set_binding([&] {
                // This runs inside a's own evaluation, so freezing meets the same check as a
                // binding loop.
                a.set_constant();
                return 1;
            });
            (void)a.get();
        },
        "Recursion detected");
}

TEST(CallbackTest, HandlerRunsAndDefaultsWithoutOne) {
    Callback<int(int)> cb;
    // Without a handler the argument is ignored and the result is 0.
    EXPECT_EQ(cb.call(3), 0);
    cb.set_handler([](int v) { return v * 2; });
    EXPECT_EQ(cb.call(3), 6);
    // Starting at -1 tells a handler that never ran from one that ran and found has_handler()
    // false, which would give 0.
    int nested = -1;
    Callback<void()> self_calling;
    self_calling.set_handler([&] { nested = self_calling.has_handler() ? 1 : 0; });
    self_calling.call();
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(self_calling.has_handler()); // put back after the call
}

// The two loops cover all four combinations of link direction and dropped side, since the two
// sides of a link need not be treated alike.
TEST(PropertyTest, ATwoWayLinkOutlivesEitherSideWhicheverWayItWasMade) {
    for (bool linked_from_first : {true, false}) {
        for (bool first_goes_first : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "link(" << (linked_from_first ? "first, second" : "second, first") << "), "
                         << (first_goes_first ? "first" : "second") << " dropped");
            // Both properties live on the heap so that either one can be destroyed while the other
            // is still in use.
            auto first = std::make_unique<Property<int>>(1);
            auto second = std::make_unique<Property<int>>(2);
            if (linked_from_first)
                Property<int>::link_two_way(*first, *second);
            else
                Property<int>::link_two_way(*second, *first);
            // These are references to the two pointers, so gone.reset() destroys the property
            // itself, and the reader's lambda goes through the pointer that stays.
            std::unique_ptr<Property<int>>& gone = first_goes_first ? first : second;
            std::unique_ptr<Property<int>>& kept = first_goes_first ? second : first;
            Property<int> reader;
            reader.set_binding([&] { return kept->get() * 10; });
            // Written through the side about to be dropped and read through the other, so 7 * 10 =
            // 70 shows that the value is shared.
            gone->set(7);
            EXPECT_EQ(reader.get(), 70);
            gone.reset();
            // The survivor keeps the shared value and stays writable (AddressSanitizer
            // would catch a pointer into the property that went).
            EXPECT_EQ(kept->get(), 7);
            // The reader's dependency must also survive the drop: the write has to mark it dirty
            // for it to reach 8 * 10 = 80.
            kept->set(8);
            EXPECT_EQ(reader.get(), 80);
        }
    }
}

TEST(PropertyTest, ALinkTakesTheBindingOfItsFirstSideAndSharesLaterOnes) {
    Property<int> source{3};
    Property<int> a, b;
    a.set_binding([&] { return source.get() + 1; });
    Property<int>::link_two_way(a, b);
    // b follows the binding a had before the link: 3 + 1 = 4.
    EXPECT_EQ(b.get(), 4);
    source.set(10);
    EXPECT_EQ(a.get(), 11);
    EXPECT_EQ(b.get(), 11);
    // Installed through b, it replaces the binding that came from a, so a reads 10 * 2 = 20
    // instead of 11.
    b.set_binding([&] { return source.get() * 2; }); // shared, not b's alone
    EXPECT_EQ(a.get(), 20);
    b.set(5); // a write removes the shared one-way binding for both
    // Had the binding survived the write, both sides would now read 200.
    source.set(100);
    EXPECT_EQ(a.get(), 5);
    EXPECT_EQ(b.get(), 5);
}

TEST(CallbackTest, ABindingThatCallsACallbackFollowsItsHandler) {
    Callback<int()> value_of;
    Property<int> shown;
    int evaluations = 0;
    // Calling the callback inside a binding records a dependency on its handler, much as get()
    // does on a property's value.
    shown.set_binding([&] {
        ++evaluations;
        return value_of.call();
    });
    EXPECT_EQ(shown.get(), 0); // no handler yet
    value_of.set_handler([] { return 5; });
    EXPECT_TRUE(shown.is_dirty());
    EXPECT_EQ(shown.get(), 5);
    value_of.clear_handler();
    EXPECT_EQ(shown.get(), 0);
    // One evaluation for each state of the handler: absent, returning 5, and cleared.
    EXPECT_EQ(evaluations, 3);
    // Frozen, the marker records nothing: a later handler goes unnoticed.
    value_of.change_marker().set_constant();
    (void)shown.get();
    // shown keeps the 0 it computed without a handler, although a call would now return 9.
    value_of.set_handler([] { return 9; });
    EXPECT_FALSE(shown.is_dirty());
}

TEST(CallbackDeathTest, ReplacingWhileRunningIsFatal) {
    // The handler tries to replace itself while it is still running.
    EXPECT_DEATH(
        {
            Callback<void()> cb;
            cb.set_handler([&] { cb.set_handler([] {}); });
            cb.call();
        },
        "Callback Handler set while called");
}

} // namespace
} // namespace larkspur::ui
