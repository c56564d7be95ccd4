// The CLAP module's entry: clap_entry, its plug-in factory and the one descriptor. The
// instances themselves are YsmerKestraneClapPlugin.cpp's.

#include "YsmerKestraneClapPlugin.h"

#include <cstring>

namespace ysmer::clap
{
const clap_plugin_descriptor_t& descriptor()
{
    // Hosts' projects keep the ID: it never changes. The reverse of the maker's address
    // (https://ysmer-dsp.example) and the product.
    static const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_DELAY,
                                            CLAP_PLUGIN_FEATURE_STEREO, nullptr };
    static const clap_plugin_descriptor_t description{
        CLAP_VERSION_INIT,
        "example.ysmer-dsp.YsmerKestrane",
        "YsmerKestrane",
        "Ysmer DSP, LLC",
        "https://ysmer-dsp.example",
        "",
        "",
        YSMER_CLAP_PLUGIN_VERSION,
        "A frequency-shifting echo: every repeat moves up or down in pitch by the shift, filtered on its way "
        "round",
        features,
    };
    return description;
}

namespace
{
const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || !clap_version_is_compatible (host->clap_version) ||
        std::strcmp (id, descriptor().id) != 0)
        return nullptr;

    return (new Plugin (host))->handle();
}

const clap_plugin_factory_t factory{
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor() : nullptr; },
    createPlugin,
};
} // namespace
} // namespace ysmer::clap

extern "C" YSMER_CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    { return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &ysmer::clap::factory : nullptr; },
};
