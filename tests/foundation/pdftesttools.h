/*
 * Lets a test draw a PDF through a callback, catch the bytes in memory and then check them by
 * reading them back or by running an external program. The document and the sink can each be told
 * to fail, which exercises the error paths of writing. The reader parses its input once, on
 * construction, and leaves a text in problem if the structure does not hold; look at that first,
 * since the lookups by object number rely on the offsets gathered then. Tool runs are bounded in
 * time and report their outcome as a plain value.
 */
#pragma once

// Helpers shared by the PDF tests: an in-memory sink, a document drawn by a function, a
// reader of the written cross-reference table and runners for the PDF command-line tools.

#include "foundation/pdf/document.h"
#include "foundation/pdf/wostream.h"
#include "tests/support/waituntil.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <functional>

class MemorySink : public WOStream
{
public:
    std::uint32_t write(const char *data, std::uint32_t length) override
    {
        // A write that would cross the limit is refused whole, with nothing stored: with a limit
        // of 10 and 8 bytes held, writing 4 returns 0 and the size stays 8. The sum is taken in 64
        // bits so that a large length cannot wrap.
        if (limit >= 0 && bytes.size() + qint64(length) > limit)
            return 0;
        bytes.append(data, int(length));
        return length;
    }
    std::uint32_t size() const override { return std::uint32_t(bytes.size()); }

    QByteArray bytes;
    // Negative means no limit; 0 refuses every write that has data.
    qint64 limit = -1;
};

class DrawnDocument : public DynamicPdf::Document
{
public:
    // May stay empty, in which case rendering draws nothing.
    std::function<void(DrawnDocument &)> draw;
    bool failCompression = false;

    void render() override
    {
        if (draw)
            draw(*this);
    }

protected:
    bool compressChunk(unsigned char *block, unsigned long *blockLength, const char *data,
                       std::uint32_t length) override
    {
        // Fails before the real compression runs, leaving the output block and its length
        // untouched.
        if (failCompression)
            return false;
        return Document::compressChunk(block, blockLength, data, length);
    }
};

// The written file as a reader finds it: through startxref and the table it points to.
struct PdfFile
{
    QByteArray bytes;
    QMap<quint32, qint64> offsets; // object number -> offset of its "N 0 obj"
    quint32 size = 0;              // /Size of the trailer
    QString problem;               // empty when the structure resolves

    explicit PdfFile(const QByteArray &data) : bytes(data) { parse(); }

    // Stops at the first problem found. Offsets collected up to that point remain in the map.
    void parse()
    {
        if (!bytes.endsWith("%%EOF\n")) {
            problem = "no %%EOF line at the end";
            return;
        }
        const int sx = bytes.lastIndexOf("startxref\n");
        if (sx < 0) {
            problem = "no startxref";
            return;
        }
        // Skips the 10 characters of the keyword line and reads up to the next newline. Text that
        // is no number converts to 0, which the next check rejects.
        const qint64 xref = bytes.mid(sx + 10, bytes.indexOf('\n', sx + 10) - sx - 10).toLongLong();
        if (xref <= 0 || xref >= bytes.size() || bytes.mid(int(xref), 5) != "xref\n") {
            problem = "startxref does not point at xref";
            return;
        }
        int pos = int(xref) + 5;
        // One pass per subsection, until the trailer keyword or the end of the data.
        while (pos < bytes.size() && !bytes.mid(pos).startsWith("trailer")) {
            const int eol = bytes.indexOf('\n', pos);
            // A header holds the first object number and the count: "0 5" announces objects 0 to
            // 4.
            const QList<QByteArray> head = bytes.mid(pos, eol - pos).split(' ');
            if (head.size() != 2) {
                problem = "bad subsection header";
                return;
            }
            const quint32 first = head[0].toUInt();
            const quint32 count = head[1].toUInt();
            pos = eol + 1;
            for (quint32 i = 0; i < count; ++i) {
                // An entry is exactly 20 bytes: ten digits of offset, a space, five digits of
                // generation, a space, the type letter and a two-byte line end. The size is tested
                // first, so the indexing that follows stays inside the entry.
                const QByteArray entry = bytes.mid(pos, 20);
                if (entry.size() != 20 || !entry.endsWith("\r\n") || entry[10] != ' ' || entry[16] != ' ') {
                    problem = QString("bad entry for object %1").arg(first + i);
                    return;
                }
                // Free entries are passed over, so object() returns nothing for them.
                if (entry[17] == 'n')
                    offsets.insert(first + i, entry.left(10).toLongLong());
                pos += 20;
            }
        }
        // If the loop ran off the end without finding a trailer, the search below does not return
        // this position and the problem is reported.
        const int trailer = pos;
        if (bytes.indexOf("trailer", xref) != trailer || trailer > sx) {
            problem = "trailer is not between the table and startxref";
            return;
        }
        QRegularExpression sizeRe("/Size (\\d+)");
        const auto m = sizeRe.match(QString::fromLatin1(bytes.mid(trailer, sx - trailer)));
        // A missing size becomes 0, which the last check reports as soon as there is an object in
        // use.
        size = m.hasMatch() ? m.captured(1).toUInt() : 0;
        for (auto it = offsets.cbegin(); it != offsets.cend(); ++it) {
            const QByteArray header = QByteArray::number(it.key()) + " 0 obj\n";
            if (bytes.mid(int(it.value()), header.size()) != header) {
                problem = QString("object %1 is not at its offset").arg(it.key());
                return;
            }
        }
        // The size is one more than the highest object number: 8 if the last object is 7. The map
        // is sorted by key, so its last key is the highest.
        if (!offsets.isEmpty() && size != offsets.lastKey() + 1)
            problem = QString("/Size %1 for highest object %2").arg(size).arg(offsets.lastKey());
    }

