// The card-memory dump: the preset area after a preset loading, failed reads, and no card.

#include "presets_fixture.h"

#include "card_preset_area.h"
#include "frmReadEEPresets.h"
#include "frmWait.h"
#include "shell_state.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>

namespace presetstest {

class PresetDumpTest : public PresetsTest {
protected:
    // Opens the dump as the main window's "&Read Autopresets" does: the progress window first, then
    // the dump, which reads the card as it opens; then the progress window closes. What the bar showed
    // while each read went out is kept in `bar`.
    presets::frmReadEEPresets* openDump(const QString& page, bool connected) {
        cardlink::state().Connected = connected;
        shell::shellState().AutoPresetPage = page;
        bar.clear();
        auto watch = QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, [this] {
            const shell::frmWait* wait = shell::waitWindow();
            bar << (wait == nullptr ? QString()
                                    : QStringLiteral("%1 of %2")
                                          .arg(wait->ProgBar()->value())
                                          .arg(wait->ProgBar()->maximum()));
        });
        shell::showWaitWindow();
        auto* dump = qobject_cast<presets::frmReadEEPresets*>(
            testsupport::openWindow(QStringLiteral("frmReadEEPresets")));
        shell::closeWaitWindow();
        QObject::disconnect(watch);
        EXPECT_NE(dump, nullptr);
        return dump;
    }
    static QString cell(presets::frmReadEEPresets* dump, int row, int column) {
        const QTableWidgetItem* item = dump->grTable()->item(row, column);
        return item == nullptr ? QString() : item->text();
    }
    static QByteArray rddb(int address) {
        return QByteArray("RDDB") + char(166) + char(66) + char(address / 256) + char(address % 256);
    }

    QStringList bar;
};

TEST_F(PresetDumpTest, showsTheSeededPresetAreaAfterAPresetLoading) {
    // The main window's Load Auto Presets fills the area from the database.
    const auto rates = db->readBorderLists();
    ASSERT_TRUE(rates);
    const cardlink::PresetAreaPlan plan =
        cardlink::planPresetArea(rates->vGroups, [&](int rate) { return db->presetsOfRate(rate); });
    ASSERT_TRUE(plan.ok());
    cardlink::state().Connected = true;
    clock.pauseScale = 0.05; // a memory write ends when the card's input falls silent
    {
        // The test seeds the card's preset area as the main window's operation does.
        QWidget seeding;
        ASSERT_EQ(
            testsupport::resultOf(
                &seeding,
                [&] { return cardlink::writePresetArea(*link, plan, [](const auto&) { return true; }); }),
            cardlink::PresetAreaEnding::Loaded);
    }
    clock.pauseScale = 0;
    sim.clearFrames();

    auto* dump = openDump(QStringLiteral("&H20"), true);
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(dump->windowTitle(), "Read Memory");
    QTableWidget* grid = dump->grTable();
    ASSERT_EQ(grid->rowCount(), 32);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Address");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "00");
    EXPECT_EQ(grid->horizontalHeaderItem(32)->text(), "1F");
    EXPECT_EQ(cell(dump, 0, 0), "2000");
    EXPECT_EQ(cell(dump, 31, 0), "23E0");
    const QByteArray& memory = sim.cardMemory();
    bool someRecord = false;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const int value = static_cast<quint8>(memory.at(0x2000 + r * 32 + c));
            someRecord = someRecord || value != 0;
            ASSERT_EQ(cell(dump, r, c + 1), QString::number(value)) << r << " " << c;
        }
    EXPECT_TRUE(someRecord);
    const QList<QByteArray> frames = this->frames();
    ASSERT_EQ(frames.size(), 64);
    EXPECT_EQ(frames[0], rddb(0x2000));
    EXPECT_EQ(frames[1], rddb(0x2010));
    EXPECT_EQ(frames[63], rddb(0x23F0));
    // The bar counts the rows, two reads each, and is full at the last one.
    ASSERT_EQ(bar.size(), 64);
    EXPECT_EQ(bar[0], "1 of 32");
    EXPECT_EQ(bar[1], "1 of 32");
    EXPECT_EQ(bar[2], "2 of 32");
    EXPECT_EQ(bar[63], "32 of 32");
    screenshot(dump, QStringLiteral("frmReadEEPresets.png"));
}

// The table's scroll bar as the user sees it: one thumb, where the rows shown are, darker than the
// track on each side of it (the platform's own thumb is lighter than its track, and beside the white
// cells its grey track ends read as thumbs). At the top, and after the arrow key has moved the current
// cell down past the rows shown.
TEST_F(PresetDumpTest, theScrollBarShowsOneThumbDarkerThanItsTrack) {
    auto* dump = openDump(QStringLiteral("&H20"), true);
    ASSERT_NE(dump, nullptr);
    QTableWidget* grid = dump->grTable();
    QScrollBar* bar = grid->verticalScrollBar();
    auto shadeOf = [](const QImage& image, const QRect& area) {
        const QRect inside = area.adjusted(2, 2, -2, -2);
        qint64 sum = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                sum += qGray(image.pixel(x, y));
        return int(sum / (qint64(inside.width()) * inside.height()));
    };
    auto expectOneThumb = [&](const char* when) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        auto place = [&](QStyle::SubControl part) {
            return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
        };
        const QImage image = bar->grab().toImage();
        const int thumb = shadeOf(image, place(QStyle::SC_ScrollBarSlider));
        for (const QStyle::SubControl track : {QStyle::SC_ScrollBarSubPage, QStyle::SC_ScrollBarAddPage}) {
            if (place(track).height() <= 6) continue;
            EXPECT_GE(shadeOf(image, place(track)) - thumb, 24)
                << when << ": the track " << (track == QStyle::SC_ScrollBarSubPage ? "above" : "below")
                << " the thumb is not lighter than the thumb";
        }
    };
    ASSERT_GT(bar->maximum(), 2);
    EXPECT_EQ(bar->value(), 0);
    expectOneThumb("at the top");

    grid->setFocus();
    for (int row = 0; row < 32 && bar->value() < 2; ++row)
        QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(bar->value(), 2);
    ASSERT_LT(bar->value(), bar->maximum());
    expectOneThumb("scrolled");
}

