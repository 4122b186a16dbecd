/*
 * Implements the host's editor interface with a real window. create builds the editor kit and the
 * context through which the editor reaches the host, open starts the window run and then connects
 * the host's notices to its session, and close undoes this in reverse. The host is kept by
 * pointer, so it must outlive this object.
 */
#include "host/editor_window_host.h"

#include <optional>

#include "editor_kit/editor_kit.h"
#include "editor_kit/ui_thread.h"
#include "host/gui_context.h"

namespace larkspur::host {
namespace {

class WindowEditor final : public HostEditor {
public:
    ~WindowEditor() override { close(); }

    void create(LarkspurPlugin& plugin, StandaloneHost& host) override {
        host_ = &host;
        // The kit comes first because the context shares its parameter set.
        kit_ = editor::make_editor_kit(plugin);
        context_ = std::make_shared<StandaloneGuiContext>(kit_->params, host.editor_changes(),
                                                          host.state_channel(), editor::EditorTime::system());
    }

    Result<void> open() override {
        if (!kit_) {
            return make_error("the editor was not created");
        }
        Result<void> opened = run_.open(*kit_, context_);
        if (!opened.ok()) {
            return opened;
        }
        // The session is attached before the host learns of the listener.
        notices_.attach(run_.session());
        host_->set_listener(&notices_);
        return {};
    }

    bool wait_for_close(std::chrono::milliseconds limit) override { return run_.wait_for_close(limit); }

    void close() override {
        // The notices are cut off before the run is closed, so none can reach a session that is
        // going away. The null test covers an editor that was never created.
        if (host_ != nullptr) {
            host_->set_listener(nullptr);
        }
        notices_.detach();
        run_.close();
    }

private:
    StandaloneHost* host_ = nullptr;
    std::optional<editor::EditorKit> kit_;
    std::shared_ptr<StandaloneGuiContext> context_;
    EditorNotices notices_;
    editor::EditorWindowRun run_;
};

} // namespace

std::unique_ptr<HostEditor> make_window_editor() {
    return std::make_unique<WindowEditor>();
}

} // namespace larkspur::host
