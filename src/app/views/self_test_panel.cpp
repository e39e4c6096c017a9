/*
 * Shows and drives one disk's self-test from a card section. The constructor builds an offer area
 * with short and extended buttons, a running area with a SelfTestBar and a stop button, a waiting
 * line and a message line. refresh then chooses what is visible from the controller's state for
 * this disk. Start buttons go through ask, which consults the replaceable confirmer before
 * controller_.start, while stop goes straight to the controller. The controller's changed and
 * progressed signals, filtered by disk name, drive refresh and updateProgress.
 */
#include "app/views/self_test_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/self_test_controller.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/access_keys.h"
#include "app/views/section_title.h"
#include "app/views/text_label.h"
#include "core/present/presentation.h"
#include "core/present/self_test_texts.h"
#include "core/text/l10n.h"

namespace quenwick {

namespace {

// The bar widget is kBarHeight + 6 high, leaving 3 above and below the painted bar.
constexpr int kBarHeight = 10;

// Only converts: the text is already translated by L10n.
QString localized(const std::string& text) {
    return QString::fromStdString(text);
}

// Returns true only when Start was clicked; Escape and closing the box count as Cancel, so they
// give false.
bool askModal(QWidget* parent, const std::string& title, const std::string& body) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(localized(L10n::text("selfTest.title")));
    box.setText(localized(title));
    box.setInformativeText(localized(body));
    QPushButton* start =
        box.addButton(localized(L10n::text("selfTest.confirm.start")), QMessageBox::AcceptRole);
    QPushButton* cancel =
        box.addButton(localized(L10n::text("selfTest.confirm.cancel")), QMessageBox::RejectRole);
    // A test is never started by a stray Return: Cancel is the default.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == start;
}

// A function-local static, so the default exists from the first use on; setConfirm writes through
// this reference, and every panel's ask reads the current value.
SelfTestPanel::Confirm& confirmer() {
    static SelfTestPanel::Confirm confirm = askModal;
    return confirm;
}

}  // namespace

SelfTestBar::SelfTestBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("selfTestBar"));
    setRange(0, 100);
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// 200 wide by default, 16 high: the 10-high bar plus 3 on each side.
QSize SelfTestBar::sizeHint() const {
    return {200, kBarHeight + 6};
}

QSize SelfTestBar::minimumSizeHint() const {
    return {40, kBarHeight + 6};
}

void SelfTestBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal width = this->width();
    const qreal top = (height() - kBarHeight) / 2.0;
    const qreal radius = kBarHeight / 2.0;
    painter.setBrush(QWColor::barTrack());
    painter.drawRoundedRect(QRectF(0, top, width, kBarHeight), radius, radius);
    // The value as a fraction of the range; max(1, …) avoids dividing by zero on an empty range.
    // Example: 25 in 0–100 gives 0.25.
    const double fraction = double(value() - minimum()) / std::max(1, maximum() - minimum());
    // As the gauges: a started test never draws thinner than its rounded end.
    const qreal fill = fraction > 0 ? std::max<qreal>(kBarHeight, fraction * width) : 0;
    // On a 400-wide bar, 25% fills 100, while 1% would fill 4 and is raised to 10, a full round
    // end. A zero or negative fraction draws only the track.
    if (fill <= 0) return;
    painter.setBrush(QWColor::barFill());
    painter.drawRoundedRect(QRectF(0, top, fill, kBarHeight), radius, radius);
}

// Wanted when tests are offered for the disk, or when the controller has progress for it, so a
// running test stays shown even on a disk that is not offered tests.
bool SelfTestPanel::wanted(const DiskInfo& disk, const SelfTestController& controller) {
    return SelfTests::facts(disk).offered || controller.progress(disk.bsdName).has_value();
}

// An empty function restores the question box, so passing {} undoes a replacement.
void SelfTestPanel::setConfirm(Confirm confirm) {
    confirmer() = confirm ? std::move(confirm) : Confirm(askModal);
}

