#pragma once
// PCM sample routines shared by the programs that handle sound: the 24-bit sample
// accessors, a linear-interpolation converter between any two of the layouts (1 or
// 2 channels; 8-bit unsigned, 16/24/32-bit signed little-endian; any rate) that
// carries its position from block to block, and the downmix of a many-channel mix
// to 16-bit stereo.
#include <cstdint>

// 24-bit samples: three little-endian bytes, sign-extended when read.
int32_t GetSample24(const void* data, int index);
int PutSample24(void* data, int index, int32_t value);

struct WaveConverter {
    int inChannels, inRate, inBits;
    int outChannels, outRate, outBits;
    double position; // in input frames, carried from block to block
    double step;     // input rate / output rate
    // 32-bit stereo to 8-bit mono: the average is scaled in floating point,
    // (left + right) x 0.5 x 2^-24 + 128 truncated, instead of the integer
    // average shifted right (the audio editor's rule).
    bool scaledDownmix8 = false;
};

// Null for layouts the converter cannot take (channels other than 1 or 2, widths
// other than 8, 16, 24, 32, rates not above 0).
WaveConverter* CreateWaveConverter(int inChannels, int inRate, int inBits, int outChannels, int outRate, int outBits);
void FreeWaveConverter(WaveConverter* converter);
// Output bytes; the output holds room for input frames / step + 1 output frames.
int32_t ConvertWave(WaveConverter* converter, const void* input, void* output, int32_t inputBytes);
// Frames the output of ConvertWave can need for inputBytes.
int32_t ConvertWaveOutputBytes(const WaveConverter* converter, int32_t inputBytes);

// Mixes frames of `channels` samples (speakers named by `mask`) to 16-bit stereo;
// returns the output bytes (frames x 4). Float input: 32-bit samples, full scale 1.0.
int32_t DownmixToStereo16(bool floatInput, const void* input, int channels, uint32_t mask, int bits, int32_t inputBytes,
                          void* output);
