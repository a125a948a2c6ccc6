/*
 * Writes a PDF in one forward pass: drawing calls append operators to a buffer, and save surrounds
 * them with objects and a cross-reference table. Fonts take the low object numbers, pages the ones
 * after them, and content chunks a separate range. While a page is open the buffer holds its
 * operators, which go compressed to the sink; at other times it holds object text that goes out
 * unchanged. The inPage flag selects between the two, so it must change only when the buffer is
 * empty. The first failure is kept, and output after it is dropped.
 */
#include "foundation/pdf/document.h"

#include "foundation/pdf/digits.h"
#include "foundation/pdf/font.h"
#include "foundation/pdf/wobufstreamdelimeter.h"

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DynamicPdf {

namespace {

// Chunks are numbered from here because they are written before their page's number is known;
// fonts and pages must stay below.
const std::uint32_t firstChunkObject = 100000;
// The cross-reference table has room for ten decimal digits of offset.
const std::uint64_t largestOffset = 9999999999ULL;
const std::uint32_t largestBuffer = 1u << 30;

// A page size or position in tenths of a point as points: "594", "-841", "59.5".
std::string tenths(std::int64_t value)
{
    const std::uint64_t magnitude = value < 0 ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    char text[32];
    char *end = text;
    if (value < 0)
        *end++ = '-';
    end = appendDigits(end, magnitude / 10);
    if (magnitude % 10 != 0) {
        *end++ = '.';
        *end++ = char('0' + magnitude % 10);
    }
    return std::string(text, end);
}

// -v as the two's complement wraps it, without the undefined signed overflow.
std::int64_t negated(std::int64_t v)
{
    return std::int64_t(std::uint64_t(0) - std::uint64_t(v));
}

void writeTo(WOStream *out, const char *text)
{
    out->write(text, static_cast<std::uint32_t>(std::strlen(text)));
}

} // namespace

bool Document::OffsetTable::set(std::uint32_t index, std::uint64_t offset)
{
    if (index >= size) {
        // Doubles from 64, so index 70 in an empty table makes room for 128. If realloc fails, the
        // old table stays valid and owned.
        std::uint64_t wanted = size ? size : 64;
        while (wanted <= index)
            wanted *= 2;
        void *grown = std::realloc(data, wanted * sizeof(std::uint64_t));
        if (!grown)
            return false;
        data = static_cast<std::uint64_t *>(grown);
        // Zero marks a number that has no object; writeCrossReference depends on it.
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

// The zeroed stream has null allocator pointers, which makes zlib use its default ones.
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
    std::free(block);
}

Font *Document::fontAt(int index) const
{
    if (index < 0 || index >= fontCount())
        return nullptr;
    return fonts[static_cast<std::size_t>(index)].get();
}

void Document::fail(const char *message)
{
    // Later errors usually follow from the first, so its message is the one kept.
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
        // The sink takes a 32-bit count, so long data goes out in pieces of at most 1 GiB. A short
        // write counts as a failure.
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
    // Bytes already sent plus those waiting. This is a file position only outside a page, where
    // the waiting bytes are not going to be compressed.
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

    // With bufferSize capped at 1 GiB, neither this sum nor the doubling in growBuffer can leave
    // 32 bits.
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
        // The buffer must be null again on this path, because the drawing methods take a non-null
        // buffer to mean that a save is running.
        delete deflater;
        deflater = nullptr;
        delete buffer;
        buffer = nullptr;
        std::free(bufferBytes);
        bufferBytes = nullptr;
        fail("Out of memory!");
        return false;
    }

    // The four bytes above 127 in the second line tell transfer programs that the file is binary.
    buffer->write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", 15);

    writeObjectHeader(catalogObject, buffer);
    put("<<\n/Type /Catalog\n/Pages ");
    // A reference needs just the number, so the page tree can be written after the pages are
    // counted.
    writeReference(pagesObject, buffer);
    put("\n/Lang(ru-RU)\n>>\nendobj\n\n");

    render();
    // A page that render left open is closed here, otherwise the objects below would be compressed
    // into its content.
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
    // Pages have consecutive numbers because finishPage takes one for each; nothing else may draw
    // from nextObject between two pages.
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

    // Has to be read before the buffer is deleted.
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
    std::free(block);
    block = nullptr;
    blockSize = 0;
    return !failed;
}

void Document::writeCrossReference()
{
    // Taken before the table's first byte is written, since startxref must point at the word xref.
    const std::uint64_t xref = outputOffset();
    if (xref > largestOffset)
        fail("The document is too large.");
    const std::uint32_t highest = nextObject - 1;
    const std::uint32_t chunks = nextChunk - firstChunkObject;
    char line[24];
    // An entry must be exactly 20 bytes: ten digits and a ten-character tail. The array type in
    // the parameter rejects a tail of another length.
    const auto entry = [this, &line](std::uint64_t number, const char(&kind)[11]) {
        char *end = appendPadded(line, number, 10);
        end = appendText(end, kind);
        put(line, std::uint32_t(end - line));
    };

    put("xref\n0 ");
    putUInt(std::uint64_t(highest) + 1);
    put("\n");
    // Numbers without an object in this save are free; the free entries form the chain that
    // starts at object 0.
    std::vector<std::uint32_t> nextFree(std::size_t(highest) + 1, 0);
    // Built from the top down, so each number learns the next free one above it. With 2 and 4 free
    // among 1 to 5, the chain runs 0, 2, 4, 0.
    std::uint32_t following = 0;
    for (std::uint32_t i = highest; i >= 1; --i) {
        nextFree[i] = following;
        if (objectOffsets.at(i) == 0)
            following = i;
    }
    entry(following, " 65535 f\r\n");
    for (std::uint32_t i = 1; i <= highest; ++i) {
        const std::uint64_t offset = objectOffsets.at(i);
        if (offset != 0)
            entry(offset, " 00000 n\r\n");
        else
            entry(nextFree[i], " 00001 f\r\n");
    }
    // Chunks form a second section of the table, so the numbers between the last page and the
    // first chunk need no entries.
    if (chunks > 0) {
        putUInt(firstChunkObject);
        put(" ");
        putUInt(chunks);
        put("\n");
        for (std::uint32_t c = 0; c < chunks; ++c)
            entry(chunkOffsets.at(c), " 00000 n\r\n");
    }
    put("trailer\n<<\n/Size ");
    // The size is the highest number used plus one, whatever gap lies below it.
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
    // The previous page's object text must leave the buffer before inPage is set, or it would be
    // compressed as content of the new page.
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
    // The remaining operators have to go out first, because the page's own object is built in the
    // same buffer.
    flushPage(true);

    const std::uint32_t page = nextObject;
    inPage = false;
    // Page numbers may not run into the range of the chunks.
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
    // The box reaches from 0 down to minus the height, matching drawing code that negates y: a
    // height of 8410 gives -841.
    put("\n/MediaBox [0 0 ");
    put(tenths(pageWidth));
    put(" ");
    // Negated in 64 bits: the most negative int has no int opposite.
    put(tenths(-std::int64_t(pageHeight)));
    put("]\n/Resources ");
    writeReference(resourcesObject, buffer);
    put("\n/Contents [");
    // A reader joins the listed streams in order, so the chunks act as one content stream.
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
    // Runs as the stream's callback and also directly. Inside a page the bytes are operators to
    // compress, elsewhere finished object text.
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
    // After a failure the content is discarded, so the buffer does not go on growing.
    if (failed) {
        stream->position = 0;
        return;
    }
    // A content stream may end only between two operators, so a chunk ends at a line end;
    // the rest of the line waits for the next chunk.
    std::uint32_t cut = n;
    if (!lastOfPage) {
        // If the buffer ends in "f\n10 20", the cut falls after the line feed and the five bytes
        // "10 20" are kept.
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

    // One output block for the whole save, grown with the buffer.
    const uLongf bound = compressBound(cut);
    if (bound > blockSize) {
        void *grown = std::realloc(block, bound);
        if (!grown) {
            fail("Out of memory!");
            stream->position = 0;
            return;
        }
        block = static_cast<unsigned char *>(grown);
        blockSize = bound;
    }
    unsigned long blockLength = bound;
    if (!compressChunk(block, &blockLength, stream->buffer, cut)) {
        fail("compress() failed!");
        stream->position = 0;
        return;
    }
    writeContentChunk(block, static_cast<std::uint32_t>(blockLength), cut);
    // The unfinished line moves to the front; the areas may overlap, hence memmove.
    std::memmove(stream->buffer, stream->buffer + cut, n - cut);
    stream->position = n - cut;
}

bool Document::compressChunk(unsigned char *block, unsigned long *blockLength, const char *data,
                             std::uint32_t length)
{
    // blockLength carries the room in and the compressed size out. Without a running save's
    // deflater, the one-shot zlib call does the work.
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
    // Any other result means the stream did not end within the block, so the chunk would be cut
    // off.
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
    // Both pointers must follow the move: the stream writes through one, and save frees the other.
    // On failure the old block stays in use.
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
    char *end = appendDigits(head, chunk);
    end = appendText(end, " 0 obj\n<</Length ");
    end = appendDigits(end, compressedLength);
    end = appendText(end, "/Filter/FlateDecode/Length1 ");
    end = appendDigits(end, rawLength);
    end = appendText(end, ">> \nstream\n");
    emitBytes(head, std::uint64_t(end - head));
    emitBytes(reinterpret_cast<const char *>(data), compressedLength);
    // The line feed before endstream is not part of the stream and is not counted in Length.
    static const char tail[] = "\nendstream\nendobj\n\n";
    emitBytes(tail, sizeof tail - 1);
}

void Document::writeObjectHeader(std::uint32_t object, WOStream *out)
{
    if (!out)
        return;
    // The offset is noted before the header is written, and just for the document's own buffer,
    // since a position in another stream says nothing about the file.
    if (buffer && out == buffer && !objectOffsets.set(object, outputOffset()))
        fail("Out of memory!");
    char text[32];
    char *end = appendText(appendDigits(text, object), " 0 obj\n");
    out->write(text, std::uint32_t(end - text));
}

void Document::writeReference(std::uint32_t object, WOStream *out)
{
    if (!out)
        return;
    char text[32];
    char *end = appendText(appendDigits(text, object), " 0 R");
    out->write(text, std::uint32_t(end - text));
}

void Document::put(const char *text)
{
    // Without a running save the text is dropped silently, which also holds for the other forms of
    // put.
    if (buffer)
        writeTo(buffer, text);
}

void Document::put(const std::string &text)
{
    if (buffer)
        buffer->write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void Document::put(const char *text, std::uint32_t length)
{
    if (buffer)
        buffer->write(text, length);
}

void Document::putInt(std::int64_t value)
{
    char text[24];
    put(text, std::uint32_t(appendSigned(text, value) - text));
}

void Document::putUInt(std::uint64_t value)
{
    char text[24];
    put(text, std::uint32_t(appendDigits(text, value) - text));
}

Font *Document::addTrueTypeFont(const std::string &name, const unsigned char *data, std::uint32_t length,
                                std::uint32_t rawLength, const std::uint16_t *widths,
                                const std::uint16_t *unicodes, int count)
{
    // Fonts are refused once a page is finished, because pages are numbered after them. One-byte
    // codes limit the count to 256.
    if (pageCount != 0 || count < 1 || count > 256 || (!data && length > 0))
        return nullptr;
    if (nextObject >= firstChunkObject - 4)
        return nullptr;
    // Takes four consecutive numbers: font, descriptor, Unicode map and font file. Six capitals
    // and a plus sign are PDF's mark for an embedded subset.
    auto f = std::make_unique<Font>(this, nextObject, "BAAAAA+" + name + "MT", fontCount());
    f->descriptor = std::make_unique<Font::Descriptor>(Font::Descriptor{nextObject + 1});
    f->toUnicode = std::make_unique<Font::ToUnicode>(Font::ToUnicode{nextObject + 2, unicodes, count});
    f->fontFile = std::make_unique<Font::FontFile>(Font::FontFile{nextObject + 3, data, length, rawLength});
    f->widths = widths;
    f->count = count;
    nextObject += 4;
    // Moves the point at which each save starts numbering its pages.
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
    if (font) {
        // The head of a text object is the same for every cell of a table: built once per
        // font and size.
        if (font != textHeadFont || font->index != textHeadIndex || fontSize != textHeadSize) {
            textHead = "BT\n" + font->selectText(fontSize) + "\n";
            char size[24];
            // The line spacing equals the font size, so T* in writeText moves down by exactly that
            // much.
            textHead.append(size, appendSigned(size, fontSize));
            textHead += " TL\n";
            textHeadFont = font;
            textHeadIndex = font->index;
            textHeadSize = fontSize;
        }
        // Bold is imitated: glyphs are widened to 110 percent, spaced apart, and stroked as well
        // as filled.
        put(textHead);
        if (bold)
            put("110 Tz 4 Tc 2 Tr 3 w\n", 21);
    } else {
        put("BT\n", 3);
    }
    static const char *const matrices[4] = {"1 0 0 1 ", "0 -1 1 0 ", "-1 0 0 -1 ", "0 1 -1 0 "};
    // Brings any rotation into 0 to 3, negative ones included: -1 gives 3 and 5 gives 1.
    const int turn = ((rotation % 4) + 4) % 4;
    char text[64];
    const std::size_t m = std::strlen(matrices[turn]);
    std::memcpy(text, matrices[turn], m);
    char *end = appendSigned(text + m, x);
    *end++ = ' ';
    // y is the top of the line in downward coordinates, and the baseline lies one font size lower:
    // y 100 with size 80 gives -180.
    end = appendSigned(end, -(std::int64_t(y) + fontSize));
    end = appendText(end, " Tm\n");
    put(text, std::uint32_t(end - text));
}

void Document::writeText(const std::string &text)
{
    if (!isPageOpen())
        return;
    // Bytes a string literal takes as they are go to the buffer in runs.
    static const struct Plain
    {
        bool byte[256];
        Plain()
            : byte()
        {
            for (int i = 0; i < 256; ++i)
                byte[i] = true;
            // A byte excluded here needs its own handling in the loop below, or it comes out as a
            // closing bracket.
            for (const unsigned char c : {'\0', '\r', '\n', '\\', '\t', '\b', '(', ')'})
                byte[c] = false;
        }
    } plain;
    const char *p = text.data();
    const char *const end = p + text.size();
    // Tracks whether a string literal has been started, so that empty text writes no operator.
    // "a(b\nc" becomes (a\(b) Tj T* and then (c) Tj.
    bool open = false;
    while (p < end) {
        const char *run = p;
        while (run < end && plain.byte[static_cast<unsigned char>(*run)])
            ++run;
        if (run != p) {
            if (!open) {
                put("(", 1);
                open = true;
            }
            put(p, std::uint32_t(run - p));
            p = run;
            continue;
        }
        const char ch = *p++;
        // A zero byte ends the text even if the string goes on.
        if (ch == '\0')
            break;
        if (ch == '\r')
            continue;
        // A line feed must not reach the literal itself: flushPage cuts at line feeds and would
        // split the string between two chunks. An empty line still writes "()" to move down.
        if (ch == '\n') {
            if (!open)
                put("(", 1);
            put(") Tj T*\n", 8);
            open = false;
            continue;
        }
        if (!open) {
            put("(", 1);
            open = true;
        }
        switch (ch) {
        case '\\':
            put("\\\\", 2);
            break;
        case '\t':
            put("\\t", 2);
            break;
        case '\b':
            put("\\b", 2);
            break;
        case '(':
            put("\\(", 2);
            break;
        // Of the excluded bytes just the closing bracket is left here.
        default:
            put("\\)", 2);
            break;
        }
    }
    if (open)
        put(") Tj\n", 5);
}

void Document::endText()
{
    if (!isPageOpen())
        return;
    // Scaling, spacing and render mode outlast the text object, so they are reset for the text
    // that follows.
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
    // Lower-case rg sets the colour for fills, which includes ordinary text; RG in setStrokeColor
    // sets it for lines.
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
    // Takes downward y and negates it here: (10, 20) to (110, 20) writes "10 -20 m 110 -20 l S".
    // Four numbers of at most 20 characters and the operators fit the array.
    char text[128];
    char *end = appendSigned(text, x1);
    *end++ = ' ';
    end = appendSigned(end, negated(y1));
    end = appendText(end, " m ");
    end = appendSigned(end, x2);
    *end++ = ' ';
    end = appendSigned(end, negated(y2));
    end = appendText(end, " l S\n");
    put(text, std::uint32_t(end - text));
}

void Document::filledRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
{
    char text[128];
    char *end = text;
    // Unlike rule, y and the height are written as given, so callers negate them. A negative size
    // extends the rectangle the other way.
    for (const std::int64_t v : {x, y, w, h}) {
        end = appendSigned(end, v);
        *end++ = ' ';
    }
    end = appendText(end, "re\n f\n");
    put(text, std::uint32_t(end - text));
}

void Document::pathShape(const std::vector<int> &shape, WOStream *out, int x, int y, int scale)
{
    if (!out || shape.empty())
        return;
    // The first element is the point count and coordinate pairs follow. The count is held to the
    // pairs present: 5 announced in a vector of six elements gives 2.
    const std::size_t pairs = (shape.size() - 1) / 2;
    const std::size_t count = shape[0] < 0 ? 0 : std::min<std::size_t>(std::size_t(shape[0]), pairs);
    // The scale is in ten-thousandths, multiplied in 64 bits: 500 at scale 5000 gives 250.
    auto scaled = [scale](int v) { return std::int64_t(v) * scale / 10000; };
    std::string path;
    auto add = [&path](std::int64_t a, std::int64_t b, const char *op) {
        char text[64];
        char *end = appendSigned(text, a);
        *end++ = ' ';
        end = appendSigned(end, b);
        path.append(text, end);
        path += op;
    };
    const std::int64_t cx = x, cy = y;
    // A single pair means an ellipse around x, y with the pair as its radii.
    if (shape[0] == 1 && count == 1) {
        const std::int64_t rx = scaled(shape[1]), ry = scaled(shape[2]);
        // Four cubic curves approximate the ellipse, with control points at 0.552 of the radius:
        // 552 for a radius of 1000.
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
    // Only the path is written; painting it is left to the caller. A shape with no points gives a
    // bare line feed.
    path += "\n";
    out->write(path.data(), std::uint32_t(path.size()));
}

} // namespace DynamicPdf
