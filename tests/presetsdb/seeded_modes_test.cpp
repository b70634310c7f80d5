/*
 * Sets the card simulator to each VESA mode and checks the name its parameter block resolves to.
 * The sync counts in the block go through the border lists read from a copy of the shipped
 * database and must give the preset with that mode's name. Zero counts must give no name.
 */
#include "presetsdb_fixture.h"

#include <card_simulator.h>
#include <resolution_lookup.h>
#include <vesa_modes.h>

#include <gtest/gtest.h>

using namespace presetsdb_test;

// The sync counts the simulator reports for each seeded mode name that mode's preset.
TEST(SeededModes, simulatedVideoResolvesToItsPreset) {
    DatabaseCopy copy;
    auto db = copy.open();
    ASSERT_TRUE(db);
    const auto lists = db->readBorderLists();
    ASSERT_TRUE(lists.ok()) << qPrintable(lists.error());

    cardsim::CardSimulator card;
    card.config().firmwareMajor = 2;
    for (const cardlink::VesaMode& mode : cardlink::kVesaModes) {
        const QString name = QString::fromStdString(cardlink::vesaModeName(mode));
        // If the simulator does not know a mode, the test stops here instead of looking up counts
        // the mode never set.
        ASSERT_TRUE(card.setMode(name));
        EXPECT_EQ(
            cardlink::LookupResolutionName(card.parameterBlock(), lists->vBorders, lists->hBorders, db.get()),
            name);
    }

    // No incoming video names nothing.
    card.config().vPeriodCount = 0;
    card.config().hPeriodCount = 0;
    EXPECT_EQ(
        cardlink::LookupResolutionName(card.parameterBlock(), lists->vBorders, lists->hBorders, db.get()),
        "");
}
