/*
 * Checks the PDF writer from the bytes it saves up to what viewers make of them. A document gets
 * its fonts first, then a draw function that save calls; the saved bytes land in a memory sink and
 * are parsed back into numbered objects and streams. Objects 1 to 3 are fixed, an embedded font
 * takes four more, pages follow, and content streams count from 100000, so tests can name objects
 * by number. Font tests read the TrueType data with a small parser of their own and compare glyph
 * outlines. Tests that run outside tools write to one shared temporary directory under different
 * file names.
 */
#include "pdftesttools.h"

#include "foundation/bytes.h"
#include "foundation/pdf/font.h"
#include "foundation/pdf/font/vlsansfont.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <limits>

using DynamicPdf::Document;

namespace {


// Gives null once a page has been saved, so tests check the result before they draw.
DynamicPdf::Font *addSans(Document &doc)
{
    return doc.addTrueTypeFont("VLSans", DynamicPdf::VLSans::program, DynamicPdf::VLSans::programLength,
                               DynamicPdf::VLSans::programRawLength, DynamicPdf::VLSans::widths,
                               DynamicPdf::VLSans::unicodes, 256);
}

// Draws text at (x, 500) on one A4 page in the first font at 10 points.
std::function<void(DrawnDocument &)> oneLine(int x, const std::string &text)
{
    // The captures are copies because the function runs inside save, long after oneLine has
    // returned. Text at y 500 gets its baseline one font size lower, at 600.
    return [x, text](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 100;
        d.newPage(5940, 8410);
        d.textLine(x, 500, text);
    };
}

// The embedded font is addressed by single bytes in Windows-1251, so Russian text must be
// converted before it is drawn; plain ASCII text can be passed as it is.
std::string cp(const QString &text)
{
    return toCp1251String(text);
}

// Answers an empty string if the file cannot be opened or takes fewer bytes than given. The file
// is closed on return, so a tool started afterwards sees it complete.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Three pages: mixed Russian and English text, bold, rotated and escaped text, a filled
// square for the rendering check.
void drawSample(DrawnDocument &d)
{
    // Font, size, bold and rotation stay set from one text to the next, so bold and rotation are
    // put back after use, or the rest of the sample would inherit them.
    d.font = d.fontAt(0);
    d.newPage(5940, 8410);
    d.fontSize = 140;
    d.textLine(500, 400, cp(QStringLiteral("Отчёт о температуре")));
    d.fontSize = 100;
    d.textLine(500, 700, "Temperature report");
    d.bold = true;
    d.textLine(500, 900, cp(QStringLiteral("Полужирный: № 12 «ёлка» ±0,5 °C")));
    d.bold = false;
    d.textLine(500, 1100, "Escapes: a\\b (c) d");
    d.rotation = 3;
    d.textLine(300, 6000, cp(QStringLiteral("Вверх")));
    d.rotation = 1;
    d.textLine(5600, 3000, "Down");
    d.rotation = 0;
    // In tenths of a point with y negated: a square from (100, 200) to (200, 300) points, where
    // renderedPage looks for it.
    d.put("0 0 0 rg\n1000 -2000 1000 -1000 re\nf\n");
    d.fontSize = 600;
    d.textLine(3000, 2000, cp(QStringLiteral("Жя")));

    d.newPage(5940, 8410);
    d.fontSize = 100;
    d.beginText(500, 500);
    d.writeText(cp(QStringLiteral("Первая строка\nSecond line\r\nТретья строка")));
    d.endText();

    // Width and height are swapped for a landscape page; the text position is again counted from
    // the top left corner.
    d.newPage(8410, 5940);
    d.textLine(500, 500, cp(QStringLiteral("Альбомная страница, landscape page")));
    std::string longLine;
    for (int i = 0; i < 40; ++i)
        longLine += "word" + std::to_string(i) + " ";
    d.fontSize = 50;
    d.textLine(100, 800, longLine);
}

// A minimal TrueType reader, enough to compare glyphs between two fonts. Numbers in the format are
// big-endian, and a read outside the data gives 0 instead of failing, so a damaged font shows up
// as a difference.
struct Ttf
{
    QByteArray data;
    QMap<QByteArray, QPair<int, int>> tables;

    // After the 12-byte header come 16-byte records of tag, checksum, offset and length; the
    // checksum is passed over.
    explicit Ttf(const QByteArray &bytes) : data(bytes)
    {
        const int count = u16(4);
        for (int i = 0; i < count; ++i) {
            const int rec = 12 + 16 * i;
            tables.insert(data.mid(rec, 4), qMakePair(int(u32(rec + 8)), int(u32(rec + 12))));
        }
    }
    int u16(int at) const
    {
        if (at < 0 || at + 2 > data.size())
            return 0;
        return (uchar(data[at]) << 8) | uchar(data[at + 1]);
    }
    // Goes through 16 bits so that the top bit becomes the sign: 0xFFFF reads as -1.
    int s16(int at) const { return qint16(quint16(u16(at))); }
    int s8(int at) const { return at >= 0 && at < data.size() ? int(qint8(data[at])) : 0; }
    quint32 u32(int at) const { return (quint32(u16(at)) << 16) | quint32(u16(at + 2)); }
    // The table's offset in the file, or -1 if the font has no such table.
    int table(const char *tag) const { return tables.value(tag, qMakePair(-1, 0)).first; }

