// Who the plugin is: the identity constants that name the command, the JACK
// client and the plugin-format descriptor, the one audio layout it offers, and
// the descriptor record itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace larkspur {

inline constexpr std::string_view kPluginName = "Kelvar Larkspur Neo";
inline constexpr std::string_view kPluginVendor = "Kelvar Audio";
inline constexpr std::string_view kPluginId = "com.kelvar.larkspur.neo";
inline constexpr std::string_view kPluginVersion = "0.2.0";
inline constexpr std::string_view kPluginDescription = "Delay estéreo con ducking por sidechain";
inline constexpr std::string_view kPluginHomePage = "https://kelvar.audio/larkspur-neo";
inline constexpr std::string_view kPluginManual = "https://kelvar.audio/larkspur-neo/manual";
inline constexpr auto kPluginFeatures = std::to_array<std::string_view>({"audio-effect", "stereo", "delay"});

// ---- Audio layout -----------------------------------------------------------

// One bus of the layout: its channel count and name.
struct AudioPort {
    std::uint32_t channels = 0;
    std::string_view name;
};

struct AudioLayout {
    std::string_view name;
    AudioPort main_input;
    AudioPort main_output;
    // At most one auxiliary input; channels 0 means none.
    AudioPort aux_input;
};

// The layouts the plugin offers, numbered from 1 on the command line.
inline constexpr auto kAudioLayouts = std::to_array<AudioLayout>({
    {"Larkspur", {2, "In"}, {2, "Out"}, {2, "Sidechain"}},
});

// ---- Plugin-format descriptor -------------------------------------------------
// Declared here with the plugin format's field order and types (format version
// 1.2.2) so a wrapper can hand the record out as it is. The program exports no
// plugin entry; the record is built and tested only.

struct ClapVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

inline constexpr ClapVersion kClapVersion = {1, 2, 2};

struct ClapPluginDescriptor {
    ClapVersion clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Null-terminated list.
    const char* const* features;
};

// Owns the zero-terminated copies that `record` points into; not copyable or
// movable because the record holds addresses of its own members.
class PluginDescriptor {
public:
    PluginDescriptor();
    PluginDescriptor(const PluginDescriptor&) = delete;
    PluginDescriptor& operator=(const PluginDescriptor&) = delete;

    const ClapPluginDescriptor& record() const { return record_; }

private:
    std::string id_, name_, vendor_, url_, manual_url_, version_, description_;
    std::array<std::string, kPluginFeatures.size()> features_;
    std::array<const char*, kPluginFeatures.size() + 1> feature_list_{};
    ClapPluginDescriptor record_{};
};

std::unique_ptr<PluginDescriptor> build_plugin_descriptor();

} // namespace larkspur
