// The Windows bridge's providers answered in-process, on a real window under
// the test display: nothing is made before a client's WM_GETOBJECT; then the
// fragment tree holds the window's accessible items in tree order with
// their control types, names, bounds and focus, the Value pattern sets the
// field's bound text, a label change and a dynamic-node instance show up in
// the same providers, and a provider whose item or window is gone answers
// "not available"; and a client in another process reads the same tree.
// Skipped when no test display is set.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "tests/support/com_ref.h"
#include "tests/support/display_lock.h"
#include "tests/ui/toolkit/accessibility/reader_sample.h"
#include "ui/toolkit/window/accessibility_bridge.h"
#include "ui/toolkit/accessibility/accessible_tree.h"
#include "ui/toolkit/accessibility/uia/uia_bridge.h"
#include "ui/toolkit/core/event_loop.h"
#include "ui/toolkit/tree/ui_globals.h"
#include "ui/toolkit/window/ui_window.h"
#include "ui/toolkit/window/native_window.h"
#include "ui/toolkit/tree/window_adapter.h"

namespace larkspur::ui {
namespace {

using larkspur::test::Com;

Com<IRawElementProviderFragment> navigate(IRawElementProviderFragment* from, NavigateDirection d) {
    Com<IRawElementProviderFragment> out;
    EXPECT_EQ(from->Navigate(d, out.put()), S_OK);
    return out;
}

Com<IRawElementProviderSimple> simple(IRawElementProviderFragment* f) {
    Com<IRawElementProviderSimple> s;
    EXPECT_EQ(f->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(s.put())),
              S_OK);
    return s;
}

struct Property {
    HRESULT hr = E_FAIL;
    VARIANT value;
    Property() { VariantInit(&value); }
    ~Property() { VariantClear(&value); }
};

long int_property(IRawElementProviderFragment* f, PROPERTYID id) {
    Property p;
    p.hr = simple(f)->GetPropertyValue(id, &p.value);
    EXPECT_EQ(p.hr, S_OK);
    return p.value.vt == VT_I4 ? p.value.lVal : -1;
}

std::string text_property(IRawElementProviderFragment* f, PROPERTYID id) {
    Property p;
    p.hr = simple(f)->GetPropertyValue(id, &p.value);
    if (p.hr != S_OK || p.value.vt != VT_BSTR) return "<none>";
    return utf16_to_utf8(reinterpret_cast<const char16_t*>(p.value.bstrVal));
}

bool bool_property(IRawElementProviderFragment* f, PROPERTYID id) {
    Property p;
    p.hr = simple(f)->GetPropertyValue(id, &p.value);
    return p.value.vt == VT_BOOL && p.value.boolVal == VARIANT_TRUE;
}

bool same(IUnknown* a, IUnknown* b) {
    Com<IUnknown> ia, ib;
    if (!a || !b) return a == b;
    a->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(ia.put()));
    b->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(ib.put()));
    return ia.get() == ib.get();
}

class UiaProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        // A shown window with the focus on the desktop every test program shares.
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        ASSERT_TRUE(ui_backend_ensure().ok());
        root_ = make_root_component<sample::ReaderWindow>();
        auto made = root_.as<sample::ReaderWindow>().globals->window_adapter();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        adapter_ = made.value();
        native_ = native::native_window_of(*adapter_);
        ASSERT_NE(native_, nullptr);
        auto loop = native::NativeLoop::current();
        ASSERT_TRUE(loop.ok()) << loop.error();
        loop_ = loop.value();
        adapter_->show();
        ASSERT_TRUE(pump_until([&] { return native_->frames_rendered() > 0; }, 5000));
        hwnd_ = reinterpret_cast<HWND>(adapter_->native_handle().window);
    }
    void TearDown() override {
        if (adapter_) adapter_->hide();
        root_.reset();
        adapter_.reset();
        lock_.reset();
    }
    template <class Done> bool pump_until(Done done, int timeout_ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        EventLoop& loop = EventLoop::current();
        while (true) {
            loop.run_pending();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_->run_once(20);
        }
    }
    void settle() {
        pump_until([] { return false; }, 100);
    }
    sample::ReaderWindow& window() { return root_.as<sample::ReaderWindow>(); }

    std::optional<test::DisplayLock> lock_;
    ComponentRef root_;
    Rc<WindowAdapter> adapter_;
    native::NativeWindow* native_ = nullptr;
    native::NativeLoop* loop_ = nullptr;
    HWND hwnd_ = nullptr;
};

