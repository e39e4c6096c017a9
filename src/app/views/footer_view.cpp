/*
 * Builds the footer panel once, in its constructor: a title row with an info symbol, four
 * disclaimer lines from the text catalog, and a help button that runs HelpAction. Every text is
 * read from L10n here and is not updated afterwards.
 */
#include "app/views/footer_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/commands/help_action.h"
#include "app/theme/qw_buttons.h"
#include "app/theme/qw_color.h"
#include "app/theme/qw_font.h"
#include "app/theme/symbols.h"
#include "app/views/access_keys.h"
#include "app/views/text_label.h"
#include "core/text/l10n.h"

namespace quenwick {

// Radius 12 on the tile background; the empty border role makes RoundedPanel skip the outline.
FooterView::FooterView(QWidget* parent) : RoundedPanel(12, QWColor::tileBackground, {}, parent) {
    setObjectName(QStringLiteral("footer"));
    setAccessibleName(QString::fromStdString(L10n::text("footer.title")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    // The symbol is 2 larger than the section-symbol font's pixel size, the same size
    // makeSectionTitle uses.
    titleRow->addWidget(new SymbolView(Symbol::infoCircle, QWFont::sectionSymbol().pixelSize() + 2,
                                       QWColor::primaryText),
                        0, Qt::AlignVCenter);
    auto* title = new TextLabel(L10n::text("footer.title"), QWFont::heading());
    title->setObjectName(QStringLiteral("footerTitle"));
    titleRow->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);

    // The keys fix the order in which the disclaimer lines appear.
    for (const char* key :
         {"footer.noGuarantee", "footer.backup", "footer.diskUtility", "footer.readOnly"}) {
        auto* line = new TextLabel(L10n::text(key), QWFont::secondary(), QWColor::secondaryText);
        // Each line is named after its catalog key, so it can be found by that key.
        line->setObjectName(QString::fromLatin1(key));
        column->addWidget(line);
    }

    column->addSpacing(4);
    auto* help = QWQuietButtonStyle::make(
        AccessKeys::mark(QString::fromStdString(L10n::text("button.help")), QLatin1Char('h')));
    help->setObjectName(QStringLiteral("helpButton"));
    // The footer is the connection's context, so clicks stop reaching HelpAction once the footer
    // is destroyed.
    connect(help, &QPushButton::clicked, this, [] { HelpAction::run(); });
    column->addWidget(help, 0, Qt::AlignLeading);
}

}  // namespace quenwick
