#pragma once

#include <gtest/gtest.h>

#include "libkelm-map/WorldMap.hpp"

namespace map_test_support {

/// Every field of a segment, compared exactly: map values are stored, never computed.
inline void expectSegment(const libkelm::map::MapSegment& s, libkelm::map::SegmentKind kind, float x0, float y0,
                          float x1, float y1, float width) {
    EXPECT_EQ(s.kind, kind);
    EXPECT_EQ(s.startX, x0);
    EXPECT_EQ(s.startY, y0);
    EXPECT_EQ(s.endX, x1);
    EXPECT_EQ(s.endY, y1);
    EXPECT_EQ(s.widthCm, width);
}

}  // namespace map_test_support
