#pragma once

// The bundle's module opened as a VST3 host opens it, without the framework's host: its entry
// point called and its factory taken, and undone in reverse on destruction. The module's place
// in the bundle and its entry points are the platform's (Linux: Contents/x86_64-linux/*.so with
// ModuleEntry/ModuleExit; Windows: Contents/x86_64-win/*.vst3 with the optional InitDll/ExitDll);
// the build names the place (YSMER_VST3_MODULE_IN_BUNDLE).
#include <juce_core/juce_core.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <memory>
#include <utility>

#ifndef YSMER_VST3_MODULE_IN_BUNDLE
#define YSMER_VST3_MODULE_IN_BUNDLE "Contents/x86_64-linux/YsmerKestrane.so"
#endif

namespace ysmer::test
{
// A class ID as hosts write it (the SDK's FUID text), in hexadecimal. On Windows the SDK keeps
// IDs in COM's layout (COM_COMPATIBLE), whose first three fields lie in memory little-endian;
// elsewhere the bytes are in the text's order.
inline juce::String classIdHex (const Steinberg::TUID cid)
{
    char bytes[16];
    std::memcpy (bytes, cid, sizeof (bytes));
#if COM_COMPATIBLE
    std::swap (bytes[0], bytes[3]);
    std::swap (bytes[1], bytes[2]);
    std::swap (bytes[4], bytes[5]);
    std::swap (bytes[6], bytes[7]);
#endif
    return juce::String::toHexString (bytes, (int) sizeof (bytes), 0).toUpperCase();
}

// An interface pointer that owns the reference it was handed.
template <typename Interface>
struct Released
{
    void operator() (Interface* object) const { object->release(); }
};

template <typename Interface>
using Owned = std::unique_ptr<Interface, Released<Interface>>;

// One object of the factory's class `classIndex` (0 the component, 1 the edit controller), asked
// for `Interface` as a host asks for it; null when the factory makes none.
template <typename Interface>
Owned<Interface> createObject (Steinberg::IPluginFactory& factory, int classIndex)
{
    Steinberg::PClassInfo info{};
    Interface* object = nullptr;

    if (factory.getClassInfo (classIndex, &info) != Steinberg::kResultOk ||
        factory.createInstance (info.cid, Interface::iid, (void**) &object) != Steinberg::kResultOk)
        return {};

    return Owned<Interface> (object);
}

struct Vst3Module
{
    juce::DynamicLibrary library;
    bool opened = false;
    Steinberg::IPluginFactory* factory = nullptr;

    explicit Vst3Module (const juce::File& bundle)
    {
        opened = library.open (bundle.getChildFile (YSMER_VST3_MODULE_IN_BUNDLE).getFullPathName());

        if (!opened)
            return;

        using Entry = bool (*) (void*);
        using InitDll = bool (*)();
        using GetFactory = Steinberg::IPluginFactory* (*) ();

        if (auto moduleEntry = (Entry) library.getFunction ("ModuleEntry"))
            if (!moduleEntry (library.getNativeHandle()))
                return;

        if (auto initDll = (InitDll) library.getFunction ("InitDll"))
            if (!initDll())
                return;

        if (auto getFactory = (GetFactory) library.getFunction ("GetPluginFactory"))
            factory = getFactory();
    }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (opened)
        {
            using Exit = bool (*)();

            if (auto moduleExit = (Exit) library.getFunction ("ModuleExit"))
                moduleExit();

            if (auto exitDll = (Exit) library.getFunction ("ExitDll"))
                exitDll();

            library.close();
        }
    }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;
};
} // namespace ysmer::test
