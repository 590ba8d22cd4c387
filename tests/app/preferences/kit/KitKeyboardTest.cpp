// The kit by keyboard: which keys each control answers, and the accent outline that shows where the
// keyboard focus is.
#include "WidgetTestSupport.h"

#include "app/preferences/kit/FocusRing.h"
#include "app/preferences/kit/Row.h"
#include "app/preferences/kit/SectionBox.h"
#include "app/preferences/kit/VellButton.h"
#include "app/preferences/kit/VellCheckbox.h"
#include "app/preferences/kit/VellNumericField.h"
#include "app/preferences/kit/VellScrollArea.h"
#include "app/preferences/kit/VellSegmented.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace quillmark::testing {
namespace {

void sendKey(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QCoreApplication::sendEvent(&target, &press);
}

// Finds a FocusRing anywhere below root and returns null when there is none, which the tests read
// as no outline shown. With several rings it returns whichever it meets first, so the Tab test
// also counts them.
FocusRing* ringIn(const QWidget& root) { return root.findChild<FocusRing*>(); }

class KitKeyboardTest : public ::testing::Test {
protected:
    // As a member, it is initialised before the test body builds any widget.
    QApplication& application = widgetTestApplication();
};

TEST_F(KitKeyboardTest, EachControlAnswersTheKeysOfItsKindAndNoOthers) {
    // Each callback appends a tag, so a case's expected writes compare as a list of strings.
    std::vector<std::string> writes;
    VellCheckbox box;
    // setOn stores the written state back, as the cases need: the second Space must write "box
    // off", so each case starts from the state the one before left.
    box.onWrite = [&](bool on) {
        writes.push_back(on ? "box on" : "box off");
        box.setOn(on);
    };
    VellButton button(QStringLiteral("Set"), false);
    button.action = [&] { writes.push_back("button"); };
    // Options 1, 2, 3 with 2 selected: the first Right writes 3, and the cases below then walk
    // down to 1.
    VellSegmented<int> picker(
        {1, 2, 3}, [](int n) { return QString::number(n); }, 2);
    picker.resize(120, 24);
    // setSelection feeds the choice back. After "picker 3", a second Right finds the selection
    // already at the end and writes nothing.
    picker.onWrite = [&](const int& n) {
        writes.push_back("picker " + std::to_string(n));
        picker.setSelection(n);
    };

    // One key sent to one control, and the writes it must cause. An empty list means the control
    // must ignore that key.
    struct Case {
        const char* name;
        QWidget* control;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        std::vector<std::string> writes;
    };
    // The cases run in this order against the same three controls, so their order matters: the box
    // goes on then off, and the picker goes from 2 to 3, then back to 1.
    const Case cases[] = {
        {"Space toggles a checkbox", &box, Qt::Key_Space, Qt::NoModifier, false, {"box on"}},
        {"and back", &box, Qt::Key_Space, Qt::NoModifier, false, {"box off"}},
        {"a held Space toggles once", &box, Qt::Key_Space, Qt::NoModifier, true, {}},
        {"Return is not a checkbox's", &box, Qt::Key_Return, Qt::NoModifier, false, {}},
        {"Ctrl+Space is not either", &box, Qt::Key_Space, Qt::ControlModifier, false, {}},
        {"Space presses a button", &button, Qt::Key_Space, Qt::NoModifier, false, {"button"}},
        {"Return too", &button, Qt::Key_Return, Qt::NoModifier, false, {"button"}},
        {"Enter too", &button, Qt::Key_Enter, Qt::KeypadModifier, false, {"button"}},
        {"a held key presses once", &button, Qt::Key_Space, Qt::NoModifier, true, {}},
        {"a letter does nothing", &button, Qt::Key_S, Qt::NoModifier, false, {}},
        {"Right moves a picker on", &picker, Qt::Key_Right, Qt::NoModifier, false, {"picker 3"}},
        {"and stops at the end", &picker, Qt::Key_Right, Qt::NoModifier, false, {}},
        {"Left moves it back", &picker, Qt::Key_Left, Qt::NoModifier, false, {"picker 2"}},
        {"Left again", &picker, Qt::Key_Left, Qt::NoModifier, false, {"picker 1"}},
        {"and stops at the start", &picker, Qt::Key_Left, Qt::NoModifier, false, {}},
        {"Shift+Right is not a picker's", &picker, Qt::Key_Right, Qt::ShiftModifier, false, {}},
        {"Up and Down are not either", &picker, Qt::Key_Down, Qt::NoModifier, false, {}},
    };
    // SCOPED_TRACE names the case in any failure. writes is cleared so each case is judged only by
    // its own writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes.clear();
        sendKey(*c.control, c.key, c.modifiers, c.autoRepeat);
        EXPECT_EQ(writes, c.writes);
    }