    // Offsets of the cmap subtables by (platform, encoding).
    QMap<QPair<int, int>, int> cmaps() const
    {
        QMap<QPair<int, int>, int> result;
        const int cmap = table("cmap");
        const int n = u16(cmap + 2);
        for (int i = 0; i < n; ++i) {
            const int rec = cmap + 4 + 8 * i;
            result.insert(qMakePair(u16(rec), u16(rec + 2)), cmap + int(u32(rec + 4)));
        }
        return result;
    }
    // The glyph number for a code, 0 if the font has none, and -1 for a subtable in a format other
    // than 0 and 4.
    int lookup(int sub, int code) const
    {
        const int format = u16(sub);
        if (format == 0)
            return code >= 0 && code < 256 ? uchar(data[sub + 6 + code]) : 0;
        if (format != 4)
            return -1;
        // Format 4 stores twice the number of segments, followed by parallel arrays of two bytes
        // per segment. The 2 extra bytes before the start codes are padding.
        const int segs = u16(sub + 6) / 2;
        const int ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                  ranges = deltas + 2 * segs;
        // Segments are sorted by end code, so the first one that ends at or after the code is the
        // one to decide; if it starts later, the code lies in a gap.
        for (int s = 0; s < segs; ++s) {
            if (code > u16(ends + 2 * s))
                continue;
            if (code < u16(starts + 2 * s))
                return 0;
            const int range = u16(ranges + 2 * s);
            // With no range offset the glyph is code plus delta modulo 65536, which lets a delta
            // stand for a negative shift.
            if (range == 0)
                return (code + u16(deltas + 2 * s)) & 0xFFFF;
            // The range offset counts from its own place in the file, so the address starts at
            // that entry, not at the table. A glyph of 0 found there means missing and gets no
            // delta.
            const int g = u16(ranges + 2 * s + range + 2 * (code - u16(starts + 2 * s)));
            return g == 0 ? 0 : (g + u16(deltas + 2 * s)) & 0xFFFF;
        }
        return 0;
    }
    int unitsPerEm() const { return u16(table("head") + 18); }
    // Advances are stored for the first glyphs only; those after them share the last one, as in
    // fonts with a monospaced tail.
    int advance(int glyph) const
    {
        const int metrics = u16(table("hhea") + 34);
        const int g = glyph < metrics ? glyph : metrics - 1;
        return u16(table("hmtx") + 4 * g);
    }
    // Advance, contour count, bounding box and outline: what identifies a glyph across a
    // subset. Mirror images such as "«" and "»" share all but the outline.
    QList<int> signature(int glyph) const
    {
        QList<int> s{advance(glyph)};
        outline(glyph, 0, s);
        return s;
    }
    // The glyph's points (x, y, on-curve) and contour ends; for a composite glyph its
    // components' placement and, in turn, their outlines (glyph numbers differ in a subset).
    void outline(int glyph, int depth, QList<int> &s) const
    {
        const int loca = table("loca");
        // The long form holds byte offsets; the short form holds them halved, to fit 16 bits.
        const bool longLoca = u16(table("head") + 50) != 0;
        const int start = longLoca ? int(u32(loca + 4 * glyph)) : 2 * u16(loca + 2 * glyph);
        const int end = longLoca ? int(u32(loca + 4 * glyph + 4)) : 2 * u16(loca + 2 * glyph + 2);
        // Equal offsets mean a glyph without an outline, such as the space, whose signature is
        // then its advance alone. The depth limit ends the recursion if components refer to each
        // other in a circle.
        if (end <= start || depth > 8)
            return;
        const int g = table("glyf") + start;
        const int contours = s16(g);
        s << contours << s16(g + 2) << s16(g + 4) << s16(g + 6) << s16(g + 8);
        int p = g + 10;
        // A negative contour count marks a composite glyph, made of placed components.
        if (contours < 0) {
            int flags = 0;
            do {
                flags = u16(p);
                const int component = u16(p + 2);
                p += 4;
                // The bit for hinting instructions is masked, since it says nothing about the
                // shape and may differ between a font and its subset.
                s << (flags & ~0x0100);
                if (flags & 0x0001) {
                    s << s16(p) << s16(p + 2);
                    p += 4;
                } else {
                    s << s8(p) << s8(p + 1);
                    p += 2;
                }
                // A component carries one common scale, separate ones for x and y, or a full two
                // by two matrix, and the reading position must move past them to reach the next
                // component.
                const int scales = (flags & 0x0008) ? 1 : (flags & 0x0040) ? 2 : (flags & 0x0080) ? 4 : 0;
                for (int i = 0; i < scales; ++i, p += 2)
                    s << s16(p);
                outline(component, depth + 1, s);
            } while ((flags & 0x0020) && p < end + table("glyf"));
            return;
        }
        int points = 0;
        for (int c = 0; c < contours; ++c) {
            // The file stores the index of a contour's last point, so after the loop points is the
            // number of points in the whole glyph.
            points = u16(p + 2 * c) + 1;
            s << points;
        }
        p += 2 * contours;
        // Skips the instructions: a two-byte length and that many bytes.
        p += 2 + u16(p);
        QList<int> flags;
        while (flags.size() < points && p < data.size()) {
            const int f = uchar(data[p++]);
            int repeat = 1;
            // A flag byte with the repeat bit is followed by a count of further uses: a count of 3
            // gives four points the same flags.
            if ((f & 0x08) && p < data.size())
                repeat += uchar(data[p++]);
            for (int r = 0; r < repeat && flags.size() < points; ++r)
                flags << f;
        }
        QList<int> xs, ys;
        // The x values of the glyph are stored before its y values, so p runs on from the first
        // pass to the second without being reset.
        for (int axis = 0; axis < 2; ++axis) {
            // The second bit has two meanings. For a one-byte distance it is the sign, set for
            // plus; without the short bit it says that the coordinate equals the previous one and
            // nothing is stored.
            const int shortBit = axis == 0 ? 0x02 : 0x04, sameBit = axis == 0 ? 0x10 : 0x20;
            int v = 0;
            for (const int f : flags) {
                if (f & shortBit) {
                    const int d = p < data.size() ? uchar(data[p]) : 0;
                    // Distances are relative to the point before, so v carries the running
                    // position: stored steps of 10 and then -4 give 10 and 6.
                    v += (f & sameBit) ? d : -d;
                    p += 1;
                } else if (!(f & sameBit)) {
                    v += s16(p);
                    p += 2;
                }
                (axis == 0 ? xs : ys) << v;
            }
        }
        for (int i = 0; i < flags.size(); ++i)
            s << xs[i] << ys[i] << (flags[i] & 0x01);
    }
};

// The program is held compressed, as it is embedded; programLength is the compressed size and
// programRawLength the size after inflating.
QByteArray embeddedProgram()
{
    return PdfFile::inflate(QByteArray(reinterpret_cast<const char *>(DynamicPdf::VLSans::program),
                                       int(DynamicPdf::VLSans::programLength)));
}

} // namespace

