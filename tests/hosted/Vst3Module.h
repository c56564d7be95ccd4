#pragma once

// The bundle's shared object opened as a VST3 host opens it, without the framework's host:
// its entry point called and its factory taken, and undone in reverse on destruction.
#include <dlfcn.h>

#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace ysmer::test
{
struct Vst3Module
{
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;

    explicit Vst3Module (const juce::File& bundle)
    {
        const auto so = bundle.getChildFile ("Contents/x86_64-linux/YsmerKestrane.so");
        handle = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*) ();

        if (auto moduleEntry = (Entry) dlsym (handle, "ModuleEntry"))
            if (!moduleEntry (handle))
                return;

        if (auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory"))
            factory = getFactory();
    }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            using Exit = bool (*)();

            if (auto moduleExit = (Exit) dlsym (handle, "ModuleExit"))
                moduleExit();

            dlclose (handle);
        }
    }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;
};
} // namespace ysmer::test
