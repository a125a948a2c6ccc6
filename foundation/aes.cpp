/*
 * Encrypts and decrypts 16-byte blocks and CBC streams with AES-256, choosing on each call between
 * lookup tables and the processor's AES instructions. Aes::init expands the key into 240 bytes of
 * round keys in plain byte order, and both paths derive their own working form from those bytes in
 * each call, so a stream may change paths between calls. The tables are built once from computed
 * S-boxes, and init reads them even where the processor does the rounds. A CBC call loads the
 * chaining value from the context's iv at its start and writes it back at its end, so init must
 * come first and calls must follow stream order.
 */
#include "foundation/aes.h"

#include <atomic>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VL_AES_HARDWARE 1
#include <cpuid.h>
#include <immintrin.h>
#endif

// Two forms of the same rounds. The tables: four 32-bit columns through the usual combined
// tables, one lookup per state byte doing SubBytes, ShiftRows and MixColumns (or their
// inverses) at once; column words hold the state bytes big-endian, row 0 in the top byte.
// The processor's AES instructions, where it has them: one instruction per round on the
// state bytes as they lie in memory, and eight blocks at a time in CBC decryption, whose
// blocks do not wait for each other.

namespace {

// Doubles a byte in the AES field GF(2^8): when the top bit is shifted out, XOR with 0x1B brings
// the result back to eight bits. For example 0x57 gives 0xAE, and 0xAE gives 0x5C ^ 0x1B = 0x47.
uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

uint8_t rotl8(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// n must be 1..31, since n = 0 would shift a 32-bit value by 32, which is undefined. The table
// constructor passes 8, 16 and 24.
uint32_t ror32(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

uint32_t load32(const uint8_t *p)
{
    return word(p[0], p[1], p[2], p[3]);
}

void store32(uint8_t *p, uint32_t w)
{
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

struct Tables
{
    uint8_t sbox[256];
    uint8_t inv[256];
    // te[0][x]: the MixColumns column of S[x] in row 0, that is (2, 1, 1, 3) * S[x];
    // te[i] is te[0] moved down by i rows. td likewise with (14, 9, 13, 11) * InvS[x].
    uint32_t te[4][256];
    uint32_t td[4][256];
    Tables()
    {
        // The order matters: the inverse box is derived from sbox, and the loop below reads both.
        aesBuildSBox(sbox);
        aesBuildInvSBox(sbox, inv);
        for (int x = 0; x < 256; ++x) {
            const uint8_t s = sbox[x];
            const uint8_t s2 = xtime(s);
            // For x = 0, s is 0x63 and s2 is 0xC6, so the word is 0xC66363A5.
            te[0][x] = word(s2, s, s, uint8_t(s2 ^ s));
            const uint8_t i = inv[x];
            const uint8_t i2 = xtime(i), i4 = xtime(i2), i8 = xtime(i4);
            // The factors are sums of doublings: 14 = 8+4+2, 9 = 8+1, 13 = 8+4+1, 11 = 8+2+1,
            // where adding is XOR.
            td[0][x] = word(uint8_t(i8 ^ i4 ^ i2), uint8_t(i8 ^ i), uint8_t(i8 ^ i4 ^ i), uint8_t(i8 ^ i2 ^ i));
            for (int r = 1; r < 4; ++r) {
                // Rotating by whole bytes moves the column down r rows: 0xC66363A5 becomes
                // 0xA5C66363 for r = 1.
                te[r][x] = ror32(te[0][x], 8 * r);
                td[r][x] = ror32(td[0][x], 8 * r);
            }
        }
    }
};

const Tables &tables()
{
    static const Tables t; // C++11 guarantees thread-safe one-time construction
    return t;
}

constexpr int kRounds = 14;
// One four-word key before the first round and one for each of the 14 rounds: 60 words, the 240
// bytes of roundKeys.
constexpr int kKeyWords = 4 * (kRounds + 1);

void encryptionKeys(const uint8_t roundKeys[240], uint32_t rk[kKeyWords])
{
    for (int i = 0; i < kKeyWords; ++i)
        rk[i] = load32(roundKeys + 4 * i);
}

// The round keys of the equivalent inverse cipher (FIPS-197 5.3.5), in the order they are
// used: round key 14 first, rounds 13 to 1 passed through InvMixColumns, round key 0 last.
void decryptionKeys(const Tables &t, const uint8_t roundKeys[240], uint32_t dk[kKeyWords])
{
    for (int r = 0; r <= kRounds; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Reads the keys from the back: r = 0 starts at byte 224, r = 14 at byte 0.
            const uint32_t w = load32(roundKeys + 16 * (kRounds - r) + 4 * c);
            // The td lookups apply InvMixColumns to the state before the key is added, so keys 13
            // to 1 need the same transform. The first and last keys are added outside those rounds
            // and stay as they are.
            if (r == 0 || r == kRounds)
                dk[4 * r + c] = w;
            else // td[.][sbox[b]] is InvMixColumns of b alone in that row
                dk[4 * r + c] = t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xFF]]
                                ^ t.td[2][t.sbox[(w >> 8) & 0xFF]] ^ t.td[3][t.sbox[w & 0xFF]];
        }
    }
}

// Encrypts the four columns in place; rk must hold all 60 words from encryptionKeys. Rounds 1 to
// 13 use te, and round 14 stands apart because it has no MixColumns.
inline void encryptWords(const Tables &t, const uint32_t *rk, uint32_t s[4])
{
    uint32_t s0 = s[0] ^ rk[0], s1 = s[1] ^ rk[1], s2 = s[2] ^ rk[2], s3 = s[3] ^ rk[3];
    for (int r = 1; r < kRounds; ++r) {
        rk += 4;
        // ShiftRows lies in the choice of columns: row i of new column c comes from old column (c
        // + i) mod 4, so t0 takes its bytes from s0, s1, s2 and s3 in turn.
        const uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xFF] ^ t.te[2][(s2 >> 8) & 0xFF]
                            ^ t.te[3][s3 & 0xFF] ^ rk[0];
        const uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xFF] ^ t.te[2][(s3 >> 8) & 0xFF]
                            ^ t.te[3][s0 & 0xFF] ^ rk[1];
        const uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xFF] ^ t.te[2][(s0 >> 8) & 0xFF]
                            ^ t.te[3][s1 & 0xFF] ^ rk[2];
        const uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xFF] ^ t.te[2][(s1 >> 8) & 0xFF]
                            ^ t.te[3][s2 & 0xFF] ^ rk[3];
        // The new columns are held apart until here because each one reads all four old columns.
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    // The last round looks up plain S-box bytes, since a te entry would bring MixColumns in.
    const uint8_t *b = t.sbox;
    s[0] = word(b[s0 >> 24], b[(s1 >> 16) & 0xFF], b[(s2 >> 8) & 0xFF], b[s3 & 0xFF]) ^ rk[0];
    s[1] = word(b[s1 >> 24], b[(s2 >> 16) & 0xFF], b[(s3 >> 8) & 0xFF], b[s0 & 0xFF]) ^ rk[1];
    s[2] = word(b[s2 >> 24], b[(s3 >> 16) & 0xFF], b[(s0 >> 8) & 0xFF], b[s1 & 0xFF]) ^ rk[2];
    s[3] = word(b[s3 >> 24], b[(s0 >> 16) & 0xFF], b[(s1 >> 8) & 0xFF], b[s2 & 0xFF]) ^ rk[3];
}

