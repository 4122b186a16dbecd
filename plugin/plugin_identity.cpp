/*
 * Copies the identity constants into strings the object owns and fills a C-style record with
 * pointers into them, so the record is valid only while its PluginDescriptor lives.
 */
#include "plugin/plugin_identity.h"

namespace larkspur {

PluginDescriptor::PluginDescriptor()
    : id_(kPluginId), name_(kPluginName), vendor_(kPluginVendor), url_(kPluginHomePage),
      manual_url_(kPluginManual), version_(kPluginVersion), description_(kPluginDescription) {
    for (std::size_t i = 0; i < kPluginFeatures.size(); ++i) {
        features_[i] = std::string(kPluginFeatures[i]);
        // Taken after the assignment, which may move the characters.
        feature_list_[i] = features_[i].c_str();
    }
    // With three features this is index 3, the end mark for a reader that gets no count.
    feature_list_[kPluginFeatures.size()] = nullptr;
    record_.clap_version = kClapVersion;
    record_.id = id_.c_str();
    record_.name = name_.c_str();
    record_.vendor = vendor_.c_str();
    record_.url = url_.c_str();
    record_.manual_url = manual_url_.c_str();
    record_.support_url = nullptr;
    record_.version = version_.c_str();
    record_.description = description_.c_str();
    record_.features = feature_list_.data();
}

std::unique_ptr<PluginDescriptor> build_plugin_descriptor() {
    return std::make_unique<PluginDescriptor>();
}

} // namespace larkspur
