/*
 * Draws a table from the top down: begin() rules the top edge, cell() places text and raises the
 * row height, endRow() moves y down by that height and rules the row off. end() comes last, since
 * the vertical rules run from top to the final y.
 */
#include "foundation/pdf/table.h"

#include "foundation/pdf/document.h"

#include <algorithm>
#include <cstdint>

namespace DynamicPdf {

namespace {

// More columns than this cannot be told apart on a page; it bounds the rule loop.
const std::uint32_t mostColumns = 10000;

} // namespace

std::int64_t Table::edge(std::uint32_t column) const
{
    // The smaller count keeps the lookup inside edges when explicitColumns promises more entries
    // than it holds.
    const std::uint32_t given = std::min<std::uint32_t>(explicitColumns, std::uint32_t(edges.size()));
    if (column == 0)
        return 0;
    if (column <= given)
        return edges[column - 1];
    const std::int64_t last = given > 0 ? edges[given - 1] : 0;
    // With edges {300, 700}, both explicit, and columnWidth 500, edge(4) is 700 + 2 * 500 = 1700.
    return last + std::int64_t(column - given) * columnWidth;
}

void Table::begin(int x_, int y_)
{
    rowHeight = 0;
    x = x_;
    y = y_;
    top = y_;
    if (document)
        document->rule(x, y, x + edge(std::min(columns, mostColumns)), y);
}

void Table::cell(std::uint32_t column, const std::string &text)
{
    if (!document)
        return;
    std::int64_t lines = 0;
    for (const char ch : text) {
        if (ch == '\0')
            break;
        if (lines == 0)
            lines = 1;
        if (ch == '\n')
            ++lines;
    }
    // Empty text has zero lines and still takes the padding; "a\nb" at font size 100 with padding
    // 20 needs 240. The tallest cell sets the row.
    const std::int64_t h = lines * document->fontSize + 2 * std::int64_t(document->cellPadding);
    rowHeight = std::max(rowHeight, h);
    const std::int64_t left = x + edge(std::min(column, mostColumns)) + document->cellPadding;
    const std::int64_t upper = y + document->cellPadding;
    document->textLine(int(std::clamp<std::int64_t>(left, INT32_MIN, INT32_MAX)),
                       int(std::clamp<std::int64_t>(upper, INT32_MIN, INT32_MAX)),
                       text);
}

void Table::endRow()
{
    y += rowHeight;
    rowHeight = 0;
    if (document)
        document->rule(x, y, x + edge(std::min(columns, mostColumns)), y);
}

void Table::end()
{
    if (!document)
        return;
    const std::uint32_t last = std::min(columns, mostColumns);
    // Inclusive bound: n columns have n + 1 vertical rules.
    for (std::uint32_t c = 0; c <= last; ++c)
        document->rule(x + edge(c), top, x + edge(c), y);
}

} // namespace DynamicPdf
