/*
 * Shows a two-page chooser for sending feedback. The choose page offers one button card per
 * sending method, and the browser page shows every report field as selectable text with its own
 * copy button. `step_` decides which page is shown: `setStep` rebuilds the page, or calls
 * `onClose_` once the step is finished. `choose` asks `FeedbackReport::step` for the next step,
 * giving it a callback that opens the mail app through the seams. `copy` puts one field's text on
 * the clipboard and labels that field's button as copied until another copy, a choice or "choose
 * again". The seams (clipboard, mail app, development variables) can be replaced;
 * `Seams::system()` binds the real ones. After each rebuild the widget fixes its size to the new
 * content and emits `pageChanged`.
 */
#include "app/views/feedback_chooser.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/rounded_panel.h"
#include "app/views/slim_scroll_bars.h"
#include "app/views/text_label.h"
#include "core/base/dev_hooks.h"
#include "core/text/l10n.h"
#include "platform/feedback_action.h"

namespace quenwick {

using FeedbackReport::Field;
using FeedbackReport::Method;
using FeedbackReport::Step;

namespace {

// Turns a localisation key into a QString.
QString localized(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

// Gives the suffix used in object names such as "field.body"; the empty string is returned only
// for a value outside the three cases.
const char* nameOf(Field field) {
    switch (field.value()) {
        case Field::recipient:
            return "recipient";
        case Field::subject:
            return "subject";
        case Field::body:
            return "body";
    }
    return "";
}

const char* nameOf(Method method) {
    // Any method other than the mail app is named "browserMail".
    return method.value() == Method::mailApp ? "mailApp" : "browserMail";
}

// Installs a vertical layout with no margins on `owner` and returns it.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The envelope and the globe, drawn in the text colour so they follow the appearance and look
// the same whatever icon theme the desktop has.
class MethodGlyph : public QWidget {
  public:
    MethodGlyph(Method method, QWidget* parent = nullptr) : QWidget(parent), method_(method) {
        setFixedSize(24, 22);
        // Transparent to the mouse so a press on the glyph reaches the card button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read on every paint, so a repaint after an appearance change picks up the
        // new text colour.
        painter.setPen(
            QPen(QWColor::primaryText(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (method_.value() == Method::mailApp) {
            // Envelope: a 19×13 rounded box, with a V-shaped flap that runs from just inside the
            // top corners down to the centre, 7.5 px below the top edge.
            const QRectF box(2.5, 5.5, 19, 13);
            painter.drawRoundedRect(box, 2, 2);
            QPainterPath flap;
            flap.moveTo(box.left() + 1, box.top() + 1);
            flap.lineTo(box.center().x(), box.top() + 7.5);
            flap.lineTo(box.right() - 1, box.top() + 1);
            painter.drawPath(flap);
        } else {
            const QRectF ball(3, 2, 18, 18);
            painter.drawEllipse(ball);
            painter.drawEllipse(ball.adjusted(5, 0, -5, 0));
            const qreal midY = ball.center().y();
            painter.drawLine(QPointF(ball.left(), midY), QPointF(ball.right(), midY));
            painter.drawLine(QPointF(ball.center().x(), ball.top()),
                             QPointF(ball.center().x(), ball.bottom()));
            painter.drawLine(QPointF(ball.left() + 2.2, midY - 4.5),
                             QPointF(ball.right() - 2.2, midY - 4.5));
            painter.drawLine(QPointF(ball.left() + 2.2, midY + 4.5),
                             QPointF(ball.right() - 2.2, midY + 4.5));
        }
    }

  private:
    Method method_;
};

// A whole card that is one button: symbol, title and explanation.
class ChoiceCard : public QAbstractButton {
  public:
    explicit ChoiceCard(Method method, QWidget* parent = nullptr) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("choice.") + QLatin1String(nameOf(method)));
        setAccessibleName(QString::fromStdString(method.title()));
        setAccessibleDescription(QString::fromStdString(method.detail()));
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab but not given focus by a click.
        setFocusPolicy(Qt::TabFocus);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Height-for-width lets the layouts give the card the height its wrapped texts need at the
        // width it gets.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);

        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        row->addWidget(new MethodGlyph(method), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto* title = new TextLabel(method.title(), QWFont::heading());
        auto* detail = new TextLabel(method.detail(), QWFont::secondary(), QWColor::secondaryText);
        for (QWidget* label : {static_cast<QWidget*>(title), static_cast<QWidget*>(detail)}) {
            // The labels let presses through so that the whole card acts as the button.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        // A pressed card is drawn at 70% opacity; the focus ring below resets the opacity to full.
        if (isDown()) painter.setOpacity(0.7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QWColor::cardBackground());
        painter.drawRoundedRect(bounds, 8, 8);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QWColor::cardBorder(), 1));
        // Inset by half a pixel so the 1 px border falls on whole pixels; the radius shrinks by
        // the same amount to stay concentric.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        if (hasFocus() && keyboardFocus_) {
            painter.setOpacity(1.0);
            painter.setPen(QPen(QWColor::focusRing(), 2));
            painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 7, 7);
        }
    }
    // The card's children draw its contents; the card itself is the hit area.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // The ring marks where the keyboard is; focus given as the window opens is no choice made.
    void focusInEvent(QFocusEvent* event) override {
        // Only Tab and Backtab turn the ring on; focus arriving for any other reason leaves it
        // off.
        keyboardFocus_ =
            event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        keyboardFocus_ = false;
        QAbstractButton::focusOutEvent(event);
    }

  private:
    bool keyboardFocus_ = false;
};

// Text the user can select and copy from, in a rounded box.
TextLabel* selectableText(const std::string& text) {
    auto* label = new TextLabel(text, QWFont::body());
    // Exactly the mail's text, so what is selected and copied carries no joining marks.
    label->QLabel::setText(QString::fromStdString(text));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

RoundedPanel* valueBox() {
    // A field box with radius 6 and height-for-width, so a wrapped value gets the height it needs.
    auto* box = new RoundedPanel(6, QWColor::cardBackground, QWColor::cardBorder);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

}  // namespace

// Binds the real system clipboard, the platform action that opens the mail app, and the
// development variables.
FeedbackChooser::Seams FeedbackChooser::Seams::system() {
    Seams seams;
    seams.clipboard = [](const QString& text) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    };
    seams.openMailApp = [](const FeedbackReport::Environment& env) {
        return FeedbackAction::openMailApp(env);
    };
    seams.environment = [](const char* name) { return DevHooks::variable(name); };
    return seams;
}

FeedbackChooser::FeedbackChooser(FeedbackReport::Environment env, Step step,
                                 std::function<void()> onClose, Seams seams, QWidget* parent)
    : QWidget(parent),
      env_(std::move(env)),
      step_(step),
      onClose_(std::move(onClose)),
      seams_(std::move(seams)) {
    setObjectName(QStringLiteral("feedbackChooser"));
    setFont(QWFont::body());
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(16);
    // Escape closes from either page, like the close button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (onClose_) onClose_();
    });
    // Builds the first page for the step the widget was given.
    rebuildPage();
}