// Slots build their own documents, so they share no state except the directory.
class TestPdfDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyDocument();
    void onePageOneChunk();
    void pageWithoutContent();
    void extremePageSizes_data();
    void extremePageSizes();
    void chunksEndAtLineEnds();
    void textOperators_data();
    void textOperators();
    void rotationMatrices_data();
    void rotationMatrices();
    void fontObjects();
    void savedTwice();
    void everySaveStartsAfresh();
    void failuresAreReported();
    void viewersOpenTheDocument();
    void fontShowsTheMappedCharacters();
    void fontIsRenamed();
    void standardFontBesideTheEmbedded();
    void renderedPage();

private:
    // Removed with its files when the test object goes, so output worth keeping must be copied out
    // through VL_KEEP_PDF.
    QTemporaryDir dir;
};

// A failure here makes Qt Test skip the other slots, which would have nowhere to write.
void TestPdfDocument::initTestCase()
{
    QVERIFY(dir.isValid());
}

// Without a draw function save still succeeds and writes the three fixed objects with an empty
// page list. The size in the trailer is the highest object number plus one, hence 4. The bytes
// above 127 in the second line tell other programs that the file is binary.
void TestPdfDocument::emptyDocument()
{
    DrawnDocument doc;
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QVERIFY(sink.bytes.startsWith("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    QVERIFY(pdf.object(3).contains("/Kids []\n/Count 0\n"));
    QCOMPARE(pdf.offsets.keys(), (QList<quint32>{1, 2, 3}));
    QCOMPARE(pdf.size, 4u);
    QVERIFY(!sink.bytes.contains("100000 0 obj"));
}

// The page box has a negative height because y is drawn negated, so the top left corner is the
// origin. Length is the compressed size of the stream and Length1 the size before compression, 74
// bytes for the operators compared here. The trailer's size follows the chunk's number, 100000 +
// 1.
void TestPdfDocument::onePageOneChunk()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = oneLine(300, "Hello");
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QCOMPARE(pdf.object(8), QByteArray("8 0 obj\n<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 594 -841]\n"
                                       "/Resources 2 0 R\n/Contents [100000 0 R ]\n>>\n"));
    QCOMPARE(pdf.inflatedStream(100000), QByteArray("0.1 0 0 0.1 0 0 cm\nBT\n/F0 100 Tf\n100 TL\n"
                                                    "1 0 0 1 300 -600 Tm\n(Hello) Tj\nET\n"));
    QVERIFY2(pdf.object(100000).startsWith("100000 0 obj\n<</Length " + QByteArray::number(pdf.rawStream(100000).size())
                                          + "/Filter/FlateDecode/Length1 74>> \nstream\n"), pdf.object(100000).left(60).constData());
    QCOMPARE(pdf.size, 100001u);
    QVERIFY(pdf.object(3).contains("/Kids [8 0 R]\n/Count 1\n"));
    QVERIFY(pdf.object(2).contains("/Font <</F0 4 0 R>>\n"));
}

// With no fonts the pages start at object 4. A width of 5945 is written as 594.5, while 5940 loses
// its zero decimal and becomes 594.
void TestPdfDocument::pageWithoutContent()
{
    DrawnDocument doc;
    doc.draw = [](DrawnDocument &d) {
        d.newPage(5945, 8410);
        d.newPage(5940, 8410);
    };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 100));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    // Every page's content starts with the scaling to tenths of a point.
    QCOMPARE(pdf.contents(4).size(), 1);
    QVERIFY(pdf.object(4).contains("/MediaBox [0 0 594.5 -841]"));
    QCOMPARE(pdf.inflatedStream(pdf.contents(5).value(0)), QByteArray("0.1 0 0 0.1 0 0 cm\n"));
    QVERIFY(pdf.object(3).contains("/Kids [4 0 R 5 0 R]\n/Count 2\n"));
}

// Sizes are tenths of a point, written with a decimal only where there is one: 10 becomes 1, and
// the height -2147483648 becomes 214748364.8.
void TestPdfDocument::extremePageSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("box");
    QTest::newRow("most negative height")
        << 10 << std::numeric_limits<int>::min() << QByteArray("[0 0 1 214748364.8]");
    QTest::newRow("largest height")
        << std::numeric_limits<int>::max() << std::numeric_limits<int>::max()
        << QByteArray("[0 0 214748364.7 -214748364.7]");
    QTest::newRow("most negative width")
        << std::numeric_limits<int>::min() << 0 << QByteArray("[0 0 -214748364.8 0]");
}

// The page box shows the height negated; the most negative int has no int opposite.
void TestPdfDocument::extremePageSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, box);
    DrawnDocument doc;
    doc.draw = [width, height](DrawnDocument &d) { d.newPage(width, height); };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 100));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
    QVERIFY2(pdf.object(4).contains("/MediaBox " + box + "\n"), pdf.object(4).constData());
}

