#pragma once

// The block loop's way through the samples while the echo is read less than one sample back
// (the default 0.01 ms): one sample at a time, each sample's path split by what waits on the
// fed-back sample. Included only by the block loop's variant units.

#include "YPlug_KestraneFlow.h"

namespace
{
// With a delay under one sample each sample's read takes in its own write, so every sample
// waits on the saturation of the one before it. Taken one step after the other (write, read,
// filters, Hilbert pair, sidebands, saturation) that wait is a chain of some thirty dependent
// operations per sample. But everything from the delay read to the sidebands is linear: each
// section's output is a part computed from its states alone plus the delayed sample y times a
// fixed gain (DirectGains), and y itself is the fed-back sample times a known factor plus the
// rest of the write and the previous write. So each sample first computes everything that
// does not wait (the states' share, the oscillator, the input and noise), which leaves its
// saturation input as one multiply-add of the fed-back sample: the chain from one saturation
// to the next is that multiply-add and the saturation. Then, with the fed-back sample known,
// it brings the states on with y (one multiply-add each, independent of one another) and mixes
// the outputs. The same arithmetic as the step-by-step order, regrouped: the results differ at
// the engine's rounding floor, not in sound.
struct SubSampleLoop
{
    // Runs samples from i while the delay stays under one sample, starting with the delay target
    // and delay of sample i already computed (the smoother not yet advanced); returns the first
    // sample not run. Both inputs of a sample are read before either output is written: the
    // loop may run in place and inR may be inL. Audio thread: no allocation, no lock.
    static YSMER_INLINE int Run (Flow& flow, const float* inL, const float* inR, float* outL, float* outR,
                                 int i, int numSamples, float target, float d)
    {
        DirectGains gains =
            DirectGains::From (flow.lowCut, flow.highCut, flow.hilbert0, flow.hilbert1, flow.hilbert2);
        Allpass section0 = Allpass::From (flow.hilbert0);
        Allpass section1 = Allpass::From (flow.hilbert1);
        Allpass section2 = Allpass::From (flow.hilbert2);
        float previousWrite = flow.line.buffer[(flow.line.writeIndex + 1) & flow.line.mask];
        float fedBack = flow.fedBack;
        for (;;)
        {
            const float l = inL[i];
            const float r = inR[i];
            if (flow.FollowCutoffs())
                gains = DirectGains::From (flow.lowCut, flow.highCut, flow.hilbert0, flow.hilbert1,
                                           flow.hilbert2);
            flow.smoother.Advance (target, d);

            // What does not wait on the fed-back sample. The delayed sample is
            // y = (1 - f) x + f previousWrite with the write x = rest + gain fedBack.
            const float rest = Flow::MonoSum (l, r) + flow.NoiseTrace();
            const float feedbackGain = flow.e.feedbackGain.load (relaxed);
            const float f = d; // under one sample of delay: the fraction is the delay itself
            const float yPerFedBack = (1.0f - f) * feedbackGain;
            const float yRest = MulAdd (f, previousWrite, (1.0f - f) * rest);

            // The sections' outputs with y left out: the cut filters, then the three all-pass
            // sections of both chains, each fed the one before. Only the inputs pass from one
            // to the next; the states' shares are formed beside them.
            const float lowCutOut = flow.lowCut.state;
            const float highCutOut = MulAdd (lowCutOut, flow.highCut.b0, flow.highCut.state);
            Lanes w0, w1, w2;
            const Lanes out0 = section0.WithoutY (Broadcast (highCutOut), w0);
            const Lanes out1 = section1.WithoutY (out0, w1);
            const Lanes out2 = section2.WithoutY (out1, w2);

            // The sidebands as a part without y plus y times a gain.
            float sine, cosine;
            flow.Oscillator (sine, cosine);
            const float bandA = Lane (out2, 0), bandB = Lane (out2, 1);
            const float upperRest = MulAdd (bandA, cosine, bandB * sine);
            const float upperPerY = MulAdd (gains.bandA, cosine, gains.bandB * sine);
            const float lowerRest = NegMulAdd (bandB, sine, bandA * cosine);
            const float lowerPerY = NegMulAdd (gains.bandB, sine, gains.bandA * cosine);

            // The saturation, tanh (3 upper), as one multiply-add of the fed-back sample.
            const float satPerFedBack = 3.0f * (upperPerY * yPerFedBack);
            const float satRest = 3.0f * MulAdd (upperPerY, yRest, upperRest);
            const float saturated = Saturate (MulAdd (satPerFedBack, fedBack, satRest));

            // With the fed-back sample known: the write, the delayed sample, the new states.
            const float x = MulAdd (fedBack, feedbackGain, rest);
            flow.line.Write (x);
            const float y = MulAdd (yPerFedBack, fedBack, yRest);
            // The cut filters step as they always do (their states' shares of y would be
            // differences of nearly equal coefficients, rounded away).
            flow.CutFilters (y);
            const Lanes yLanes = Broadcast (y);
            section0.NewStates (MulAdd (gains.sectionInput[0], yLanes, w0));
            section1.NewStates (MulAdd (gains.sectionInput[1], yLanes, w1));
            section2.NewStates (MulAdd (gains.sectionInput[2], yLanes, w2));
            flow.Mix (MulAdd (upperPerY, y, upperRest), MulAdd (lowerPerY, y, lowerRest), l, r, outL[i],
                      outR[i]);

            fedBack = saturated;
            KeepInRegister (fedBack);
            previousWrite = x;
            flow.line.Advance();
            if (++i == numSamples)
                break;
            target = flow.e.delayTarget.load (relaxed);
            d = flow.smoother.Output (target);
            if (d >= 1.0f)
                break;
        }
        flow.fedBack = fedBack;
        section0.StoreStates (flow.hilbert0);
        section1.StoreStates (flow.hilbert1);
        section2.StoreStates (flow.hilbert2);
        return i;
    }

    // One all-pass section pair as this loop keeps it. The engine's sections are products of
    // two first-order all-passes (YMod_Biquad::SetAllpassPair), whose feed-forward coefficients
    // are their feedback ones reversed: b0 = a2, b1 = a1, b2 = 1. Written with those, the step
    // is the very same arithmetic, bit for bit, with two coefficient vectors where the general
    // section needs five: fewer registers, so the loop's state stays in them.
    struct Allpass
    {
        Lanes a1, a2, w1, w2;

        // Audio thread: no allocation, no lock.
        static YSMER_INLINE Allpass From (const SectionPair& p) { return Allpass{ p.a1, p.a2, p.w1, p.w2 }; }

        // Audio thread: no allocation, no lock.
        YSMER_INLINE void StoreStates (SectionPair& p) const
        {
            p.w1 = w1;
            p.w2 = w2;
        }

        // Its output with y left out of its input x, and in w its direct form's new state
        // without y's share. The states' shares are formed first, so the input passes one
        // subtraction and one multiply-add; the coefficients are the section's own
        // (coefficients merged ahead of time would round away the small differences the poles
        // near z = 1 live on).
        // Audio thread: no allocation, no lock.
        YSMER_INLINE Lanes WithoutY (Lanes x, Lanes& w) const
        {
            const Lanes first = a1 * w1;
            const Lanes statesIn = MulAdd (a2, w2, first); // a1 w1 + a2 w2
            const Lanes statesOut = first + w2;            // b1 w1 + b2 w2
            w = x - statesIn;
            return MulAdd (a2, w, statesOut); // b0 w + ...
        }

        // Audio thread: no allocation, no lock.
        YSMER_INLINE void NewStates (Lanes w)
        {
            w2 = w1;
            w1 = w;
        }
    };
};
} // namespace
