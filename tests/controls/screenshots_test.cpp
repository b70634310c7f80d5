// Pictures of each control on the offscreen platform, saved to <build>/screenshots for a person to
// look at (each also three times enlarged), and what a person needs of them checked: every text lies
// inside the control and fits its place, and every switch lever shown lies inside the picture.

#include "h_scroll_bar.h"
#include "test_support.h"
#include "text_combo_box.h"
#include "ucBitsField.h"
#include "ucScrollChange.h"
#include "ucSwitchD10.h"

#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Saves the pictures and checks them; the number of texts checked.
int save(QWidget& widget, const QString& name) {
    widget.show();
    const QDir dir(testsupport::buildDir() + QStringLiteral("/screenshots"));
    EXPECT_TRUE(dir.mkpath(QStringLiteral(".")));
    const QImage image = widget.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir.filePath(name + QStringLiteral(".png"))));
    EXPECT_TRUE(image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(dir.filePath(name + QStringLiteral("@3x.png"))));
    return testsupport::expectControlsReadable(&widget, name);
}

} // namespace

TEST(Screenshots, bitsField) {
    // Four rows as the editors set them up: a whole register, a bit field without read-outs,
    // a register with read-only bits, and a fresh element.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    ucBitsFieldArray rows(QStringLiteral("ucBitsField1"));
    const char* layouts[] = {"EERRRRRR", "HHEEEHHH", "RRRREEEE", nullptr};
    const int values[] = {0xC5, 0x28, 0xA3, 0};
    for (int k = 0; k < 4; ++k) {
        ucBitsField* f = rows.create(k, &host);
        layout->addWidget(f);
        if (layouts[k] == nullptr) continue;
        for (int bit = 0; bit < 8; ++bit) {
            const char c = layouts[k][7 - bit];
            f->setBitIndex(bit);
            f->setBitVisible(c != 'H');
            f->setBitEnable(c == 'E');
            if (k == 2 && c == 'R') f->setBitRead(true);
        }
        if (k == 1) f->setFSum_Visible(false);
        f->WriteByte(values[k]);
    }
    EXPECT_GT(save(host, QStringLiteral("ucBitsField")), 0);
}

TEST(Screenshots, scrollChange) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    const struct {
        QVariantMap design;
        int value;
    } bars[] = {
        {{{"Max", 127}, {"ColorChange", 0xC0C0FFu}}, 77},
        {{{"Max", 511}}, 254},
        {{{"Max", 15}, {"Percent", false}}, 15},
        {{}, 0},
    };
    for (const auto& b : bars) {
        auto* bar = new ucScrollChange(&host);
        bar->ReadProperties(b.design);
        bar->setValue(b.value);
        layout->addWidget(bar);
    }
    EXPECT_GT(save(host, QStringLiteral("ucScrollChange")), 0);
}

TEST(Screenshots, switchD10) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* sw = new ucSwitchD10(&host);
    for (int i = 0; i < 10; ++i)
        sw->SetValue(i, (0x2A5 >> (9 - i)) & 1);
    layout->addWidget(sw);
    save(host, QStringLiteral("ucSwitchD10")); // pictures only, no text
    // Levers 0 to 9 stand over the ten slots of the picture (10 and 11 lie outside it).
    for (int i = 0; i < 10; ++i) {
        const auto* lever = host.findChild<QWidget*>(QStringLiteral("picSwitch_%1").arg(i));
        ASSERT_NE(lever, nullptr) << i;
        EXPECT_TRUE(QRect(sw->mapTo(&host, QPoint(0, 0)), sw->size())
                        .contains(QRect(lever->mapTo(&host, QPoint(0, 0)), lever->size())))
            << "lever " << i << " is cut off";
    }
}

TEST(Screenshots, wrappers) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* combo = new TextComboBox(&host);
    combo->addItems({"75 MHz", "150 MHz", "300 MHz", "500 MHz"});
    combo->setText("150 MHz");
    auto* bar = new HScrollBar(&host);
    bar->setRange(0, 255);
    bar->setValue(100);
    layout->addWidget(combo);
    layout->addWidget(bar);
    host.resize(240, host.sizeHint().height());
    EXPECT_GT(save(host, QStringLiteral("wrappers")), 0);
}
