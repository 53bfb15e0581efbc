#pragma once

namespace vt::layout {

// Measures of the main window's layout, in twips (1/1440 inch).
constexpr int MinWindowWidth = 3000;  // the window is never narrower
constexpr int MinTreeWidth = 1500;    // the tree is never narrower...
constexpr int MinPaneRoom = 1500;     // ...and leaves at least this much to its right
constexpr int MinOutboxList = 500;    // the Outbox list keeps at least this much height
constexpr int TitleHeight = 300;      // the strip of the two titles
constexpr int DefaultSplit = 2640;    // the tree's width when none is stored

// The tree width for a wanted splitter position p in a window of the given
// outer width: p kept between MinTreeWidth and outerWidth - MinPaneRoom (the
// lower limit wins in a window too narrow for both).
constexpr int ClampSplit(int p, int outerWidth)
{
    if (p > outerWidth - MinPaneRoom)
        p = outerWidth - MinPaneRoom;
    if (p < MinTreeWidth)
        p = MinTreeWidth;
    return p;
}

// The Outbox splitter's top for a wanted position q: at least MinOutboxList,
// at most the main window's outer height - MinOutboxList (the lower limit
// wins in a very low window).
constexpr int ClampSplit2(int q, int outerHeight)
{
    if (q > outerHeight - MinOutboxList)
        q = outerHeight - MinOutboxList;
    if (q < MinOutboxList)
        q = MinOutboxList;
    return q;
}

// The window's outer width after a resize to w.
constexpr int ClampWindowWidth(int w) { return w < MinWindowWidth ? MinWindowWidth : w; }

} // namespace vt::layout