// The disk's name, title and facts are taken once here; later changes to the DiskInfo do not reach
// the panel.
SelfTestPanel::SelfTestPanel(const DiskInfo& disk, SelfTestController& controller, QWidget* parent)
    : QWidget(parent),
      name_(disk.bsdName),
      title_(Presentation::title(disk)),
      facts_(SelfTests::facts(disk)),
      controller_(controller) {
    setObjectName(QStringLiteral("selfTest"));
    // The locale is read once, so the texts built in the constructor keep it.
    const std::string locale = L10n::currentLocale();
    // Which disk the controls are for, away from their card: "Built-in SSD · Internal · 512 GB".
    const std::string diskWords =
        title_ + L10n::text("list.separator") + Presentation::subtitle(disk, locale);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeSectionTitle(L10n::text("selfTest.title"), Symbol::clockArrow));

    // Created without a parent; adding it to the column below makes the panel its parent.
    offer_ = new QWidget();
    offer_->setObjectName(QStringLiteral("selfTestOffer"));
    auto* offer = new QVBoxLayout(offer_);
    offer->setContentsMargins(0, 0, 0, 0);
    offer->setSpacing(10);
    auto* lead = new TextLabel(SelfTestTexts::lead(facts_, locale), QWFont::body());
    lead->setObjectName(QStringLiteral("selfTestLead"));
    offer->addWidget(lead);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Captures the constructor's locals by reference, and is used only while the constructor runs;
    // the click handler inside captures only this and kind.
    const auto startButton = [&](SelfTestRunKind kind, const char* key, char accessKey,
                                 const char* objectName) {
        auto* button = QWQuietButtonStyle::make(
            AccessKeys::mark(localized(L10n::text(key)), QLatin1Char(accessKey)));
        button->setObjectName(QString::fromLatin1(objectName));
        // Without a known duration the description is just the disk words; with one, the two are
        // joined by the a11y.sentences pattern.
        const auto minutes = facts_.minutes(kind);
        button->setAccessibleDescription(localized(
            minutes
                ? L10n::text("a11y.sentences", {diskWords, SelfTestTexts::about(*minutes, locale)})
                : diskWords));
        connect(button, &QPushButton::clicked, this, [this, kind] { ask(kind); });
        buttons->addWidget(button);
        return button;
    };
    shortButton_ =
        startButton(SelfTestRunKind::shortTest, "selfTest.button.short", 's', "shortTestButton");
    extendedButton_ = startButton(SelfTestRunKind::extendedTest, "selfTest.button.extended", 'x',
                                  "extendedTestButton");
    buttons->addStretch(1);
    offer->addLayout(buttons);
    column->addWidget(offer_);

    running_ = new QWidget();
    running_->setObjectName(QStringLiteral("selfTestRunning"));
    auto* running = new QVBoxLayout(running_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(6);
    // Left empty here; updateProgress fills it from the running test's kind.
    runningTitle_ = new TextLabel(QString(), QWFont::heading());
    runningTitle_->setObjectName(QStringLiteral("selfTestRunningTitle"));
    running->addWidget(runningTitle_);
    bar_ = new SelfTestBar();
    bar_->setAccessibleName(localized(L10n::text("selfTest.a11y.progress", {title_})));
    running->addWidget(bar_);
    auto* progressRow = new QHBoxLayout();
    progressRow->setSpacing(10);
    progressText_ = new TextLabel(QString(), QWFont::secondary(), QWColor::secondaryText);
    progressText_->setObjectName(QStringLiteral("selfTestProgress"));
    progressRow->addWidget(progressText_, 1);
    stopButton_ = QWQuietButtonStyle::make(
        AccessKeys::mark(localized(L10n::text("selfTest.button.stop")), QLatin1Char('t')));
    stopButton_->setObjectName(QStringLiteral("stopTestButton"));
    stopButton_->setAccessibleDescription(localized(diskWords));
    // Stop needs no confirmation and is passed straight to the controller.
    connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.stop(name_); });
    progressRow->addWidget(stopButton_, 0, Qt::AlignVCenter);
    running->addLayout(progressRow);
    column->addWidget(running_);

    waiting_ =
        new TextLabel(L10n::text("selfTest.waiting"), QWFont::secondary(), QWColor::secondaryText);
    waiting_->setObjectName(QStringLiteral("selfTestWaiting"));
    column->addWidget(waiting_);
    message_ = new TextLabel(QString(), QWFont::body());
    message_->setObjectName(QStringLiteral("selfTestMessage"));
    column->addWidget(message_);

    // The controller reports on every disk, so each panel compares the name and ignores signals
    // for other disks.
    connect(&controller_, &SelfTestController::changed, this, [this](const QString& disk) {
        if (disk.toStdString() == name_) refresh();
    });
    connect(&controller_, &SelfTestController::progressed, this, [this](const QString& disk) {
        if (disk.toStdString() == name_) updateProgress();
    });
    // Sets visibility from the current state, so a panel built during a running test shows it at
    // once.
    refresh();
}