// Mirrors encryptWords with the rows shifted the other way: row i of new column c comes from old
// column (c - i) mod 4, so t0 reads s0, s3, s2, s1. dk must come from decryptionKeys; the words of
// encryptionKeys have the wrong order and lack InvMixColumns.
inline void decryptWords(const Tables &t, const uint32_t *dk, uint32_t s[4])
{
    uint32_t s0 = s[0] ^ dk[0], s1 = s[1] ^ dk[1], s2 = s[2] ^ dk[2], s3 = s[3] ^ dk[3];
    for (int r = 1; r < kRounds; ++r) {
        dk += 4;
        const uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xFF] ^ t.td[2][(s2 >> 8) & 0xFF]
                            ^ t.td[3][s1 & 0xFF] ^ dk[0];
        const uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xFF] ^ t.td[2][(s3 >> 8) & 0xFF]
                            ^ t.td[3][s2 & 0xFF] ^ dk[1];
        const uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xFF] ^ t.td[2][(s0 >> 8) & 0xFF]
                            ^ t.td[3][s3 & 0xFF] ^ dk[2];
        const uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xFF] ^ t.td[2][(s1 >> 8) & 0xFF]
                            ^ t.td[3][s0 & 0xFF] ^ dk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    dk += 4;
    const uint8_t *b = t.inv;
    s[0] = word(b[s0 >> 24], b[(s3 >> 16) & 0xFF], b[(s2 >> 8) & 0xFF], b[s1 & 0xFF]) ^ dk[0];
    s[1] = word(b[s1 >> 24], b[(s0 >> 16) & 0xFF], b[(s3 >> 8) & 0xFF], b[s2 & 0xFF]) ^ dk[1];
    s[2] = word(b[s2 >> 24], b[(s1 >> 16) & 0xFF], b[(s0 >> 8) & 0xFF], b[s3 & 0xFF]) ^ dk[2];
    s[3] = word(b[s3 >> 24], b[(s2 >> 16) & 0xFF], b[(s1 >> 8) & 0xFF], b[s0 & 0xFF]) ^ dk[3];
}

