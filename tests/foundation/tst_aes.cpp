/*
 * Checks an AES-256 implementation against published vectors and against OpenSSL, which acts as an
 * independent reference for random data. The test class runs twice from a main of its own, once
 * per way of computing the rounds, and a global switch is set again before each test. Most tests
 * build a context from hex text, encrypt or decrypt with it, and compare both the output and the
 * chaining value it keeps for the next call. Because of that stored value, encryption and
 * decryption of one message each need a fresh context.
 */
#include "foundation/aes.h"

#include <QtTest>

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
const uint8_t *u8(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }
// The overload for writable arrays goes through data(), which first detaches shared contents.
// Writing through the pointer therefore leaves other copies of the array alone.
uint8_t *u8(QByteArray &a) { return reinterpret_cast<uint8_t *>(a.data()); }

// FIPS-197 Figure 7.
const char *const kSBox =
    "637c777bf26b6fc53001672bfed7ab76ca82c97dfa5947f0add4a2af9ca472c0"
    "b7fd9326363ff7cc34a5e5f171d8311504c723c31896059a071280e2eb27b275"
    "09832c1a1b6e5aa0523bd6b329e32f8453d100ed20fcb15b6acbbe394a4c58cf"
    "d0efaafb434d338545f9027f503c9fa851a3408f929d38f5bcb6da2110fff3d2"
    "cd0c13ec5f974417c4a77e3d645d197360814fdc222a908846eeb814de5e0bdb"
    "e0323a0a4906245cc2d3ac629195e479e7c8376d8dd54ea96c56f4ea657aae08"
    "ba78252e1ca6b4c6e8dd741f4bbd8b8a703eb5664803f60e613557b986c11d9e"
    "e1f8981169d98e949b1e87e9ce5528df8ca1890dbfe6426841992d0fb054bb16";

// FIPS-197 Appendix C.3.
const char *const kFipsKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char *const kFipsPlain = "00112233445566778899aabbccddeeff";
const char *const kFipsCipher = "8ea2b7ca516745bfeafc49904b496089";

// NIST SP 800-38A F.2.5 / F.2.6, CBC-AES256.
const char *const kCbcKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const char *const kCbcIv = "000102030405060708090a0b0c0d0e0f";
const char *const kCbcPlain = "6bc1bee22e409f96e93d7e117393172a"
                              "ae2d8a571e03ac9c9eb76fac45af8e51"
                              "30c81c46a35ce411e5fbc1191a0a52ef"
                              "f69f2445df4f9b17ad2b417be66c3710";
const char *const kCbcCipher = "f58c4c04d6e5f1ba779eabfb5f7bfbd6"
                               "9cfc4e967edb808d679f777bc6702c7d"
                               "39f23369a9d9bacfa530e26304231461"
                               "b2eb05e2c39be9fcda6c19078c6a9d1b";

// The decoded key and vector are local, so the returned context has to hold all it needs once
// init() is done. A null vector is passed on as null.
Aes contextFor(const char *key, const char *iv)
{
    Aes aes;
    const QByteArray k = hex(key);
    const QByteArray v = hex(iv);
    aes.init(u8(k), iv ? u8(v) : nullptr);
    return aes;
}

// After a CBC call this is the chaining value, not the vector the context was started with.
QByteArray ivOf(const Aes &aes) { return QByteArray(reinterpret_cast<const char *>(aes.iv), 16); }

// AES-256 through OpenSSL: CBC without padding, or ECB when iv is null.
QByteArray openssl(bool encrypt, const QByteArray &key, const QByteArray *iv, const QByteArray &in)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // One block of spare room beyond the input length.
    QByteArray out(in.size() + 16, 0);
    int n = 0, tail = 0;
    // The steps are chained, so the first failure skips the rest. Padding is switched off before
    // any data goes in; otherwise 16 bytes of input would encrypt to 32 and the sizes would not
    // match. The input must then be whole blocks.
    const bool ok = EVP_CipherInit_ex(ctx, iv ? EVP_aes_256_cbc() : EVP_aes_256_ecb(), nullptr, u8(key),
                                      iv ? u8(*iv) : nullptr, encrypt ? 1 : 0)
                    && EVP_CIPHER_CTX_set_padding(ctx, 0) && EVP_CipherUpdate(ctx, u8(out), &n, u8(in), in.size())
                    && EVP_CipherFinal_ex(ctx, u8(out) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // The failure text is 14 bytes long, never a whole number of blocks, so it cannot pass for a
    // real result in a comparison.
    return ok ? out.left(n + tail) : QByteArray("openssl failed");
}

// The generator comes by reference, so successive calls continue one sequence. With the fixed
// seeds used below, a failure can be repeated with the same bytes.
QByteArray randomBytes(QRandomGenerator &random, int size)
{
    QByteArray b(size, 0);
    for (char &c : b)
        c = char(random.bounded(256));
    return b;
}

} // namespace

