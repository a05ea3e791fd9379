#pragma once
// SHA-1 message digest (FIPS 180-1, RFC 3174). Used for the digest of compressed
// data files and for password digests.
#include <cstddef>
#include <cstdint>

class CSha1 {
public:
    static constexpr int kDigestSize = 20;

    CSha1() { Reset(); }

    // Starts a new message. Returns 0.
    int Reset();
    // Adds bytes. 0 on success (also for count 0); -1 for null bytes, after Result
    // (which also marks the state corrupted) or when the state is already corrupted.
    int Input(const void* bytes, size_t count);
    // Finishes the message on the first call and writes the 20-byte digest.
    // Returns 0, or the corrupted state (1: message too long, -1: input after
    // Result) without writing a digest.
    int Result(uint8_t digest[kDigestSize]);

private:
    void ProcessMessageBlock();
    void PadMessage();

    uint32_t m_hash[5];
    uint32_t m_lengthLow;
    uint32_t m_lengthHigh;
    int32_t m_blockIndex;
    uint8_t m_block[64];
    int32_t m_computed;
    int32_t m_corrupted;
};