void loadBlock(const uint8_t *p, uint32_t s[4])
{
    for (int c = 0; c < 4; ++c)
        s[c] = load32(p + 4 * c);
}

void storeBlock(uint8_t *p, const uint32_t s[4])
{
    for (int c = 0; c < 4; ++c)
        store32(p + 4 * c, s[c]);
}

// Relaxed ordering is enough for this flag: it publishes no other data, and a thread that sees the
// old value for a while still gets the same cipher results.
std::atomic<bool> g_hardwareEnabled{true};

#ifdef VL_AES_HARDWARE

// Asks CPUID leaf 1 once and keeps the answer. If the leaf is not supported, __get_cpuid returns 0
// and the tables are used.
bool processorHasAes()
{
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) != 0;
    }();
    return has;
}

// Lets single functions use AES instructions without building the whole program for such
// processors. Code marked this way may run only after processorHasAes has answered true; elsewhere
// it would stop on an illegal instruction.
#define VL_AES_TARGET __attribute__((target("aes,sse2")))
// The lanes and rounds unrolled keep the state and the round keys in registers.
#if defined(__clang__)
#define VL_UNROLL _Pragma("unroll")
#else
#define VL_UNROLL _Pragma("GCC unroll 16")
#endif

// The unaligned load is needed because callers pass plain byte pointers with no alignment promise.
VL_AES_TARGET inline __m128i loadBlock128(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

VL_AES_TARGET inline void storeBlock128(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

VL_AES_TARGET void hardwareKeys(const uint8_t roundKeys[240], __m128i k[kRounds + 1])
{
    for (int r = 0; r <= kRounds; ++r)
        k[r] = loadBlock128(roundKeys + 16 * r);
}

// The round keys of the equivalent inverse cipher, in the order they are used.
VL_AES_TARGET void hardwareDecryptionKeys(const uint8_t roundKeys[240], __m128i d[kRounds + 1])
{
    __m128i k[kRounds + 1];
    hardwareKeys(roundKeys, k);
    d[0] = k[kRounds];
    // _mm_aesimc_si128 is InvMixColumns, which _mm_aesdec_si128 expects to be already applied to
    // its key. d[1] comes from k[13] and d[13] from k[1].
    for (int r = 1; r < kRounds; ++r)
        d[r] = _mm_aesimc_si128(k[kRounds - r]);
    d[kRounds] = k[0];
}

VL_AES_TARGET inline __m128i hardwareEncrypt(__m128i s, const __m128i k[kRounds + 1])
{
    s = _mm_xor_si128(s, k[0]);
    VL_UNROLL
    for (int r = 1; r < kRounds; ++r)
        s = _mm_aesenc_si128(s, k[r]);
    return _mm_aesenclast_si128(s, k[kRounds]);
}

VL_AES_TARGET inline __m128i hardwareDecrypt(__m128i s, const __m128i d[kRounds + 1])
{
    s = _mm_xor_si128(s, d[0]);
    VL_UNROLL
    for (int r = 1; r < kRounds; ++r)
        s = _mm_aesdec_si128(s, d[r]);
    return _mm_aesdeclast_si128(s, d[kRounds]);
}

VL_AES_TARGET void hardwareEncryptBlock(uint8_t state[16], const uint8_t roundKeys[240])
{
    __m128i k[kRounds + 1];
    hardwareKeys(roundKeys, k);
    storeBlock128(state, hardwareEncrypt(loadBlock128(state), k));
}

VL_AES_TARGET void hardwareDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t roundKeys[240])
{
    __m128i d[kRounds + 1];
    hardwareDecryptionKeys(roundKeys, d);
    storeBlock128(out, hardwareDecrypt(loadBlock128(in), d));
}

// Each block needs the cipher block before it, so encryption cannot use parallel lanes as
// decryption does. The callers have already checked that length is a multiple of 16, so off lands
// exactly on length and no partial block is touched.
VL_AES_TARGET void hardwareEncryptCbc(const uint8_t roundKeys[240], uint8_t iv[16], const uint8_t *in,
                                      uint8_t *out, uint32_t length)
{
    __m128i k[kRounds + 1];
    hardwareKeys(roundKeys, k);
    __m128i chain = loadBlock128(iv);
    for (uint32_t off = 0; off < length; off += 16) {
        chain = hardwareEncrypt(_mm_xor_si128(chain, loadBlock128(in + off)), k);
        storeBlock128(out + off, chain);
    }
    storeBlock128(iv, chain);
}

VL_AES_TARGET void hardwareDecryptCbc(const uint8_t roundKeys[240], uint8_t iv[16], const uint8_t *in,
                                      uint8_t *out, uint32_t length)
{
    constexpr int kLanes = 8;
    __m128i d[kRounds + 1];
    hardwareDecryptionKeys(roundKeys, d);
    __m128i chain = loadBlock128(iv);
    uint32_t off = 0;
    // The test subtracts because off + 128 could wrap for lengths near the top of uint32_t, while
    // off never exceeds length. With 304 bytes this loop runs twice for 256 bytes and leaves 48,
    // three single blocks, to the loop below.
    for (; length - off >= 16 * kLanes; off += 16 * kLanes) {
        // All eight cipher blocks are read before any output is written: in and out may be
        // one buffer.
        __m128i c[kLanes], s[kLanes];
        VL_UNROLL
        for (int i = 0; i < kLanes; ++i) {
            c[i] = loadBlock128(in + off + 16 * i);
            s[i] = _mm_xor_si128(c[i], d[0]);
        }
        VL_UNROLL
        for (int r = 1; r < kRounds; ++r) {
            VL_UNROLL
            for (int i = 0; i < kLanes; ++i)
                s[i] = _mm_aesdec_si128(s[i], d[r]);
        }
        VL_UNROLL
        for (int i = 0; i < kLanes; ++i)
            s[i] = _mm_aesdeclast_si128(s[i], d[kRounds]);
        // Lane 0 needs the last cipher block of the previous batch, or the iv in the first one;
        // lanes 1 to 7 find theirs in c.
        storeBlock128(out + off, _mm_xor_si128(s[0], chain));
        VL_UNROLL
        for (int i = 1; i < kLanes; ++i)
            storeBlock128(out + off + 16 * i, _mm_xor_si128(s[i], c[i - 1]));
        // Saved from c and not reread from in, which may have been overwritten by now.
        chain = c[kLanes - 1];
    }
    for (; off < length; off += 16) {
        const __m128i c = loadBlock128(in + off);
        storeBlock128(out + off, _mm_xor_si128(hardwareDecrypt(c, d), chain));
        chain = c;
    }
    storeBlock128(iv, chain);
}

bool useHardware()
{
    return processorHasAes() && g_hardwareEnabled.load(std::memory_order_relaxed);
}

#else

bool processorHasAes()
{
    return false;
}

#endif

} // namespace

