/*
 * Sets recorded blocks on pages in one paginate() pass and draws a page from that result.
 * addTable, add and space only append to m_tables and m_blocks. paginate() rebuilds m_placed, one
 * entry per drawn block with its top and whether its table header goes above it, and m_pageStarts,
 * the index of each page's first entry. drawPage() reads only these two, so it shows the state of
 * the last paginate().
 */
#include "printout/page_flow.h"

#include <utility>

PageFlow::PageFlow(qreal firstTop, qreal top, qreal bottom) : m_firstTop(firstTop), m_top(top), m_bottom(bottom) {}

int PageFlow::addTable(qreal headerHeight, Draw drawHeader)
{
    m_tables.push_back(Table{headerHeight, std::move(drawHeader)});
    return static_cast<int>(m_tables.size()) - 1;
}

void PageFlow::add(qreal height, Draw draw, int table, bool keepWithNext)
{
    m_blocks.push_back(Block{height, std::move(draw), table, keepWithNext, false});
}

void PageFlow::space(qreal height)
{
    m_blocks.push_back(Block{height, {}, -1, false, true});
}

int PageFlow::paginate()
{
    m_placed.clear();
    m_pageStarts.assign(1, 0);
    // Only space recorded before the first block is dropped. previousTable is -1 after space or a
    // page break, so the next block of a table gets its header again.
    qreal y = m_firstTop;
    bool atTop = true;
    int previousTable = -1;
    // The height a block takes where it follows a block of table previous: its own and, where it begins its
    // table there, the header's.
    const auto takes = [this](std::size_t index, int previous) {
        const Block& block = m_blocks[index];
        const bool header = block.table >= 0 && block.table != previous;
        return block.height + (header ? m_tables[static_cast<std::size_t>(block.table)].headerHeight : 0.0);
    };
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block& block = m_blocks[i];
        if (block.space) {
            if (!atTop)
                y += block.height;
            previousTable = -1;
            continue;
        }
        qreal needed = takes(i, previousTable);
        if (block.keepWithNext && i + 1 < m_blocks.size() && !m_blocks[i + 1].space)
            needed += takes(i + 1, block.table);
        // Example: y = 790 and bottom 800, with a 30-high block continuing its table, breaks the
        // page. The reset previousTable then adds its 20-high header, so y ends at m_top + 50. The
        // very first block is placed even when it does not fit.
        if (y + needed > m_bottom && !atTop) {
            m_pageStarts.push_back(m_placed.size());
            y = m_top;
            previousTable = -1;
        }
        const bool header = block.table >= 0 && block.table != previousTable;
        m_placed.push_back(Placed{i, y, header});
        y += takes(i, previousTable);
        atTop = false;
        previousTable = block.table;
    }
    return static_cast<int>(m_pageStarts.size());
}

void PageFlow::drawPage(QPainter& painter, int page) const
{
    // A negative page converts to a huge index and draws nothing, like a page past the end.
    const auto index = static_cast<std::size_t>(page);
    if (index >= m_pageStarts.size())
        return;
    const std::size_t end = index + 1 < m_pageStarts.size() ? m_pageStarts[index + 1] : m_placed.size();
    for (std::size_t i = m_pageStarts[index]; i < end; ++i) {
        const Placed& placed = m_placed[i];
        const Block& block = m_blocks[placed.block];
        qreal top = placed.top;
        if (placed.header) {
            const Table& table = m_tables[static_cast<std::size_t>(block.table)];
            table.drawHeader(painter, top);
            top += table.headerHeight;
        }
        block.draw(painter, top);
    }
}
