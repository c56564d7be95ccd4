// Stand-in for the small preset-chunk header that a VST3 wrapper with VST2
// replacement switched on expects at <pluginterfaces/vst2.x/vstfxstore.h>.
// Debian's framework package ships the VST3 interfaces without it. Written from
// the publicly documented fxProgram / fxBank chunk layout: every field is a
// 32-bit integer stored big-endian by whoever writes the chunk, 'CcnK' is the
// chunk magic, 'FPCh' / 'FBCh' mark a program or bank that carries one opaque
// chunk.
//
// The wrapper includes this file inside `namespace Vst2 { ... }`, so it must
// include nothing itself, and it relies on the exact byte layout of the bank:
// the opaque chunk's size at offset 156 and the chunk itself at offset 160.
// The static_asserts below hold the layout to that.

#pragma once

typedef int VstInt32;

enum
{
    cMagic = 0x43636e4b,          // 'CcnK': every chunk starts with it
    fMagic = 0x46784370,          // 'FxCk': a program of parameter values
    bankMagic = 0x46784266,       // 'FxBk': a bank of parameter-value programs
    chunkPresetMagic = 0x46504368, // 'FPCh': a program holding one opaque chunk
    chunkBankMagic = 0x46424368    // 'FBCh': a bank holding one opaque chunk
};

struct fxProgram
{
    VstInt32 chunkMagic; // cMagic
    VstInt32 byteSize;   // size of this program, not counting chunkMagic and byteSize
    VstInt32 fxMagic;    // fMagic or chunkPresetMagic
    VstInt32 version;
    VstInt32 fxID;       // the plug-in's unique four-character code
    VstInt32 fxVersion;
    VstInt32 numParams;
    char prgName[28];

    union
    {
        float params[1]; // numParams values, for fMagic
        struct
        {
            VstInt32 size; // bytes of chunk, for chunkPresetMagic
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    VstInt32 chunkMagic; // cMagic
    VstInt32 byteSize;   // size of this bank, not counting chunkMagic and byteSize
    VstInt32 fxMagic;    // bankMagic or chunkBankMagic
    VstInt32 version;
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    VstInt32 currentProgram;
    char future[124];    // reserved, zero

    union
    {
        fxProgram programs[1]; // numPrograms programs, for bankMagic
        struct
        {
            VstInt32 size; // bytes of chunk, for chunkBankMagic
            char chunk[1];
        } data;
    } content;
};

static_assert (sizeof (VstInt32) == 4, "chunk fields are 32-bit");
static_assert (__builtin_offsetof (fxProgram, prgName) == 28, "fxProgram layout");
static_assert (__builtin_offsetof (fxProgram, content) == 56, "fxProgram layout");
static_assert (__builtin_offsetof (fxBank, future) == 32, "fxBank layout");
static_assert (__builtin_offsetof (fxBank, content.data.size) == 156, "fxBank chunk size at 156");
static_assert (__builtin_offsetof (fxBank, content.data.chunk) == 160, "fxBank chunk at 160");
static_assert (sizeof (fxBank) >= 160, "the wrapper writes the first 160 bytes of a bank");