bool aesHardwareAvailable()
{
    return processorHasAes();
}

void aesSetHardwareEnabled(bool enabled)
{
    g_hardwareEnabled.store(enabled, std::memory_order_relaxed);
}

// Finds each inverse through powers of the generator 3, then applies the AES affine step. It works
// on local arrays alone and must not call tables() or aesSBox(), because the Tables constructor
// calls it while that static is still being built.
void aesBuildSBox(uint8_t table[256])
{
    uint8_t power[256];
    uint8_t logTable[256] = {};
    uint8_t x = 1;
    for (int i = 0; i < 255; ++i) {
        power[i] = x;
        logTable[x] = static_cast<uint8_t>(i);
        // Doubling plus the value itself is multiplication by 3: the powers run 1, 3, 5, 15, 17
        // and reach all 255 nonzero bytes before repeating.
        x = static_cast<uint8_t>(xtime(x) ^ x);
    }
    // The loop fills 0 to 254, but v = 1 has logarithm 0 and reads entry 255.
    power[255] = power[0];
    // Zero has no inverse or logarithm; it is taken as 0, which leaves just the constant.
    table[0] = 0x63;
    for (int v = 1; v < 256; ++v) {
        // The inverse of 3^n is 3^(255 - n). For v = 1 it is 1, and the next statement gives 0x01
        // ^ 0x02 ^ 0x04 ^ 0x08 ^ 0x10 ^ 0x63 = 0x7C.
        const uint8_t inv = power[255 - logTable[v]];
        table[v] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3)
                                        ^ rotl8(inv, 4) ^ 0x63);
    }
}

// Fills the whole of inverse only if sbox is a permutation; with a repeated value the later index
// wins and some entry stays unwritten.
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

