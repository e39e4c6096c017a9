// A card section's title row: a small symbol and a heading.
#pragma once

#include <QWidget>

#include "app/theme/symbols.h"

namespace quenwick {

QWidget* makeSectionTitle(const std::string& title, Symbol symbol, QWidget* parent = nullptr);

}  // namespace quenwick
