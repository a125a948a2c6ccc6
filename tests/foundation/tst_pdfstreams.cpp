/*
 * Checks how the two buffered output streams hand bytes to a flush callback, and what they do when
 * no callback is there to make room. A recording callback is passed with its recorder as the
 * context pointer, so each test can compare flush boundaries as well as content. Bytes not yet
 * flushed stay at the front of the caller's own array, where the tests read them directly.
 */
#include "foundation/pdf/wobufstream.h"
#include "foundation/pdf/wobufstreamdelimeter.h"

#include <QtTest>

#include <vector>

namespace {

// Records what each flush received and empties the buffer.
struct Recorder
{
    std::vector<QByteArray> flushes;
    static void flush(WOBufStream *stream, void *context)
    {
        auto *self = static_cast<Recorder *>(context);
        // Copies the bytes, because the stream fills the same buffer again after the flush.
        self->flushes.emplace_back(stream->buffer, static_cast<int>(stream->position));
        // Emptying the buffer is left to the callback; without this reset the stream would stay
        // full.
        stream->position = 0;
    }
};

} // namespace

class TestPdfStreams : public QObject
{
    Q_OBJECT

private slots:
    void delimiterFlushes_data();
    void delimiterFlushes();
    void plainStreamFlushesBeforeOverfilling();
    void callbackThatKeepsBytesDoesNotOverrun();
};

void TestPdfStreams::delimiterFlushes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("flushSizes");
    QTest::addColumn<int>("held");

    QTest::newRow("empty write") << QByteArray() << QList<int>() << 0;
    QTest::newRow("delimiter below threshold") << QByteArray("abc\n") << QList<int>() << 4;
    QTest::newRow("delimiter after threshold") << QByteArray(20, 'x') + "\n" << QList<int>{21} << 0;
    // The delimiter itself counts towards the threshold: 9 + 1 = 10 is enough to flush.
    QTest::newRow("delimiter at threshold") << QByteArray(9, 'x') + "\n" << QList<int>{10} << 0;
    QTest::newRow("full without delimiter") << QByteArray(115, 'x') << QList<int>{110} << 5;
    // The delimiter is also the byte that fills the buffer, and this must give one flush, not a
    // second empty one.
    QTest::newRow("delimiter fills the buffer") << QByteArray(109, 'x') + "\n" << QList<int>{110} << 0;
    // The middle line brings the buffer to only 4 bytes, so it waits and leaves with the last: 4 +
    // 9 = 13.
    QTest::newRow("two lines") << QByteArray(12, 'x') + "\n" + QByteArray(3, 'y') + "\n" + QByteArray(8, 'z') + "\n"
                               << QList<int>{13, 13} << 0;
}

void TestPdfStreams::delimiterFlushes()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, flushSizes);
    QFETCH(int, held);

    char bytes[110];
    Recorder recorder;
    WOBufStreamDelimeter stream(bytes, sizeof bytes, &Recorder::flush, &recorder, '\n', 10);
    QCOMPARE(stream.write(input.constData(), static_cast<std::uint32_t>(input.size())),
             static_cast<std::uint32_t>(input.size()));

    QList<int> sizes;
    QByteArray all;
    for (const QByteArray &f : recorder.flushes) {
        sizes << f.size();
        all += f;
    }
    QCOMPARE(sizes, flushSizes);
    QCOMPARE(stream.size(), static_cast<std::uint32_t>(held));
    // Flushed pieces plus the held tail must equal the input, which shows that no byte was lost,
    // repeated or reordered.
    all += QByteArray(bytes, held);
    QCOMPARE(all, input);
    QVERIFY(!stream.overflowed);
}

void TestPdfStreams::plainStreamFlushesBeforeOverfilling()
{
    char bytes[4];
    Recorder recorder;
    WOBufStream stream(bytes, sizeof bytes, &Recorder::flush, &recorder);
    QCOMPARE(stream.write("0123456789", 10), 10u);
    QCOMPARE(recorder.flushes.size(), std::size_t(2));
    QCOMPARE(recorder.flushes[0], QByteArray("0123"));
    QCOMPARE(recorder.flushes[1], QByteArray("4567"));
    QCOMPARE(stream.size(), 2u);
    QCOMPARE(QByteArray(bytes, 2), QByteArray("89"));
}

void TestPdfStreams::callbackThatKeepsBytesDoesNotOverrun()
{
    // Without a callback the buffer stays full: later bytes are dropped and flagged, never
    // written past the end.
    char bytes[8] = {};
    // The stream is told of 4 of the 8 bytes; the zeros behind them reveal a write past its end.
    WOBufStreamDelimeter stream(bytes, 4, nullptr, nullptr, '\n', 2);
    // The full count comes back although only 4 bytes were kept, so the loss shows only in the
    // overflow flag.
    QCOMPARE(stream.write("abcdefgh", 8), 8u);
    QCOMPARE(stream.size(), 4u);
    QVERIFY(stream.overflowed);
    QCOMPARE(QByteArray(bytes, 8), QByteArray("abcd\0\0\0\0", 8));

    WOBufStream plain(bytes, 4, nullptr, nullptr);
    QCOMPARE(plain.write("12345", 5), 5u);
    QVERIFY(plain.overflowed);
    QCOMPARE(plain.size(), 4u);
}

QTEST_GUILESS_MAIN(TestPdfStreams)
#include "tst_pdfstreams.moc"