// Content is cut into streams only after a line end, whatever the buffer size, so an operator and
// its operands stay in one piece. The 400-character line exceeds all three buffers and still has
// to come out whole.
void TestPdfDocument::chunksEndAtLineEnds()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    const std::string longLine(400, 'x');
    doc.draw = [&longLine](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 80;
        d.newPage(5940, 8410);
        d.textLine(100, 100, "short");
        d.textLine(100, 200, longLine);
        d.textLine(100, 300, "after");
    };
    const std::string expected = "0.1 0 0 0.1 0 0 cm\nBT\n/F0 80 Tf\n80 TL\n1 0 0 1 100 -180 Tm\n(short) Tj\nET\n"
                    "BT\n/F0 80 Tf\n80 TL\n1 0 0 1 100 -280 Tm\n(" + longLine + ") Tj\nET\n"
                    "BT\n/F0 80 Tf\n80 TL\n1 0 0 1 100 -380 Tm\n(after) Tj\nET\n";
    // A size of 0 is allowed and cuts the content into small pieces too.
    for (const std::uint32_t bufferSize : {0u, 7u, 150u}) {
        MemorySink sink;
        QVERIFY(doc.save(&sink, bufferSize));
        PdfFile pdf(sink.bytes);
        QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
        // Keys are sorted, so the eighth is object 8, the page after the three fixed and four font
        // objects.
        const QList<quint32> chunks = pdf.contents(pdf.offsets.keys().at(7));
        QVERIFY(chunks.size() > (bufferSize < 100 ? 8 : 2));
        QByteArray all;
        for (const quint32 c : chunks) {
            const QByteArray piece = pdf.inflatedStream(c);
            QVERIFY2(piece.endsWith('\n'), piece.constData());
            QVERIFY(pdf.object(c).contains("/Length1 " + QByteArray::number(piece.size()) + ">>"));
            all += piece;
        }
        // Joined in the page's order, the pieces give back the same text for each buffer size;
        // their numbers run on from 100000 without a gap.
        QCOMPARE(all, QByteArray::fromStdString(expected));
        QCOMPARE(chunks.first(), 100000u);
        QCOMPARE(pdf.size, 100000u + quint32(chunks.size()));
    }
}

// A line feed ends the string and moves down by the leading with T*, a carriage return is dropped,
// and characters special to PDF strings get a backslash. A line end with no text before it still
// writes an empty string, so the line counts.
void TestPdfDocument::textOperators_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "BT\n/F0 100 Tf\n100 TL\n1 0 0 1 300 -600 Tm\n";
    QTest::newRow("two lines") << QByteArray("A\nB") << false << head + "(A) Tj T*\n(B) Tj\nET\n";
    QTest::newRow("line end alone") << QByteArray("\n") << false << head + "() Tj T*\nET\n";
    QTest::newRow("carriage return") << QByteArray("A\r\nB") << false << head + "(A) Tj T*\n(B) Tj\nET\n";
    QTest::newRow("empty") << QByteArray() << false << head + "ET\n";
    QTest::newRow("escapes") << QByteArray("(x)\\\t\b") << false << head + "(\\(x\\)\\\\\\t\\b) Tj\nET\n";
    // The length is given because the array would otherwise end at the zero. The text reaches the
    // writer with all five bytes, and writing stops at the zero.
    QTest::newRow("stops at zero") << QByteArray("ab\0cd", 5) << false << head + "(ab) Tj\nET\n";
    QTest::newRow("high bytes") << QByteArray("\xC0\xFF\xB9") << false << head + "(\xC0\xFF\xB9) Tj\nET\n";
    // Bold is made from the regular font: mode 2 fills and outlines the letters, with wider
    // scaling and spacing to fit. These settings outlive the text block in PDF, so scaling,
    // spacing and mode are put back before ET.
    QTest::newRow("bold") << QByteArray("W") << true
                          << QByteArray("BT\n/F0 100 Tf\n100 TL\n110 Tz 4 Tc 2 Tr 3 w\n1 0 0 1 300 -600 Tm\n(W) Tj\n"
                                        "100 Tz 0 Tc 0 Tr\nET\n");
}

void TestPdfDocument::textOperators()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, bold);
    QFETCH(QByteArray, expected);

    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = [&](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 100;
        d.bold = bold;
        d.newPage(5940, 8410);
        d.textLine(300, 500, text.toStdString());
    };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    PdfFile pdf(sink.bytes);
    QCOMPARE(pdf.inflatedStream(100000), "0.1 0 0 0.1 0 0 cm\n" + expected);
}

// Rotation counts quarter turns, and only its remainder by 4 matters: 4 is upright again and 7
// equals 3.
void TestPdfDocument::rotationMatrices_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QByteArray>("matrix");
    QTest::newRow("0") << 0 << QByteArray("1 0 0 1 ");
    QTest::newRow("1") << 1 << QByteArray("0 -1 1 0 ");
    QTest::newRow("2") << 2 << QByteArray("-1 0 0 -1 ");
    QTest::newRow("3") << 3 << QByteArray("0 1 -1 0 ");
    QTest::newRow("4") << 4 << QByteArray("1 0 0 1 ");
    QTest::newRow("7") << 7 << QByteArray("0 1 -1 0 ");
}

