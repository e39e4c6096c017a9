// Symbols whose shape carries meaning are always our own drawings, whatever the icon theme.
#include "app/theme/symbols.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>

namespace quenwick {
namespace {

// An icon theme named like GNOME's whose every symbol is a plain square: if any of it shows,
// the pictures differ from ours.
class SquareIconTheme {
  public:
    // Saves the current theme name and search paths before changing either, so the destructor can
    // put both back. It then builds, in a temporary directory, a theme whose index lists three
    // scalable directories, each 16 px and scalable from 8 to 512, so a request at any size finds
    // these files.
    SquareIconTheme() : savedName_(QIcon::themeName()), savedPaths_(QIcon::themeSearchPaths()) {
        const QString root = dir_.path() + QStringLiteral("/Adwaita");
        QDir().mkpath(root + QStringLiteral("/scalable/status"));
        QDir().mkpath(root + QStringLiteral("/scalable/actions"));
        QDir().mkpath(root + QStringLiteral("/scalable/devices"));
        write(root + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=Adwaita\nDirectories=scalable/status,scalable/actions,"
              "scalable/devices\n\n[scalable/status]\nSize=16\nType=Scalable\nMinSize=8\n"
              "MaxSize=512\n\n[scalable/actions]\nSize=16\nType=Scalable\nMinSize=8\n"
              "MaxSize=512\n\n[scalable/devices]\nSize=16\nType=Scalable\nMinSize=8\n"
              "MaxSize=512\n");
        // Every icon file gets this same filled 16 by 16 black square, so a themed icon drawn at
        // any size shows as a solid block that cannot equal an outlined own drawing.
        const char* square =
            "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
            "<rect width='16' height='16' fill='#000'/></svg>";
        for (const char* name :
             {"emblem-ok-symbolic", "dialog-warning-symbolic", "dialog-error-symbolic",
              "dialog-question-symbolic", "help-about-symbolic", "dialog-information-symbolic",
              "document-open-recent-symbolic"})
            write(root + QStringLiteral("/scalable/status/%1.svg").arg(QLatin1String(name)),
                  square);
        write(root + QStringLiteral("/scalable/actions/go-next-symbolic.svg"), square);
        for (const char* name : {"drive-harddisk-symbolic", "drive-removable-media-symbolic"})
            write(root + QStringLiteral("/scalable/devices/%1.svg").arg(QLatin1String(name)),
                  square);
        // The search path holds only the temporary directory, so the theme name resolves to this
        // fixture and not to an installed theme of the same name.
        QIcon::setThemeSearchPaths({dir_.path()});
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    // Both settings are process-wide, so later tests would otherwise still see the square theme;
    // the temporary directory and its files go when dir_ is destroyed after this body.
    ~SquareIconTheme() {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedName_);
    }
    // True when the active theme provides an icon of that name; used once to prove the fixture is
    // in effect.
    bool themed(const char* name) const { return QIcon::hasThemeIcon(QLatin1String(name)); }

  private:
    // ASSERT_TRUE needs a void function; on a failed open it records the failure and returns from
    // this helper only, and the constructor carries on.
    static void write(const QString& path, const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir dir_;
    QString savedName_;
    QStringList savedPaths_;
};

// Paints the bundled resource at size by size onto a transparent image, then SourceIn fills with
// black: each pixel keeps its alpha but takes black as its colour. A pixel at alpha 128 becomes
// black at alpha 128, which is the form a black tint should give.
QImage ownDrawing(const char* file, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)))
        .paint(&painter, QRect(0, 0, size, size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), Qt::black);
    return image;
}

TEST(Symbols, StayOurOwnUnderTheDesktopIconTheme) {
    SquareIconTheme theme;
    // Without this guard, a theme that failed to load would let every comparison below pass for
    // the wrong reason.
    ASSERT_TRUE(theme.themed("dialog-question-symbolic")) << "the fixture theme is not in use";
    const struct {
        Symbol symbol;
        const char* file;
    } cases[] = {
        {Symbol::checkmarkCircleFill, "checkmark-circle-fill"},
        {Symbol::triangleFill, "triangle-fill"},
        {Symbol::octagonFill, "octagon-fill"},
        {Symbol::questionCircleFill, "question-circle-fill"},
        {Symbol::questionCircle, "question-circle"},
        {Symbol::arrowRightCircle, "arrow-right-circle"},
        {Symbol::infoCircle, "info-circle"},
        {Symbol::clockArrow, "clock-arrow"},
    };
    // Each symbol is tinted black at 32 px and device pixel ratio 1.0, then converted to the same
    // format as the reference, so QImage equality compares the pixels one for one.
    for (const auto& c : cases) {
        const QImage shown = Symbols::tinted(c.symbol, 32, Qt::black, 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, ownDrawing(c.file, 32)) << c.file;
    }
    // The verdict symbols must also yield an icon that is not null while the square theme is
    // active.
    for (Verdict verdict :
         {Verdict::healthy, Verdict::caution, Verdict::danger, Verdict::unreadable})
        EXPECT_FALSE(Symbols::icon(Symbols::forVerdict(verdict)).isNull());
}

}  // namespace
}  // namespace quenwick
