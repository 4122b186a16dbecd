// The editor's UI thread is process-wide: it is ended once, after every test,
// as the program ends it after its last session, and so are the drop targets'
// threads, so that no thread of the editor still reads its connection while
// the program's static objects go.
#include <gtest/gtest.h>

#include "editor_kit/drop_target.h"
#include "editor_kit/editor_kit.h"

namespace {

class UiThreadEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        larkspur::editor::shutdown_ui_thread();
        larkspur::editor::shutdown_drop_targets();
    }
};

const auto* const kUiThreadEnvironment = ::testing::AddGlobalTestEnvironment(new UiThreadEnvironment);

} // namespace