void SelfTestPanel::refresh() {
    // The focus is noted before visibility changes, because hiding the focused control moves focus
    // elsewhere.
    QWidget* focus = QApplication::focusWidget();
    const bool focusHere = focus && isAncestorOf(focus);
    const auto progress = controller_.progress(name_);
    // While a request is pending, both start buttons and stop are disabled and the waiting line
    // shows.
    const bool idle = controller_.request(name_) == SelfTestController::Request::none;
    // The offer hides during any test and whenever tests are not offered.
    offer_->setVisible(!progress && facts_.offered);
    shortButton_->setEnabled(idle);
    extendedButton_->setEnabled(idle);
    running_->setVisible(progress.has_value());
    stopButton_->setEnabled(idle);
    waiting_->setVisible(!idle);
    const std::string message = controller_.message(name_);
    message_->setText(localized(message));
    message_->setVisible(!message.empty());
    // Returns at once when there is no progress, leaving the hidden running area's old texts in
    // place.
    updateProgress();
    // The focused control went (a test started, ended or was stopped): the focus goes to the
    // control that took its place, so the keyboard goes on from here.
    if (focusHere && (!focus->isVisibleTo(this) || !focus->isEnabled())) {
        // The stop button takes focus if the running area shows, otherwise the short button if the
        // offer shows; if neither shows, focus stays where Qt put it.
        if (running_->isVisibleTo(this))
            stopButton_->setFocus(Qt::OtherFocusReason);
        else if (offer_->isVisibleTo(this))
            shortButton_->setFocus(Qt::OtherFocusReason);
    }
}

void SelfTestPanel::updateProgress() {
    const auto progress = controller_.progress(name_);
    // Without a running test nothing is changed.
    if (!progress) return;
    const std::string words = SelfTestTexts::progress(
        progress->percentDone, progress->minutesLeft(), L10n::currentLocale());
    runningTitle_->setText(localized(SelfTestTexts::runningTitle(progress->kind)));
    bar_->setValue(progress->percentDone);
    // The bar's description and the visible line use the same words, so screen readers hear what
    // is shown.
    bar_->setAccessibleDescription(localized(words));
    progressText_->setText(localized(words));
}

void SelfTestPanel::ask(SelfTestRunKind kind) {
    const std::string question = SelfTestTexts::confirmTitle(kind, title_);
    const std::string body =
        SelfTestTexts::confirmBody(facts_.minutes(kind), L10n::currentLocale());
    // window() is the top-level window, so the modal question sits over it; a declined question
    // starts nothing.
    if (!confirmer()(window(), question, body)) return;
    controller_.start(name_, kind);
}

}  // namespace quenwick
