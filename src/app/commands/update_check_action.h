// The check for updates behind the Help menu item: one query at a time on a worker thread, its
// result told in an alert.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "app/alert_presenter.h"
#include "core/update/update_check.h"

class QMessageBox;

namespace quenwick {

class UpdateCheckAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

  public:
    // One query; called on a worker thread, so it must not touch widgets.
    using FetchFunction = std::function<UpdateCheck::FetchOutcome()>;
    // The download page for a language code, if the product has one.
    using PageFunction = std::function<std::optional<std::string>(const std::string& language)>;
    // Shows the alert and owns it from then on; AlertPresenter::show in the product.
    using AlertRunner = std::function<void(QMessageBox*, AlertPresenter::Completion)>;

    // What the action works with; the product's build settings unless a test replaces them.
    struct Environment {
        // The update host never resolves: no query is sent and there is no download page.
        bool placeholder = false;
        FetchFunction fetch;
        PageFunction downloadPage;
        AlertRunner showAlert;

        static Environment product();
    };

    explicit UpdateCheckAction(QObject* parent = nullptr);

    // The instance the menu item drives, made on first use (main thread) and never destroyed.
    static UpdateCheckAction& shared();

    bool isChecking() const { return isChecking_; }

    // Starts a check and returns at once; dropped while one runs. Main thread only.
    void run();
    // Tells the user the status in an alert.
    void present(const UpdateCheck::Status& status);

    const Environment& environment() const { return environment_; }
    void setEnvironment(Environment environment) { environment_ = std::move(environment); }

  signals:
    void isCheckingChanged(bool isChecking);

  private:
    void setChecking(bool checking);
    void finish(const UpdateCheck::FetchOutcome& outcome);

    bool isChecking_ = false;
    Environment environment_;
};

}  // namespace quenwick
