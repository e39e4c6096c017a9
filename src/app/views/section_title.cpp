/*
 * Builds a free-standing row widget: the symbol at its natural width and the heading taking the
 * rest, both centred vertically. The row has no margins, so the caller's layout sets the room
 * around it.
 */
#include "app/views/section_title.h"

#include <QHBoxLayout>

#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/views/text_label.h"

namespace quenwick {

QWidget* makeSectionTitle(const std::string& title, Symbol symbol, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon =
        new SymbolView(symbol, QWFont::sectionSymbol().pixelSize() + 2, QWColor::primaryText);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* label = new TextLabel(title, QWFont::heading());
    // Every section title shares this name, so it is found by a child lookup within its own card.
    label->setObjectName(QStringLiteral("sectionTitle"));
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

}  // namespace quenwick
