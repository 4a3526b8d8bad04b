// Inner state of list views: the rows they hold and the segments they know,
// shared by the frame side (list_rows.cpp) and the widget calls
// (list_view.cpp). Not part of the module face.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/oru/oru.h"

namespace qelplatform {

constexpr uint32_t kStateTearingDown = 0x20;
constexpr float kDefaultRowHeight = 60.0f;

struct Row {
    int32_t segment = 0;
    int32_t index = 0;  // -1: to be released
    int64_t key = 0;
    OruWidget* cell = nullptr;
    OruWidget* item = nullptr;
    OruListItemRef visualizer;
};

struct Segment {
    uint64_t key = 0;
    OruListItemRef object;
    OruListSegmentOption options;
    int32_t count = 0;
    std::vector<float> heights;  // reported heights; below 0: not reported
    OruVector4 itemSize{0.0f, 0.0f, 0.0f, 0.0f};
    bool hasItemSize = false;
    int32_t current = -1;
};

}  // namespace qelplatform

struct OruListViewState {
    OruListView* self = nullptr;
    OruListItemRef source;
    std::vector<qelplatform::Segment> segments;
    OruListItemFactory* factory = nullptr;
    std::vector<qelplatform::Row> rows;  // held rows, in row order after each frame
    float scroll = 0.0f;
    bool hasScrollRequest = false;
    int32_t scrollRow = 0;
    bool scrolled = false;
    bool dirty = true;
    uint32_t stateFlags = 0;
    int32_t stateField = 0;
    int32_t setting = 0;
    int32_t released = 0;
    int32_t firstShown = -1;
    int32_t lastShown = -1;
    uintptr_t lastItemOperation = 0;
};


namespace qelplatform {

// The first row (over all segments) of a segment.
int32_t FirstRowOf(const OruListViewState* s, int32_t segment);
// Queue the removal or insertion of positions of a segment: held rows in a
// removed range are released on the next frame, later rows move.
void RemovePositions(OruListViewState* s, int32_t segment, int32_t position, int32_t count);
void InsertPositions(OruListViewState* s, int32_t segment, int32_t position, int32_t count);

}  // namespace qelplatform
