/*
 * Finds a font by splitting its name into family and style and comparing the style, ignoring case,
 * with those the font database lists for the family. The bundled fonts are registered before the
 * first lookup, so they are found like installed ones.
 */
#include "Font.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace {

// Fonts that ship under the resources' "fonts" folder are registered once, on the first lookup.
void registerBundledFonts()
{
    static const bool registered = [] {
        const QString folder = Bundle::mainBundle().resourcePath() + QStringLiteral("/fonts");
        for (const QString& file : QDir(folder).entryList({ "*.otf", "*.ttf" }, QDir::Files))
            QFontDatabase::addApplicationFont(folder + QLatin1Char('/') + file);
        return true;
    }();
    (void)registered;
}

QStringList candidateStyles(const QString& style)
{
    // The order is the preference: "Book" is tried only when the family has no "Regular".
    if (style.isEmpty() || style.compare(QStringLiteral("Regular"), Qt::CaseInsensitive) == 0)
        return { QStringLiteral("Regular"), QStringLiteral("Book"), QStringLiteral("Normal"), QStringLiteral("Roman") };
    return { style };
}

} // namespace

std::optional<QFont> Font::fontWithName(const QString& name, double pointSize)
{
    registerBundledFonts();
    // The first dash splits: "Dosis-SemiBold" gives "Dosis" and "SemiBold".
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    const QString family = dash < 0 ? name : name.left(dash);
    const QString style = dash < 0 ? QString() : name.mid(dash + 1);
    if (!QFontDatabase::hasFamily(family))
        return std::nullopt;

    const QStringList styles = QFontDatabase::styles(family);
    for (const QString& candidate : candidateStyles(style)) {
        for (const QString& available : styles) {
            if (available.compare(candidate, Qt::CaseInsensitive) != 0)
                continue;
            // The 12 is only a placeholder: this call takes whole points, and setPointSizeF then
            // sets sizes such as 10.5.
            QFont font = QFontDatabase::font(family, available, 12);
            font.setPointSizeF(pointSize);
            return font;
        }
    }
    return std::nullopt;
}