    // A disabled button does not answer.
    button.setEnabled(false);
    writes.clear();
    // The enabled button answered Space above, so an empty list here comes from the disabled state
    // alone.
    sendKey(button, Qt::Key_Space);
    EXPECT_TRUE(writes.empty());
}

TEST_F(KitKeyboardTest, APickerWithNothingSelectedStartsFromEitherEnd) {
    // Selection 0 is not among the options, so nothing is selected.
    VellSegmented<int> picker(
        {1, 2, 3}, [](int n) { return QString::number(n); }, 0);
    std::vector<int> writes;
    picker.onWrite = [&](const int& n) { writes.push_back(n); };
    // No onWrite feeds the choice back, so both keys start from nothing selected: Right writes the
    // first option, 1, and Left writes the last, 3.
    sendKey(picker, Qt::Key_Right);
    sendKey(picker, Qt::Key_Left);
    EXPECT_EQ(writes, (std::vector<int>{1, 3}));
    // With no options there is nothing to pick, so Right adds nothing and writes stays at the two
    // from before.
    VellSegmented<int> empty(
        {}, [](int n) { return QString::number(n); }, 0);
    empty.onWrite = [&](const int& n) { writes.push_back(n); };
    sendKey(empty, Qt::Key_Right);
    EXPECT_EQ(writes.size(), 2u);
}

