// Asks polkit whether this process may run the health helper without anyone typing a password.
#pragma once

namespace quenwick::Watch {

// `pkcheck --action-id org.quenwick.Quenwick.read-health --process <our pid>`, deliberately
// without --allow-user-interaction: pkcheck then answers at once and never starts an agent.
// True only when it says yes (exit status 0).
bool helperAllowedWithoutPrompt();

}  // namespace quenwick::Watch
