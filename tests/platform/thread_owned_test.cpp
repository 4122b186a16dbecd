#include "platform/thread_owned.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace larkspur::platform {
namespace {

// What each object saw of itself when its thread ended: its own text and the
// order the objects went in (newest first, as thread_locals go). The crash this
// guards against, a destructor on memory the thread had already freed, shows
// only with some orders of the runtime's own clean-up: the editor kit's
// real-window test on Windows is where it showed.
std::vector<std::string> g_ended;

struct Recorder {
    std::string name;
    ~Recorder() {
        if (!name.empty()) g_ended.push_back(name);
    }
};

struct FirstTag;
struct SecondTag;

Recorder& first() {
    return thread_owned<Recorder, FirstTag>();
}
Recorder& second() {
    return thread_owned<Recorder, SecondTag>();
}

TEST(ThreadOwned, EachThreadHasItsOwnObjectAndItsEndDestroysThemNewestFirst) {
    g_ended.clear();
    Recorder* seen_by_thread = nullptr;
    std::thread worker([&] {
        // Long enough to live on the heap, so a destructor running on freed
        // memory would not find it.
        first().name = std::string(200, 'a');
        second().name = std::string(200, 'b');
        seen_by_thread = &first();
    });
    worker.join();
    EXPECT_NE(seen_by_thread, &first());
    EXPECT_TRUE(first().name.empty());
    ASSERT_EQ(g_ended.size(), 2u);
    EXPECT_EQ(g_ended[0], std::string(200, 'b'));
    EXPECT_EQ(g_ended[1], std::string(200, 'a'));
}

} // namespace
} // namespace larkspur::platform