void FeedbackChooser::setStep(Step step) {
    // Setting the same step again does nothing, so the current page and its copied label stay as
    // they are.
    if (step == step_) return;
    step_ = step;
    // A finished step only closes; `step_` is updated, but no page is built for it.
    if (step_.kind() == Step::Kind::finished) {
        if (onClose_) onClose_();
        return;
    }
    rebuildPage();
}

void FeedbackChooser::choose(Method method) {
    setCopied(std::nullopt);
    // The copied state is cleared first, so the new page starts with plain labels.
    // `FeedbackReport::step` picks the next step from the method and, through the callback, from
    // what opening the mail app with `env_` returned.
    setStep(FeedbackReport::step(method, [this] { return seams_.openMailApp(env_); }));
}

void FeedbackChooser::copy(Field field) {
    // Marking this field also takes the copied label off whichever button had it before.
    seams_.clipboard(QString::fromStdString(FeedbackReport::text(field, env_)));
    setCopied(field);
}

void FeedbackChooser::chooseAgain() {
    setCopied(std::nullopt);
    setStep(Step::choose());
}

void FeedbackChooser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // `switchArmed_` makes the development switch happen at most once for this widget, however
    // often it is shown.
    if (switchArmed_) return;
    switchArmed_ = true;
    // Development capture: the browser page one second after the window first appears.
    if (seams_.environment && seams_.environment("QWK_OPEN_FEEDBACK") == "switch") {
        // The timer is tied to `this`, so the switch is dropped if the widget is destroyed first;
        // the wait is `seams_.switchDelay`.
        QTimer::singleShot(seams_.switchDelay, this, [this] { setStep(Step::browser(false)); });
    }
}

