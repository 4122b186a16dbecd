/*
 * Pins the identity that hosts see and the plugin's single audio layout, so a changed id, text or
 * channel count fails here. One test reads the built descriptor record, the other the constant
 * layout table, and neither depends on the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/plugin_identity.h"

using namespace larkspur;

TEST(PluginIdentity, DescriptorCarriesTheIdentity) {
    auto d = build_plugin_descriptor();
    const ClapPluginDescriptor& r = d->record();
    EXPECT_EQ(r.clap_version.major, 1u);
    EXPECT_EQ(r.clap_version.minor, 2u);
    EXPECT_EQ(r.clap_version.revision, 2u);
    EXPECT_STREQ(r.id, "com.kelvar.larkspur.neo");
    EXPECT_STREQ(r.name, "Kelvar Larkspur Neo");
    EXPECT_STREQ(r.vendor, "Kelvar Audio");
    EXPECT_STREQ(r.url, "https://kelvar.audio/larkspur-neo");
    EXPECT_STREQ(r.manual_url, "https://kelvar.audio/larkspur-neo/manual");
    EXPECT_EQ(r.support_url, nullptr);
    EXPECT_STREQ(r.version, "0.2.0");
    EXPECT_STREQ(r.description, "Delay estéreo con ducking por sidechain");
    // Fatal if null, because the next lines index the array.
    ASSERT_NE(r.features, nullptr);
    EXPECT_STREQ(r.features[0], "audio-effect");
    EXPECT_STREQ(r.features[1], "stereo");
    EXPECT_STREQ(r.features[2], "delay");
    // A CLAP host gets no count for this list and stops at the null entry.
    EXPECT_EQ(r.features[3], nullptr);
    // The texts are the record's own copies.
    EXPECT_NE(static_cast<const void*>(r.name), static_cast<const void*>(kPluginName.data()));
}

TEST(PluginIdentity, OneStereoLayoutWithSidechain) {
    // Fatal on a wrong size, since entry 0 is read next.
    ASSERT_EQ(kAudioLayouts.size(), 1u);
    const AudioLayout& l = kAudioLayouts[0];
    EXPECT_EQ(l.name, "Larkspur");
    EXPECT_EQ(l.main_input.channels, 2u);
    EXPECT_EQ(l.main_input.name, "In");
    EXPECT_EQ(l.main_output.channels, 2u);
    EXPECT_EQ(l.main_output.name, "Out");
    EXPECT_EQ(l.aux_input.channels, 2u);
    EXPECT_EQ(l.aux_input.name, "Sidechain");
}
