#pragma once

#include <atomic>
#include <cstdint>

// One automatable parameter: its range, the warp from the normalised value (0 to 1, the form
// every host, editor and saved state uses) to the value in the parameter's own unit, and the
// current pair of both.
//
// `value` and `normalised` are written by whichever thread sets the parameter (the host's
// audio thread or the message thread) and read by the other without a lock, so both are
// atomics. Each is a single scalar that is read on its own, so a reader sees either the old
// or the new number, never a torn one.
struct YMod_Parameter
{
    enum WarpKind : int32_t
    {
        warpLinear = 0,
        warpPower = 1,
        warpBipolar = 2,
        warpStepped = 3
    };

    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::atomic<float> value{ 0.0f };       // in the parameter's unit
    std::atomic<float> normalised{ -1.0f }; // -1 until first set, so the first set always applies
    int32_t warpKind = warpLinear;
    float warpExponent = 1.0f; // w of the power and bipolar warps

    // Sets `value` from `normalised` by the warp numbered `kind`; an unknown kind leaves `value`.
    // Audio or message thread: no allocation, no lock.
    void WarpVSTParameter (int kind);

    // The normalised value a typed value h in the parameter's unit stands for: h is clamped to
    // the range and mapped back by this record's own warp. Never fails: a NaN reads as 0.
    float NormalisedFromValue (float h) const;

    // The warp itself, usable without a record (the warps of the table of defaults).
    static float Warp (int kind, float x, float minValue, float maxValue, float exponent);
};

static_assert (std::atomic<float>::is_always_lock_free, "parameter hand-over relies on lock-free floats");