    // Returns the text from the object's header up to, but not including, endobj; empty for a
    // number without an offset.
    QByteArray object(quint32 number) const
    {
        if (!offsets.contains(number))
            return QByteArray();
        const int start = int(offsets.value(number));
        const int end = bytes.indexOf("endobj", start);
        return bytes.mid(start, end - start);
    }

    // Stream bytes of an object, by its /Length.
    QByteArray rawStream(quint32 number) const
    {
        const QByteArray obj = object(number);
        QRegularExpression lengthRe("/Length (\\d+)");
        // Only the part before the stream keyword is searched, so the data cannot supply a false
        // length. The space in the pattern also keeps /Length1 from matching.
        const auto m = lengthRe.match(QString::fromLatin1(obj.left(obj.indexOf("stream\n"))));
        const int data = obj.indexOf("stream\n");
        if (!m.hasMatch() || data < 0)
            return QByteArray();
        return obj.mid(data + 7, m.captured(1).toInt());
    }

    QByteArray inflatedStream(quint32 number) const { return inflate(rawStream(number)); }

    // Unpacks a zlib stream in steps of 64 KiB. Damaged or truncated data gives an empty array, as
    // does a stream that holds nothing.
    static QByteArray inflate(const QByteArray &packed)
    {
        QByteArray out;
        z_stream z = {};
        if (inflateInit(&z) != Z_OK)
            return out;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        z.avail_in = uInt(packed.size());
        char chunk[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            // The leading colons reach zlib's function; without them the name would mean this
            // member.
            rc = ::inflate(&z, Z_NO_FLUSH);
            out.append(chunk, int(sizeof chunk - z.avail_out));
        }
        inflateEnd(&z);
        return rc == Z_STREAM_END ? out : QByteArray();
    }

    // Content chunk numbers of a page object, in order.
    QList<quint32> contents(quint32 page) const
    {
        QList<quint32> list;
        const QByteArray obj = object(page);
        const int open = obj.indexOf("/Contents [");
        const int close = obj.indexOf(']', open);
        // Cutting at each R turns "5 0 R 7 0 R" into "5 0", "7 0" and an empty rest, which gives 5
        // and 7.
        for (const QByteArray &ref : obj.mid(open + 11, close - open - 11).split('R')) {
            const QByteArray t = ref.trimmed();
            if (!t.isEmpty())
                list << t.split(' ').value(0).toUInt();
        }
        return list;
    }
};

struct ToolResult
{
    bool started = false;
    // Stays -1 unless the program ended normally.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolResult runTool(const QString &program, const QStringList &arguments)
{
    ToolResult r;
    QProcess p;
    p.start(program, arguments);
    r.started = p.waitForStarted(kWaitBoundMs);
    if (!r.started)
        return r;
    // A tool that never ends fails; it must not pass for one that ended well.
    if (!p.waitForFinished(kWaitBoundMs)) {
        p.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// A missing tool fails the test: the build machines install qpdf and poppler-utils.
#define VL_RUN_TOOL(result, program, ...)                                                                     \
    const ToolResult result = runTool(program, QStringList{__VA_ARGS__});                                     \
    QVERIFY2(result.started, qPrintable(QString("%1 is not installed (packages qpdf, poppler-utils)").arg(program)))