void FeedbackChooser::setCopied(std::optional<Field> field) {
    copied_ = field;
    updateCopyLabels();
}

void FeedbackChooser::updateCopyLabels() {
    for (Field::Value value : Field::allCases()) {
        QWButton* button = copyButtons_[value];
        // Buttons are registered only by the browser page's rows; on the choose page every entry
        // is null and is skipped.
        if (!button) continue;
        const Field field(value);
        button->setText(copied_ == field ? localized("feedback.copied")
                                         : QString::fromStdString(field.copyButton()));
        // The copied text and the normal label differ in length, so the layout must measure the
        // button again.
        button->updateGeometry();
    }
}

void FeedbackChooser::rebuildPage() {
    // Clears the pointers to the old page's buttons before that page is scheduled for deletion.
    copyButtons_ = {};
    if (page_) {
        // The old page may hold the button whose press brought us here; it goes once that
        // press has been handled.
        layout_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    // A browser step builds the field page, with the mail-app failure notice when flagged; every
    // other kind builds the choose page.
    page_ = step_.kind() == Step::Kind::browser ? browserView(step_.mailAppFailed()) : chooseView();
    layout_->addWidget(page_);
    // A layout shows a widget added to a visible parent only later; the size must count it now.
    page_->show();
    // Runs after the new rows have registered their buttons, so their labels match `copied_`.
    updateCopyLabels();
    fitToContent();
    emit pageChanged();
}

void FeedbackChooser::fitToContent() {
    // Forces the layout to compute now. The height then comes from height-for-width at
    // `contentWidth` when the layout supports it, and from the size hint otherwise, and the result
    // is fixed as the widget's size.
    layout_->activate();
    const int height = layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(contentWidth)
                                                    : layout_->totalSizeHint().height();
    setFixedSize(contentWidth, height);
}

QWidget* FeedbackChooser::chooseView() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("choosePage"));
    auto* layout = column(page, 16);
    auto* title = new TextLabel(L10n::text("feedback.choose.title"), QWFont::title());
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addWidget(new TextLabel(L10n::text("feedback.choose.lead"), QWFont::body()));
    // One card per method, in the order `allCases` gives.
    for (Method::Value method : Method::allCases()) layout->addWidget(choiceButton(method));
    auto* excluded = new TextLabel(L10n::text("feedback.choose.excluded"), QWFont::secondary(),
                                   QWColor::secondaryText);
    excluded->setObjectName(QStringLiteral("excluded"));
    layout->addWidget(excluded);
    layout->addWidget(closeRow(false));
    return page;
}

