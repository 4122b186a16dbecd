// A scroll area with separate drag and wheel switches, and a drag that starts
// over one of its rows: past a few pixels the area takes the pointer and the
// row gets a cancel instead of a click; under a scaled transform the content
// stays under the pointer. Driven headless.
#include <gtest/gtest.h>

#include <vector>

#include "ui/toolkit/tree/component_type.h"
#include "ui/toolkit/tree/item_tree.h"
#include "ui/toolkit/tree/items.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/headless_window_adapter.h"

namespace larkspur::ui {
namespace {

// A list 100 x 100 over content 100 x 400 with two rows of 24 px.
struct ListWindow final : ComponentType<ListWindow> {
    static constexpr bool is_root = true;
    WindowItem window;
    ScrollArea list;
    EmptyItem content;
    PointerArea first_row;
    PointerArea second_row;
    static constexpr auto tree = make_item_tree<item(item(item(item(), item())))>();
    static constexpr auto items() {
        return item_members(&ListWindow::window, &ListWindow::list, &ListWindow::content,
                            &ListWindow::first_row, &ListWindow::second_row);
    }
    static constexpr std::array<RectF, 5> geometry{RectF{0, 0, 300, 300}, RectF{0, 0, 100, 100},
                                                   RectF{0, 0, 100, 400}, RectF{0, 4, 100, 24},
                                                   RectF{0, 30, 100, 24}};
    void init() {
        list.viewport_width.set(100);
        list.viewport_height.set(400);
    }
};

class WindowScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessWindowAdapter::install();
        root = make_root_component<ListWindow>();
        adapter = list_window().globals->window_adapter().value();
        headless = static_cast<HeadlessWindowAdapter*>(adapter.get());
        list_window().first_row.clicked.set_handler([this] { ++clicks; });
        list_window().first_row.pointer_event.set_handler(
            [this](const PointerEvent& e) { kinds.push_back(e.kind); });
    }
    void TearDown() override {
        root.reset();
        adapter.reset();
        set_window_adapter_factory(nullptr);
    }
    ListWindow& list_window() { return root.as<ListWindow>(); }

    ComponentRef root;
    Rc<WindowAdapter> adapter;
    HeadlessWindowAdapter* headless = nullptr;
    int clicks = 0;
    std::vector<PointerEventKind> kinds;
};

TEST_F(WindowScrollTest, ADragOverARowScrollsAndCancelsTheRow) {
    headless->press({50, 10});
    headless->move({50, 8}); // within the threshold: still the row's
    EXPECT_EQ(list_window().list.viewport_y.get(), 0);
    EXPECT_TRUE(list_window().first_row.pressed.get());
    headless->move({50, -20}); // 30 px up from the press
    EXPECT_FALSE(list_window().first_row.pressed.get());
    EXPECT_EQ(kinds.back(), PointerEventKind::cancel);
    EXPECT_EQ(list_window().list.viewport_y.get(), -30) << "the content follows the whole drag";
    headless->move({50, -40});
    EXPECT_EQ(list_window().list.viewport_y.get(), -50);
    headless->release({50, -40});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(kinds.back(), PointerEventKind::cancel) << "the row hears nothing after its cancel";
}

TEST_F(WindowScrollTest, AStillPressOnARowIsAClick) {
    headless->press({50, 10});
    headless->move({52, 12});
    headless->release({52, 12});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list_window().list.viewport_y.get(), 0);
}

TEST_F(WindowScrollTest, DragAndWheelAreSeparateSwitches) {
    ScrollArea& list = list_window().list;
    list.drag_enabled.set(false);
    headless->press({50, 10});
    headless->move({50, -40});
    headless->release({50, 10});
    EXPECT_EQ(list.viewport_y.get(), 0) << "dragging is off";
    EXPECT_EQ(clicks, 1) << "the row kept its press";
    headless->press({50, 80}); // on the list itself, below the rows
    headless->move({50, 40});
    headless->release({50, 40});
    EXPECT_EQ(list.viewport_y.get(), 0);
    headless->wheel({50, 80}, 0, -40);
    EXPECT_EQ(list.viewport_y.get(), -40) << "the wheel still scrolls";

    list.drag_enabled.set(true);
    list.wheel_enabled.set(false);
    headless->wheel({50, 80}, 0, -40);
    EXPECT_EQ(list.viewport_y.get(), -40) << "the wheel is off";
    headless->press({50, 80});
    headless->move({50, 60});
    headless->release({50, 60});
    EXPECT_EQ(list.viewport_y.get(), -60);
}

// The same list drawn through a transform that doubles it.
struct ScaledListWindow final : ComponentType<ScaledListWindow> {
    static constexpr bool is_root = true;
    WindowItem window;
    TransformItem zoom;
    ScrollArea list;
    EmptyItem content;
    PointerArea row;
    static constexpr auto tree = make_item_tree<item(item(item(item(item()))))>();
    static constexpr auto items() {
        return item_members(&ScaledListWindow::window, &ScaledListWindow::zoom, &ScaledListWindow::list,
                            &ScaledListWindow::content, &ScaledListWindow::row);
    }
    static constexpr std::array<RectF, 5> geometry{RectF{0, 0, 300, 300}, RectF{0, 0, 150, 150},
                                                   RectF{10, 10, 100, 100}, RectF{0, 0, 100, 400},
                                                   RectF{0, 4, 100, 24}};
    void init() {
        zoom.scale_x.set(2);
        zoom.scale_y.set(2);
        list.viewport_width.set(100);
        list.viewport_height.set(400);
    }
};

TEST(WindowScrollScaled, TheContentFollowsThePointerAndTheRowAnswersWhereItIsDrawn) {
    HeadlessWindowAdapter::install();
    ComponentRef root = make_root_component<ScaledListWindow>();
    ScaledListWindow& w = root.as<ScaledListWindow>();
    Rc<WindowAdapter> adapter = w.globals->window_adapter().value();
    auto* headless = static_cast<HeadlessWindowAdapter*>(adapter.get());
    int clicks = 0;
    w.row.clicked.set_handler([&clicks] { ++clicks; });
    // The row is drawn at y 28 .. 76 of the window (10 + 4, times 2).
    headless->press({100, 30});
    headless->release({100, 30});
    EXPECT_EQ(clicks, 1);
    headless->press({100, 20}); // above the row, on the list
    headless->release({100, 20});
    EXPECT_EQ(clicks, 1);
    // 60 window pixels up are 30 of the list's own.
    headless->press({100, 150});
    headless->move({100, 120});
    headless->move({100, 90});
    headless->release({100, 90});
    EXPECT_EQ(w.list.viewport_y.get(), -30);
    // The wheel scrolls in the list's own pixels: one step shows the same rows at any scale.
    headless->wheel({100, 150}, 0, -40);
    EXPECT_EQ(w.list.viewport_y.get(), -70);
    root.reset();
    adapter.reset();
    set_window_adapter_factory(nullptr);
}

} // namespace
} // namespace larkspur::ui
