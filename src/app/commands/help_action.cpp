/*
 * Opens the help page for the preferred language through the replaceable URL opener.
 */
#include "app/commands/help_action.h"

#include "app/commands/url_seam.h"
#include "core/present/next_steps.h"
#include "core/text/l10n.h"

namespace quenwick::HelpAction {

void run() {
    app::openURL(Help::pageURL(L10n::preferredLanguage()));
}

}  // namespace quenwick::HelpAction
