#pragma once

#include <cstdint>

// AES-256 (FIPS-197: Nk = 8, Nr = 14) in CBC mode without padding, for the logger data file.

// Computes the AES S-box into table.
void aesBuildSBox(uint8_t table[256]);
// inverse[sbox[x]] = x for every x.
void aesBuildInvSBox(const uint8_t sbox[256], uint8_t inverse[256]);

// The process-wide tables, built on first use (thread-safe) and read-only afterwards.
const uint8_t *aesSBox();
const uint8_t *aesInvSBox();
// Builds the process-wide tables now; calling it is optional and harmless at any time.
void aesBuildTables();

// Where the processor has AES instructions they do the rounds instead of the tables: the same
// results, many times faster. Switching them off (tests do, to try the tables) affects every
// context in the process.
bool aesHardwareAvailable();
void aesSetHardwareEnabled(bool enabled);

// One AES-256 block encryption in place, and one decryption (in and out may be the same).
void aesEncryptBlock(uint8_t state[16], const uint8_t roundKeys[240]);
void aesDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t roundKeys[240]);

// Cipher context of one stream, one direction. The chaining value carries over between calls,
// so a stream may be processed in several calls.
class Aes
{
public:
    static constexpr uint32_t BlockSize = 16;

    // iv: 16 bytes, or null for 16 zero bytes.
    void init(const uint8_t key[32], const uint8_t *iv);
    // Length must be a whole number of blocks: otherwise nothing is processed and the answer is
    // false. A length of 0 processes nothing and succeeds. in and out may be the same buffer.
    bool encryptCbc(const uint8_t *in, uint8_t *out, uint32_t length);
    bool decryptCbc(const uint8_t *in, uint8_t *out, uint32_t length);

    uint8_t roundKeys[240] = {};
    uint8_t iv[16] = {};
};
