#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DynamicPdf {

class Document;

// A ruled text table drawn row by row: begin, per row cell... endRow, then end. The rules use
// the page's current line width and stroke colour.
class Table
{
public:
    void begin(int x, int y);
    void cell(std::uint32_t column, const std::string &text);
    void endRow();
    void end();

    // Left edge of column c (0 .. columns) relative to x.
    std::int64_t edge(std::uint32_t column) const;

    Document *document = nullptr;
    int x = 0;
    std::int64_t y = 0;
    int top = 0;
    std::int64_t rowHeight = 0;
    std::uint32_t explicitColumns = 0;
    std::uint32_t columns = 0;
    int columnWidth = 0;
    // Right edges of columns 1 .. explicitColumns, relative to x.
    std::vector<int> edges;
};

} // namespace DynamicPdf
