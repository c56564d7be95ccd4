#pragma once

// Input files the framework does not read itself (MP3, Opus, W64, RF64, CAF and what else
// Debian's libsndfile takes), and FLAC and Ogg Vorbis, whose framework readers do not tell a
// file cut short from a whole one: read through libsndfile, checked by decoding them once.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace kestrane
{
struct SndfileInput
{
    std::unique_ptr<juce::AudioFormatReader> reader; // null: libsndfile does not read the file
    juce::int64 decodedLength = 0;                   // the samples that decode
    bool lengthAnnounced = false; // the stream says how long it is (Ogg streams cut short do not)
    bool recognised = false;      // a format libsndfile knows, even when it cannot open this file
    bool headerOverstates = false; // the header's sizes reach past the file's end (W64, RF64 and
                                   // the like), where libsndfile counts only the frames there
    std::string decoderError;     // why decoding stopped early (or opening failed), when the decoder says
};

// Opens `file` by its content with libsndfile and decodes it once to the end.
SndfileInput openWithSndfile (const juce::File& file);
} // namespace kestrane
