// The LV2 module's entry points called directly, as hosts call them, with the block-length
// options every way hosts give them: 4- and 8-byte atom:Int (one host sends 8 bytes under the
// 4-byte type), atom:Long, atom:Float and atom:Double, sizes too short, values missing, zero or
// negative, a promise of a million frames, no options at all, no bounded block length, no URID
// map (or no features at all), and the parameters' control ports left unconnected. Every instance must come up and run blocks longer
// than it was prepared for in pieces, without allocating and without writing past the block.
#include "AllocationCounter.h"
#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rateHz = 48000.0;
constexpr int guard = 16;

// URIDs for the calls: a plain table, as a host keeps one.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{ this, [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                      {
                          auto& table = static_cast<UridTable*> (handle)->ids;
                          return table.emplace (uri, (LV2_URID) table.size() + 1).first->second;
                      } };

    LV2_URID operator() (const char* uri) { return map.map (map.handle, uri); }
};

const LV2_Descriptor* moduleDescriptor()
{
    static void* library = dlopen (YSMER_LV2_BUNDLE "/libYsmerKestrane.so", RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return nullptr;

    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    return entry != nullptr ? entry (0) : nullptr;
}

// One block-length option as a host writes it: a type, the bytes, how many of them it says.
struct Option
{
    const char* key;
    const char* type;
    std::vector<uint8_t> bytes;
    uint32_t size;
};

template <typename Value>
Option option (const char* key, const char* type, Value value, uint32_t size = sizeof (Value))
{
    std::vector<uint8_t> bytes (sizeof (Value));
    std::memcpy (bytes.data(), &value, sizeof (Value));
    return { key, type, bytes, size };
}

Option missingValue (const char* key)
{
    return { key, LV2_ATOM__Int, {}, sizeof (int32_t) };
}

struct OptionsCase
{
    const char* name;
    std::vector<Option> options;
    bool giveOptions = true, giveBoundedBlockLength = true, connectParameterPorts = true, giveMap = true;

    friend void PrintTo (const OptionsCase& c, std::ostream* os) { *os << c.name; }
};

constexpr const char* maxLength = LV2_BUF_SIZE__maxBlockLength;
constexpr const char* minLength = LV2_BUF_SIZE__minBlockLength;
constexpr const char* nominalLength = LV2_BUF_SIZE__nominalBlockLength;

const OptionsCase optionsCases[] = {
    { "Int4", { option (maxLength, LV2_ATOM__Int, int32_t{ 512 }) } },
    // Blocks of one frame at most: every block runs in pieces of one frame.
    { "OneFrame", { option (maxLength, LV2_ATOM__Int, int32_t{ 1 }) } },
    // 8 bytes under atom:Int, all three lengths, a million frames promised.
    { "Int8AllThreeAndAMillion",
      { option (minLength, LV2_ATOM__Int, int64_t{ 1 }), option (maxLength, LV2_ATOM__Int, int64_t{ 1048576 }),
        option (nominalLength, LV2_ATOM__Int, int64_t{ 1024 }) } },
    { "Int8", { option (maxLength, LV2_ATOM__Int, int64_t{ 512 }) } },
    { "Long8", { option (maxLength, LV2_ATOM__Long, int64_t{ 256 }) } },
    { "Long4", { option (maxLength, LV2_ATOM__Long, int32_t{ 256 }) } },
    { "Float", { option (maxLength, LV2_ATOM__Float, 300.0f) } },
    { "Double", { option (maxLength, LV2_ATOM__Double, 300.0) } },
    { "FloatNaN", { option (maxLength, LV2_ATOM__Float, std::nanf ("")) } },
    { "FloatHuge", { option (maxLength, LV2_ATOM__Float, 1e30f) } },
    { "ShortInt", { option (maxLength, LV2_ATOM__Int, int32_t{ 512 }, 2) } },
    { "OddSize", { option (maxLength, LV2_ATOM__Int, int64_t{ 512 }, 6) } },
    { "SizeZero", { option (maxLength, LV2_ATOM__Int, int32_t{ 512 }, 0) } },
    { "NoValue", { missingValue (maxLength), option (nominalLength, LV2_ATOM__Int, int32_t{ 64 }) } },
    { "StringType", { option (maxLength, LV2_ATOM__String, int32_t{ 512 }) } },
    { "Zero", { option (maxLength, LV2_ATOM__Int, int32_t{ 0 }) } },
    { "Negative", { option (maxLength, LV2_ATOM__Long, int64_t{ -4096 }) } },
    { "OnlyMinimumAndNominal",
      { option (minLength, LV2_ATOM__Int, int32_t{ 16 }), option (nominalLength, LV2_ATOM__Int, int32_t{ 128 }) } },
    { "EmptyOptions", {} },
    { "NoOptionsFeature", {}, false },
    // The file host that offers the options but no promise of a bound.
    { "NoBoundedBlockLength", { option (maxLength, LV2_ATOM__Int, int32_t{ 4096 }) }, true, false },
    { "NothingButTheMap", {}, false, false },
    { "ParameterPortsUnconnected", { option (maxLength, LV2_ATOM__Int, int32_t{ 512 }) }, true, true, false },
    // The file host that gives no features at all, and a host with options but no map.
    { "NoFeatures", {}, false, false, true, false },
    { "OptionsButNoMap", { option (maxLength, LV2_ATOM__Int, int32_t{ 512 }) }, true, true, true, false },
};

class Lv2Options : public testing::TestWithParam<OptionsCase>
{
};

// A plug-in instance made through the module's entry points with a case's features, with every
// port connected as a host connects them (the parameter ports unless the case says not).
struct DirectInstance
{
    explicit DirectInstance (const OptionsCase& c)
    {
        descriptor = moduleDescriptor();

        if (descriptor == nullptr)
            return;

        for (const auto& o : c.options)
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids (o.key), o.size, urids (o.type),
                                 o.bytes.empty() ? nullptr : o.bytes.data() });

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        mapFeature = { LV2_URID__map, &urids.map };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        if (c.giveMap)
            features.push_back (&mapFeature);

        if (c.giveOptions)
            features.push_back (&optionsFeature);

        if (c.giveBoundedBlockLength)
            features.push_back (&boundedFeature);

        features.push_back (nullptr);
        handle = descriptor->instantiate (descriptor, rateHz, YSMER_LV2_BUNDLE "/", features.data());

        if (handle == nullptr)
            return;

        controlIn.atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence) };
        controlOut.assign (8192, 0);
        chunkType = urids (LV2_ATOM__Chunk);
        descriptor->connect_port (handle, 4, &controlIn);
        descriptor->connect_port (handle, 5, controlOut.data());
        descriptor->connect_port (handle, 14, &latency);
        descriptor->connect_port (handle, 15, &freeWheeling);

        // All wet, 100 Hz up, no feedback; the rest at the defaults (as ports left unconnected
        // stay, which must not harm the instance).
        parameters = { 100.0f, 100.0f, 0.01f, 0.0f, 0.0f, 200.0f, 5000.0f, 1.0f };

        if (c.connectParameterPorts)
            for (uint32_t i = 0; i < 8; ++i)
                descriptor->connect_port (handle, 6 + i, &parameters[i]);

        if (descriptor->activate != nullptr)
            descriptor->activate (handle);
    }

    ~DirectInstance()
    {
        if (handle == nullptr)
            return;

        if (descriptor->deactivate != nullptr)
            descriptor->deactivate (handle);

        descriptor->cleanup (handle);
    }

    // Lays out a block of a tone and the outputs, each with a guard of NaN behind; connects them.
    void prepare (int numFrames, std::vector<float>& left, std::vector<float>& right)
    {
        input.resize ((size_t) numFrames);

        for (int i = 0; i < numFrames; ++i)
            input[(size_t) i] = 0.5f * std::sin (2.0f * 3.14159265f * 1000.0f * (float) (phase + i) / (float) rateHz);

        phase += numFrames;
        left.assign ((size_t) (numFrames + guard), std::numeric_limits<float>::quiet_NaN());
        right = left;
        descriptor->connect_port (handle, 0, input.data());
        descriptor->connect_port (handle, 1, input.data());
        descriptor->connect_port (handle, 2, left.data());
        descriptor->connect_port (handle, 3, right.data());
    }

    // Runs the block prepared, as a host's audio thread does.
    void run (int numFrames)
    {
        auto* out = reinterpret_cast<LV2_Atom*> (controlOut.data());
        out->size = (uint32_t) (controlOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        out->type = chunkType;
        descriptor->run (handle, (uint32_t) numFrames);
    }

    UridTable urids;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    LV2_URID chunkType = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{}, optionsFeature{}, boundedFeature{};
    std::vector<const LV2_Feature*> features;
    LV2_Atom_Sequence controlIn{};
    std::vector<uint64_t> controlOut;
    float latency = 0.0f, freeWheeling = 0.0f;
    std::vector<float> parameters, input;
    int phase = 0;
};

