// The editor's main window read, typed and saved through UI Automation's
// providers on a real Win32 window (under Wine), as a screen reader on
// Windows does it: the section titles and knob captions as texts, the TIME
// knob's read-out found under the point and following the knob after one
// wheel notch, the preset name typed through the save field's Value pattern,
// and a click on the SAVE text the interface places handing the name to the
// window's save callback. (Linux: the whole program on the accessibility bus,
// tests/e2e/editor_accessibility_test.cpp.) Skipped without a test display.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/host_shell.h"
#include "tests/support/com_ref.h"
#include "tests/support/xdo_input.h"
#include "tests/ui/editor/main_window_native_fixture.h"
#include "ui/toolkit/accessibility/accessible_tree.h"
#include "ui/toolkit/accessibility/uia/uia_bridge.h"

namespace larkspur::ui {
namespace {

using W = MainWindowItems;

using larkspur::test::Com;

Com<IRawElementProviderSimple> simple(IRawElementProviderFragment* f) {
    Com<IRawElementProviderSimple> s;
    f->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(s.put()));
    return s;
}

std::string name_of(IRawElementProviderFragment* f) {
    VARIANT v;
    VariantInit(&v);
    std::string out = "<none>";
    if (simple(f)->GetPropertyValue(UIA_NamePropertyId, &v) == S_OK && v.vt == VT_BSTR)
        out = utf16_to_utf8(reinterpret_cast<const char16_t*>(v.bstrVal));
    VariantClear(&v);
    return out;
}

long control_type_of(IRawElementProviderFragment* f) {
    VARIANT v;
    VariantInit(&v);
    long out = -1;
    if (simple(f)->GetPropertyValue(UIA_ControlTypePropertyId, &v) == S_OK && v.vt == VT_I4) out = v.lVal;
    VariantClear(&v);
    return out;
}

class MainWindowAccessible : public test::MainWindowOnScreen {
protected:
    MainWindowAccessible() : MainWindowOnScreen("larkspur editor reader test") {}

    // The root's children in tree order.
    std::vector<Com<IRawElementProviderFragment>> children(IRawElementProviderFragment* root) {
        std::vector<Com<IRawElementProviderFragment>> out;
        Com<IRawElementProviderFragment> at;
        root->Navigate(NavigateDirection_FirstChild, at.put());
        while (at) {
            Com<IRawElementProviderFragment> next;
            at->Navigate(NavigateDirection_NextSibling, next.put());
            out.push_back(std::move(at));
            at = std::move(next);
        }
        return out;
    }
};

TEST_F(MainWindowAccessible, ReadTypedAndSavedThroughUiAutomation) {
    if (!larkspur::test::XdoInput::available()) GTEST_SKIP() << "xdotool is missing";
    std::vector<std::string> saved;
    window_->save_preset.set_handler([&](SharedText name) { saved.push_back(std::string(name.str())); });
    Com<IRawElementProviderFragmentRoot> root(uia::root_provider(*adapter_));
    ASSERT_TRUE(root);
    Com<IRawElementProviderFragment> root_fragment;
    ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragment),
                                   reinterpret_cast<void**>(root_fragment.put())),
              S_OK);

    std::set<std::string> texts;
    Com<IRawElementProviderFragment> field, save;
    for (auto& child : children(root_fragment.get())) {
        const std::string name = name_of(child.get());
        const long type = control_type_of(child.get());
        if (type == uia::text_control_type) texts.insert(name);
        if (type == uia::edit_control_type)
            field = std::move(child);
        else if (name == "SAVE")
            save = std::move(child);
    }
    for (const char* text : {"DELAY", "SIDECHAIN", "MOTION", "DELAY ENVELOPES", "STEREO ECHO", "BYPASS",
                             "TIME", "FEEDBACK", "LOW CUT", "MODE", "SAVE AS\u2026"})
        EXPECT_EQ(texts.count(text), 1u) << text;
    ASSERT_TRUE(field) << "no edit field";
    ASSERT_TRUE(save) << "no SAVE text";

    // The TIME knob's read-out, found under the point where it is drawn.
    const paint::PointF o = native_->screen_origin();
    const RectF r = window_rect(node_of<&W::time_knob, &KnobCell<TimeKnob>::value_text>);
    const int x = int(o.x + r.x + r.width / 2), y = int(o.y + r.y + r.height / 2);
    Com<IRawElementProviderFragment> readout;
    ASSERT_EQ(root->ElementProviderFromPoint(x, y, readout.put()), S_OK);
    ASSERT_TRUE(readout);
    EXPECT_EQ(name_of(readout.get()), "300 ms");
    // One wheel notch there turns the knob down a step (0.1414 - 0.02 of the
    // range: 20 + 1980 x 0.1214 ms); the same provider says the new text.
    at(middle(r), "click 4");
    EXPECT_TRUE(pump_until([&] { return name_of(readout.get()) == "260 ms"; })) << name_of(readout.get());

    // The name typed through the Value pattern is the window's save name; the
    // SAVE click hands it to the save callback.
    Com<IValueProvider> value;
    ASSERT_EQ(simple(field.get())
                  ->GetPatternProvider(uia::value_pattern, reinterpret_cast<IUnknown**>(value.put())),
              S_OK);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->SetValue(L"Night Drive"), S_OK);
    EXPECT_EQ(window_->save_name.get_untracked(), "Night Drive");
    UiaRect box{};
    ASSERT_EQ(save->get_BoundingRectangle(&box), S_OK);
    // The rectangle is the screen's; the pointer goes to the window's point.
    at({float(box.left + box.width / 2) - o.x, float(box.top + box.height / 2) - o.y}, "click 1");
    EXPECT_TRUE(pump_until([&] { return !saved.empty(); })) << "no save arrived";
    EXPECT_EQ(saved, std::vector<std::string>{"Night Drive"});
}

} // namespace
} // namespace larkspur::ui
#endif