// The size still shifts the baseline when no font is chosen, 20 + 50 = 70, and the shift is the
// same for each rotation.
void TestPdfDocument::rotationMatrices()
{
    QFETCH(int, rotation);
    QFETCH(QByteArray, matrix);
    DrawnDocument doc;
    doc.draw = [&](DrawnDocument &d) {
        d.fontSize = 50;
        d.rotation = rotation;
        d.newPage(5940, 8410);
        d.textLine(10, 20, "r");
    };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    // Without a current font no font, leading or bold settings are written.
    QCOMPARE(PdfFile(sink.bytes).inflatedStream(100000),
             "0.1 0 0 0.1 0 0 cm\nBT\n" + matrix + "10 -70 Tm\n(r) Tj\nET\n");
}

// One embedded font is four objects: the font 4, its descriptor 5, the character map 6 and the
// program 7. They refer to each other by number, so the different order in the file does no harm,
// but the test pins it.
void TestPdfDocument::fontObjects()
{
    DrawnDocument doc;
    DynamicPdf::Font *f = addSans(doc);
    QVERIFY(f);
    QCOMPARE(f->index, 0);
    QCOMPARE(f->object, 4u);
    QCOMPARE(f->baseFont, std::string("BAAAAA+VLSansMT"));
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));

    const QByteArray dict = pdf.object(4);
    QVERIFY(dict.contains("/Subtype /TrueType\n/BaseFont /BAAAAA+VLSansMT\n/FirstChar 0\n/LastChar 255\n"));
    QVERIFY(dict.contains("/FontDescriptor 5 0 R\n/ToUnicode 6 0 R\n"));
    // The 10 is the length of "/Widths [\n", so w is where the first number starts.
    const int w = dict.indexOf("/Widths [\n") + 10;
    const QList<QByteArray> widths = dict.mid(w, dict.indexOf(']', w) - w).trimmed().split(' ');
    QCOMPARE(widths.size(), 256);
    QVERIFY(pdf.object(5).contains("/FontFile2 7 0 R\n"));
    // Objects appear as Font, FontDescriptor, FontFile2, ToUnicode.
    QVERIFY(pdf.offsets[4] < pdf.offsets[5] && pdf.offsets[5] < pdf.offsets[7] && pdf.offsets[7] < pdf.offsets[6]);
    QCOMPARE(pdf.rawStream(7), QByteArray(reinterpret_cast<const char *>(DynamicPdf::VLSans::program),
                                          int(DynamicPdf::VLSans::programLength)));

    // The widths are the embedded font's advances in thousandths of an em.
    const Ttf ttf(embeddedProgram());
    const auto cmaps = ttf.cmaps();
    const int upem = ttf.unitsPerEm();
    for (int code = 0; code < 256; ++code) {
        const int glyph = ttf.lookup(cmaps.value(qMakePair(1, 0)), code);
        // Half an em is added before the division so that it rounds to the nearest: with 2048
        // units to the em, an advance of 1366 is 666.99 and becomes 667. The result must match
        // both the written widths and the compiled table.
        const int expected = (ttf.advance(glyph) * 1000 + upem / 2) / upem;
        QCOMPARE(widths[code].toInt(), expected);
        QCOMPARE(int(DynamicPdf::VLSans::widths[code]), expected);
    }

    // ToUnicode: a stream with its length, in bfchar blocks of at most 100 entries.
    const QByteArray tu = pdf.object(6);
    const QByteArray cmap = pdf.rawStream(6);
    QVERIFY(tu.startsWith("6 0 obj\n<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n"));
    QVERIFY(tu.contains(cmap + "\nendstream\n"));
    QVERIFY(cmap.contains("1 begincodespacerange\n<00> <FF>\nendcodespacerange\n100 beginbfchar\n"));
    // 256 codes make blocks of 100, 100 and 56, three in all.
    QCOMPARE(cmap.count("beginbfchar"), 3);
    QCOMPARE(cmap.count("endbfchar"), 3);
    QVERIFY(cmap.contains("\n56 beginbfchar\n"));
    QVERIFY(cmap.endsWith("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend"));
    QRegularExpression entry("<([0-9A-F]{2})> <([0-9A-F]{4})>\n");
    auto it = entry.globalMatch(QString::fromLatin1(cmap));
    int code = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        // Entries must run from 0 upwards without gaps; the count after the loop catches a list
        // that stops early or lines the expression does not match.
        QCOMPARE(m.captured(1).toInt(nullptr, 16), code);
        QCOMPARE(m.captured(2).toInt(nullptr, 16), int(DynamicPdf::VLSans::unicodes[code]));
        ++code;
    }
    QCOMPARE(code, 256);
    QVERIFY(cmap.contains("<FF> <044F>\n"));
}

// Captured by reference, pages changes what the same draw function does between the two saves. The
// second, shorter document must show no trace of the first one's extra page.
void TestPdfDocument::savedTwice()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    int pages = 2;
    doc.draw = [&pages](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 100;
        for (int i = 0; i < pages; ++i) {
            d.newPage(5940, 8410);
            d.textLine(500, 500, "Page " + std::to_string(i + 1));
        }
    };
    MemorySink first, second;
    QVERIFY(doc.save(&first, 10240));
    pages = 1;
    QVERIFY(doc.save(&second, 10240));
    // Fonts come before the pages: a save that finished a page closes the font list.
    QVERIFY(!addSans(doc));

    PdfFile a(first.bytes), b(second.bytes);
    QVERIFY2(a.problem.isEmpty(), qPrintable(a.problem));
    QVERIFY2(b.problem.isEmpty(), qPrintable(b.problem));
    QVERIFY(a.object(3).contains("/Kids [8 0 R 9 0 R]\n/Count 2\n"));
    QCOMPARE(a.contents(8), QList<quint32>{100000});
    QCOMPARE(a.contents(9), QList<quint32>{100001});
    // The second save numbers its page afresh after the fonts, which keep their numbers.
    QVERIFY(b.object(3).contains("/Kids [8 0 R]\n/Count 1\n"));
    QCOMPARE(b.contents(8), QList<quint32>{100000});
    QVERIFY(!b.offsets.contains(9));
    QCOMPARE(b.offsets.keys(), (QList<quint32>{1, 2, 3, 4, 5, 6, 7, 8, 100000}));
    // The section header is 9 bytes long and an entry exactly 20, so entry 8, the page, starts at
    // table + 9 + 8 * 20. Object 0 is the free entry the format requires.
    const int table = b.bytes.indexOf("xref\n0 9\n");
    QVERIFY(table > 0);
    QCOMPARE(b.bytes.mid(table + 9, 20), QByteArray("0000000000 65535 f\r\n"));
    QCOMPARE(b.bytes.mid(table + 9 + 8 * 20, 20).right(9), QByteArray("00000 n\r\n"));
    QVERIFY(b.inflatedStream(100000).contains("(Page 1) Tj"));

    const QString path = writeFile(dir, "second.pdf", second.bytes);
    VL_RUN_TOOL(check, "qpdf", "--check", path);
    QVERIFY2(check.exitCode == 0, check.out + check.err);
}