float peakOf (const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0.0f;

    for (size_t i = from; i < to; ++i)
        peak = std::isfinite (samples[i]) ? std::max (peak, std::abs (samples[i])) : std::numeric_limits<float>::infinity();

    return peak;
}

bool guardIntact (const std::vector<float>& samples, size_t numFrames)
{
    for (size_t i = numFrames; i < samples.size(); ++i)
        if (!std::isnan (samples[i]))
            return false;

    return true;
}
} // namespace

TEST_P (Lv2Options, InstantiatesAndRunsBlocksOfAnyLengthInPieces)
{
    const auto& c = GetParam();
    DirectInstance instance (c);
    ASSERT_NE (instance.descriptor, nullptr) << dlerror();
    ASSERT_NE (instance.handle, nullptr) << "the module refused the host's features";

    std::vector<float> left, right;

    // Shorter than every prepared length, then longer than the longest (8192 frames), then a
    // length no host divides evenly. The first block settles the delay's glide.
    for (const int frames : { 48, 20000, 8193, 3001 })
    {
        SCOPED_TRACE (frames);
        instance.prepare (frames, left, right);
        const long allocations = ysmer::test::allocationsDuring ([&] { instance.run (frames); });

        EXPECT_EQ (allocations, 0) << "the audio thread allocated";
        EXPECT_TRUE (guardIntact (left, (size_t) frames) && guardIntact (right, (size_t) frames));

        // All wet: the shifted tone through every piece, its last frames included. With the
        // parameter ports unconnected the defaults hold, where the dry tone and its unshifted
        // echo partly cancel.
        const float least = c.connectParameterPorts ? 0.3f : 0.1f;
        const auto tail = (size_t) std::max (0, frames - 256);
        EXPECT_GT (peakOf (left, tail, (size_t) frames), least);
        EXPECT_LT (peakOf (left, 0, (size_t) frames), 1.0f);
        EXPECT_GT (peakOf (right, tail, (size_t) frames), least);
    }
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2Options, testing::ValuesIn (optionsCases),
                          [] (const testing::TestParamInfo<OptionsCase>& each) { return each.param.name; });

