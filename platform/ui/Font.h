#pragma once
// Fonts named as "Family-Style" (PostScript-like names such as "Dosis-SemiBold"), looked up among the
// fonts of the system and of the application's resources.
#include <QFont>
#include <QString>

#include <optional>

class Font {
public:
    // The font with that name at that size, or none when no such family and style is installed.
    // A name without a style, or with the style "Regular", takes the family's regular face (for
    // families that call it "Book", that one).
    static std::optional<QFont> fontWithName(const QString& name, double pointSize);
};
