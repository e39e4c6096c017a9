#include "app/commands/help_action.h"

#include "app/commands/url_seam.h"
#include "core/l10n.h"
#include "core/next_steps.h"

namespace quenwick::HelpAction {

void run() {
    app::openURL(Help::pageURL(L10n::preferredLanguage()));
}

}  // namespace quenwick::HelpAction