// The address sanitizer's allocator keeps its own heap, of which glibc's figures show nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool heapFiguresShowAllocations = false;
#elif defined(__has_feature)
constexpr bool heapFiguresShowAllocations = !__has_feature (address_sanitizer);
#else
constexpr bool heapFiguresShowAllocations = true;
#endif

namespace
{
// The heap an instance made with the case's features takes: the memory it prepares for blocks
// (the stand-ins and the framework's own buffer, 16 bytes a frame) and what does not depend on
// the length.
double heapBytesOf (const OptionsCase& c)
{
    const auto before = mallinfo2();
    auto instance = std::make_unique<DirectInstance> (c);
    const auto after = mallinfo2();
    EXPECT_NE (instance->handle, nullptr) << c.name;
    return (double) (after.uordblks + after.hblkhd) - (double) (before.uordblks + before.hblkhd);
}

// The middle of three measures: another thread's allocation at the same moment moves one alone.
double typicalHeapBytesOf (const OptionsCase& c)
{
    double measures[] = { heapBytesOf (c), heapBytesOf (c), heapBytesOf (c) };
    std::sort (std::begin (measures), std::end (measures));
    return measures[1];
}

OptionsCase promiseOf (int64_t frames)
{
    return { "promise", { option (maxLength, LV2_ATOM__Int, (int32_t) frames) } };
}
} // namespace

