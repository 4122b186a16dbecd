// A UI Automation client in a process of its own, for the cross-process
// test: reads the window given by its handle through the system's client
// functions (the node of the window, its children with their names and
// control types) and writes one line per element to the file it is given.
// The client functions are loaded at run time and declared here from their
// documented forms (MinGW's headers do not offer them).
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Node = struct NodeHandle*;
enum class TreeScope : int { element = 1 };
struct Condition {
    int type; // 0: true
};
struct CacheRequest {
    Condition* view_condition;
    TreeScope scope;
    int* properties;
    int property_count;
    int* patterns;
    int pattern_count;
    int element_mode; // 1: full
};
constexpr int first_child = 3, next_sibling = 1;
constexpr int name_property = 30005, control_type_property = 30003;

using NodeFromHandle = HRESULT(WINAPI*)(HWND, Node*);
using GetPropertyValue = HRESULT(WINAPI*)(Node, int, VARIANT*);
using Navigate = HRESULT(WINAPI*)(Node, int, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
using NodeFromVariant = HRESULT(WINAPI*)(VARIANT*, Node*);
using NodeRelease = BOOL(WINAPI*)(Node);

std::string narrow(const wchar_t* w) {
    std::string out;
    for (; w && *w; ++w) out += *w < 0x80 ? char(*w) : '?';
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    HWND hwnd = reinterpret_cast<HWND>(std::strtoull(argv[1], nullptr, 10));
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 2;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
    auto from_handle =
        reinterpret_cast<NodeFromHandle>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeFromHandle")));
    auto get = reinterpret_cast<GetPropertyValue>(
        reinterpret_cast<void*>(GetProcAddress(core, "UiaGetPropertyValue")));
    auto navigate = reinterpret_cast<Navigate>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNavigate")));
    auto from_variant = reinterpret_cast<NodeFromVariant>(
        reinterpret_cast<void*>(GetProcAddress(core, "UiaHUiaNodeFromVariant")));
    auto release =
        reinterpret_cast<NodeRelease>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeRelease")));
    if (!from_handle || !get || !navigate || !from_variant || !release) {
        std::fprintf(out, "error client functions missing\n");
        return 1;
    }
    auto describe = [&](const char* what, Node node) {
        VARIANT name, type;
        VariantInit(&name);
        VariantInit(&type);
        HRESULT hn = get(node, name_property, &name);
        HRESULT ht = get(node, control_type_property, &type);
        std::fprintf(out, "%s %ld %s (0x%lx 0x%lx)\n", what, type.vt == VT_I4 ? long(type.lVal) : -1L,
                     name.vt == VT_BSTR ? narrow(name.bstrVal).c_str() : "<none>", long(hn), long(ht));
        VariantClear(&name);
        VariantClear(&type);
    };
    Node root = nullptr;
    HRESULT hr = from_handle(hwnd, &root);
    if (FAILED(hr) || !root) {
        std::fprintf(out, "error no node for the window 0x%lx\n", long(hr));
        return 1;
    }
    describe("root", root);
    Condition all{0};
    int props[1] = {name_property};
    CacheRequest request{&all, TreeScope::element, props, 1, nullptr, 0, 1};
    Node at = root;
    int direction = first_child;
    // The editor's window has a few hundred texts at most.
    for (int guard = 0; guard < 1000; ++guard) {
        SAFEARRAY* data = nullptr;
        BSTR structure = nullptr;
        hr = navigate(at, direction, &all, &request, &data, &structure);
        if (structure) SysFreeString(structure);
        if (FAILED(hr)) {
            std::fprintf(out, "error navigate 0x%lx\n", long(hr));
            break;
        }
        if (!data) break;
        LONG index[2] = {0, 0};
        VARIANT v;
        VariantInit(&v);
        SafeArrayGetElement(data, index, &v);
        Node next = nullptr;
        from_variant(&v, &next);
        VariantClear(&v);
        SafeArrayDestroy(data);
        if (!next) break;
        describe("child", next);
        if (at != root) release(at);
        at = next;
        direction = next_sibling;
    }
    if (at != root) release(at);
    release(root);
    std::fprintf(out, "end\n");
    std::fclose(out);
    CoUninitialize();
    return 0;
}