// A section of rows, each control at a row's trailing edge, in a scroll area that is shown and active.
class KitFocusTest : public ::testing::Test {
protected:
    // Builds a fresh window before each test. The fixture owns only area; content becomes the
    // area's child through setWidget.
    void SetUp() override {
        widgetTestApplication();
        area = std::make_unique<VellScrollArea>();
        content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        section = new SectionBox(QStringLiteral("Keys"));
        box = new VellCheckbox(false);
        button = new VellButton(QStringLiteral("Set"), false);
        picker = new VellSegmented<int>(
            {1, 2}, [](int n) { return QString::number(n); }, 1);
        picker->setFixedWidth(120);
        field = new VellNumericField(QStringLiteral("2"), 64);
        // The object names let SCOPED_TRACE in the Tab test say which control failed.
        for (auto [control, name] :
             {std::pair<QWidget*, const char*>{box, "box"}, {button, "button"}, {picker, "picker"}, {field, "field"}})
            control->setObjectName(QLatin1String(name));
        section->addContent(new Row(QStringLiteral("Box"), std::nullopt, box));
        section->addContent(new Row(QStringLiteral("Button"), std::nullopt, button));
        section->addContent(new Row(QStringLiteral("Picker"), std::nullopt, picker));
        section->addContent(new Row(QStringLiteral("Field"), std::nullopt, field));
        layout->addWidget(section);
        // The width is fixed at 360 and the height comes from the content's sizeHint. The area is
        // then sized to the content's height; the scrolling test shrinks it to 60.
        content->setFixedWidth(360);
        content->resize(360, content->sizeHint().height());
        area->setWidget(content);
        area->resize(360, content->height());
        // show, activateWindow and processEvents let the activation arrive before any test moves
        // the focus.
        area->show();
        area->activateWindow();
        QApplication::processEvents();
        // The activation focuses a control; each test gives the focus its own way.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    }
    // The order Tab is expected to visit the controls, top row first.
    std::vector<VellWidget*> controls() const { return {box, button, picker, field}; }
    // Where the outline should lie: two points wide, one point clear of the control's focus rectangle.
    QRect expectedRing(VellWidget& control) const {
        // focusRect is in the control's own coordinates. Mapping its corner into content places it
        // in the outline's parent; toAlignedRect rounds out to whole pixels before the 3-point
        // growth on each side. For the 14-point checkbox that gives 20 by 20.
        const QRectF focus = control.focusRect();
        return QRectF(control.mapTo(content, focus.topLeft()), focus.size()).toAlignedRect().adjusted(-3, -3, 3, 3);
    }
    // Sends the key to whichever widget holds the focus now, so some widget must have the focus.
    // Backtab goes with Shift, as a keyboard sends it.
    void tab(bool forward = true) {
        sendKey(*QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                forward ? Qt::NoModifier : Qt::ShiftModifier);
    }

    std::unique_ptr<VellScrollArea> area;
    // Pointers into the tree that area owns. They stay valid until area goes, or until a test
    // deletes one, as the outline test deletes picker.
    QWidget* content;
    SectionBox* section;
    VellCheckbox* box;
    VellButton* button;
    VellSegmented<int>* picker;
    VellNumericField* field;
};

TEST_F(KitFocusTest, TabVisitsEveryControlInOrderAndEachWearsTheOutlineAroundItsFocusRectangle) {
    // The area takes the focus first, so the first Tab has a place to start from and lands on box.
    area->setFocus(Qt::OtherFocusReason);
    tab();
    // Each control is checked in turn and then tabbed away from; the Tab after field comes back
    // round to box.
    for (VellWidget* control : controls()) {
        SCOPED_TRACE(control->objectName().toStdString());
        ASSERT_TRUE(control->hasFocus());
        ASSERT_TRUE(control->showsFocusRing());
        FocusRing* ring = ringIn(*area);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(area->findChildren<FocusRing*>().size(), 1) << "one outline at a time";
        // In the content, under the viewport: not in the row, which is no higher than the control and
        // would cut the outline off, and scrolled and clipped with the rest.
        EXPECT_EQ(ring->parentWidget(), content);
        EXPECT_EQ(ring->geometry(), expectedRing(*control));
        tab();
    }
    EXPECT_TRUE(box->hasFocus()) << "Tab comes round to the first control again";
    // Backtab from box lands on the field's line edit, which takes the focus in place of the field
    // itself.
    tab(false);
    EXPECT_TRUE(field->lineEdit().hasFocus());
    tab(false);
    EXPECT_TRUE(picker->hasFocus());
    // Hidden and disabled controls are passed over.
    button->setEnabled(false);
    // From picker, Backtab passes the now-disabled button and reaches box.
    tab(false);
    EXPECT_TRUE(box->hasFocus());
    picker->hide();
    // With picker hidden and button still disabled, Tab from box passes both and reaches the
    // field.
    tab();
    EXPECT_TRUE(field->lineEdit().hasFocus());
    // The 20 comes from 14 plus 3 on each side.
    EXPECT_EQ(expectedRing(*box).size(), QSize(20, 20)) << "round the 14-point box, not the square";
}

TEST_F(KitFocusTest, AClickFocusesWithoutTheOutlineExceptInAField) {
    box->setFocus(Qt::MouseFocusReason);  // as a click gives it
    ASSERT_TRUE(box->hasFocus());
    EXPECT_FALSE(box->showsFocusRing());
    // Back from another window, the focus shows as it did.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(box, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(box, &in);
    EXPECT_FALSE(box->showsFocusRing());
    // A Tab reason shows the outline on the button, and the box, which never had one, still has
    // none.
    button->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->showsFocusRing());
    EXPECT_FALSE(box->showsFocusRing());
    // The same out and in events as above: with the ActiveWindowFocusReason, the outline goes away
    // and then comes back as it was.
    QCoreApplication::sendEvent(button, &out);
    EXPECT_FALSE(button->showsFocusRing()) << "gone while the window is not active";
    QCoreApplication::sendEvent(button, &in);
    EXPECT_TRUE(button->showsFocusRing());

