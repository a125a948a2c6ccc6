#pragma once

#include <cstdint>
#include <memory>
#include <string>

class WOStream;

namespace DynamicPdf {

class Document;

// One font of a document: a TrueType program embedded with its widths and code-to-Unicode
// map, or a standard Type1 font by name. The program, widths and map belong to the caller.
class Font
{
public:
    struct Descriptor
    {
        std::uint32_t object;
    };
    struct ToUnicode
    {
        std::uint32_t object;
        const std::uint16_t *map;
        int count;
    };
    struct FontFile
    {
        std::uint32_t object;
        const unsigned char *data;
        std::uint32_t length;
        std::uint32_t rawLength;
    };

    Font(Document *document, std::uint32_t object, std::string baseFont, int index);

    void writeResourceEntry(WOStream *out) const;
    void writeSelect(WOStream *out, int size) const;
    // "/F<index> <size> Tf".
    std::string selectText(int size) const;
    void writeObjects(WOStream *out) const;

    Document *document;
    std::uint32_t object;
    std::string baseFont;
    std::unique_ptr<Descriptor> descriptor;
    std::unique_ptr<ToUnicode> toUnicode;
    std::unique_ptr<FontFile> fontFile;
    const std::uint16_t *widths = nullptr;
    int count = 0;
    int index;

private:
    void writeToUnicode(WOStream *out) const;
};

} // namespace DynamicPdf
