#include "foundation/pdf/document.h"

#include "foundation/pdf/font.h"
#include "foundation/pdf/wobufstreamdelimeter.h"

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DynamicPdf {

namespace {

const std::uint32_t firstChunkObject = 100000;
// The cross-reference table has room for ten decimal digits of offset.
const std::uint64_t largestOffset = 9999999999ULL;
const std::uint32_t largestBuffer = 1u << 30;

// A page size or position in tenths of a point as points: "594", "-841", "59.5".
std::string tenths(std::int64_t value)
{
    const std::int64_t v = value;
    const std::int64_t magnitude = v < 0 ? -v : v;
    char text[32];
    if (magnitude % 10 == 0)
        std::snprintf(text, sizeof text, "%s%" PRId64, v < 0 ? "-" : "", magnitude / 10);
    else
        std::snprintf(text, sizeof text, "%s%" PRId64 ".%" PRId64, v < 0 ? "-" : "", magnitude / 10, magnitude % 10);
    return text;
}

void writeTo(WOStream *out, const char *text)
{
    out->write(text, static_cast<std::uint32_t>(std::strlen(text)));
}

} // namespace

bool Document::OffsetTable::set(std::uint32_t index, std::uint64_t offset)
{
    if (index >= size) {
        std::uint64_t wanted = size ? size : 64;
        while (wanted <= index)
            wanted *= 2;
        void *grown = std::realloc(data, wanted * sizeof(std::uint64_t));
        if (!grown)
            return false;
        data = static_cast<std::uint64_t *>(grown);
        std::memset(data + size, 0, (wanted - size) * sizeof(std::uint64_t));
        size = static_cast<std::uint32_t>(wanted);
    }
    data[index] = offset;
    return true;
}

void Document::OffsetTable::clear()
{
    std::free(data);
    data = nullptr;
    size = 0;
}

struct Document::Deflater
{
    z_stream stream{};
};

Document::Document() = default;

Document::~Document()
{
    if (deflater) {
        deflateEnd(&deflater->stream);
        delete deflater;
    }
    objectOffsets.clear();
    chunkOffsets.clear();
}

Font *Document::fontAt(int index) const
{
    if (index < 0 || index >= fontCount())
        return nullptr;
    return fonts[static_cast<std::size_t>(index)].get();
}

void Document::fail(const char *message)
{
    if (!failed) {
        failed = true;
        error = message;
        qWarning("PDF: %s", message);
    }
}

void Document::emitBytes(const char *data, std::uint64_t length)
{
    if (failed)
        return;
    while (length > 0) {
        const std::uint32_t n = length > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(length);
        if (sink->write(data, n) != n) {
            fail("The file could not be written.");
            return;
        }
        written += n;
        data += n;
        length -= n;
    }
}

std::uint64_t Document::outputOffset() const
{
    return written + (buffer ? buffer->position : 0);
}

bool Document::save(WOStream *out, std::uint32_t bufferSize)
{
    // Every save numbers its pages afresh after the fonts, which keep their numbers: the
    // same document gives the same bytes however often it is saved.
    nextObject = firstPageNumber;
    pageCount = 0;
    nextChunk = firstChunkObject;
    sink = out;
    failed = false;
    error.clear();
    written = 0;
    objectOffsets.clear();
    chunkOffsets.clear();
    inPage = false;
    if (!out) {
        fail("No output for the document.");
        return false;
    }
    if (bufferSize > largestBuffer)
        bufferSize = largestBuffer;

    const std::uint32_t capacity = bufferSize + 100;
    bufferBytes = static_cast<char *>(std::malloc(capacity));
    buffer = bufferBytes ? new (std::nothrow) WOBufStreamDelimeter(bufferBytes, capacity, &Document::flushBuffer,
                                                                  this, '\n', bufferSize)
                         : nullptr;
    if (!buffer) {
        std::free(bufferBytes);
        bufferBytes = nullptr;
        fail("Out of memory!");
        return false;
    }

    deflater = new (std::nothrow) Deflater;
    if (!deflater || deflateInit(&deflater->stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        delete deflater;
        deflater = nullptr;
        delete buffer;
        buffer = nullptr;
        std::free(bufferBytes);
        bufferBytes = nullptr;
        fail("Out of memory!");
        return false;
    }

    buffer->write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15);

    writeObjectHeader(catalogObject, buffer);
    put("<<\n/Type /Catalog\n/Pages ");
    writeReference(pagesObject, buffer);
    put("\n/Lang(ru-RU)\n>>\nendobj\n\n");

    render();
    if (inPage)
        finishPage();

    writeObjectHeader(resourcesObject, buffer);
    put("<<\n/ProcSet [/PDF /Text]\n");
    if (!fonts.empty()) {
        put("/Font <<");
        for (const auto &f : fonts)
            f->writeResourceEntry(buffer);
        put(">>\n");
    }
    put(">>\nendobj\n\n");

    for (const auto &f : fonts)
        f->writeObjects(buffer);

    writeObjectHeader(pagesObject, buffer);
    put("<<\n/Type /Pages\n/Kids [");
    for (std::uint32_t i = 0; i < pageCount; ++i) {
        if (i > 0)
            put(" ");
        writeReference(firstPageObject + i, buffer);
    }
    put("]\n/Count ");
    putUInt(pageCount);
    put("\n>>\nendobj\n\n");

    writeCrossReference();
    flushBuffer(buffer, this);

    if (buffer->overflowed)
        fail("Out of memory!");
    delete buffer;
    buffer = nullptr;
    std::free(bufferBytes);
    bufferBytes = nullptr;
    deflateEnd(&deflater->stream);
    delete deflater;
    deflater = nullptr;
    objectOffsets.clear();
    chunkOffsets.clear();
    return !failed;
}

void Document::writeCrossReference()
{
    const std::uint64_t xref = outputOffset();
    if (xref > largestOffset)
        fail("The document is too large.");
    const std::uint32_t highest = nextObject - 1;
    const std::uint32_t chunks = nextChunk - firstChunkObject;
    char line[64];

    put("xref\n0 ");
    putUInt(std::uint64_t(highest) + 1);
    put("\n");
    // Objects numbered in an earlier save but not written in this one are free; the free
    // entries form the chain that starts at object 0.
    std::vector<std::uint32_t> nextFree(std::size_t(highest) + 1, 0);
    std::uint32_t following = 0;
    for (std::uint32_t i = highest; i >= 1; --i) {
        nextFree[i] = following;
        if (objectOffsets.at(i) == 0)
            following = i;
    }
    std::snprintf(line, sizeof line, "%010" PRIu32 " 65535 f\r\n", following);
    put(line);
    for (std::uint32_t i = 1; i <= highest; ++i) {
        const std::uint64_t offset = objectOffsets.at(i);
        if (offset != 0)
            std::snprintf(line, sizeof line, "%010" PRIu64 " 00000 n\r\n", offset);
        else
            std::snprintf(line, sizeof line, "%010" PRIu32 " 00001 f\r\n", nextFree[i]);
        put(line);
    }
    if (chunks > 0) {
        putUInt(firstChunkObject);
        put(" ");
        putUInt(chunks);
        put("\n");
        for (std::uint32_t c = 0; c < chunks; ++c) {
            std::snprintf(line, sizeof line, "%010" PRIu64 " 00000 n\r\n", chunkOffsets.at(c));
            put(line);
        }
    }
    put("trailer\n<<\n/Size ");
    putUInt(chunks > 0 ? std::uint64_t(firstChunkObject) + chunks : std::uint64_t(highest) + 1);
    put("\n/Root ");
    writeReference(catalogObject, buffer);
    put("\n>>\nstartxref\n");
    putUInt(xref);
    put("\n%%EOF\n");
}

void Document::newPage(int width, int height)
{
    if (!buffer)
        return;
    if (inPage)
        finishPage();
    pageWidth = width;
    pageHeight = height;
    flushBuffer(buffer, this);
    inPage = true;
    pageFirstChunk = nextChunk;
    // The page box is in points; the drawing works in tenths of a point.
    put("0.1 0 0 0.1 0 0 cm\n");
}

void Document::endPage()
{
    if (inPage)
        finishPage();
}

void Document::finishPage()
{
    if (!buffer || !inPage)
        return;
    flushPage(true);

    const std::uint32_t page = nextObject;
    inPage = false;
    if (page >= firstChunkObject) {
        fail("Too many objects in the document.");
        return;
    }
    nextObject += 1;
    if (pageCount == 0)
        firstPageObject = page;
    pageCount += 1;

    writeObjectHeader(page, buffer);
    put("<<\n/Type /Page\n/Parent ");
    writeReference(pagesObject, buffer);
    put("\n/MediaBox [0 0 ");
    put(tenths(pageWidth));
    put(" ");
    // Negated in 64 bits: the most negative int has no int opposite.
    put(tenths(-std::int64_t(pageHeight)));
    put("]\n/Resources ");
    writeReference(resourcesObject, buffer);
    put("\n/Contents [");
    for (std::uint32_t c = pageFirstChunk; c < nextChunk; ++c) {
        writeReference(c, buffer);
        put(" ");
    }
    put("]\n>>\nendobj\n\n");
}

void Document::flushBuffer(WOBufStream *stream, void *document)
{
    Document *doc = static_cast<Document *>(document);
    if (!stream || !doc)
        return;
    if (doc->inPage) {
        doc->flushPage(false);
        return;
    }
    const std::uint32_t n = stream->position;
    if (n == 0)
        return;
    doc->emitBytes(stream->buffer, n);
    stream->position = 0;
}

void Document::flushPage(bool lastOfPage)
{
    WOBufStream *stream = buffer;
    const std::uint32_t n = stream->position;
    if (n == 0)
        return;
    if (failed) {
        stream->position = 0;
        return;
    }
    // A content stream may end only between two operators, so a chunk ends at a line end;
    // the rest of the line waits for the next chunk.
    std::uint32_t cut = n;
    if (!lastOfPage) {
        while (cut > 0 && stream->buffer[cut - 1] != '\n')
            --cut;
        if (cut == 0) {
            // One line fills the whole buffer: make room for more of it.
            if (!growBuffer()) {
                fail("Out of memory!");
                stream->position = 0;
            }
            return;
        }
    }

    uLongf bound = compressBound(cut);
    unsigned char *block = static_cast<unsigned char *>(std::malloc(bound));
    if (!block) {
        fail("Out of memory!");
        stream->position = 0;
        return;
    }
    unsigned long blockLength = bound;
    if (!compressChunk(block, &blockLength, stream->buffer, cut)) {
        std::free(block);
        fail("compress() failed!");
        stream->position = 0;
        return;
    }
    writeContentChunk(block, static_cast<std::uint32_t>(blockLength), cut);
    std::free(block);
    std::memmove(stream->buffer, stream->buffer + cut, n - cut);
    stream->position = n - cut;
}

bool Document::compressChunk(unsigned char *block, unsigned long *blockLength, const char *data,
                             std::uint32_t length)
{
    if (!deflater) {
        uLongf size = *blockLength;
        const int result = compress2(block, &size, reinterpret_cast<const Bytef *>(data), length, Z_DEFAULT_COMPRESSION);
        *blockLength = size;
        return result == Z_OK;
    }
    // The same bytes compress2 gives: a reset keeps the level and window of the state.
    z_stream &z = deflater->stream;
    if (deflateReset(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = length;
    z.next_out = block;
    z.avail_out = static_cast<uInt>(*blockLength);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return false;
    *blockLength = z.total_out;
    return true;
}

bool Document::growBuffer()
{
    if (buffer->capacity >= largestBuffer)
        return false;
    const std::uint32_t grown = buffer->capacity * 2;
    char *bytes = static_cast<char *>(std::realloc(bufferBytes, grown));
    if (!bytes)
        return false;
    bufferBytes = bytes;
    buffer->buffer = bytes;
    buffer->capacity = grown;
    return true;
}

void Document::writeContentChunk(const unsigned char *data, std::uint32_t compressedLength, std::uint32_t rawLength)
{
    const std::uint32_t chunk = nextChunk;
    nextChunk += 1;
    // The chunk goes to the sink at once; whatever the buffer still holds follows it.
    if (!chunkOffsets.set(chunk - firstChunkObject, written)) {
        fail("Out of memory!");
        return;
    }
    char head[128];
    const int n = std::snprintf(head, sizeof head,
                                "%" PRIu32 " 0 obj\n<</Length %" PRIu32 "/Filter/FlateDecode/Length1 %" PRIu32
                                ">> \nstream\n",
                                chunk, compressedLength, rawLength);
    emitBytes(head, static_cast<std::uint64_t>(n));
    emitBytes(reinterpret_cast<const char *>(data), compressedLength);
    static const char tail[] = "\nendstream\nendobj\n\n";
    emitBytes(tail, sizeof tail - 1);
}

void Document::writeObjectHeader(std::uint32_t object, WOStream *out)
{
    if (!out)
        return;
    if (buffer && out == buffer && !objectOffsets.set(object, outputOffset()))
        fail("Out of memory!");
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu32 " 0 obj\n", object);
    writeTo(out, text);
}

void Document::writeReference(std::uint32_t object, WOStream *out)
{
    if (!out)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu32 " 0 R", object);
    writeTo(out, text);
}

void Document::put(const char *text)
{
    if (buffer)
        writeTo(buffer, text);
}

void Document::put(const std::string &text)
{
    if (buffer)
        buffer->write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void Document::putInt(std::int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    put(text);
}

void Document::putUInt(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    put(text);
}

Font *Document::addTrueTypeFont(const std::string &name, const unsigned char *data, std::uint32_t length,
                                std::uint32_t rawLength, const std::uint16_t *widths,
                                const std::uint16_t *unicodes, int count)
{
    if (pageCount != 0 || count < 1 || count > 256 || (!data && length > 0))
        return nullptr;
    if (nextObject >= firstChunkObject - 4)
        return nullptr;
    auto f = std::make_unique<Font>(this, nextObject, "BAAAAA+" + name + "MT", fontCount());
    f->descriptor = std::make_unique<Font::Descriptor>(Font::Descriptor{nextObject + 1});
    f->toUnicode = std::make_unique<Font::ToUnicode>(Font::ToUnicode{nextObject + 2, unicodes, count});
    f->fontFile = std::make_unique<Font::FontFile>(Font::FontFile{nextObject + 3, data, length, rawLength});
    f->widths = widths;
    f->count = count;
    nextObject += 4;
    firstPageNumber = nextObject;
    fonts.push_back(std::move(f));
    return fonts.back().get();
}

Font *Document::addFont(const std::string &name)
{
    if (pageCount != 0 || nextObject >= firstChunkObject - 1)
        return nullptr;
    fonts.push_back(std::make_unique<Font>(this, nextObject, name, fontCount()));
    nextObject += 1;
    firstPageNumber = nextObject;
    return fonts.back().get();
}

void Document::beginText(int x, int y)
{
    if (!isPageOpen())
        return;
    put("BT\n");
    if (font) {
        font->writeSelect(buffer, fontSize);
        put("\n");
        putInt(fontSize);
        put(" TL\n");
        if (bold)
            put("110 Tz 4 Tc 2 Tr 3 w\n");
    }
    static const char *const matrices[4] = {"1 0 0 1 ", "0 -1 1 0 ", "-1 0 0 -1 ", "0 1 -1 0 "};
    const int turn = ((rotation % 4) + 4) % 4;
    put(matrices[turn]);
    putInt(x);
    put(" ");
    putInt(-(std::int64_t(y) + fontSize));
    put(" Tm\n");
}

void Document::writeText(const std::string &text)
{
    if (!isPageOpen())
        return;
    bool open = false;
    for (const char ch : text) {
        if (ch == '\0')
            break;
        if (ch == '\r')
            continue;
        if (ch == '\n') {
            if (!open)
                put("(");
            put(") Tj T*\n");
            open = false;
            continue;
        }
        if (!open) {
            put("(");
            open = true;
        }
        switch (ch) {
        case '\\': put("\\\\"); break;
        case '\t': put("\\t"); break;
        case '\b': put("\\b"); break;
        case '(': put("\\("); break;
        case ')': put("\\)"); break;
        default: buffer->write(&ch, 1); break;
        }
    }
    if (open)
        put(") Tj\n");
}

void Document::endText()
{
    if (!isPageOpen())
        return;
    if (bold)
        put("100 Tz 0 Tc 0 Tr\n");
    put("ET\n");
}

void Document::textLine(int x, int y, const std::string &text)
{
    beginText(x, y);
    writeText(text);
    endText();
}

void Document::setFillColor(int red, int green, int blue)
{
    const VTColor color;
    put(color.toString(std::uint32_t(red)) + " " + color.toString(std::uint32_t(green)) + " "
        + color.toString(std::uint32_t(blue)) + " rg\n");
}

void Document::setStrokeColor(int red, int green, int blue)
{
    const VTColor color;
    put(color.toString(std::uint32_t(red)) + " " + color.toString(std::uint32_t(green)) + " "
        + color.toString(std::uint32_t(blue)) + " RG\n");
}

void Document::rule(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2)
{
    char text[128];
    std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 " m %" PRId64 " %" PRId64 " l S\n", x1, -y1, x2, -y2);
    put(text);
}

void Document::filledRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    char text[128];
    std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " re\n f\n", x, y, w, h);
    put(text);
}

