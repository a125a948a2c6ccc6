#include "foundation/aes.h"

#include <cstring>

namespace {

uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

uint8_t rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The multiples of a byte that the inverse column mixing needs, by doubling.
struct Multiples
{
    explicit Multiples(uint8_t a)
    {
        const uint8_t x2 = xtime(a), x4 = xtime(x2), x8 = xtime(x4);
        m9 = x8 ^ a;
        m11 = x8 ^ x2 ^ a;
        m13 = x8 ^ x4 ^ a;
        m14 = x8 ^ x4 ^ x2;
    }
    uint8_t m9, m11, m13, m14;
};

struct Tables
{
    uint8_t sbox[256];
    uint8_t inv[256];
    Tables()
    {
        aesBuildSBox(sbox);
        aesBuildInvSBox(sbox, inv);
    }
};

const Tables &tables()
{
    static const Tables t; // C++11 guarantees thread-safe one-time construction
    return t;
}

void addRoundKey(uint8_t s[16], const uint8_t *rk)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= rk[i];
}

void subBytes(uint8_t s[16], const uint8_t *box)
{
    for (int i = 0; i < 16; ++i)
        s[i] = box[s[i]];
}

// State byte index = row + 4 * column; row r is rotated left by r columns.
void shiftRows(uint8_t s[16])
{
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
    std::memcpy(s, t, 16);
}

void invShiftRows(uint8_t s[16])
{
    uint8_t t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
    std::memcpy(s, t, 16);
}

void mixColumns(uint8_t s[16])
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = static_cast<uint8_t>(xtime(a0) ^ (xtime(a1) ^ a1) ^ a2 ^ a3);
        col[1] = static_cast<uint8_t>(a0 ^ xtime(a1) ^ (xtime(a2) ^ a2) ^ a3);
        col[2] = static_cast<uint8_t>(a0 ^ a1 ^ xtime(a2) ^ (xtime(a3) ^ a3));
        col[3] = static_cast<uint8_t>((xtime(a0) ^ a0) ^ a1 ^ a2 ^ xtime(a3));
    }
}

void invMixColumns(uint8_t s[16])
{
    for (int c = 0; c < 4; ++c) {
        uint8_t *col = s + 4 * c;
        const Multiples a0(col[0]), a1(col[1]), a2(col[2]), a3(col[3]);
        col[0] = a0.m14 ^ a1.m11 ^ a2.m13 ^ a3.m9;
        col[1] = a0.m9 ^ a1.m14 ^ a2.m11 ^ a3.m13;
        col[2] = a0.m13 ^ a1.m9 ^ a2.m14 ^ a3.m11;
        col[3] = a0.m11 ^ a1.m13 ^ a2.m9 ^ a3.m14;
    }
}

} // namespace

void aesBuildSBox(uint8_t table[256])
{
    uint8_t power[256];
    uint8_t logTable[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        logTable[x] = static_cast<uint8_t>(i);
        x = static_cast<uint8_t>(xtime(x) ^ x);
    }
    power[255] = power[0];
    table[0] = 0x63;
    for (int v = 1; v < 256; ++v) {
        const uint8_t inv = power[255 - logTable[v]];
        table[v] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3)
                                        ^ rotl8(inv, 4) ^ 0x63);
    }
}

void aesBuildInvSBox(const uint8_t sbox[256], uint8_t inverse[256])
{
    for (int v = 0; v < 256; ++v)
        inverse[sbox[v]] = static_cast<uint8_t>(v);
}

const uint8_t *aesSBox()
{
    return tables().sbox;
}

const uint8_t *aesInvSBox()
{
    return tables().inv;
}

void aesBuildTables()
{
    (void)tables();
}

void aesEncryptBlock(uint8_t state[16], const uint8_t roundKeys[240])
{
    const uint8_t *box = aesSBox();
    addRoundKey(state, roundKeys);
    for (int r = 1; r < 14; ++r) {
        subBytes(state, box);
        shiftRows(state);
        mixColumns(state);
        addRoundKey(state, roundKeys + 16 * r);
    }
    subBytes(state, box);
    shiftRows(state);
    addRoundKey(state, roundKeys + 16 * 14);
}

void aesDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t roundKeys[240])
{
    const uint8_t *box = aesInvSBox();
    uint8_t s[16];
    std::memcpy(s, in, 16);
    addRoundKey(s, roundKeys + 16 * 14);
    for (int r = 13; r >= 1; --r) {
        invShiftRows(s);
        subBytes(s, box);
        addRoundKey(s, roundKeys + 16 * r);
        invMixColumns(s);
    }
    invShiftRows(s);
    subBytes(s, box);
    addRoundKey(s, roundKeys);
    std::memcpy(out, s, 16);
}

void Aes::init(const uint8_t key[32], const uint8_t *initialVector)
{
    const uint8_t *box = aesSBox();
    std::memcpy(roundKeys, key, 32);
    uint8_t rcon = 0x01;
    for (int i = 8; i < 60; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, roundKeys + 4 * (i - 1), 4);
        if (i % 8 == 0) {
            const uint8_t t0 = temp[0];
            temp[0] = static_cast<uint8_t>(box[temp[1]] ^ rcon);
            temp[1] = box[temp[2]];
            temp[2] = box[temp[3]];
            temp[3] = box[t0];
            rcon = xtime(rcon);
        } else if (i % 8 == 4) {
            for (uint8_t &b : temp)
                b = box[b];
        }
        for (int k = 0; k < 4; ++k)
            roundKeys[4 * i + k] = static_cast<uint8_t>(roundKeys[4 * (i - 8) + k] ^ temp[k]);
    }
    if (initialVector)
        std::memcpy(iv, initialVector, 16);
    else
        std::memset(iv, 0, 16);
}

namespace {

// Whole blocks only; no data needs no buffers.
bool cbcArgumentsValid(const uint8_t *in, const uint8_t *out, uint32_t length)
{
    return length % Aes::BlockSize == 0 && (length == 0 || (in && out));
}

} // namespace

bool Aes::encryptCbc(const uint8_t *in, uint8_t *out, uint32_t length)
{
    if (!cbcArgumentsValid(in, out, length))
        return false;
    for (uint32_t off = 0; off < length; off += BlockSize) {
        for (uint32_t i = 0; i < BlockSize; ++i)
            iv[i] ^= in[off + i];
        aesEncryptBlock(iv, roundKeys);
        std::memcpy(out + off, iv, BlockSize);
    }
    return true;
}

bool Aes::decryptCbc(const uint8_t *in, uint8_t *out, uint32_t length)
{
    if (!cbcArgumentsValid(in, out, length))
        return false;
    for (uint32_t off = 0; off < length; off += BlockSize) {
        uint8_t cipher[BlockSize];
        std::memcpy(cipher, in + off, BlockSize);
        aesDecryptBlock(cipher, out + off, roundKeys);
        for (uint32_t i = 0; i < BlockSize; ++i)
            out[off + i] ^= iv[i];
        std::memcpy(iv, cipher, BlockSize);
    }
    return true;
}