// Saves of an unchanged drawing must be equal byte for byte, so nothing that varies from save to
// save may get into the file.
void TestPdfDocument::everySaveStartsAfresh()
{
    // 400 pages a save: numbers counted on from save to save ran out (at 100000, where the
    // content chunks begin) in the 250th save.
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = [](DrawnDocument &d) {
        d.font = d.fontAt(0);
        d.fontSize = 100;
        for (int i = 0; i < 400; ++i) {
            d.newPage(5940, 8410);
            d.textLine(500, 500, std::to_string(i + 1));
        }
    };
    MemorySink first;
    QVERIFY(doc.save(&first, 10240));
    for (int save = 2; save <= 300; ++save) {
        MemorySink again;
        QVERIFY2(doc.save(&again, 10240),
                 qPrintable(QStringLiteral("save %1: %2").arg(save).arg(QString::fromStdString(doc.lastError()))));
        QVERIFY2(again.bytes == first.bytes,
                 qPrintable(QStringLiteral("save %1 differs from the first").arg(save)));
    }
    // One file is enough for the tools, as the later saves were found identical to it.
    const QString path = writeFile(dir, "again.pdf", first.bytes);
    VL_RUN_TOOL(check, "qpdf", "--check", path);
    QVERIFY2(check.exitCode == 0, check.out + check.err);
    VL_RUN_TOOL(info, "pdfinfo", path);
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+400\\n")).match(QString::fromUtf8(info.out)).hasMatch(),
             info.out);
}

// The same document goes through a null sink, a failing compression and a sink with a limit. Each
// makes save answer false with a message in lastError, and the good save at the end must clear
// that message and write a complete file.
void TestPdfDocument::failuresAreReported()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = oneLine(500, "content");

    QVERIFY(!doc.save(nullptr, 10240));
    QVERIFY(!doc.lastError().empty());

    doc.failCompression = true;
    MemorySink sink;
    QVERIFY(!doc.save(&sink, 10240));
    QCOMPARE(doc.lastError(), std::string("compress() failed!"));

    doc.failCompression = false;
    MemorySink full;
    // The font program alone is part of what is written, so the limit is reached before the
    // document is complete and save has to notice the sink's refusal.
    full.limit = 2000;
    QVERIFY(!doc.save(&full, 10240));
    QVERIFY(!doc.lastError().empty());

    // A failed save leaves the document fit for the next one.
    MemorySink good;
    QVERIFY(doc.save(&good, 10240));
    QVERIFY(doc.lastError().empty());
    PdfFile pdf(good.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));
}

// The small buffer spreads the same pages over many content streams, which viewers must join
// without losing text.
void TestPdfDocument::viewersOpenTheDocument()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = drawSample;
    for (const std::uint32_t bufferSize : {10240u, 64u}) {
        MemorySink sink;
        QVERIFY(doc.save(&sink, bufferSize));
        const QString path = writeFile(dir, QString("sample-%1.pdf").arg(bufferSize), sink.bytes);
        QVERIFY(!path.isEmpty());

        VL_RUN_TOOL(check, "qpdf", "--check", path);
        QVERIFY2(check.exitCode == 0, check.out + check.err);
        QVERIFY2(check.err.isEmpty(), check.err.constData());

        VL_RUN_TOOL(info, "pdfinfo", path);
        QVERIFY2(info.exitCode == 0, info.err.constData());
        QVERIFY2(info.err.isEmpty(), info.err.constData());
        QVERIFY2(info.out.simplified().contains("Pages: 3"), info.out.constData());
        QVERIFY2(info.out.simplified().contains("Page size: 594 x 841 pts (A4)"), info.out.constData());

        VL_RUN_TOOL(fonts, "pdffonts", path);
        QCOMPARE(fonts.exitCode, 0);
        const QList<QByteArray> lines = fonts.out.trimmed().split('\n');
        // Two header lines and one font.
        QCOMPARE(lines.size(), 3);
        // The names and the encoding are single words here, so splitting at blanks puts embedded,
        // subset and Unicode map at places 3 to 5.
        const QList<QByteArray> columns = lines[2].simplified().split(' ');
        // name type encoding emb sub uni object generation
        QCOMPARE(columns.value(0), QByteArray("BAAAAA+VLSansMT"));
        QCOMPARE(columns.value(1), QByteArray("TrueType"));
        QCOMPARE(columns.mid(3, 3), (QList<QByteArray>{"yes", "yes", "yes"}));

        VL_RUN_TOOL(text, "pdftotext", "-enc", "UTF-8", path, "-");
        QCOMPARE(text.exitCode, 0);
        // The extracted text comes from character codes through the ToUnicode map, so a wrong map
        // fails here even if the page looks right.
        const QString got = QString::fromUtf8(text.out);
        for (const QString &expected :
             {QStringLiteral("Отчёт о температуре"), QStringLiteral("Temperature report"),
              QStringLiteral("Полужирный: № 12 «ёлка» ±0,5 °C"), QStringLiteral("Escapes: a\\b (c) d"),
              QStringLiteral("Вверх"), QStringLiteral("Down"), QStringLiteral("Первая строка"),
              QStringLiteral("Second line"), QStringLiteral("Третья строка"),
              QStringLiteral("Альбомная страница, landscape page"), QStringLiteral("word0 word1"),
              QStringLiteral("word38 word39")})
            QVERIFY2(got.contains(expected), qPrintable(expected + " missing in:\n" + got));
    }
}