// The key words are prepared afresh on each call, so for many blocks the CBC methods, which
// prepare them once per call, cost less.
void aesEncryptBlock(uint8_t state[16], const uint8_t roundKeys[240])
{
#ifdef VL_AES_HARDWARE
    if (useHardware())
        return hardwareEncryptBlock(state, roundKeys);
#endif
    const Tables &t = tables();
    uint32_t rk[kKeyWords];
    encryptionKeys(roundKeys, rk);
    uint32_t s[4];
    loadBlock(state, s);
    encryptWords(t, rk, s);
    storeBlock(state, s);
}

void aesDecryptBlock(const uint8_t in[16], uint8_t out[16], const uint8_t roundKeys[240])
{
#ifdef VL_AES_HARDWARE
    if (useHardware())
        return hardwareDecryptBlock(in, out, roundKeys);
#endif
    const Tables &t = tables();
    uint32_t dk[kKeyWords];
    decryptionKeys(t, roundKeys, dk);
    uint32_t s[4];
    loadBlock(in, s);
    decryptWords(t, dk, s);
    storeBlock(out, s);
}

void Aes::init(const uint8_t key[32], const uint8_t *initialVector)
{
    const uint8_t *box = aesSBox();
    std::memcpy(roundKeys, key, 32);
    uint8_t rcon = 0x01;
    // Words 0 to 7 are the key itself; each later word is the one eight back XORed with the word
    // before it, which is transformed first at every fourth word.
    for (int i = 8; i < 60; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, roundKeys + 4 * (i - 1), 4);
        if (i % 8 == 0) {
            // temp[0] is overwritten first but is still needed for temp[3], as the word is rotated
            // by one byte.
            const uint8_t t0 = temp[0];
            temp[0] = static_cast<uint8_t>(box[temp[1]] ^ rcon);
            temp[1] = box[temp[2]];
            temp[2] = box[temp[3]];
            temp[3] = box[t0];
            // Used at words 8, 16 and so on to 56, so it takes the values 0x01 to 0x40.
            rcon = xtime(rcon);
        } else if (i % 8 == 4) {
            // The extra substitution of 256-bit keys, halfway between the rotated words: no
            // rotation and no round constant.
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

// Arguments are checked before the context is touched, so a refused call leaves iv, and with it
// the stream position, unchanged.
bool Aes::encryptCbc(const uint8_t *in, uint8_t *out, uint32_t length)
{
    if (!cbcArgumentsValid(in, out, length))
        return false;
    if (length == 0)
        return true;
#ifdef VL_AES_HARDWARE
    if (useHardware()) {
        hardwareEncryptCbc(roundKeys, iv, in, out, length);
        return true;
    }
#endif
    const Tables &t = tables();
    uint32_t rk[kKeyWords];
    encryptionKeys(roundKeys, rk);
    uint32_t chain[4];
    loadBlock(iv, chain);
    for (uint32_t off = 0; off < length; off += BlockSize) {
        // The plain block is mixed into the previous cipher block; after encryption chain holds
        // the new one, ready for the next pass.
        for (int c = 0; c < 4; ++c)
            chain[c] ^= load32(in + off + 4 * c);
        encryptWords(t, rk, chain);
        storeBlock(out + off, chain);
    }
    storeBlock(iv, chain);
    return true;
}

bool Aes::decryptCbc(const uint8_t *in, uint8_t *out, uint32_t length)
{
    if (!cbcArgumentsValid(in, out, length))
        return false;
    if (length == 0)
        return true;
#ifdef VL_AES_HARDWARE
    if (useHardware()) {
        hardwareDecryptCbc(roundKeys, iv, in, out, length);
        return true;
    }
#endif
    const Tables &t = tables();
    uint32_t dk[kKeyWords];
    decryptionKeys(t, roundKeys, dk);
    uint32_t chain[4];
    loadBlock(iv, chain);
    for (uint32_t off = 0; off < length; off += BlockSize) {
        // The cipher block is read before the output is written: in and out may be one buffer.
        uint32_t cipher[4], s[4];
        loadBlock(in + off, cipher);
        std::memcpy(s, cipher, sizeof s);
        decryptWords(t, dk, s);
        for (int c = 0; c < 4; ++c)
            s[c] ^= chain[c];
        storeBlock(out + off, s);
        // Chaining continues from the cipher block, not from the plain text now in s.
        std::memcpy(chain, cipher, sizeof chain);
    }
    storeBlock(iv, chain);
    return true;
}