TEST_F(UiaProviderTest, NothingIsMadeUntilAClientAsksThenTheRootAnswers) {
    AccessibilityBridge* bridge = accessibility_bridge_of(*adapter_);
    ASSERT_NE(bridge, nullptr);
    settle();
    EXPECT_FALSE(bridge->active());
    // Another object id (the old accessibility interface's client area) makes nothing either.
    SendMessageW(hwnd_, WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT));
    EXPECT_FALSE(bridge->active());
    LRESULT answer = SendMessageW(hwnd_, WM_GETOBJECT, 0, LPARAM(uia::root_object_id));
    EXPECT_NE(answer, 0) << "the automation root was not handed out";
    EXPECT_TRUE(bridge->active());
}

TEST_F(UiaProviderTest, FragmentTreePatternsAndChanges) {
    Com<IRawElementProviderFragmentRoot> root(uia::root_provider(*adapter_));
    ASSERT_TRUE(root);
    Com<IRawElementProviderFragment> root_fragment;
    ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragment),
                                   reinterpret_cast<void**>(root_fragment.put())),
              S_OK);
    EXPECT_EQ(int_property(root_fragment.get(), UIA_ControlTypePropertyId), uia::window_control_type);
    EXPECT_EQ(text_property(root_fragment.get(), UIA_NamePropertyId), "Reader sample");
    Com<IRawElementProviderSimple> host;
    ASSERT_EQ(simple(root_fragment.get())->get_HostRawElementProvider(host.put()), S_OK);
    EXPECT_TRUE(host) << "the window's own provider hosts the root";

    // Tree order: the status text, then the field; no third before the hint shows.
    Com<IRawElementProviderFragment> status = navigate(root_fragment.get(), NavigateDirection_FirstChild);
    ASSERT_TRUE(status);
    EXPECT_EQ(int_property(status.get(), UIA_ControlTypePropertyId), uia::text_control_type);
    EXPECT_EQ(text_property(status.get(), UIA_NamePropertyId), "Ready");
    EXPECT_FALSE(bool_property(status.get(), UIA_IsKeyboardFocusablePropertyId));
    Com<IRawElementProviderFragment> field = navigate(status.get(), NavigateDirection_NextSibling);
    ASSERT_TRUE(field);
    EXPECT_EQ(int_property(field.get(), UIA_ControlTypePropertyId), uia::edit_control_type);
    EXPECT_EQ(text_property(field.get(), UIA_NamePropertyId), "Preset name");
    EXPECT_TRUE(bool_property(field.get(), UIA_IsKeyboardFocusablePropertyId));
    EXPECT_TRUE(bool_property(field.get(), UIA_IsEnabledPropertyId));
    EXPECT_FALSE(navigate(field.get(), NavigateDirection_NextSibling));
    EXPECT_TRUE(same(navigate(field.get(), NavigateDirection_PreviousSibling).get(), status.get()));
    EXPECT_TRUE(same(navigate(field.get(), NavigateDirection_Parent).get(), root_fragment.get()));
    EXPECT_TRUE(same(navigate(root_fragment.get(), NavigateDirection_LastChild).get(), field.get()));

    // Bounds in screen pixels; a point inside the field finds the field.
    paint::PointF origin = native_->screen_origin();
    UiaRect r{};
    ASSERT_EQ(status->get_BoundingRectangle(&r), S_OK);
    EXPECT_EQ(r.left, origin.x + 20);
    EXPECT_EQ(r.top, origin.y + 20);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 24);
    Com<IRawElementProviderFragment> hit;
    ASSERT_EQ(root->ElementProviderFromPoint(origin.x + 30, origin.y + 70, hit.put()), S_OK);
    EXPECT_TRUE(same(hit.get(), field.get()));

    // Only the field offers the Value pattern; setting it reaches the bound text.
    Com<IUnknown> none;
    EXPECT_EQ(simple(status.get())->GetPatternProvider(uia::value_pattern, none.put()), S_OK);
    EXPECT_FALSE(none);
    Com<IValueProvider> value;
    ASSERT_EQ(simple(field.get())
                  ->GetPatternProvider(uia::value_pattern, reinterpret_cast<IUnknown**>(value.put())),
              S_OK);
    ASSERT_TRUE(value);
    BOOL read_only = TRUE;
    EXPECT_EQ(value->get_IsReadOnly(&read_only), S_OK);
    EXPECT_FALSE(read_only);
    EXPECT_EQ(value->SetValue(L"My Preset"), S_OK);
    EXPECT_EQ(window().name.text.get_untracked(), "My Preset");
    BSTR now = nullptr;
    ASSERT_EQ(value->get_Value(&now), S_OK);
    EXPECT_EQ(utf16_to_utf8(reinterpret_cast<const char16_t*>(now)), "My Preset");
    SysFreeString(now);

    // Focus through the provider is the window's focus.
    EXPECT_EQ(field->SetFocus(), S_OK);
    EXPECT_TRUE(window().name.has_focus.get_untracked());
    Com<IRawElementProviderFragment> focused;
    ASSERT_EQ(root->GetFocus(focused.put()), S_OK);
    EXPECT_TRUE(same(focused.get(), field.get()));
    EXPECT_TRUE(bool_property(field.get(), UIA_HasKeyboardFocusPropertyId));
    EXPECT_EQ(status->SetFocus(), uia::invalid_operation) << "a text takes no focus";

    // A label change keeps its provider; the hint's instance comes last and
    // goes again, and its provider then answers "not available".
    window().status.text.set("Level 2");
    window().show_hint.set(true);
    settle();
    EXPECT_EQ(text_property(status.get(), UIA_NamePropertyId), "Level 2");
    Com<IRawElementProviderFragment> hint = navigate(root_fragment.get(), NavigateDirection_LastChild);
    ASSERT_TRUE(hint);
    EXPECT_EQ(text_property(hint.get(), UIA_NamePropertyId), "SAVE AS");
    SAFEARRAY* id_field = nullptr;
    SAFEARRAY* id_hint = nullptr;
    ASSERT_EQ(field->GetRuntimeId(&id_field), S_OK);
    ASSERT_EQ(hint->GetRuntimeId(&id_hint), S_OK);
    LONG at = 1;
    int a = 0, b = 0;
    SafeArrayGetElement(id_field, &at, &a);
    SafeArrayGetElement(id_hint, &at, &b);
    EXPECT_NE(a, b);
    SafeArrayDestroy(id_field);
    SafeArrayDestroy(id_hint);
    window().show_hint.set(false);
    settle();
    Property gone;
    EXPECT_EQ(simple(hint.get())->GetPropertyValue(UIA_NamePropertyId, &gone.value),
              uia::element_not_available);
    EXPECT_TRUE(same(navigate(root_fragment.get(), NavigateDirection_LastChild).get(), field.get()));

    // Once the window is gone every provider says so.
    adapter_->hide();
    root_.reset();
    adapter_.reset();
    Property after;
    EXPECT_EQ(simple(field.get())->GetPropertyValue(UIA_NamePropertyId, &after.value),
              uia::element_not_available);
    Com<IRawElementProviderFragment> nothing;
    EXPECT_EQ(root_fragment->Navigate(NavigateDirection_FirstChild, nothing.put()),
              uia::element_not_available);
}

// A client in its own process, through the system's client side (the
// window's node, then navigation with a property cache).
TEST_F(UiaProviderTest, ClientInAnotherProcessReadsTheTree) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir.resize(dir.find_last_of(L"\\/") + 1);
    std::wstring client = dir + L"uia_client.exe";
    std::wstring out_file = dir + L"uia_client_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    std::wstring command = L"\"" + client + L"\" " +
                           std::to_wstring(reinterpret_cast<std::uintptr_t>(hwnd_)) + L" \"" + out_file +
                           L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    bool ended = pump_until([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
    if (!ended) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    ASSERT_TRUE(ended);
    std::string lines;
    if (FILE* f = _wfopen(out_file.c_str(), L"r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, f)) lines += buf;
        fclose(f);
    }
    DeleteFileW(out_file.c_str());
    // The window node is the root provider merged with the window's own; its
    // children are the status text and the field, in tree order.
    EXPECT_EQ(lines, "root 50032 Reader sample (0x0 0x0)\n"
                     "child 50020 Ready (0x0 0x0)\n"
                     "child 50004 Preset name (0x0 0x0)\n"
                     "end\n");
}

} // namespace
} // namespace larkspur::ui
#endif
