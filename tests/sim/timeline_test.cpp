/*
 * Pins the text that a trace is built from: the hex spelling of bytes, the filtering of events by
 * kind in the order they were added, and the sink that receives each event as well.
 */
#include "sim/timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::Event;
using sim::Timeline;

TEST(Timeline, HexSpellsBytesUpperCaseSpaced) {
    EXPECT_EQ(Timeline::Hex({0x1B, 0x45, 0x57, 0x55}), "1B 45 57 55");
    EXPECT_EQ(Timeline::Hex({0x00, 0xab}), "00 AB");
    EXPECT_EQ(Timeline::Hex({}), "");
}

TEST(Timeline, FiltersByKindAndCollectsWrites) {
    Timeline timeline;
    std::vector<std::string> sunk;
    timeline.SetSink([&sunk](const Event& event) { sunk.push_back(event.text); });
    timeline.AddCall("UsbOpenBulk(PIPE00, 0) -> ok");
    timeline.Add({Event::Kind::Write, "write EWU 4/4", {0x1B, 'E', 'W', 'U'}});
    timeline.AddSleep(500);
    timeline.Add({Event::Kind::Read, "read ? fail", {}});
    timeline.Add({Event::Kind::Write, "write ? 1/1", {0x00}});
    timeline.AddNote("note");

    EXPECT_EQ(timeline.Lines({Event::Kind::Write, Event::Kind::Sleep}),
              (std::vector<std::string>{"write EWU 4/4", "sleep 500", "write ? 1/1"}));
    EXPECT_EQ(timeline.Writes(), (std::vector<std::vector<BYTE>>{{0x1B, 'E', 'W', 'U'}, {0x00}}));
    // Lines() without kinds returns all events, so the sink must have seen the same six in the
    // same order.
    EXPECT_EQ(sunk, timeline.Lines());
    EXPECT_EQ(sunk.size(), 6u);
}

}  // namespace
