// The Windows drop target: the OLE object against data objects of our own
// (a shell file list, plain text), the WM_DROPFILES subclass on a real window,
// registration once per window, and an OLE drag and drop through the system.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor_kit/drop_target.h"
#include "editor_kit/win32/win32_drop_target.h"
#include "tests/support/display_lock.h"

#include <shlobj.h> // DROPFILES

namespace fs = std::filesystem;

namespace larkspur::editor {
namespace {

using win32::DropTarget;

// A shell drop list (DROPFILES and the wide names, double-zero ended).
HGLOBAL make_hdrop(const std::vector<std::wstring>& files) {
    // One extra unit for the null that ends the whole list, then each name with its own null.
    // Names of 5 and 3 units need 1 + 6 + 4 = 11 wchar_t after the header.
    std::size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    // GHND gives movable, zero-filled memory, so the header fields not set below read as zero.
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    // A byte offset from the start of the header, not a pointer: the names begin right behind the
    // structure.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    for (const auto& f : files) {
        // wcscpy writes the name and its null, and the step below moves past both. With no files
        // the loop is skipped and only the closing null is written.
        wcscpy(out, f.c_str());
        out += f.size() + 1;
    }
    *out = L'\0';
    GlobalUnlock(mem);
    // The caller gets the handle unlocked and owns it until it passes it on to a receiver that
    // frees it.
    return mem;
}

// A data object offering either a file list or only text.
class FakeData final : public IDataObject {
public:
    // The list alone decides what is offered: with names only CF_HDROP is answered, with an empty
    // list only CF_UNICODETEXT.
    explicit FakeData(std::vector<std::wstring> files) : files_(std::move(files)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            // COM has every successful query hand out a counted reference, which the receiver
            // gives back with Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counting starts at 1 for the test itself, and Release never deletes, because the tests keep
    // this object on the stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        // Counted before the format is looked at, so refused requests count too. The OLE drag test
        // reads it to tell whether the target was reached at all.
        ++get_data_calls;
        // tymed is a set of bits, so a caller that accepts global memory among other media is
        // still served.
        if (f->cfFormat == CF_HDROP && (f->tymed & TYMED_HGLOBAL) && !files_.empty()) {
            m->tymed = TYMED_HGLOBAL;
            m->hGlobal = make_hdrop(files_);
            // A null here makes the receiver own the memory, which ReleaseStgMedium then frees.
            // That is why each call builds a fresh block.
            m->pUnkForRelease = nullptr;
            return S_OK;
        }
        if (f->cfFormat == CF_UNICODETEXT && files_.empty()) {
            m->tymed = TYMED_HGLOBAL;
            // Zeroed memory reads as an empty wide string; the tests need the format, not the
            // words.
            m->hGlobal = GlobalAlloc(GHND, 16);
            m->pUnkForRelease = nullptr;
            return S_OK;
        }
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        // The same choice as in GetData, but without looking at the medium.
        const bool files = f->cfFormat == CF_HDROP && !files_.empty();
        const bool text = f->cfFormat == CF_UNICODETEXT && files_.empty();
        return files || text ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    int get_data_calls = 0;

private:
    std::vector<std::wstring> files_;
    ULONG refs_ = 1;
};

// The handler keeps a pointer to this object, so it has to stay in place and outlive every drop
// made through that handler.
struct Recorded {
    std::vector<fs::path> paths;
    DropHandler handler() {
        return make_drop_handler([this](const fs::path& p) { paths.push_back(p); });
    }
};

const std::vector<std::wstring> kThree{L"C:\\drops\\first.wav", L"C:\\drops\\second.wav",
                                       L"C:\\drops\\third.wav"};

// Walks the object through the order OLE uses: enter, over, drop. The handler must run once, with
// the first of the three names.
TEST(DropTargetWin32Object, ThreeFilesGiveOneCallWithTheFirstPath) {
    Recorded rec;
    DropTarget target(rec.handler());
    FakeData data(kThree);
    DWORD effect = 0;
    EXPECT_EQ(target.DragEnter(&data, MK_LBUTTON, POINTL{1, 2}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    // Cleared between calls, so that a value left by the previous call cannot pass for an answer
    // of the next.
    effect = 0;
    EXPECT_EQ(target.DragOver(MK_LBUTTON, POINTL{3, 4}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    effect = 0;
    EXPECT_EQ(target.Drop(&data, 0, POINTL{3, 4}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(rec.paths, std::vector<fs::path>{fs::path(L"C:\\drops\\first.wav")});
}

// Only DragEnter refuses by format here. DragOver is given no data object and answers copy even
// after a refused enter, and Drop also reports copy while the handler stays uncalled.
TEST(DropTargetWin32Object, TextIsRefusedOnEnterButDroppingItCallsNothing) {
    Recorded rec;
    DropTarget target(rec.handler());
    FakeData text({});
    // Starts as copy, so the refusal has to be written by the call itself.
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(target.DragEnter(&text, 0, POINTL{}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    for (int i = 0; i < 3; ++i) {
        effect = DROPEFFECT_NONE;
        target.DragOver(0, POINTL{}, &effect);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    }
    effect = DROPEFFECT_NONE;
    EXPECT_EQ(target.Drop(&text, 0, POINTL{}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(rec.paths.empty());
    // Null pointers are answered, not followed.
    EXPECT_EQ(target.DragEnter(nullptr, 0, POINTL{}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    // The effect pointer may be null in all three calls, and they still return S_OK.
    EXPECT_EQ(target.DragEnter(&text, 0, POINTL{}, nullptr), S_OK);
    EXPECT_EQ(target.DragOver(0, POINTL{}, nullptr), S_OK);
    EXPECT_EQ(target.Drop(nullptr, 0, POINTL{}, nullptr), S_OK);
    EXPECT_EQ(target.DragLeave(), S_OK);
}

// The target starts with one reference. It lives on the stack, so reaching zero must not delete
// it: the queries further down still use it.
TEST(DropTargetWin32Object, CountsAndInterfaces) {
    DropTarget target(make_drop_handler([](const fs::path&) {}));
    EXPECT_EQ(target.AddRef(), 2u);
    EXPECT_EQ(target.Release(), 1u);
    EXPECT_EQ(target.Release(), 0u);
    EXPECT_EQ(target.Release(), 0u) << "never below zero, and still alive";
    EXPECT_EQ(target.count(), 0u);

    // A non-null start value shows that a refused query clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(target.QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(target.QueryInterface(IID_IDropTarget, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDropTarget*>(&target));
    EXPECT_EQ(target.QueryInterface(IID_IUnknown, &out), S_OK);
    // The count was 0, and the two queries that succeeded added one each; the refused one added
    // nothing.
    EXPECT_EQ(target.count(), 2u);
    EXPECT_EQ(target.QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // As a C caller reaches it, through the table, with no interface id: a
    // missing pointer like a missing out, refused and not read.
    using QueryFn = HRESULT(STDMETHODCALLTYPE*)(IDropTarget*, const IID*, void**);
    IDropTarget* as_com = &target;
    // A COM object begins with a pointer to its function table, and slot 0 is QueryInterface.
    // Calling through it lets the interface id be a null pointer, which the C++ reference
    // parameter cannot express.
    const QueryFn query = (*reinterpret_cast<QueryFn* const*>(as_com))[0];
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(query(as_com, nullptr, &out), E_POINTER);
    EXPECT_EQ(out, nullptr);
}

TEST(DropTargetWin32Object, ALongPathArrivesWhole) {
    // Longer than the 1024 units a fixed buffer would hold.
    std::wstring path = L"C:\\";
    while (path.size() < 1100) path += L"abcdefghij\\";
    // Eleven units are added at a time to the first three, so the loop stops at 3 + 100 * 11 =
    // 1103. Cutting to 1100 also leaves a name that does not end in a backslash.
    path.resize(1100);
    Recorded rec;
    DropTarget target(rec.handler());
    FakeData data({path, L"C:\\second.wav"});
    DWORD effect = 0;
    target.Drop(&data, 0, POINTL{}, &effect);
    // Asserted, because the lines below index the first path.
    ASSERT_EQ(rec.paths.size(), 1u);
    EXPECT_EQ(rec.paths[0].wstring().size(), 1100u);
    EXPECT_EQ(rec.paths[0].wstring(), path);
}

// ---- A real window -------------------------------------------------------------

int g_original_calls = 0;
// Plays the window's own procedure under the subclass. The answer of 42 plus wParam shows both
// that the message came through and that its argument was kept.
LRESULT CALLBACK original_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 5) {
        ++g_original_calls;
        return 42 + static_cast<LRESULT>(wp);
    }
    return DefWindowProcW(w, m, wp, lp);
}

class DropTargetWin32Window : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once but TearDown still runs, which is why TearDown copes with no
        // window and no lock.
        if (!platform::get_env("LARKSPUR_TEST_DISPLAY")) GTEST_SKIP() << "LARKSPUR_TEST_DISPLAY is not set";
        // The drag moves the pointer and puts a topmost window on the shared desktop.
        lock_.emplace();
        ASSERT_TRUE(lock_->acquired()) << "the test display stayed busy";
        // Static, because a class name can be registered only once per process while SetUp runs
        // for each test.
        static ATOM cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = original_proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"LarkspurDropTest";
            return RegisterClassW(&wc);
        }();
        // Created hidden. Sent messages reach it all the same, and only the OLE drag needs it on
        // screen.
        window_ = CreateWindowExW(0, L"LarkspurDropTest", L"drop test", WS_OVERLAPPEDWINDOW, 100, 100, 400,
                                  300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(cls != 0 && window_ != nullptr) << "no window made: error " << GetLastError();
        // The counter is global and would otherwise carry over from the test before.
        g_original_calls = 0;
    }
    void TearDown() override {
        // The window goes while the lock is still held, so the next holder finds the desktop
        // without it.
        if (window_ != nullptr) DestroyWindow(window_);
        lock_.reset();
    }
    ui::NativeWindowHandle handle() const {
        return {ui::NativeWindowHandle::Kind::win32, reinterpret_cast<std::uintptr_t>(window_), nullptr};
    }
    // SendMessageW returns only after the procedure has run, so the results can be read straight
    // away. The receiver of WM_DROPFILES releases the list, so nothing is freed here.
    LRESULT drop_files(const std::vector<std::wstring>& files) {
        return SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(make_hdrop(files)), 0);
    }
    std::optional<test::DisplayLock> lock_;
    HWND window_ = nullptr;
};

TEST_F(DropTargetWin32Window, ShellDropsReachTheHandlerAndOtherMessagesTheWindow) {
    Recorded rec;
    ASSERT_TRUE(register_drop_target(handle(), rec.handler(), {}));
    EXPECT_EQ(drop_files(kThree), 0);
    EXPECT_EQ(rec.paths, std::vector<fs::path>{fs::path(L"C:\\drops\\first.wav")});
    // 42 + 3: the message passed through the subclass with its wParam intact, and the count below
    // shows it did so once.
    EXPECT_EQ(SendMessageW(window_, WM_USER + 5, 3, 0), 45);
    EXPECT_EQ(g_original_calls, 1);
    // OLE registration leaves its mark on the window.
    EXPECT_NE(GetPropW(window_, L"OleDropTargetInterface"), nullptr);
}

TEST_F(DropTargetWin32Window, ASecondRegistrationChangesNothing) {
    Recorded first, second;
    ASSERT_TRUE(register_drop_target(handle(), first.handler(), {}));
    // The refusal leaves the first handler in place, as the drop below shows.
    EXPECT_FALSE(register_drop_target(handle(), second.handler(), {}));
    // With a second subclass the procedure would find itself as the previous
    // one and call itself without end.
    EXPECT_EQ(SendMessageW(window_, WM_USER + 5, 0, 0), 42);
    EXPECT_EQ(g_original_calls, 1);
    drop_files({L"C:\\once.wav"});
    EXPECT_EQ(first.paths, std::vector<fs::path>{fs::path(L"C:\\once.wav")});
    EXPECT_TRUE(second.paths.empty());
}

TEST_F(DropTargetWin32Window, WithoutOleTheShellDropStillWorks) {
    Recorded rec;
    DropSwitches no_ole;
    no_ole.no_ole = true;
    ASSERT_TRUE(register_drop_target(handle(), rec.handler(), no_ole));
    // No OLE mark on the window, so the drop below can only have come through WM_DROPFILES.
    EXPECT_EQ(GetPropW(window_, L"OleDropTargetInterface"), nullptr);
    drop_files({L"C:\\via-shell.wav"});
    EXPECT_EQ(rec.paths, std::vector<fs::path>{fs::path(L"C:\\via-shell.wav")});
}

TEST_F(DropTargetWin32Window, WithBothSwitchesADropDoesNothing) {
    Recorded rec;
    DropSwitches none;
    none.no_ole = true;
    none.no_subclass = true;
    // Success even though neither path is installed: switching both off is not a failure to
    // register.
    ASSERT_TRUE(register_drop_target(handle(), rec.handler(), none));
    HGLOBAL drop = make_hdrop({L"C:\\ignored.wav"});
    SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    // With no subclass the message goes to original_proc and on to the default procedure, so the
    // list stays the test's to free. drop_files would leak it here.
    GlobalFree(drop);
    EXPECT_TRUE(rec.paths.empty());
    EXPECT_EQ(SendMessageW(window_, WM_USER + 5, 1, 0), 43);
}

// A drag and drop through OLE itself: the pointer is put on the window and the
// source drops at once.
class DropAtOnce final : public IDropSource {
public:
    // No reference is added, since the counts below are fixed numbers: the object sits on the
    // stack and outlives DoDragDrop.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        // A few rounds over the window first, then the drop.
        return ++rounds_ < 4 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    int rounds_ = 0;
};

TEST_F(DropTargetWin32Window, AnOleDragOfThreeFilesGivesTheFirst) {
    Recorded rec;
    ASSERT_TRUE(register_drop_target(handle(), rec.handler(), {}));
    ShowWindow(window_, SW_SHOW);
    // Topmost, so that no other window covers the point where the drop will land.
    SetWindowPos(window_, HWND_TOPMOST, 100, 100, 400, 300, SWP_SHOWWINDOW);
    UpdateWindow(window_);
    RECT r{};
    GetWindowRect(window_, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    SetCursorPos(centre.x, centre.y);
    POINT at{};
    GetCursorPos(&at);
    // OLE finds its target by the window under the pointer. Stopping here keeps the drag from
    // dropping files on some other program.
    ASSERT_EQ(WindowFromPoint(at), window_) << "the pointer could not be put on the window";

    FakeData data(kThree);
    DropAtOnce source;
    DWORD effect = DROPEFFECT_NONE;
    // Runs its own message loop and returns only after the drop or a cancel, having called the
    // registered target on the way.
    const HRESULT hr = DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
    // A drop target OLE never reaches is the fault this test is for.
    EXPECT_GT(data.get_data_calls, 0) << "OLE never asked our drop target for the data";
    // A success code of its own, not S_OK. It tells that the source dropped; the effect tells what
    // the target made of it.
    EXPECT_EQ(hr, DRAGDROP_S_DROP) << std::hex << hr;
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(rec.paths, std::vector<fs::path>{fs::path(L"C:\\drops\\first.wav")});
}

} // namespace
} // namespace larkspur::editor
#endif
