#pragma once

#include "foundation/vt/vtdec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WOStream;
class WOBufStream;
class WOBufStreamDelimeter;

namespace DynamicPdf {

class Font;

// Writes a PDF 1.4 file in one pass into a sink: save() writes the catalog, lets render()
// draw the pages, whose content leaves compressed in chunks as it is drawn, and then writes
// the resources, fonts, page tree, cross-reference table and trailer.
//
// Coordinates are integers in tenths of a point, x to the right and y downward from the
// page's top-left corner; an A4 page is newPage(5940, 8410).
class Document
{
public:
    Document();
    virtual ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Writes the whole document to out. False, with lastError() set, when out is null, memory
    // runs out, compression fails, the sink refuses bytes or the object numbers run out; the
    // bytes the sink received then are no valid document.
    bool save(WOStream *out, std::uint32_t bufferSize);
    const std::string &lastError() const { return error; }

    // Draws the pages; called by save().
    virtual void render() = 0;

    void newPage(int width, int height);
    void endPage();
    void finishPage();

    static void flushBuffer(WOBufStream *stream, void *document);
    void writeContentChunk(const unsigned char *data, std::uint32_t compressedLength, std::uint32_t rawLength);
    void writeObjectHeader(std::uint32_t object, WOStream *out);
    static void writeReference(std::uint32_t object, WOStream *out);

    // Fonts are added before drawing; null once a page of the running save is finished, or
    // when count is not 1..256.
    Font *addTrueTypeFont(const std::string &name, const unsigned char *data, std::uint32_t length,
                          std::uint32_t rawLength, const std::uint16_t *widths, const std::uint16_t *unicodes,
                          int count);
    Font *addFont(const std::string &name);
    int fontCount() const { return static_cast<int>(fonts.size()); }
    Font *fontAt(int index) const;

    // Text in one-byte font codes (the callers pass Windows-1251), on an open page.
    void beginText(int x, int y);
    void writeText(const std::string &text);
    void endText();
    void textLine(int x, int y, const std::string &text);

    // Content operators of the caller's own go into the open page through these or through
    // buffer->write().
    void put(const char *text);
    void put(const std::string &text);
    void put(const char *text, std::uint32_t length);
    void putInt(std::int64_t value);
    void putUInt(std::uint64_t value);

    // Colour components in percent (0..100), printed as 0.00 .. 1.00.
    class VTColor : public VTDec
    {
    public:
        VTColor() : VTDec(2, 1, 1, 1) {}
    };
    void setFillColor(int red, int green, int blue);
    void setStrokeColor(int red, int green, int blue);
    // "x1 -y1 m x2 -y2 l S" in the caller's coordinates.
    void rule(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2);
    // "x y w h re f" with the four numbers as given (already in page coordinates).
    void filledRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
    // Path construction without painting: shape[0] = count, then count (x, y) pairs; count 1
    // is an ellipse with those radii centred on (x, y), any other count a polygon. Stored
    // coordinates are scaled by scale / 10000.
    void pathShape(const std::vector<int> &shape, WOStream *out, int x, int y, int scale);

    bool isPageOpen() const { return inPage && buffer != nullptr; }
    int pageWidth = 0;
    int pageHeight = 0;

    // Drawing state, set by the caller between drawing operations.
    Font *font = nullptr;
    int fontSize = 0;
    int cellPadding = 0;
    bool bold = false;
    int rotation = 0;

    // Exists only while a save runs.
    WOBufStreamDelimeter *buffer = nullptr;

protected:
    // Deflates length bytes in the zlib format into block, which holds *blockLength bytes;
    // sets *blockLength to the compressed size. False when compression fails.
    virtual bool compressChunk(unsigned char *block, unsigned long *blockLength, const char *data,
                               std::uint32_t length);

private:
    // One deflate state for the whole save, reset between chunks: a fresh state per chunk
    // costs more than compressing the chunk.
    struct Deflater;

    struct OffsetTable
    {
        std::uint64_t *data = nullptr;
        std::uint32_t size = 0;
        bool set(std::uint32_t index, std::uint64_t offset);
        std::uint64_t at(std::uint32_t index) const { return index < size ? data[index] : 0; }
        void clear();
    };

    void fail(const char *message);
    void emitBytes(const char *data, std::uint64_t length);
    void flushPage(bool lastOfPage);
    bool growBuffer();
    void writeCrossReference();
    std::uint64_t outputOffset() const;

    std::uint32_t nextObject = 4;
    // The first number after the fonts: where every save starts numbering its pages.
    std::uint32_t firstPageNumber = 4;
    std::uint32_t catalogObject = 1;
    std::uint32_t resourcesObject = 2;
    std::uint32_t pagesObject = 3;
    std::uint32_t firstPageObject = 0;
    std::uint32_t pageCount = 0;
    bool inPage = false;
    std::uint32_t pageFirstChunk = 0;
    std::uint32_t nextChunk = 0;
    WOStream *sink = nullptr;
    std::vector<std::unique_ptr<Font>> fonts;

    char *bufferBytes = nullptr;
    unsigned char *block = nullptr;
    std::size_t blockSize = 0;
    // The start of a text object for the font and size of the last one.
    std::string textHead;
    const Font *textHeadFont = nullptr;
    int textHeadIndex = -1;
    int textHeadSize = 0;
    Deflater *deflater = nullptr;
    std::uint64_t written = 0;
    bool failed = false;
    std::string error;
    OffsetTable objectOffsets;
    OffsetTable chunkOffsets;
};

} // namespace DynamicPdf