void Document::pathShape(const std::vector<int> &shape, WOStream *out, int x, int y, int scale)
{
    if (!out || shape.empty())
        return;
    const std::size_t pairs = (shape.size() - 1) / 2;
    const std::size_t count = shape[0] < 0 ? 0 : std::min<std::size_t>(std::size_t(shape[0]), pairs);
    auto scaled = [scale](int v) { return std::int64_t(v) * scale / 10000; };
    std::string path;
    auto add = [&path](std::int64_t a, std::int64_t b, const char *op) {
        char text[64];
        std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 "%s", a, b, op);
        path += text;
    };
    const std::int64_t cx = x, cy = y;
    if (shape[0] == 1 && count == 1) {
        const std::int64_t rx = scaled(shape[1]), ry = scaled(shape[2]);
        const std::int64_t kx = scaled(int(std::int64_t(shape[1]) * 552 / 1000));
        const std::int64_t ky = scaled(int(std::int64_t(shape[2]) * 552 / 1000));
        add(cx + rx, -cy, " m ");
        add(cx + rx, -(cy + ky), " ");
        add(cx + kx, -(cy + ry), " ");
        add(cx, -(cy + ry), " c ");
        add(cx - kx, -(cy + ry), " ");
        add(cx - rx, -(cy + ky), " ");
        add(cx - rx, -cy, " c ");
        add(cx - rx, ky - cy, " ");
        add(cx - kx, ry - cy, " ");
        add(cx, ry - cy, " c ");
        add(cx + kx, ry - cy, " ");
        add(cx + rx, ky - cy, " ");
        add(cx + rx, -cy, " c ");
    } else {
        for (std::size_t i = 0; i < count; ++i)
            add(cx + scaled(shape[1 + 2 * i]), -(scaled(shape[2 + 2 * i]) + cy), i == 0 ? " m " : " l ");
    }
    path += "\n";
    out->write(path.data(), std::uint32_t(path.size()));
}

} // namespace DynamicPdf
