// The editor's widgets on a real window of this build's backend (X11 on
// Linux, Win32 under Wine), worked through the X server as a user works them:
// a click on SYNC, the LISTEN switch by click and then Space, and a name
// typed into the save box and SAVE clicked. Skipped when no test display is set.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/editor/main_window_native_fixture.h"
#include "ui/editor/main_window.h"
#include "ui/toolkit/tree/item_position.h"

namespace larkspur::ui {
namespace {

using W = MainWindowItems;

class MainWindowWidgetsNative : public test::MainWindowOnScreen {
protected:
    MainWindowWidgetsNative() : MainWindowOnScreen("larkspur widget test") {}

    void SetUp() override {
        MainWindowOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window_->param_toggled.set_handler([this](SharedText id, std::int32_t, bool on) {
            toggled.emplace_back(std::string(id.str()), on);
        });
    }
    paint::PointF middle_of(const ComponentRef& c, std::uint32_t node) {
        return middle(item_window_rect(c, node));
    }

    std::vector<std::pair<std::string, bool>> toggled;
};

TEST_F(MainWindowWidgetsNative, AClickOnSyncReportsSyncOnAndSyncopatedOff) {
    ComponentRef sync_cell = window_->view.mode_selector.cells.instance(1);
    ASSERT_TRUE(sync_cell);
    at(middle_of(sync_cell, node_of<&SegmentedSelectorCell::touch>), "click 1");
    ASSERT_TRUE(pump_until([&] { return toggled.size() >= 2; })) << "no click arrived";
    pump_for(100);
    using T = std::pair<std::string, bool>;
    EXPECT_EQ(toggled, (std::vector<T>{{"sync", true}, {"syncopated", false}}));
}

TEST_F(MainWindowWidgetsNative, TheListenSwitchFlipsByClickThenBySpace) {
    // The host writes each change back, as the editor host does.
    window_->param_toggled.set_handler([this](SharedText id, std::int32_t, bool on) {
        toggled.emplace_back(std::string(id.str()), on);
        if (id.view() == "sidechain_listen") window_->sidechain_listen.set(on);
    });
    ToggleSwitch& listen = window_->view.listen_switch;
    at(middle(window_rect(listen.holder_node(node_of<&ToggleSwitch::pointer>))), "click 1");
    ASSERT_TRUE(pump_until([&] { return toggled.size() >= 1; })) << "no click arrived";
    ASSERT_TRUE(pump_until([&] { return listen.keys.has_focus.get(); })) << "the click did not focus it";
    keys("key space");
    ASSERT_TRUE(pump_until([&] { return toggled.size() >= 2; })) << "Space did not arrive";
    pump_for(100);
    using T = std::pair<std::string, bool>;
    EXPECT_EQ(toggled, (std::vector<T>{{"sidechain_listen", true}, {"sidechain_listen", false}}));
    EXPECT_FALSE(window_->sidechain_listen.get());
}

TEST_F(MainWindowWidgetsNative, ANameTypedIntoTheSaveBoxReachesTheHandlerOnSave) {
    std::vector<std::string> saved;
    window_->save_preset.set_handler([&](SharedText name) { saved.emplace_back(name.str()); });
    ComponentRef box = window_->view.preset_name_editor.instance();
    ASSERT_TRUE(box);
    at(middle_of(box, node_of<&PresetNameEditor::field>), "click 1");
    PresetNameEditor& editor = box.as<PresetNameEditor>();
    ASSERT_TRUE(pump_until([&] { return editor.field.has_focus.get(); }))
        << "the click did not focus the field";
    keys("type --delay 30 'Dub Tape'");
    ASSERT_TRUE(pump_until([&] { return window_->save_name.get().view() == "Dub Tape"; }))
        << window_->save_name.get().view();
    at(middle_of(box, node_of<&PresetNameEditor::save_touch>), "click 1");
    ASSERT_TRUE(pump_until([&] { return !saved.empty(); })) << "SAVE did not arrive";
    pump_for(100);
    EXPECT_EQ(saved, std::vector<std::string>{"Dub Tape"});
}

} // namespace
} // namespace larkspur::ui
