// The ALSA backend (being written; fails to start for now).
#include "host/backends/backend_support.h"

namespace larkspur::backends {
namespace {
class StubBackend final : public AudioBackend {
public:
    const char* name() const override { return "ALSA"; }
    Result<void> start(const BackendConfig&, BackendLogger) override {
        return make_error("the ALSA backend is not available in this build");
    }
    double sample_rate() const override { return 48000.0; }
    std::uint32_t max_block_size() const override { return 512; }
    RunEnd run(const BackendCallbacks&) override { return RunEnd::stopped; }
    void stop() override {}
};
} // namespace
std::unique_ptr<AudioBackend> make_system_backend() { return std::make_unique<StubBackend>(); }
} // namespace larkspur::backends
