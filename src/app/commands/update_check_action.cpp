#include "app/commands/update_check_action.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "app/background_thread.h"
#include "app/commands/url_seam.h"
#include "core/base/install_layout.h"
#include "core/text/l10n.h"
#include "core/update/app_version.h"
#include "platform/update_fetch.h"

namespace quenwick {

namespace {

// A 15-second request time-out bounds the whole query at 30 seconds.
constexpr double kTimeoutSeconds = 15;

QString localized(const char* key) {
    return QString::fromStdString(L10n::text(key));
}

}  // namespace

UpdateCheckAction::Environment UpdateCheckAction::Environment::product() {
    Environment environment;
    environment.placeholder = UpdateCheck::hostIsPlaceholder();
    environment.fetch = [] {
        // Each query has a checker of its own, made in the module.
        return UpdateFetch::latestVersion(InstallLayout::current().fetchModule(),
                                          UpdateCheck::host(), kTimeoutSeconds);
    };
    environment.downloadPage = [](const std::string& language) {
        return UpdateCheck::downloadPageURL(language);
    };
    environment.showAlert = &AlertPresenter::show;
    return environment;
}

UpdateCheckAction::UpdateCheckAction(QObject* parent)
    : QObject(parent), environment_(Environment::product()) {}

UpdateCheckAction& UpdateCheckAction::shared() {
    // Deliberately leaked: a check may still be on its way back while the process ends.
    static auto* instance = new UpdateCheckAction();
    return *instance;
}

void UpdateCheckAction::setChecking(bool checking) {
    if (isChecking_ == checking) return;
    isChecking_ = checking;
    emit isCheckingChanged(checking);
}

void UpdateCheckAction::run() {
    if (isChecking_) return;
    if (environment_.placeholder) {
        // Nothing to ask, so nothing to wait for: the item never shows its checking label.
        present(UpdateCheck::Status::unknown(false));
        return;
    }
    setChecking(true);
    QPointer<UpdateCheckAction> self(this);
    runInBackground([self, fetch = environment_.fetch] {
        const UpdateCheck::FetchOutcome outcome = fetch();
        // The weak pointer is only read back on the main thread.
        postToMainThread([self, outcome] {
            if (self) self->finish(outcome);
        });
    });
}

void UpdateCheckAction::finish(const UpdateCheck::FetchOutcome& outcome) {
    // The item is usable again before the alert appears, which may block in a modal loop.
    setChecking(false);
    present(UpdateCheck::decide(outcome, AppVersion::current()));
}

void UpdateCheckAction::present(const UpdateCheck::Status& status) {
    auto* box = new QMessageBox();
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(localized("app.name"));
    box->setText(QString::fromStdString(UpdateCheck::panelTitle(status)));
    box->setInformativeText(
        QString::fromStdString(UpdateCheck::panelBody(status, environment_.placeholder)));

    const std::optional<std::string> page =
        status.kind() == UpdateCheck::Status::Kind::updateAvailable && environment_.downloadPage
            ? environment_.downloadPage(L10n::preferredLanguage())
            : std::nullopt;
    if (!page) {
        box->setDefaultButton(
            box->addButton(localized("update.button.ok"), QMessageBox::AcceptRole));
        environment_.showAlert(box, [](QAbstractButton*) {});
        return;
    }
    QPushButton* open = box->addButton(localized("update.button.open"), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(localized("update.button.later"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    box->setEscapeButton(later);
    environment_.showAlert(box, [open, url = *page](QAbstractButton* clicked) {
        // A page that fails to open leaves nothing else to do.
        if (clicked == open) app::openURL(url);
    });
}

}  // namespace quenwick