    // A field shows where typing goes however it got the focus.
    field->lineEdit().setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(field->lineEdit().hasFocus());
    EXPECT_TRUE(field->showsFocusRing());
    EXPECT_FALSE(button->showsFocusRing());
    // Clearing the focus removes the ring from the tree rather than hiding it, so ringIn finds
    // none.
    field->lineEdit().clearFocus();
    EXPECT_FALSE(field->showsFocusRing());
    EXPECT_EQ(ringIn(*area), nullptr);
}

TEST_F(KitFocusTest, TheOutlineFollowsTheControlWhenAnythingAboveItMovesAndGoesWithIt) {
    // A Tab reason, so the picker wears the outline from the start.
    picker->setFocus(Qt::TabFocusReason);
    FocusRing* ring = ringIn(*area);
    ASSERT_NE(ring, nullptr);
    // Something comes above the section: it moves down, the control with it.
    auto* above = new QWidget;
    above->setFixedHeight(40);
    // A 40-point widget at index 0 pushes the section and the picker 40 down. The content grows by
    // 40 to make room, and processEvents lets the layout run before the outline is checked.
    static_cast<QVBoxLayout*>(content->layout())->insertWidget(0, above);
    content->resize(content->width(), content->height() + 40);
    QApplication::processEvents();
    EXPECT_EQ(ring->geometry(), expectedRing(*picker));
    // A horizontal move this time: at 420 wide, the row's trailing edge and the picker shift right
    // by 60.
    content->setFixedWidth(420);
    QApplication::processEvents();
    EXPECT_EQ(ring->geometry(), expectedRing(*picker)) << "at the row's trailing edge";

    // The outline is drawn in the accent, clear of the control by a point.
    VellWidget::applyAppearance(*content, HUDAppearance::dark);
    // Rendered over magenta with the dark appearance, so the accent of the dark tokens is the
    // colour to find.
    const QImage image = render(*content, Qt::magenta);
    const QRect at = expectedRing(*picker);
    const QColor accent = token(HUDTokens::accent, true);
    // at is the outline's outer rectangle. Its left column and bottom row are accent, and so is
    // one pixel in from the corner, inside the two-point stroke. Two in from the left is the clear
    // point and must not be accent.
    EXPECT_EQ(pixel(image, at.left(), at.center().y()), accent);
    EXPECT_EQ(pixel(image, at.left() + 1, at.top() + 1), accent);
    EXPECT_NE(pixel(image, at.left() + 2, at.center().y()), accent);
    EXPECT_EQ(pixel(image, at.center().x(), at.bottom()), accent);

    // A QPointer goes null when its object is destroyed, so it shows whether deleting picker took
    // the ring with it.
    QPointer<FocusRing> watched(ring);
    delete picker;
    EXPECT_TRUE(watched.isNull()) << "a control that goes takes its outline";
}

TEST_F(KitFocusTest, ATabbedControlScrollsIntoViewWithItsOutline) {
    // A 60-point area shows only part of the content, so the field in the fourth row has to scroll
    // to be seen.
    area->resize(360, 60);
    QApplication::processEvents();
    const QRect viewport = area->viewport()->rect();
    field->lineEdit().setFocus(Qt::TabFocusReason);
    FocusRing* ring = ringIn(*area);
    ASSERT_NE(ring, nullptr);
    // The whole ring, not only the field, must lie inside the viewport: its top-left is mapped
    // into viewport coordinates and combined with its size.
    EXPECT_TRUE(viewport.contains(QRect(ring->mapTo(area->viewport(), QPoint(0, 0)), ring->size())));
}

}  // namespace
}  // namespace quillmark::testing
