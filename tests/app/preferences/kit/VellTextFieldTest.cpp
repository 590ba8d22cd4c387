// The numeric and the label field: frame, colours, writes on every edit, Return and focus.
#include "WidgetTestSupport.h"

#include "app/preferences/kit/VellLabelField.h"
#include "app/preferences/kit/VellNumericField.h"

#include "PollUntil.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <chrono>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

// Sends a press and then a release carrying the given text. The line edit inserts text on the
// press; keys with no text, such as Return or Backspace, act by their key code.
void type(QWidget& target, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &release);
}

class VellTextFieldTest : public ::testing::Test {
protected:
    QApplication& application = widgetTestApplication();
};

TEST_F(VellTextFieldTest, EveryEditIsWrittenAtOnceAndReturnSubmits) {
    VellNumericField field(QStringLiteral("2"), 64);
    std::vector<QString> writes;
    int submits = 0;
    field.onWrite = [&](const QString& text) { writes.push_back(text); };
    field.onSubmit = [&] { ++submits; };

    // Each keystroke writes the whole text, "1" and then "12", not the single characters.
    type(field.lineEdit(), Qt::Key_1, QStringLiteral("1"));
    type(field.lineEdit(), Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(writes, (std::vector<QString>{"1", "12"}));
    EXPECT_EQ(submits, 0);
    // Return submits without writing anything.
    type(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    // Backspace removes the 2, and the write is again the whole text, "1".
    type(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(writes.back(), "1");
    // Not filtered: any text goes through.
    type(field.lineEdit(), Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(writes.back(), "1x");
    // Four writes: "1", "12", "1" and "1x". Return added none.
    EXPECT_EQ(writes.size(), 4u);
}

TEST_F(VellTextFieldTest, ReturnWithoutSubmitActionChangesNothing) {
    VellNumericField numeric(QStringLiteral("1"), 64);
    VellLabelField label(QStringLiteral("Reference 1"), 150);
    for (VellTextField* field : {static_cast<VellTextField*>(&numeric), static_cast<VellTextField*>(&label)}) {
        int writes = 0;
        // The text is set before onWrite is assigned, and onSubmit is never set, so Return and
        // Enter must leave both the text and the count unchanged.
        field->setText(QStringLiteral("12"));
        field->onWrite = [&](const QString&) { ++writes; };
        type(field->lineEdit(), Qt::Key_Return);
        type(field->lineEdit(), Qt::Key_Enter);
        EXPECT_EQ(field->text(), "12");
        EXPECT_EQ(writes, 0);
    }
}

TEST_F(VellTextFieldTest, LosingTheFocusAfterAnEditSubmitsOnce) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new VellNumericField(QStringLiteral("2"), 64);
    auto* other = new VellLabelField(QStringLiteral("Reference 1"), 150);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // pollUntil processes events for up to 2 seconds until the window is active, so the focus
    // moves below produce focus events.
    ASSERT_TRUE(pollUntil([&] { return window.isActiveWindow(); }, 2s, [] { QApplication::processEvents(); }));

    int submits = 0;
    field->onSubmit = [&] { ++submits; };
    // Qt's own "editing finished" fires on the same focus loss: proof that the focus really left.
    int finished = 0;
    QObject::connect(&field->lineEdit(), &QLineEdit::editingFinished, [&] { ++finished; });
    field->setFocus();
    ASSERT_TRUE(pollUntil([&] { return field->lineEdit().hasFocus(); }, 2s, [] { QApplication::processEvents(); }));
    // One edit, so the focus loss that follows has something to commit.
    type(field->lineEdit(), Qt::Key_3, QStringLiteral("3"));
    other->setFocus();
    ASSERT_TRUE(pollUntil([&] { return other->lineEdit().hasFocus(); }, 2s, [] { QApplication::processEvents(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(submits, 1) << "a Linux field commits when the focus leaves it";
}

TEST_F(VellTextFieldTest, SettingTheTextWritesNothingBackAndKeepsTheInsertionPoint) {
    VellLabelField field(QStringLiteral("Reference 1"), 150);
    int writes = 0;
    field.onWrite = [&](const QString& text) {
        ++writes;
        field.setText(text);  // the caller's store answers with the text it was given
    };
    // setText itself writes nothing, so writes stays 0 and the echo in onWrite cannot loop.
    field.setText(QStringLiteral("Mix"));
    EXPECT_EQ(writes, 0);
    // With the cursor after "M", typing "a" gives "Maix". onWrite then echoes that same text
    // through setText, and the cursor must stay at 2, just after the inserted "a".
    field.lineEdit().setCursorPosition(1);
    type(field.lineEdit(), Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(field.text(), "Maix");
    EXPECT_EQ(field.lineEdit().cursorPosition(), 2);
    EXPECT_EQ(writes, 1);
}

// name becomes the suffix of each instantiated test's name.
struct FieldCase {
    const char* name;
    bool numeric;
    bool dark;
};

class VellTextFieldLookTest : public ::testing::TestWithParam<FieldCase> {
protected:
    QApplication& application = widgetTestApplication();
};

TEST_P(VellTextFieldLookTest, FrameIsExactlyWidthByTwentyFourWithInnerBorderPromptAndAmberText) {
    const FieldCase& c = GetParam();
    std::unique_ptr<VellTextField> field;
    if (c.numeric) field = std::make_unique<VellNumericField>(QStringLiteral("e.g. 80"), 64);
    else field = std::make_unique<VellLabelField>(QStringLiteral("Reference 1"), 150);
    field->setAppearance(c.dark ? HUDAppearance::dark : HUDAppearance::light);
    // 64 and 150 are the widths given to the two constructors.
    const int width = c.numeric ? 64 : 150;
    EXPECT_EQ(field->size(), QSize(width, 24));
    field->show();
    QApplication::processEvents();
    field->lineEdit().clearFocus();  // no insertion point in the pictures

    const QColor recessed = token(HUDTokens::bgRecessed, c.dark);
    const QImage prompt = render(*field, Qt::magenta);
    // The outermost pixels, the four corners and the midpoints of the four edges, are all in the
    // border colour.
    for (QPoint at : {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, 23), QPoint(width - 1, 23), QPoint(width / 2, 0),
                      QPoint(width / 2, 23), QPoint(0, 12), QPoint(width - 1, 12)}) {
        EXPECT_EQ(pixel(prompt, at.x(), at.y()), token(HUDTokens::border, c.dark)) << at.x() << "," << at.y();
    }
    // One pixel in from the corners, and three in at mid-height, the fill is recessed, so the
    // border is a single pixel wide.
    for (QPoint at : {QPoint(1, 1), QPoint(width - 2, 22), QPoint(3, 12), QPoint(width - 4, 12)}) {
        EXPECT_EQ(pixel(prompt, at.x(), at.y()), recessed) << at.x() << "," << at.y();
    }
    // The text area lies 8 in from the sides and 4 from the top and bottom: 48 by 16 for the
    // 64-wide field. Its ink, measured against the recessed fill, must be within 40 of the muted
    // colour while only the prompt shows.
    const QRect inside(8, 4, width - 16, 16);
    EXPECT_LE(colourDistance(ink(prompt, inside, recessed), token(HUDTokens::fgMuted, c.dark)), 40);

    field->setText(c.numeric ? QStringLiteral("88") : QStringLiteral("Mix"));
    const QImage typed = render(*field, Qt::magenta);
    EXPECT_LE(colourDistance(ink(typed, inside, recessed), token(HUDTokens::amber, c.dark)), 40);
    // The numeric field is right-aligned, the label field left-aligned, both within the padding.
    const QRect leftHalf(1, 1, width / 2 - 1, 22);
    const QRect rightHalf(width / 2, 1, width / 2 - 1, 22);
    EXPECT_EQ(hasInk(typed, leftHalf, recessed), !c.numeric);
    EXPECT_EQ(hasInk(typed, rightHalf, recessed), c.numeric);
    // The six columns next to each side border must carry no ink: that is the padding.
    EXPECT_FALSE(hasInk(typed, QRect(1, 1, 6, 22), recessed));
    EXPECT_FALSE(hasInk(typed, QRect(width - 7, 1, 6, 22), recessed));

    const QPalette palette = field->lineEdit().palette();
    EXPECT_EQ(palette.color(QPalette::Highlight), token(HUDTokens::cobalt, c.dark));
    EXPECT_EQ(palette.color(QPalette::Text), token(HUDTokens::amber, c.dark));
}

// Each name becomes the test's suffix, as in Fields/VellTextFieldLookTest.FrameIs.../numeric_dark.
INSTANTIATE_TEST_SUITE_P(Fields, VellTextFieldLookTest,
                         ::testing::Values(FieldCase{"numeric_light", true, false},
                                           FieldCase{"numeric_dark", true, true},
                                           FieldCase{"label_light", false, false},
                                           FieldCase{"label_dark", false, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillmark::testing
