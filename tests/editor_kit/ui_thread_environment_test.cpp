// The editor's UI thread is process-wide: it is ended once, after every test,
// as the program ends it after its last session.
#include <gtest/gtest.h>

#include "editor_kit/editor_kit.h"

namespace {

class UiThreadEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { larkspur::editor::shutdown_ui_thread(); }
};

const auto* const kUiThreadEnvironment = ::testing::AddGlobalTestEnvironment(new UiThreadEnvironment);

} // namespace
