// Opens the help page in the user's language.
#pragma once

namespace quenwick::HelpAction {

void run();

}  // namespace quenwick::HelpAction