TEST_F(PresetDumpTest, eachReadIsShownWhileTheNextReadsPausesRun) {
    // At the start of every pause: the byte cells shown so far, the rows whose address is shown, and
    // the bar. A read's pauses are 20, 20 and 50 ms.
    struct Seen {
        int cells, addresses, bar;
        bool operator==(const Seen&) const = default;
    };
    QList<Seen> seen;
    presets::frmReadEEPresets* dump = nullptr;
    clock.onPause = [&](int) {
        Seen s{0, 0, -1};
        if (dump == nullptr)
            dump =
                shell::windowRegistry().findAs<presets::frmReadEEPresets>(QStringLiteral("frmReadEEPresets"));
        for (int r = 0; dump != nullptr && r < dump->grTable()->rowCount(); ++r) {
            s.addresses += dump->grTable()->item(r, 0) != nullptr;
            for (int c = 1; c <= 32; ++c)
                s.cells += dump->grTable()->item(r, c) != nullptr;
        }
        if (const shell::frmWait* wait = shell::waitWindow()) s.bar = wait->ProgBar()->value();
        seen << s;
    };
    ASSERT_NE(openDump(QStringLiteral("&H20"), true), nullptr);
    clock.onPause = nullptr;

    // Read k's 16 cells appear in read k + 1's first pause, and row r's address and bar step in the
    // first pause of its first read.
    QList<Seen> expected;
    for (int k = 0; k < 64; ++k) {
        const int row = k / 2 + 1;
        const Seen before{16 * std::max(0, k - 1), row - 1 + k % 2, k % 2 ? row : row - 1};
        const Seen after{16 * k, row, row};
        expected << before << after << after;
    }
    ASSERT_EQ(seen.size(), expected.size());
    expected[0].bar = seen[0].bar; // as the progress window opened
    for (int i = 0; i < expected.size(); ++i)
        ASSERT_EQ(seen[i], expected[i]) << "pause " << i << ": " << seen[i].cells << " cells, "
                                        << seen[i].addresses << " addresses, bar " << seen[i].bar;
    // The last read is shown once it has ended.
    for (int c = 0; c <= 32; ++c)
        EXPECT_NE(dump->grTable()->item(31, c), nullptr) << c;
}

TEST_F(PresetDumpTest, aFailedOrShortReadShowsItsCellsAsNotRead) {
    sim.cardMemory()[0x0010] = char(255);
    // The second read of row 1 goes unanswered, the first of row 2 brings 10 data bytes.
    int reads = 0;
    QObject::connect(&sim, &cardsim::CardSimulator::frameReceived, &sim, [&](const cardsim::FrameRecord& f) {
        if (!f.bytes.startsWith("RDDB")) return;
        ++reads;
        if (reads == 2) sim.setFault(cardsim::Fault::Silence, 0, 1);
        if (reads == 3) sim.setFault(cardsim::Fault::Short, 16, 1);
    });
    auto* dump = openDump(QStringLiteral("0"), true);
    ASSERT_NE(dump, nullptr);
    EXPECT_EQ(cell(dump, 0, 0), "0");
    EXPECT_EQ(cell(dump, 1, 0), "20");
    EXPECT_EQ(cell(dump, 0, 1), "0");
    for (int c = 17; c <= 32; ++c)
        EXPECT_EQ(cell(dump, 0, c), "--") << c;
    EXPECT_EQ(cell(dump, 1, 10), "0");
    EXPECT_EQ(cell(dump, 1, 11), "--");
    EXPECT_EQ(cell(dump, 31, 0), "3E0");
}

TEST_F(PresetDumpTest, readsAnyPageUpToSevenCAndATextWithoutANumberAsPageZero) {
    const struct {
        const char* typed;
        int base;
    } cases[] = {{"&H3F", 0x3F00}, {"&H7C", 0x7C00}, {"124", 0x7C00}, {"page 2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        sim.clearFrames();
        auto* dump = openDump(QString::fromLatin1(c.typed), true);
        ASSERT_NE(dump, nullptr);
        ASSERT_EQ(dump->grTable()->rowCount(), 32);
        EXPECT_EQ(cell(dump, 0, 0), QString::number(c.base, 16).toUpper());
        EXPECT_EQ(cell(dump, 31, 0), QString::number(c.base + 31 * 32, 16).toUpper());
        const QList<QByteArray> frames = this->frames();
        ASSERT_EQ(frames.size(), 64);
        EXPECT_EQ(frames[0], rddb(c.base));
        EXPECT_EQ(frames[63], rddb(c.base + 31 * 32 + 16));
        EXPECT_EQ(bar.value(63), "32 of 32");
        dump->close();
        settle();
    }
}

TEST_F(PresetDumpTest, withoutACardOrBeyondPageSevenCNothingIsRead) {
    for (const auto& [page, connected] : {std::pair{"&H20", false}, std::pair{"&H7D", true}}) {
        auto* dump = openDump(QString::fromLatin1(page), connected);
        ASSERT_NE(dump, nullptr);
        EXPECT_EQ(dump->grTable()->rowCount(), 1);
        EXPECT_EQ(dump->grTable()->horizontalHeaderItem(32)->text(), "1F");
        EXPECT_TRUE(frames().isEmpty());
        dump->close();
        settle();
    }
}

} // namespace presetstest
