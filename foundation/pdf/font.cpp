/*
 * Produces the text that selects a font inside page content and the PDF objects that define it.
 * writeObjects() emits the font dictionary first, then the descriptor, font program and code map,
 * each only when its member is set. The dictionaries refer to objects that follow them, which
 * works because the object numbers are already stored in the members. Object headers go through
 * the document; the rest goes straight to the given stream.
 */
#include "foundation/pdf/font.h"

#include "foundation/pdf/digits.h"
#include "foundation/pdf/document.h"
#include "foundation/pdf/wostream.h"

#include <cstdio>
#include <cstring>

namespace DynamicPdf {

namespace {

void writeTo(WOStream *out, const char *text)
{
    out->write(text, static_cast<std::uint32_t>(std::strlen(text)));
}

void writeTo(WOStream *out, const std::string &text)
{
    out->write(text.data(), static_cast<std::uint32_t>(text.size()));
}

std::string number(std::int64_t value)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters. appendSigned() returns
    // the end of what it wrote, so the string is built from a range and needs no terminator.
    char text[24];
    return std::string(text, appendSigned(text, value));
}

} // namespace

Font::Font(Document *document, std::uint32_t object, std::string baseFont, int index)
    : document(document), object(object), baseFont(std::move(baseFont)), index(index)
{
}

void Font::writeResourceEntry(WOStream *out) const
{
    writeTo(out, "/F" + number(index) + " ");
    Document::writeReference(object, out);
}

void Font::writeSelect(WOStream *out, int size) const
{
    writeTo(out, selectText(size));
}

std::string Font::selectText(int size) const
{
    // Index 2 at size 90 gives "/F2 90 Tf"; the name must match the one writeResourceEntry()
    // prints, or the page content would select an undefined font.
    return "/F" + number(index) + " " + number(size) + " Tf";
}

void Font::writeObjects(WOStream *out) const
{
    document->writeObjectHeader(object, out);
    writeTo(out, "<<\n/Type /Font\n");
    writeTo(out, fontFile ? "/Subtype /TrueType\n" : "/Subtype /Type1\n");
    writeTo(out, "/BaseFont /" + baseFont + "\n");
    if (widths && count > 0) {
        // Codes start at 0, so 256 widths give /LastChar 255. The array is read here, not copied
        // earlier, so the caller's widths must still exist when the objects are written.
        writeTo(out, "/FirstChar 0\n/LastChar " + number(count - 1) + "\n/Widths [\n");
        for (int i = 0; i < count; ++i)
            writeTo(out, number(widths[i]) + " ");
        writeTo(out, "]\n");
    }
    if (descriptor) {
        writeTo(out, "/FontDescriptor ");
        Document::writeReference(descriptor->object, out);
        writeTo(out, "\n");
    }
    if (toUnicode) {
        writeTo(out, "/ToUnicode ");
        Document::writeReference(toUnicode->object, out);
        writeTo(out, "\n");
    }
    writeTo(out, ">>\nendobj\n\n");

    if (descriptor) {
        document->writeObjectHeader(descriptor->object, out);
        writeTo(out, "<<\n/Type /FontDescriptor\n/FontName /" + baseFont);
        writeTo(out, "\n/Flags 4\n/FontBBox[-664 -324 2000 1040]\n/ItalicAngle 0\n/Ascent 905\n/Descent -211\n"
                     "/CapHeight 1039\n/StemV 80\n");
        if (fontFile) {
            writeTo(out, "/FontFile2 ");
            Document::writeReference(fontFile->object, out);
            writeTo(out, "\n");
        }
        writeTo(out, ">>\nendobj\n\n");
    }
    if (fontFile) {
        document->writeObjectHeader(fontFile->object, out);
        // The program is copied as it is, so data must already be Flate-compressed: /Length counts
        // those stored bytes, /Length1 the bytes after decompression.
        writeTo(out, "<<\n/Length " + std::to_string(fontFile->length) + "/Filter/FlateDecode/Length1 "
                         + std::to_string(fontFile->rawLength) + ">>\nstream\n");
        if (fontFile->length > 0)
            out->write(reinterpret_cast<const char *>(fontFile->data), fontFile->length);
        writeTo(out, "\nendstream\nendobj\n");
    }
    if (toUnicode)
        writeToUnicode(out);
}

void Font::writeToUnicode(WOStream *out) const
{
    // A null map counts as zero codes: the result is still a complete CMap, with the range <00>
    // <00> and no bfchar block.
    const int codes = toUnicode->map ? toUnicode->count : 0;
    char line[32];
    std::string cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<<\n/Registry (Adobe)\n"
        "/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <";
    std::snprintf(line, sizeof line, "%02X", static_cast<unsigned>(codes > 0 ? codes - 1 : 0) & 0xFFu);
    cmap += line;
    cmap += ">\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries.
    for (int first = 0; first < codes; first += 100) {
        // With 256 codes the blocks cover 0..99, 100..199 and 200..255, and the last one announces
        // 56 entries.
        const int last = first + 100 < codes ? first + 100 : codes;
        cmap += number(last - first) + " beginbfchar\n";
        for (int i = first; i < last; ++i) {
            // Code 65 mapped to 0x0041 prints "<41> <0041>".
            std::snprintf(line, sizeof line, "<%02X> <%04X>\n", static_cast<unsigned>(i),
                          static_cast<unsigned>(toUnicode->map[i]));
            cmap += line;
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";

    // The CMap is complete in memory before its header is written, because /Length comes ahead of
    // the stream bytes. The newline before endstream is not part of that length.
    document->writeObjectHeader(toUnicode->object, out);
    writeTo(out, "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n");
    writeTo(out, cmap);
    writeTo(out, "\nendstream\nendobj\n\n");
}

} // namespace DynamicPdf
