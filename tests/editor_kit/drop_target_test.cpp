/*
 * Checks the file-drop code without a window or a real drag. Text in URI-list form is parsed into
 * local paths, one path is picked from a list, and a handler is called directly with a path, as a
 * drop would end. The switches test works on the environment of the whole process, so it puts back
 * what it found before it returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_kit/drop_target.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace larkspur::editor {
namespace {

TEST(DropTargetFiles, TheFirstFileIsTheOneThatCounts) {
    const std::vector<fs::path> three{fs::path("/a/one.wav"), fs::path("/b/two.wav"),
                                      fs::path("/c/three.wav")};
    EXPECT_EQ(first_file(three), fs::path("/a/one.wav"));
    // With no files there is no path to return, so callers have to test the result before using
    // it.
    EXPECT_EQ(first_file(std::vector<fs::path>{}), std::nullopt);
}

TEST(DropTargetFiles, AUriListGivesItsLocalFilesInOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> files; // generic form
    };
    // Each line stands or falls alone: the http line is skipped and the file after it still comes
    // through. Escapes are decoded once, so "space%25" gives "space%". An escape that is not
    // hexadecimal (%zz), cut short (%2) or a NUL (%00) drops its whole line.
    const Case cases[] = {
        {"file:///tmp/a.wav\r\nfile:///tmp/b.wav\r\n", {"/tmp/a.wav", "/tmp/b.wav"}},
        {"file:///tmp/no-final-newline", {"/tmp/no-final-newline"}},
        {"# a comment\nfile://localhost/home/u/x.txt\n", {"/home/u/x.txt"}},
        {"file:///tmp/with%20space%25.wav\n", {"/tmp/with space%.wav"}},
        {"file:///tmp/%C3%B1and%C3%BA\n",
         {"/tmp/\xc3\xb1"
          "and\xc3\xba"}},
        {"http://example.invalid/x.wav\nfile:///tmp/after.wav\n", {"/tmp/after.wav"}},
        {"file://otherhost/tmp/remote.wav\n", {}},
        {"file:///tmp/bad%zzescape\nfile:///tmp/bad%2\nfile:///tmp/nul%00x\n", {}},
        {"FILE:///tmp/upper\n", {"/tmp/upper"}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const fs::path& p : file_paths_from_uri_list(c.text)) {
            // The cast turns UTF-8 bytes into plain chars for comparison; the temporary string
            // lives until push_back has copied them.
            got.push_back(reinterpret_cast<const char*>(p.generic_u8string().c_str()));
        }
#ifdef _WIN32
        // "/tmp/a" has no drive there; the list is parsed all the same.
#endif
        EXPECT_EQ(got, c.files) << c.text;
    }
}

TEST(DropTargetFiles, FileUrisRoundTrip) {
    const fs::path odd = fs::path(u8"/tmp/a b%c/ñ#?.wav");
    const std::string uri = file_uri(odd);
    // The percent sign itself must become %25: left bare, "%c/" would read back as a broken escape
    // and the line would be lost.
    EXPECT_EQ(uri.rfind("file:///tmp/a%20b%25c/", 0), 0u) << uri;
    const auto back = file_paths_from_uri_list(uri + "\r\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].generic_u8string() == odd.generic_u8string());
}

TEST(DropTargetSwitches, AnyValueEvenEmptySwitchesOn) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{kNoDropVariable, platform::get_env(kNoDropVariable)},
                 {kDropNoOleVariable, platform::get_env(kDropNoOleVariable)},
                 {kDropNoSubclassVariable, platform::get_env(kDropNoSubclassVariable)}};
    // Clearing comes after all three values are saved. The checks below are EXPECTs, which do not
    // return early, so the restoring loop is reached even when one fails.
    for (auto& s : saved) platform::set_env(s.name, std::nullopt);

    DropSwitches none = drop_switches_from_env();
    EXPECT_FALSE(none.no_drop || none.no_ole || none.no_subclass);

    platform::set_env(kDropNoOleVariable, "0");
    platform::set_env(kDropNoSubclassVariable, "yes");
    DropSwitches both = drop_switches_from_env();
    EXPECT_TRUE(both.no_ole);
    EXPECT_TRUE(both.no_subclass);
    EXPECT_FALSE(both.no_drop);

    platform::set_env(kNoDropVariable, "");
    // Some platforms drop empty variables from the environment altogether.
    if (platform::get_env(kNoDropVariable).has_value()) {
        EXPECT_TRUE(drop_switches_from_env().no_drop);
    }
    for (auto& s : saved) platform::set_env(s.name, s.value);
}

TEST(DropTargetHandler, TheEditorsHandlerKeepsTheListAndDiscardsThePath) {
    auto pending = std::make_shared<PendingChanges>();
    DropHandler handler = editor_drop_handler(pending);
    // One reference is the test's, the other the handler's: the handler keeps the list alive by
    // itself.
    EXPECT_EQ(pending.use_count(), 2);
    (*handler)(fs::path("/tmp/dropped.wav"));
    EXPECT_TRUE(pending->with([](auto& l) { return l.empty(); }));
    handler.reset();
    EXPECT_EQ(pending.use_count(), 1);
}

TEST(DropTargetRegistration, ANullOrForeignHandleRegistersNothing) {
    int calls = 0;
    DropHandler handler = make_drop_handler([&](const fs::path&) { ++calls; });
    EXPECT_FALSE(register_drop_target(ui::NativeWindowHandle{}, handler, {}));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace larkspur::editor