QWidget* FeedbackChooser::browserView(bool mailAppFailed) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("browserPage"));
    auto* layout = column(page, 14);
    auto* title = new TextLabel(L10n::text("feedback.browser.title"), QWFont::title());
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    if (mailAppFailed) {
        auto* notice = new TextLabel(L10n::text("feedback.browser.mailAppFailed"), QWFont::body(),
                                     QWColor::problemText);
        notice->setObjectName(QStringLiteral("mailAppFailed"));
        layout->addWidget(notice);
    }
    layout->addWidget(new TextLabel(L10n::text("feedback.browser.lead"), QWFont::body()));
    // One row per report field, in the order `allCases` gives.
    for (Field::Value field : Field::allCases()) layout->addWidget(fieldRow(field));
    auto* replaces = new TextLabel(L10n::text("feedback.browser.copyReplaces"), QWFont::secondary(),
                                   QWColor::secondaryText);
    replaces->setObjectName(QStringLiteral("copyReplaces"));
    layout->addWidget(replaces);
    layout->addWidget(closeRow(true));
    return page;
}

QWidget* FeedbackChooser::choiceButton(Method method) {
    auto* card = new ChoiceCard(method);
    connect(card, &QAbstractButton::clicked, this, [this, method] { choose(method); });
    return card;
}

QWidget* FeedbackChooser::fieldRow(Field field) {
    auto* stack = new QWidget();
    stack->setObjectName(QStringLiteral("field.") + QLatin1String(nameOf(field)));
    auto* layout = column(stack, 6);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* label = new TextLabel(field.label(), QWFont::heading());
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    header->addWidget(label, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* button = QWButtonStyle::make(QString::fromStdString(field.copyButton()));
    button->setObjectName(QStringLiteral("copy.") + QLatin1String(nameOf(field)));
    connect(button, &QPushButton::clicked, this, [this, field] { copy(field); });
    // Registering the button lets `updateCopyLabels` relabel it later.
    copyButtons_[field.value()] = button;
    header->addWidget(button, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // The field's text is taken from `env_` once, when the row is built.
    const std::string text = FeedbackReport::text(field, env_);
    auto* box = valueBox();
    box->setObjectName(QStringLiteral("value.") + QLatin1String(nameOf(field)));
    auto* boxLayout = new QVBoxLayout(box);
    if (field.value() == Field::body) {
        // A fixed height however many disks there are; the text scrolls inside. The inset keeps
        // the scroll bar inside the box's outline and clear of its rounded corners.
        box->setFixedHeight(bodyBoxHeight);
        boxLayout->setContentsMargins(1, 3, 3, 3);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(QStringLiteral("bodyScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Horizontal scrolling is off, so the body text must wrap at the box's width.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        auto* inner = new QWidget();
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(7, 7, 7, 7);
        innerLayout->addWidget(selectableText(text));
        innerLayout->addStretch(1);
        scroll->setWidget(inner);
        // setWidget() turns the widget's background filling on; the box's field colour must
        // show through.
        inner->setAutoFillBackground(false);
        SlimScrollBars::apply(scroll);
        boxLayout->addWidget(scroll);
    } else {
        boxLayout->setContentsMargins(8, 8, 8, 8);
        boxLayout->addWidget(selectableText(text));
    }
    layout->addWidget(box);
    return stack;
}

QWidget* FeedbackChooser::closeRow(bool withChooseAgain) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withChooseAgain) {
        // "Choose again" appears only on the browser page and returns to the choose page with the
        // copied state cleared.
        auto* again = QWQuietButtonStyle::make(localized("feedback.chooseAgain"));
        again->setObjectName(QStringLiteral("chooseAgain"));
        connect(again, &QPushButton::clicked, this, [this] { chooseAgain(); });
        layout->addWidget(again);
    }
    layout->addStretch(1);
    auto* close = QWQuietButtonStyle::make(localized("feedback.close"));
    close->setObjectName(QStringLiteral("close"));
    // Closing does nothing when no close callback was given.
    connect(close, &QPushButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });
    layout->addWidget(close);
    return row;
}

}  // namespace quenwick