TEST (Lv2Options, AMillionFramesPromisedPreparesNoMoreThanAFewFramesMore)
{
    // The memory an instance takes for a promise of 512 frames and for a million: the module
    // prepares at most 8192 frames whatever the promise (a million would be 16 MB of buffers).
    heapBytesOf (promiseOf (512)); // the module's first instance sets up what every later one shares
    const double small = heapBytesOf (promiseOf (512));
    const double huge =
        heapBytesOf ({ "million", { option (maxLength, LV2_ATOM__Int, int64_t{ 1048576 }) } });
    EXPECT_LT (huge - small, 1.0e6) << small << " bytes for 512 frames, " << huge << " for a million";
}

// The length an instance prepares, told by the memory it takes against instances promised 1 and
// 8192 frames plainly: each promise read whole, at its own size, and clamped. A value of 8 bytes
// read as its first 4 would give the length in its low half (on a little-endian machine), which
// these values make far from the right one.
TEST (Lv2Options, APromiseIsReadWholeAndClamped)
{
    constexpr int64_t above32Bits = int64_t{ 1 } << 32;
    const struct
    {
        OptionsCase promise;
        double preparedFrames;
    } table[] = {
        { { "Int8JustAbove32Bits", { option (maxLength, LV2_ATOM__Int, above32Bits + 1) } }, 8192 },
        { { "Int8Above40Bits", { option (maxLength, LV2_ATOM__Int, (above32Bits << 8) + 64) } }, 8192 },
        { { "Long8JustAbove32Bits", { option (maxLength, LV2_ATOM__Long, above32Bits + 16) } }, 8192 },
        // Negative in all 8 bytes, a small positive length in the low 4: no promise.
        { { "Int8NegativeWithSmallLowHalf", { option (maxLength, LV2_ATOM__Int, -above32Bits + 512) } },
          8192 },
        { { "Int8Small", { option (maxLength, LV2_ATOM__Int, int64_t{ 4 }) } }, 4 },
        { { "Long4Small", { option (maxLength, LV2_ATOM__Long, int32_t{ 4 }) } }, 4 },
    };

    if (!heapFiguresShowAllocations)
        GTEST_SKIP() << "the heap's figures do not show this build's allocations";

    heapBytesOf (promiseOf (1)); // the module's first instance sets up what every later one shares
    const double oneFrame = typicalHeapBytesOf (promiseOf (1));
    const double bytesPerFrame = (typicalHeapBytesOf (promiseOf (8192)) - oneFrame) / 8191.0;
    ASSERT_GT (bytesPerFrame, 8.0) << "an instance's memory does not show the length it prepares";

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.promise.name);
        const double frames = 1.0 + (typicalHeapBytesOf (row.promise) - oneFrame) / bytesPerFrame;
        EXPECT_NEAR (frames, row.preparedFrames, 1024.0);
    }
}

TEST (Lv2Options, NoFeatureListAtAll)
{
    // A host may pass no list instead of an empty one.
    const auto* descriptor = moduleDescriptor();
    ASSERT_NE (descriptor, nullptr);
    auto* handle = descriptor->instantiate (descriptor, rateHz, YSMER_LV2_BUNDLE "/", nullptr);
    ASSERT_NE (handle, nullptr);
    descriptor->cleanup (handle);
}