// Every case runs twice: with the processor's AES instructions (where it has them) and with
// the tables.
class TestAes : public QObject
{
    Q_OBJECT
public:
    // The mode is a constructor argument, which the standard test main could not supply; hence the
    // main at the end.
    explicit TestAes(bool hardware)
        : m_hardware(hardware)
    {
    }

private:
    bool m_hardware;

private slots:
    void initTestCase()
    {
        // Skipping here skips every test of this run, not just this function.
        if (m_hardware && !aesHardwareAvailable())
            QSKIP("the processor has no AES instructions");
        qInfo("rounds by %s", m_hardware ? "the processor's AES instructions" : "the tables");
    }
    // Called before each test and each data row, so the global switch is right even if the other
    // run left it differently.
    void init() { aesSetHardwareEnabled(m_hardware); }

    // The tables are ready for a context that never called the start-up build; this runs first,
    // so the threads race for the first use.
    void tablesBuiltOnFirstUseFromThreads()
    {
        // Sized before the threads start: each writes only its own element and the vector never
        // reallocates under them.
        std::vector<QByteArray> results(4);
        QVector<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            // The index is captured by value because the loop goes on changing it; the results are
            // captured by reference and outlive the threads.
            threads.append(QThread::create([&results, t] {
                Aes aes = contextFor(kFipsKey, nullptr);
                QByteArray block = hex(kFipsPlain);
                aesEncryptBlock(u8(block), aes.roundKeys);
                results[t] = block.toHex();
            }));
        }
        // Started in a separate loop after all are created, to bring their first uses close
        // together.
        for (QThread *th : threads)
            th->start();
        for (QThread *th : threads) {
            // A QThread must not be deleted while it runs, and the results may be read only after
            // the wait.
            th->wait();
            delete th;
        }
        for (const QByteArray &r : results)
            QCOMPARE(r, QByteArray(kFipsCipher));
        // Building explicitly after the tables are already in use must leave them correct.
        aesBuildTables();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(aesSBox()), 256).toHex(), QByteArray(kSBox));
    }

    // Checks both a table built into a local buffer and the shared one that the accessor returns.
    void sboxIsFips197()
    {
        uint8_t built[256];
        aesBuildSBox(built);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(built), 256).toHex(), QByteArray(kSBox));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(aesSBox()), 256).toHex(), QByteArray(kSBox));
    }

    void inverseSBox()
    {
        const uint8_t *s = aesSBox();
        const uint8_t *inv = aesInvSBox();
        // Going through all 256 values proves that the inverse undoes each one, and so that no two
        // inputs share an S-box value.
        for (int x = 0; x < 256; ++x)
            QCOMPARE(int(inv[s[x]]), x);
        // Figure 14 spot values.
        QCOMPARE(int(inv[0x00]), 0x52);
        QCOMPARE(int(inv[0x01]), 0x09);
        QCOMPARE(int(inv[0x63]), 0x00);
        QCOMPARE(int(inv[0xff]), 0x7d);
        uint8_t manual[256];
        aesBuildInvSBox(s, manual);
        QCOMPARE(std::memcmp(manual, inv, 256), 0);
    }

    void fips197AppendixC3()
    {
        // There are 15 round keys of 16 bytes, 240 bytes in all, so the last one starts at 14 * 16
        // = 224.
        Aes aes = contextFor(kFipsKey, nullptr);
        // Last round key of the C.3 key expansion.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(aes.roundKeys + 224), 16).toHex(),
                 QByteArray("24fc79ccbf0979e9371ac23c6d68de36"));
        QByteArray block = hex(kFipsPlain);
        aesEncryptBlock(u8(block), aes.roundKeys);
        QCOMPARE(block.toHex(), QByteArray(kFipsCipher));
        QByteArray back(16, 0);
        aesDecryptBlock(u8(block), u8(back), aes.roundKeys);
        QCOMPARE(back.toHex(), QByteArray(kFipsPlain));
        // Decrypts again with input and output in the same buffer, which has to give the same
        // result as the separate buffers above.
        aesDecryptBlock(u8(block), u8(block), aes.roundKeys);
        QCOMPARE(block.toHex(), QByteArray(kFipsPlain));
    }

    void cbcEncryptF25()
    {
        Aes aes = contextFor(kCbcKey, kCbcIv);
        const QByteArray plain = hex(kCbcPlain);
        QByteArray out(plain.size(), 0);
        QVERIFY(aes.encryptCbc(u8(plain), u8(out), 64));
        QCOMPARE(out.toHex(), QByteArray(kCbcCipher));
        // After encrypting, the chaining value is the last cipher block written.
        QCOMPARE(ivOf(aes), out.right(16));
    }

    void cbcDecryptF26()
    {
        Aes aes = contextFor(kCbcKey, kCbcIv);
        const QByteArray cipher = hex(kCbcCipher);
        QByteArray out(cipher.size(), 0);
        QVERIFY(aes.decryptCbc(u8(cipher), u8(out), 64));
        QCOMPARE(out.toHex(), QByteArray(kCbcPlain));
        // After decrypting it is the last cipher block read, not the last plain block.
        QCOMPARE(ivOf(aes), cipher.right(16));
    }

    void splitCalls_data()
    {
        QTest::addColumn<int>("first");
        QTest::newRow("16+48") << 16;
        QTest::newRow("32+32") << 32;
        QTest::newRow("48+16") << 48;
        // An empty first call must not disturb the chaining value for the second.
        QTest::newRow("0+64") << 0;
    }
    // Two calls on one context must give the same bytes as a single call over all 64, which works
    // only if the first leaves its last cipher block behind as the vector for the second.
    void splitCalls()
    {
        QFETCH(int, first);
        const QByteArray plain = hex(kCbcPlain);
        const QByteArray cipher = hex(kCbcCipher);

        Aes enc = contextFor(kCbcKey, kCbcIv);
        QByteArray out(64, 0);
        QVERIFY(enc.encryptCbc(u8(plain), u8(out), uint32_t(first)));
        QVERIFY(enc.encryptCbc(u8(plain) + first, u8(out) + first, uint32_t(64 - first)));
        QCOMPARE(out.toHex(), cipher.toHex());

        Aes dec = contextFor(kCbcKey, kCbcIv);
        QByteArray back(64, 0);
        QVERIFY(dec.decryptCbc(u8(cipher), u8(back), uint32_t(first)));
        QVERIFY(dec.decryptCbc(u8(cipher) + first, u8(back) + first, uint32_t(64 - first)));
        QCOMPARE(back.toHex(), plain.toHex());
    }

    void inPlace()
    {
        QByteArray buffer = hex(kCbcCipher);
        Aes dec = contextFor(kCbcKey, kCbcIv);
        // In place, each cipher block is overwritten by its plain text although the next block
        // still needs it for the XOR, so it has to be saved first.
        QVERIFY(dec.decryptCbc(u8(buffer), u8(buffer), 64));
        QCOMPARE(buffer.toHex(), QByteArray(kCbcPlain));

        Aes enc = contextFor(kCbcKey, kCbcIv);
        // Continues from the buffer just decrypted, so the round trip ends at the original cipher
        // text.
        QVERIFY(enc.encryptCbc(u8(buffer), u8(buffer), 64));
        QCOMPARE(buffer.toHex(), QByteArray(kCbcCipher));
    }

    void nullIvIsZeroIv()
    {
        Aes a = contextFor(kCbcKey, nullptr);
        Aes b = contextFor(kCbcKey, "00000000000000000000000000000000");
        // The vector must have no influence on the key expansion: all 240 bytes are equal.
        QCOMPARE(std::memcmp(a.roundKeys, b.roundKeys, 240), 0);
        QCOMPARE(ivOf(a), QByteArray(16, 0));
        const QByteArray plain = hex(kCbcPlain);
        QByteArray outA(64, 0), outB(64, 0);
        QVERIFY(a.encryptCbc(u8(plain), u8(outA), 64));
        QVERIFY(b.encryptCbc(u8(plain), u8(outB), 64));
        QCOMPARE(outA, outB);
        // With a zero IV the first block is plain ECB.
        QByteArray first = plain.left(16);
        aesEncryptBlock(u8(first), a.roundKeys);
        QCOMPARE(outA.left(16), first);
    }

    void zeroLength()
    {
        Aes aes = contextFor(kCbcKey, kCbcIv);
        // A fill value that makes any stray write visible in the comparison below.
        QByteArray out(16, char(0x5A));
        const QByteArray plain = hex(kCbcPlain);
        QVERIFY(aes.encryptCbc(u8(plain), u8(out), 0));
        QVERIFY(aes.decryptCbc(u8(plain), u8(out), 0));
        // Null pointers are accepted when there is nothing to process; nullBuffersRefused shows
        // that they are not for a whole block.
        QVERIFY(aes.encryptCbc(nullptr, nullptr, 0));
        QCOMPARE(out, QByteArray(16, char(0x5A)));
        QCOMPARE(ivOf(aes), hex(kCbcIv));
    }

    // A partial block is refused: nothing read or written, the chaining value kept.
    void partialBlockRefused_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("1") << 1;
        QTest::newRow("15") << 15;
        QTest::newRow("17") << 17;
        QTest::newRow("31") << 31;
    }
    // A length of 17 holds one whole block, yet that block must not be processed either. Both
    // directions are tried on one context, since a refused call leaves it unchanged.
    void partialBlockRefused()
    {
        QFETCH(int, length);
        // Exactly `length` bytes on the heap, so the sanitizer catches any access past them.
        std::unique_ptr<uint8_t[]> in(new uint8_t[size_t(length)]);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(length)]);
        std::memset(in.get(), 0x11, size_t(length));
        std::memset(out.get(), 0x22, size_t(length));
        Aes aes = contextFor(kCbcKey, kCbcIv);
        QVERIFY(!aes.encryptCbc(in.get(), out.get(), uint32_t(length)));
        QVERIFY(!aes.decryptCbc(in.get(), out.get(), uint32_t(length)));
        for (int i = 0; i < length; ++i)
            QCOMPARE(int(out[size_t(i)]), 0x22);
        QCOMPARE(ivOf(aes), hex(kCbcIv));
    }

    // Random keys, vectors and data of many lengths, up to the longest data file: the same
    // bytes as OpenSSL each way, in one call and split at a random block, and in place.
    void cbcAsOpenSsl_data()
    {
        QTest::addColumn<int>("blocks");
        // The counts lie on and beside 4, 8 and 16, where code that handles several blocks at once
        // changes path. The longest is 8097 * 16 = 129552 bytes.
        for (int blocks : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 256, 8097})
            QTest::addRow("%d blocks", blocks) << blocks;
    }
    void cbcAsOpenSsl()
    {
        QFETCH(int, blocks);
        QRandomGenerator random{quint32(blocks)};
        for (int round = 0; round < 4; ++round) {
            const QByteArray key = randomBytes(random, 32);
            const QByteArray iv = randomBytes(random, 16);
            const QByteArray plain = randomBytes(random, 16 * blocks);
            const QByteArray cipher = openssl(true, key, &iv, plain);
            // Checks the reference against itself first, so a failing OpenSSL call is not mistaken
            // for a fault in the code under test.
            QCOMPARE(openssl(false, key, &iv, cipher), plain);

            Aes enc;
            enc.init(u8(key), u8(iv));
            QByteArray out(plain.size(), 0);
            QVERIFY(enc.encryptCbc(u8(plain), u8(out), uint32_t(out.size())));
            QCOMPARE(out.toHex(), cipher.toHex());
            QCOMPARE(ivOf(enc), cipher.right(16));

            // The bound is exclusive, so the split runs from 0 to all blocks and either call may
            // be empty. With one block it is 0 or 16.
            const int split = 16 * int(random.bounded(blocks + 1));
            Aes dec;
            dec.init(u8(key), u8(iv));
            // Shares its data with cipher until the first writable access detaches it, so cipher
            // is still intact for the last check.
            QByteArray back = cipher;
            QVERIFY(dec.decryptCbc(u8(back), u8(back), uint32_t(split)));
            QVERIFY(dec.decryptCbc(u8(back) + split, u8(back) + split, uint32_t(back.size() - split)));
            QCOMPARE(back.toHex(), plain.toHex());
            QCOMPARE(ivOf(dec), cipher.right(16));
        }
    }

    // Single blocks under random keys, as OpenSSL's ECB does them.
    void blocksAsOpenSsl()
    {
        QRandomGenerator random(197);
        for (int round = 0; round < 200; ++round) {
            const QByteArray key = randomBytes(random, 32);
            const QByteArray plain = randomBytes(random, 16);
            Aes aes;
            aes.init(u8(key), nullptr);
            QByteArray block = plain;
            aesEncryptBlock(u8(block), aes.roundKeys);
            QCOMPARE(block.toHex(), openssl(true, key, nullptr, plain).toHex());
            QByteArray back(16, 0);
            aesDecryptBlock(u8(block), u8(back), aes.roundKeys);
            QCOMPARE(back.toHex(), plain.toHex());
            // Any 16 bytes are a valid cipher block, so the plain text is also decrypted directly.
            // This tests decryption on input that our own encryption did not produce.
            QCOMPARE(openssl(false, key, nullptr, plain).toHex(), [&] {
                QByteArray d(16, 0);
                aesDecryptBlock(u8(plain), u8(d), aes.roundKeys);
                return d.toHex();
            }());
        }
    }

    void nullBuffersRefused()
    {
        Aes aes = contextFor(kCbcKey, kCbcIv);
        uint8_t buf[16] = {};
        // One null pointer is enough for refusal, whether it is the input or the output.
        QVERIFY(!aes.encryptCbc(nullptr, buf, 16));
        QVERIFY(!aes.decryptCbc(buf, nullptr, 16));
    }

};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const bool hardware : {true, false}) {
        TestAes test(hardware);
        // qExec returns the number of failed tests. The sum is the exit code, so it is 0 only if
        // both runs pass.
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_aes.moc"