void TestPdfDocument::fontShowsTheMappedCharacters()
{
    // The map gives the Windows-1251 characters the program's texts use.
    QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    QVERIFY(codec);
    for (int code = 0x20; code < 0x100; ++code) {
        // DEL and the one code without a character in Windows-1251 have nothing to compare with.
        if (code == 0x7F || code == 0x98)
            continue;
        const char byte = char(code);
        const QString ch = codec->toUnicode(&byte, 1);
        QCOMPARE(int(DynamicPdf::VLSans::unicodes[code]), int(ch.at(0).unicode()));
    }

    // Viewers pick the glyph of a code through the (3,0) cmap at 0xF000 + code or the (1,0)
    // cmap at code; both must give the glyph the original font has for the mapped character.
    const Ttf sub(embeddedProgram());
    QCOMPARE(sub.data.size(), int(DynamicPdf::VLSans::programRawLength));
    const auto cmaps = sub.cmaps();
    // No further tables may be present, so a viewer has no third way to a glyph that would go
    // unchecked.
    QCOMPARE(cmaps.keys(), (QList<QPair<int, int>>{qMakePair(1, 0), qMakePair(3, 0)}));

    const QString originalPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    QFile file(originalPath);
    QVERIFY2(file.open(QIODevice::ReadOnly), "the font package fonts-liberation2 is not installed");
    const Ttf original(file.readAll());
    const int unicodeCmap = original.cmaps().value(qMakePair(3, 1), -1);
    QVERIFY(unicodeCmap > 0);

    int shown = 0;
    for (int code = 0; code < 256; ++code) {
        const int viaSymbol = sub.lookup(cmaps.value(qMakePair(3, 0)), 0xF000 + code);
        const int viaMac = sub.lookup(cmaps.value(qMakePair(1, 0)), code);
        QCOMPARE(viaMac, viaSymbol);
        // Glyph numbers differ between the two fonts, so the comparison goes from the code to its
        // character, to the original's glyph and then to the outlines. Codes that show nothing
        // must match whatever the original gives for their character, too.
        const int originalGlyph = original.lookup(unicodeCmap, DynamicPdf::VLSans::unicodes[code]);
        QVERIFY2(sub.signature(viaSymbol) == original.signature(originalGlyph),
                 qPrintable(QString("code %1").arg(code, 2, 16)));
        if (viaSymbol != 0)
            ++shown;
    }
    // Everything from the space on has a glyph, but the one unassigned code and DEL.
    QCOMPARE(shown, 256 - 32 - 2);

    // The comparison tells apart glyphs that share advance and box: a mix-up of these would pass
    // a check of metrics alone.
    for (const auto &pair : {qMakePair(0xAB, 0xBB), qMakePair(0x2F, 0x5C), qMakePair(0x48, 0x4E),
                             qMakePair(0xC2, 0xD0), qMakePair(0xC1, 0xDC), qMakePair(0x91, 0x92)}) {
        // The pairs are codes of similar letters and signs, such as the two guillemets, slash and
        // backslash, H and N.
        const int a = sub.lookup(cmaps.value(qMakePair(1, 0)), pair.first);
        const int b = sub.lookup(cmaps.value(qMakePair(1, 0)), pair.second);
        QVERIFY2(sub.signature(a) != sub.signature(b), qPrintable(QString("codes %1 %2").arg(pair.first, 0, 16).arg(pair.second, 0, 16)));
    }
}

// Walks the font's name table: a count, the offset of the text storage, then records of 12 bytes.
// A record's text offset counts from the storage, not from the table.
void TestPdfDocument::fontIsRenamed()
{
    // A modified font may not carry the Reserved Font Names in any of its names; the original's
    // authors are credited in the copyright and description records instead.
    const Ttf sub(embeddedProgram());
    const int name = sub.table("name");
    QVERIFY(name > 0);
    const int count = sub.u16(name + 2);
    const int strings = name + sub.u16(name + 4);
    int family = 0;
    for (int i = 0; i < count; ++i) {
        const int rec = name + 6 + 12 * i;
        const int platform = sub.u16(rec), id = sub.u16(rec + 6);
        const QByteArray bytes = sub.data.mid(strings + sub.u16(rec + 10), sub.u16(rec + 8));
        QString text;
        // Names for platforms 0 and 3 are stored as big-endian UTF-16, the others with one byte a
        // character. Read the wrong way, a reserved name would have zero bytes between its letters
        // and not be found.
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < bytes.size(); k += 2)
                text += QChar((uchar(bytes[k]) << 8) | uchar(bytes[k + 1]));
        } else {
            text = QString::fromLatin1(bytes);
        }
        if (id == 0 || id == 10 || id == 13 || id == 14)
            continue;
        for (const char *reserved : {"Liberation", "Arimo", "Tinos", "Cousine"})
            QVERIFY2(!text.contains(reserved, Qt::CaseInsensitive), qPrintable(QString("name %1: %2").arg(id).arg(text)));
        if (id == 1) {
            QCOMPARE(text, QStringLiteral("VLSans"));
            ++family;
        }
    }
    // Without this the test would also pass for a font that has no family name at all.
    QVERIFY(family > 0);
}

