#pragma once

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <vector>

class QPainter;

// Blocks of known height set one below the other on pages of one body height, in one pass: each block is
// measured once when it is added and drawn once on its page, so the cost grows with the number of blocks. A
// block of a table gets the table's header drawn above it when it opens a page; a block kept with the next one
// moves to the next page with it. Blocks taller than the body are the caller's to split.
class PageFlow
{
public:
    using Draw = std::function<void(QPainter& painter, qreal top)>;

    PageFlow(qreal firstTop, qreal top, qreal bottom);

    // A table's header, drawn above the table's first block and above every block that opens a page; its index.
    int addTable(qreal headerHeight, Draw drawHeader);
    // A block; table is an index of addTable or -1. keepWithNext holds it on the page of the next block.
    void add(qreal height, Draw draw, int table = -1, bool keepWithNext = false);
    // Vertical space, dropped at the top of a page.
    void space(qreal height);

    // Sets the blocks on pages and returns the number of pages (at least 1).
    int paginate();
    // Draws the blocks of page (from 0) of the last paginate().
    void drawPage(QPainter& painter, int page) const;

private:
    struct Block
    {
        qreal height;
        Draw draw;
        int table;
        bool keepWithNext;
        bool space;
    };
    struct Table
    {
        qreal headerHeight;
        Draw drawHeader;
    };
    struct Placed
    {
        std::size_t block;
        qreal top;
        bool header; // the table's header is drawn above the block
    };

    qreal m_firstTop, m_top, m_bottom;
    std::vector<Block> m_blocks;
    std::vector<Table> m_tables;
    std::vector<Placed> m_placed;
    std::vector<std::size_t> m_pageStarts; // index of each page's first entry in m_placed
};