// The embedded font holds objects 4 to 7, so the standard one gets 8 and, as the second font, the
// name F1. Viewers bring its glyphs themselves, so the single object is all there is.
void TestPdfDocument::standardFontBesideTheEmbedded()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    DynamicPdf::Font *standard = doc.addFont("Helvetica");
    QVERIFY(standard);
    QCOMPARE(standard->index, 1);
    QCOMPARE(standard->object, 8u);
    QCOMPARE(standard->baseFont, std::string("Helvetica"));
    doc.draw = [standard](DrawnDocument &d) {
        d.fontSize = 120;
        d.newPage(5940, 8410);
        d.font = d.fontAt(0);
        d.textLine(500, 500, cp(QStringLiteral("Встроенный шрифт")));
        d.font = standard;
        d.textLine(500, 900, "Standard font line");
    };
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    PdfFile pdf(sink.bytes);
    QVERIFY2(pdf.problem.isEmpty(), qPrintable(pdf.problem));

    // One object of its own: no descriptor, no map, no program, no widths.
    const QByteArray dict = pdf.object(8);
    QVERIFY2(dict.contains("/Subtype /Type1\n/BaseFont /Helvetica\n"), dict.constData());
    for (const char *key : {"/FontDescriptor", "/ToUnicode", "/Widths", "/FirstChar"})
        QVERIFY2(!dict.contains(key), key);
    // The page selects it as the font writes its selection.
    MemorySink select;
    standard->writeSelect(&select, 120);
    QCOMPARE(select.bytes, QByteArray("/F1 120 Tf"));
    QVERIFY(pdf.inflatedStream(100000).contains("BT\n" + select.bytes + "\n120 TL\n"));

    const QString path = writeFile(dir, QStringLiteral("standard-font.pdf"), sink.bytes);
    QVERIFY(!path.isEmpty());
    VL_RUN_TOOL(check, "qpdf", "--check", path);
    QVERIFY2(check.exitCode == 0 && check.err.isEmpty(), check.out + check.err);
    VL_RUN_TOOL(fonts, "pdffonts", path);
    QCOMPARE(fonts.exitCode, 0);
    const QList<QByteArray> lines = fonts.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QByteArrayList standardRow;
    // Skips the two header lines; the rows need not be in the order in which the fonts were added.
    for (const QByteArray &line : lines.mid(2)) {
        if (line.startsWith("Helvetica "))
            standardRow = line.simplified().split(' ');
    }
    // name type encoding emb sub uni object generation
    QVERIFY2(!standardRow.isEmpty(), fonts.out.constData());
    // "Type 1" splits into two words, which moves the later columns one place to the right:
    // embedded is at 4 here, not at 3.
    QCOMPARE(standardRow.value(1), QByteArray("Type"));
    QCOMPARE(standardRow.value(2), QByteArray("1"));
    QCOMPARE(standardRow.value(4), QByteArray("no"));
    VL_RUN_TOOL(text, "pdftotext", "-enc", "UTF-8", path, "-");
    QCOMPARE(text.exitCode, 0);
    const QString got = QString::fromUtf8(text.out);
    QVERIFY2(got.contains(QStringLiteral("Встроенный шрифт"))
                 && got.contains(QStringLiteral("Standard font line")),
             qPrintable(got));

    // Like the embedded font, it is added before drawing only.
    DrawnDocument late;
    late.draw = [](DrawnDocument &d) { d.newPage(5940, 8410); };
    // The sink still holds the earlier document, which is on disk and parsed already; here only
    // the finished page counts, since it closes the font list.
    QVERIFY(late.save(&sink, 10240));
    QVERIFY(!late.addFont("Courier"));
}

// At 72 dpi one pixel is one point, so the positions of drawSample divided by 10 are pixel
// positions.
void TestPdfDocument::renderedPage()
{
    DrawnDocument doc;
    QVERIFY(addSans(doc));
    doc.draw = drawSample;
    MemorySink sink;
    QVERIFY(doc.save(&sink, 10240));
    const QString path = writeFile(dir, "render.pdf", sink.bytes);
    const QString png = dir.filePath("page1");
    VL_RUN_TOOL(render, "pdftoppm", "-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, png);
    QVERIFY2(render.exitCode == 0, render.err.constData());
    QImage image(png + ".png");
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(594, 841));
    if (qEnvironmentVariableIsSet("VL_KEEP_PDF"))
        QFile::copy(png + ".png", qEnvironmentVariable("VL_KEEP_PDF"));

    // The share of dark pixels in a box whose right and bottom edges are excluded. The box must
    // have an area and lie within the image.
    auto darkness = [&image](int x0, int y0, int x1, int y1) {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return double(dark) / ((x1 - x0) * (y1 - y0));
    };
    // The filled square at (100, 200) .. (200, 300) points; around it the page is blank.
    QVERIFY(darkness(105, 205, 195, 295) > 0.99);
    QVERIFY(darkness(205, 205, 280, 295) < 0.01);
    QVERIFY(darkness(20, 150, 95, 195) < 0.01);
    // The large "Жя" from (300, 200): its glyphs ink part, not all, of their box.
    const double ink = darkness(300, 205, 400, 260);
    // Too little ink would mean missing glyphs, too much a solid box in their place.
    QVERIFY2(ink > 0.1 && ink < 0.8, qPrintable(QString::number(ink)));
    // The title line at y = 40 points.
    QVERIFY(darkness(50, 40, 200, 56) > 0.05);
}

QTEST_GUILESS_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
